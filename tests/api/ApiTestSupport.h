#pragma once

#include "api/APIBase.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "model/Question.h"

#include "host/NativeHost.h"
#include "stage/Director.h"
#include "stage/HttpClient.h"
#include "stage/MainThreadQueue.h"
#include "stage/NotificationCenter.h"
#include "stage/SettingsStore.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A game server stand-in for protocol tests: records every request exactly as it arrived and
// answers from a script, per path (without the query), in order; an unscripted request gets
// {"status":0}.
class ScriptedPeer {
public:
    struct Answer {
        int httpStatus = 200;
        std::string body = R"({"status":0})";
        int delayMilliseconds = 0;
    };
    struct Recorded {
        std::string method;
        std::string target;
        std::string body;
        httplib::Headers headers;
        httplib::Params form;
    };

    ScriptedPeer()
    {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            Answer answer;
            {
                std::lock_guard lock(mutex);
                recorded.push_back({ request.method, request.target, request.body, request.headers, request.params });
                auto& queue = script[request.path];
                if (!queue.empty()) {
                    answer = queue.front();
                    queue.pop_front();
                }
            }
            if (answer.delayMilliseconds > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMilliseconds));
            response.status = answer.httpStatus;
            response.set_content(answer.body, "application/json");
        };
        // One request per connection, so that stopping the peer never waits for an idle keep-alive.
        server.set_keep_alive_max_count(1);
        server.Get(".*", handler);
        server.Post(".*", handler);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Stopping before the accept loop runs would be lost, so wait for it to start.
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~ScriptedPeer()
    {
        server.stop();
        thread.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port) + "/api/"; }
    // `path` as the server sees it, e.g. "/api/game/status".
    void answer(const std::string& path, Answer reply)
    {
        std::lock_guard lock(mutex);
        script[path].push_back(std::move(reply));
    }
    void answer(const std::string& path, const std::string& body) { answer(path, Answer { 200, body, 0 }); }
    std::vector<Recorded> requests() const
    {
        std::lock_guard lock(mutex);
        return recorded;
    }
    std::size_t requestCount() const
    {
        std::lock_guard lock(mutex);
        return recorded.size();
    }

private:
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<Recorded> recorded;
    std::map<std::string, std::deque<Answer>> script;
};

// Records every notification a call can post (kServerCallNotificationNames), in delivery order,
// with the call's status code at delivery time. The centre hands observers only the object, so
// each name has its own observer.
class PostingRecorder {
public:
    struct Posting {
        std::string name;
        int32_t statusCode = 0;
        stage::RefPtr<stage::Ref> object;
    };

    PostingRecorder()
    {
        for (const char* name : kServerCallNotificationNames)
            observers.push_back(stage::RefPtr<NameObserver>::adopt(new NameObserver(name, postings)));
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const auto& posting : postings)
            list.push_back(posting.name);
        return list;
    }
    template <typename T>
    T* last() const
    {
        return postings.empty() ? nullptr : dynamic_cast<T*>(postings.back().object.get());
    }

    std::vector<Posting> postings;

private:
    class NameObserver : public stage::Ref {
    public:
        NameObserver(std::string observed, std::vector<Posting>& into)
            : name(std::move(observed))
            , postings(into)
        {
            stage::NotificationCenter::getInstance()->addObserver(this, &NameObserver::onPosting, name);
        }
        ~NameObserver() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
        void onPosting(stage::Ref* object)
        {
            auto* call = dynamic_cast<APIBase*>(object);
            postings.push_back({ name, call ? call->getStatusCode() : 0, object });
        }

    private:
        std::string name;
        std::vector<Posting>& postings;
    };

    std::vector<stage::RefPtr<NameObserver>> observers;
};

// Each test: a fresh profile with a session, the network up, the client pointed at a new peer.
class ApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stage::Director::getInstance().resetForTests();
        folder = std::filesystem::temp_directory_path()
            / ("bonbrix-api-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(stage::SettingsStore::getInstance()->open((folder / "settings.json").string()));
        host::NativeHost::shared().clear();
        host::NativeHost::shared().offer({ "com/velorn/pralinko/GameActivity", "getUUID", "()Ljava/lang/String;" },
                                         [](const host::Arguments&) -> host::Result { return std::string("dev-1"); });
        host::NativeHost::shared().offerObject(
            { "com/velorn/pralinko/GameActivity", "getNetworkStatusCheckerObject", "()Ljava/lang/Object;" });
        host::NativeHost::shared().offer(
            { "com/velorn/pralinko/utils/NetworkStatusChecker", "isNetworkAvailable", "()Z" },
            [this](const host::Arguments&) -> host::Result { return networkUp.load(); });
        NetworkStatusCheckerUtils::resetLastKnownState();
        Player::resetForTests();
        Question::resetForTests();
        Player* player = Player::shareInstance();
        player->sid = "s/1";
        player->uid = "u1";
        player->feedbackID = "fb id";
        player->facebookToken = "tok&x=1";
        player->deviceToken = "push";
        player->level = "41";
        player->name = "Ann";
        peer = std::make_unique<ScriptedPeer>();
        APIBase::setAPIBaseURL(peer->baseURL());
        recorder = std::make_unique<PostingRecorder>();
    }
    void TearDown() override
    {
        settle();
        recorder.reset();
        peer.reset();
        stage::Director::getInstance().resetForTests();
        host::NativeHost::shared().clear();
        Player::resetForTests();
        Question::resetForTests();
        std::filesystem::remove_all(folder);
    }

    // Runs frames until every sent request has been answered and its postings delivered.
    // Fails the test past a generous watchdog instead of hanging. Frames of 0 s leave the game's
    // clock where it is while the peer is waited for.
    void settle(float frameSeconds = 1.0f / 60)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int quietFrames = 0;
        while (quietFrames < 4) {
            stage::Director::getInstance().mainLoop(frameSeconds);
            bool idle
                = stage::HttpClient::getInstance()->pendingCount() == 0 && stage::MainThreadQueue::shared().size() == 0;
            quietFrames = idle ? quietFrames + 1 : 0;
            if (!idle)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the exchange did not settle";
                return;
            }
        }
    }

    std::unique_ptr<ScriptedPeer> peer;
    std::unique_ptr<PostingRecorder> recorder;
    std::atomic<bool> networkUp { true };
    std::filesystem::path folder;
    static inline int counter = 0;
};
