#pragma once

#include "stage/Director.h"
#include "stage/FrameDriver.h"
#include "stage/Node.h"
#include "stage/Ref.h"
#include "stage/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stagetest {

// Starts every test from a fresh director with a running, empty scene.
class StageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        director().resetForTests();
        scene = stage::Scene::create();
        director().runWithScene(scene);
    }
    void TearDown() override { director().resetForTests(); }

    static stage::Director& director() { return stage::Director::getInstance(); }

    stage::Scene* scene = nullptr;
    stage::FrameDriver driver;
    // Lifecycle notes of ProbeNodes; outlives the nodes, which may still log in TearDown.
    std::vector<std::string> log;
};

// A node that counts its destruction and records lifecycle calls in a shared log.
class ProbeNode : public stage::Node {
public:
    static ProbeNode* create(std::vector<std::string>* log = nullptr, std::string name = {}, int* destroyed = nullptr)
    {
        auto* node = new ProbeNode();
        node->log = log;
        node->name = std::move(name);
        node->destroyed = destroyed;
        return stage::autoreleaseIfInitialised(node, node->init());
    }

    void onEnter() override
    {
        note("enter");
        Node::onEnter();
    }
    void onExit() override
    {
        note("exit");
        Node::onExit();
    }
    void cleanup() override
    {
        note("cleanup");
        Node::cleanup();
    }
    void update(float dt) override
    {
        note("update");
        updateSeconds += dt;
    }
    void tick(float dt)
    {
        note("tick");
        tickSeconds += dt;
        ++ticks;
    }
    void other(float) { note("other"); }

    void note(const std::string& what)
    {
        if (log)
            log->push_back(name + ":" + what);
    }

    float updateSeconds = 0;
    float tickSeconds = 0;
    int ticks = 0;

protected:
    ProbeNode() = default;
    ~ProbeNode() override
    {
        if (destroyed)
            ++*destroyed;
    }

private:
    std::vector<std::string>* log = nullptr;
    std::string name;
    int* destroyed = nullptr;
};

} // namespace stagetest
