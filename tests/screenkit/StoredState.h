#pragma once

#include "GameRun.h"

#include "host/AnalyticsRecorder.h"

#include "stage/JsonTree.h"
#include "stage/SettingsStore.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace screenkit {

// The profile as the settings file on disk holds it, read by a store of its own: what a new
// process would load. The document's root; invalid when the file or the document is unreadable.
// Works on the folder of a game run in this process or of a runner child.
struct StoredProfile {
    stage::SettingsStore store;
    stage::JsonTree tree;
    explicit StoredProfile(const std::filesystem::path& dataFolder)
    {
        if (store.open((dataFolder / stage::SettingsStore::kDefaultFileName).string()))
            (void)tree.parse(store.getStringForKey("jsonPlayerData"));
    }
    explicit StoredProfile(GameRun& game)
        : StoredProfile(game.dataFolder())
    {
    }
    bool valid() const { return tree.isValid(); }
    std::string text(const char* key) const
    {
        auto value = tree.root().get(key).getString();
        return value ? std::string(*value) : std::string("<absent>");
    }
    long long number(const char* key) const { return tree.root().get(key).getInt64().value_or(-12345); }
    bool flag(const char* key) const { return tree.root().get(key).getBool().value_or(false); }
};

// The analytics stand-in's records of `name`, in order.
inline std::vector<host::AnalyticsRecorder::Record> analyticsOf(const std::string& name)
{
    std::vector<host::AnalyticsRecorder::Record> found;
    for (const auto& record : host::AnalyticsRecorder::shared().records()) {
        if (record.name == name)
            found.push_back(record);
    }
    return found;
}

// The lines of the host's tracker log (the second analytics service).
inline std::vector<std::string> trackerLines(GameRun& game)
{
    std::vector<std::string> lines;
    std::ifstream file(game.host().trackerLogPath());
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

} // namespace screenkit
