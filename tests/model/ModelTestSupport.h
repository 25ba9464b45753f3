#pragma once

#include "model/GameData.h"
#include "stage/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Each test gets its own settings file in a fresh temporary folder, as a new installation would.
class FreshSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path()
            / ("bonbrix-model-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        reopen();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Reloads the store from its file, as the next start of the game would.
    void reopen() { ASSERT_TRUE(stage::SettingsStore::getInstance()->open(settingsPath())); }
    std::string settingsPath() const { return (folder / "settings.json").string(); }

    std::filesystem::path folder;
    static inline int counter = 0;
};

// A fresh settings file and a progress store built anew from it.
class FreshProgress : public FreshSettings {
protected:
    void SetUp() override
    {
        FreshSettings::SetUp();
        GameData::resetForTests();
    }
    // A new process: the store reloaded from disk, the singleton built again.
    GameData* restart()
    {
        reopen();
        GameData::resetForTests();
        return GameData::shareInstance();
    }
};
