#pragma once

#include "stage/FileUtils.h"
#include "stage/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

// A fresh installation for one test: its own writable folder and settings file, removed after;
// the installation in use before comes back afterwards.
class TempInstall {
public:
    TempInstall()
        : previousWritablePath(currentWritablePath)
        , previousSettingsPath(currentSettingsPath)
    {
        folder = std::filesystem::temp_directory_path()
            / ("bonbrix-frame-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        currentWritablePath = folder.string();
        currentSettingsPath = (folder / "settings.json").string();
        stage::FileUtils::getInstance()->setWritablePath(currentWritablePath);
        EXPECT_TRUE(stage::SettingsStore::getInstance()->open(currentSettingsPath));
    }
    ~TempInstall()
    {
        currentWritablePath = previousWritablePath;
        currentSettingsPath = previousSettingsPath;
        stage::FileUtils::getInstance()->setWritablePath(previousWritablePath);
        if (!previousSettingsPath.empty())
            (void)stage::SettingsStore::getInstance()->open(previousSettingsPath);
        std::filesystem::remove_all(folder);
    }
    TempInstall(const TempInstall&) = delete;
    TempInstall& operator=(const TempInstall&) = delete;

    std::string writablePath() const { return folder.string() + "/"; }

    std::filesystem::path folder;
    std::string previousWritablePath;
    std::string previousSettingsPath;
    static inline int counter = 0;
    static inline std::string currentWritablePath;
    static inline std::string currentSettingsPath;
};

// The whole test program runs in a temporary installation, so that nothing a test does (a profile
// saved, a folder made) reaches the user's own data folder.
class ProcessInstall : public ::testing::Environment {
public:
    void SetUp() override { install = std::make_unique<TempInstall>(); }
    void TearDown() override { install.reset(); }

private:
    std::unique_ptr<TempInstall> install;
};
inline ::testing::Environment* const processInstall = ::testing::AddGlobalTestEnvironment(new ProcessInstall);
