#pragma once

#include "../e2e/ServerProcess.h"
#include "../frame/TempInstall.h"
#include "../screenkit/GameRun.h"

#include "api/APIBase.h"
#include "api/NetworkRecoveryProcedure.h"
#include "desktop/DesktopHost.h"
#include "desktop/RunnerOptions.h"
#include "frame/FrameConnections.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "host/NativeHost.h"
#include "model/Player.h"
#include "model/Question.h"
#include "stage/Director.h"
#include "stage/HttpClient.h"
#include "stage/JsonTree.h"
#include "stage/MainThreadQueue.h"
#include "stage/NotificationCenter.h"
#include "stage/Ref.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Every notification of the given names, in delivery order.
class NotificationLog : public stage::Ref {
public:
    explicit NotificationLog(std::vector<std::string> watched)
    {
        for (const std::string& name : watched) {
            observers.push_back(stage::RefPtr<Observer>::adopt(new Observer(name, names)));
        }
    }
    std::vector<std::string> names;

private:
    class Observer : public stage::Ref {
    public:
        Observer(std::string watched, std::vector<std::string>& into)
            : name(std::move(watched))
            , names(into)
        {
            stage::NotificationCenter::getInstance()->addObserver(this, &Observer::onPosting, name);
        }
        ~Observer() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
        void onPosting(stage::Ref*) { names.push_back(name); }

    private:
        std::string name;
        std::vector<std::string>& names;
    };
    std::vector<stage::RefPtr<Observer>> observers;
};

inline std::string jsonMember(const std::string& json, const char* key)
{
    stage::JsonTree tree;
    if (!tree.parse(json))
        return {};
    auto text = tree.root().get(key).getString();
    return text ? std::string(*text) : std::string();
}

// Each test: a fresh installation and profile, the reference server on loopback with the demo
// users, and the desktop host installed against its simulators.
class DesktopHostTest : public ::testing::Test {
public:
    void SetUp() override
    {
        resetGame();
        server = std::make_unique<ServerProcess>(install.folder, 2);
        ASSERT_TRUE(server->running());
        APIBase::setAPIBaseURL(server->apiBaseURL());
        startHost(desktop::originOf(server->apiBaseURL()));
    }
    void TearDown() override
    {
        settle();
        desk.reset();
        server.reset();
        resetGame();
    }

    void startHost(const std::string& origin, bool headless = true)
    {
        desk.reset();
        desktop::DesktopHost::Settings settings;
        settings.simulatorOrigin = origin;
        settings.writableFolder = install.writablePath();
        settings.headless = headless;
        settings.deliverPushToken = false;
        desk = std::make_unique<desktop::DesktopHost>(settings);
        desk->install();
    }

    static void resetGame() { screenkit::resetGameForTests(); }

    // Runs frames until `done`; false past a generous watchdog instead of hanging.
    static bool runUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            stage::Director::getInstance().mainLoop(1.0f / 60);
            std::this_thread::yield();
        }
        return true;
    }
    // Until the host, the game's HTTP client and the main-thread queue have nothing left.
    void settle()
    {
        if (!desk)
            return;
        // A queued notification reaches its observers on the scheduler's tick after the queue
        // hands it over, so a few quiet frames in a row are needed.
        int quietFrames = 0;
        bool quiet = runUntil([this, &quietFrames] {
            bool idle = desk->pendingWork() == 0 && stage::HttpClient::getInstance()->pendingCount() == 0
                && stage::MainThreadQueue::shared().size() == 0;
            quietFrames = idle ? quietFrames + 1 : 0;
            return quietFrames > 3;
        });
        EXPECT_TRUE(quiet) << "the exchanges did not settle";
    }

    std::string serverGet(const std::string& path) const
    {
        httplib::Client client(desktop::originOf(server->apiBaseURL()));
        auto result = client.Get(path);
        return result ? result->body : std::string();
    }

    TempInstall install;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<desktop::DesktopHost> desk;
};
