// One tap through the touch dispatcher on a screen the size of the chapter map (three chapter
// pictures of 40 buttons, a top bar with four buttons, a layer at -128 that takes every touch
// without swallowing), against a tap on a screen with a single button: the cost of ordering
// and hit-testing every receiver on each touch.
#include "stage/ControlButton.h"
#include "stage/Director.h"
#include "stage/InputDriver.h"
#include "stage/Layer.h"
#include "stage/Scene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace stage;

class WatchingLayer : public Layer {
public:
    static WatchingLayer* create()
    {
        auto* layer = new WatchingLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    bool onTouchBegan(Touch*) override { return true; }
};

ControlButton* makeButton(float x, float y, int priority)
{
    Node* background = Node::create();
    background->setContentSize({ 60, 60 });
    ControlButton* button = ControlButton::create(background);
    button->setPosition(x, y);
    button->setTouchPriority(priority);
    return button;
}

Scene* buildScene(bool mapSized)
{
    Director::getInstance().resetForTests();
    Scene* scene = Scene::create();
    if (mapSized) {
        WatchingLayer* map = WatchingLayer::create();
        map->setTouchEnabled(true);
        map->setTouchPriority(-128);
        map->setSwallowsTouches(false);
        scene->addChild(map);
        for (int chapter = 0; chapter < 3; ++chapter) {
            Node* picture = Node::create();
            picture->setContentSize({ 640, 2400 });
            picture->setPosition(0, -1200.0f + 2400.0f * static_cast<float>(chapter));
            map->addChild(picture, -2);
            for (int i = 0; i < 40; ++i)
                picture->addChild(makeButton(80.0f + 12.0f * static_cast<float>(i), 60.0f * static_cast<float>(i), 10));
        }
        for (int i = 0; i < 4; ++i)
            map->addChild(makeButton(50.0f + 150.0f * static_cast<float>(i), 890, 0));
    }
    scene->addChild(makeButton(320, 480, 0));
    Director::getInstance().runWithScene(scene);
    return scene;
}

void tapOn(benchmark::State& state, bool mapSized)
{
    buildScene(mapSized);
    InputDriver driver;
    for (auto _ : state)
        benchmark::DoNotOptimize(driver.touch({ 320, 480 }));
    Director::getInstance().resetForTests();
}

void BM_TapOneButton(benchmark::State& state)
{
    tapOn(state, false);
}
void BM_TapMapSizedScreen(benchmark::State& state)
{
    tapOn(state, true);
}

BENCHMARK(BM_TapOneButton);
BENCHMARK(BM_TapMapSizedScreen);

} // namespace

BENCHMARK_MAIN();
