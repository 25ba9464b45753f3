#pragma once

#include "ScreenKit.h"
#include "StoredState.h"

#include "frame/ScreenConnections.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/login/LoginButtonLayer.h"

#include "stage/Director.h"
#include "stage/JsonTree.h"
#include "stage/Log.h"
#include "stage/Scene.h"
#include "stage/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace logintest {

using namespace screenkit;

// Where the sign-in chains end: the map scene's seam, connected here (after the launch, which
// connects the real map) to a plain scene named "mapSeam" that counts how often it was made, so
// that these tests see the chain's end and nothing of the map's own work. The seam's earlier
// connection comes back at the end.
class MapSeam {
public:
    MapSeam()
        : before(ScreenConnections::mapScene)
    {
        made() = 0;
    }
    // Call after each launch.
    void arm()
    {
        ScreenConnections::mapScene = [] {
            ++made();
            stage::Scene* scene = stage::Scene::create();
            scene->setName("mapSeam");
            return scene;
        };
    }
    ~MapSeam() { ScreenConnections::mapScene = before; }
    MapSeam(const MapSeam&) = delete;
    MapSeam& operator=(const MapSeam&) = delete;

    static int& made()
    {
        static int count = 0;
        return count;
    }
    static bool reached()
    {
        stage::Scene* running = stage::Director::getInstance().getRunningScene();
        return running && running->getName() == "mapSeam";
    }

private:
    stage::Scene* (*before)();
};

// Every log line while it exists.
class LogLines {
public:
    LogLines()
    {
        previous = stage::setLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> hold(mutex);
            lines.push_back(line);
        });
    }
    ~LogLines() { stage::setLogSink(previous); }
    bool contains(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    int count(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(mutex);
        int found = 0;
        for (const std::string& line : lines)
            found += line.find(text) != std::string::npos ? 1 : 0;
        return found;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    stage::LogSink previous;
};

inline LoginButtonLayer* titleLayer(GameRun& game)
{
    return dynamic_cast<LoginButtonLayer*>(game.driver().find(by::name("loginButtonLayer"), false));
}

// The chapter file "qN" is in the question folder.
inline bool chapterFileDownloaded(int chapter)
{
    return std::filesystem::is_regular_file(Question::shareInstance()->getQuestionDir() + "q"
                                            + std::to_string(chapter));
}

} // namespace logintest
