#pragma once

#include "stage/ControlButton.h"
#include "stage/Director.h"
#include "stage/InputDriver.h"
#include "stage/InputMethod.h"
#include "stage/KeypadDispatcher.h"
#include "stage/Layer.h"
#include "stage/Scene.h"
#include "stage/TouchDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace inputtest {

// Every test starts with fresh dispatchers and a running, empty 640 x 960 scene.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAll();
        scene = stage::Scene::create();
        stage::Director::getInstance().runWithScene(scene);
    }
    void TearDown() override { resetAll(); }

    // The director's reset also drops touches, back-key receivers and the keyboard.
    static void resetAll() { stage::Director::getInstance().resetForTests(); }

    // A node with a content rectangle, placed by its bottom-left corner.
    static stage::Node* box(float x, float y, float width, float height)
    {
        stage::Node* node = stage::Node::create();
        node->setContentSize({ width, height });
        node->setPosition(x, y);
        return node;
    }

    // A button of the given size whose background is a plain node, centred at (x, y).
    static stage::ControlButton* button(float x, float y, float width = 100, float height = 50)
    {
        stage::ControlButton* made = stage::ControlButton::create(box(0, 0, width, height));
        made->setZoomOnTouchDown(false);
        made->setPosition(x, y);
        return made;
    }

    stage::Scene* scene = nullptr;
    stage::InputDriver driver;
};

// A targeted receiver that records what it got in a shared log under its name.
class Recorder : public stage::Ref, public stage::TargetedTouchDelegate {
public:
    static Recorder* create(std::vector<std::string>* log, std::string name, bool takes = true)
    {
        auto* recorder = new Recorder();
        recorder->log = log;
        recorder->name = std::move(name);
        recorder->takes = takes;
        recorder->autorelease();
        return recorder;
    }

    bool onTouchBegan(stage::Touch*) override
    {
        note("began");
        return takes;
    }
    void onTouchMoved(stage::Touch*) override { note("moved"); }
    void onTouchEnded(stage::Touch*) override { note("ended"); }
    void onTouchCancelled(stage::Touch*) override { note("cancelled"); }

    std::function<void()> onBegan;

private:
    void note(const char* what)
    {
        log->push_back(name + ":" + what);
        if (std::string(what) == "began" && onBegan)
            onBegan();
    }

    std::vector<std::string>* log = nullptr;
    std::string name;
    bool takes = true;
};

} // namespace inputtest
