#pragma once

#include "ContentServer.h"
#include "ZipBuilder.h"

#include "download/DownloadThreads.h"
#include "download/MultiTransfer.h"
#include "download/ZuImageDownloader.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/HostEntryPoints.h"
#include "host/NativeHost.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"
#include "stage/NotificationCenter.h"
#include "stage/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Records every posting of one notification name, with the picture data when there is one.
class NotificationLog : public stage::Ref {
public:
    struct Received {
        int index = -1;
        std::string url;
    };

    explicit NotificationLog(const std::string& name)
    {
        stage::NotificationCenter::getInstance()->addObserver(this, &NotificationLog::onNotification, name);
    }
    ~NotificationLog() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }

    int count() const { return static_cast<int>(received.size()); }

    std::vector<Received> received;

private:
    void onNotification(stage::Ref* object)
    {
        Received entry;
        if (auto* data = dynamic_cast<ImageNotificationData*>(object)) {
            entry.index = data->index;
            entry.url = data->url;
        }
        received.push_back(entry);
    }
};

// A fresh installation for one test, with a content server on loopback and a host that answers
// the storage-path question:
//   root/writable/            the writable folder (settings, picture cache)
//   root/writable/pralinko/   the question folder
//   root/sdcard/              the folder the host names for archives
// Log lines are collected; download threads are waited for (bounded) before the folders go.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path()
            / ("bonbrix-download-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root);
        fs::create_directories(root / "writable" / "pralinko");
        fs::create_directories(root / "sdcard");
        writable = (root / "writable").string() + "/";
        questionDir = writable + "pralinko/";
        sdcard = (root / "sdcard").string() + "/";

        stage::Director::getInstance().resetForTests();
        stage::FileUtils::getInstance()->setWritablePath(writable);
        stage::FileUtils::getInstance()->setSearchPaths({ questionDir });
        ASSERT_TRUE(stage::SettingsStore::getInstance()->open(writable + "settings.json"));
        Player::resetForTests();
        GameData::resetForTests();
        Question::resetForTests();
        Question::shareInstance()->setQuestionDir(questionDir);

        answerStoragePath(sdcard);
        ZuQuestionFileDownloader::setContentServerBase(server.base());
        ZuQuestionFileDownloader::setUnpackLimits({});
        MultiTransfer::Limits limits;
        limits.connectTimeoutSeconds = 5;
        limits.lowSpeedBytesPerSecond = 100;
        limits.lowSpeedSeconds = 1;
        MultiTransfer::setDefaultLimits(limits);

        previousSink = stage::setLogSink([this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        });
        packs = observe("QUESTION_FILE_EVENT_NAME");
        chapter = observe("CHAPTER_FILE_EVENT_NAME");
        packsFailed = observe("QUESTION_FILE_EVENT_NAME_FAILED");
        chapterFailed = observe("CHAPTER_FILE_EVENT_NAME_FAILED");
        pictures = observe("IMAGE_UPDATE_EVENT");
    }

    void TearDown() override
    {
        EXPECT_TRUE(DownloadThreads::waitUntilIdle(std::chrono::seconds(20)));
        packs.reset();
        chapter.reset();
        packsFailed.reset();
        chapterFailed.reset();
        pictures.reset();
        stage::setLogSink(previousSink);
        host::NativeHost::shared().clear();
        MultiTransfer::setDefaultLimits({});
        stage::MainThreadQueue::shared().clear();
        fs::remove_all(root);
    }

    // The host's answer to getSDcardPath from now on.
    void answerStoragePath(std::string path)
    {
        host::NativeHost::shared().offer(
            { "com/velorn/pralinko/GameActivity", "getSDcardPath", "(J)V" }, [path](const host::Arguments& arguments) {
                HostEntryPoints::onGetSDcardPath(std::get<std::int64_t>(arguments[0]), path);
                return host::Result(std::monostate());
            });
    }

    // Waits (bounded) for every download thread to end, then runs frames until the notifications
    // they posted have been delivered.
    void finishDownloads()
    {
        ASSERT_TRUE(DownloadThreads::waitUntilIdle(std::chrono::seconds(20))) << "a download thread hangs";
        for (int frame = 0; frame < 4; ++frame)
            stage::Director::getInstance().mainLoop(1.0f / 60);
    }

    // Bytes that the picture downloader takes for a PNG picture, different for each seed.
    static std::string pictureBytes(const std::string& seed)
    {
        return "\x89PNG\r\n\x1a\n" + seed + std::string(3000, static_cast<char>(seed.size()));
    }
    // `data` as a gzip stream, as a server sends a body with "Content-Encoding: gzip".
    static std::string gzipped(const std::string& data) { return ZipBuilder::deflated(data, 15 + 16); }

public:
    static void writeFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

protected:
    // Names of every file below `folder`, relative to it.
    static std::set<std::string> filesBelow(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& item : fs::recursive_directory_iterator(folder))
            if (!item.is_directory())
                names.insert(fs::relative(item.path(), folder).string());
        return names;
    }
    bool logged(const std::string& text)
    {
        std::lock_guard lock(logMutex);
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    ContentServer server;
    fs::path root;
    std::string writable;
    std::string questionDir;
    std::string sdcard;
    static stage::RefPtr<NotificationLog> observe(const std::string& name)
    {
        return stage::RefPtr<NotificationLog>::adopt(new NotificationLog(name));
    }

    stage::RefPtr<NotificationLog> packs;
    stage::RefPtr<NotificationLog> chapter;
    // The failure postings of the two question-pack names.
    stage::RefPtr<NotificationLog> packsFailed;
    stage::RefPtr<NotificationLog> chapterFailed;
    stage::RefPtr<NotificationLog> pictures;
    std::mutex logMutex;
    std::vector<std::string> logLines;

private:
    stage::LogSink previousSink;
    static inline int counter = 0;
};
