#pragma once

#include "stage/FileUtils.h"
#include "stage/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

// A fresh installation for one test: its own writable folder and settings file, removed after.
class TempInstall {
public:
    TempInstall()
    {
        folder = std::filesystem::temp_directory_path()
            / ("bonbrix-frame-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        stage::FileUtils::getInstance()->setWritablePath(folder.string());
        EXPECT_TRUE(stage::SettingsStore::getInstance()->open((folder / "settings.json").string()));
    }
    ~TempInstall()
    {
        stage::FileUtils::getInstance()->setWritablePath("");
        std::filesystem::remove_all(folder);
    }
    TempInstall(const TempInstall&) = delete;
    TempInstall& operator=(const TempInstall&) = delete;

    std::string writablePath() const { return folder.string() + "/"; }

    std::filesystem::path folder;
    static inline int counter = 0;
};
