#pragma once

#include "frame/HostClasses.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/ScreenConnections.h"
#include "model/Player.h"

#include "stage/AudioEngine.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/InputDriver.h"
#include "stage/Label.h"
#include "stage/NotificationCenter.h"
#include "stage/Scene.h"
#include "stage/TextureCache.h"

#include "RecordingHost.h"
#include "TempInstall.h"

#include <gtest/gtest.h>

#include <string>

namespace kittest {

inline const host::HostMethod kNetworkTest = HostClasses::utility(
    "getNetworkStatusCheckerObject", HostClasses::networkStatusChecker, "isNetworkAvailable", "()Z");

// Every test: a fresh installation and profile, the generated pictures on the search path, a
// running empty scene, a host whose network is up until the test says otherwise.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stage::Director::getInstance().resetForTests();
        stage::FileUtils::getInstance()->setSearchPaths({ std::string(BONBRIX_ASSETS_DIR) + "/" });
        Player::resetForTests();
        NetworkStatusCheckerUtils::resetLastKnownState();
        host.offer(kNetworkTest, [this](const host::Arguments&) { return host::Result(networkUp); });
        stage::AudioEngine::getInstance()->clearPlayedEffects();
        scene = stage::Scene::create();
        stage::Director::getInstance().runWithScene(scene);
        driver.step(1.0f / 60);
    }
    void TearDown() override
    {
        stage::Director::getInstance().resetForTests();
        ScreenConnections::loginScene = nullptr;
        ScreenConnections::mapScene = nullptr;
        NetworkStatusCheckerUtils::resetLastKnownState();
    }

    // A frame, so that added nodes are running and queued notifications are delivered.
    void frame() { driver.step(1.0f / 60); }

    // The text of the label named `name` below `root`, or "<none>".
    static std::string labelText(const std::string& name, stage::Node* root = nullptr)
    {
        auto* label = dynamic_cast<stage::Label*>(stage::InputDriver::findByName(name, root));
        return label ? label->getString() : "<none>";
    }

    TempInstall install;
    RecordingHost host;
    bool networkUp = true;
    stage::Scene* scene = nullptr;
    stage::InputDriver driver;
};

} // namespace kittest
