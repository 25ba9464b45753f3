// One frame of the node tree at the size of the chapter map screen: three chapter pictures with
// forty question buttons each (a button, a label stand-in and a badge), the top bar, the helper
// strips, and 50 running actions, drawn through the recording null renderer. Run:
//   build/<dir>/bench/stage/stage_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
// Compare the medians of the two rows (the second has the same tree without actions); the
// "budget" counter is the frame's share of the 0.33 ms target (below 1 is within it).
#include "stage/Actions.h"
#include "stage/Director.h"
#include "stage/Layer.h"
#include "stage/LayerColor.h"
#include "stage/Scene.h"
#include "stage/Sprite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace stage;

// Tallies kept by hand while the tree is built and reported as counters. The full screen comes to
// 405 nodes: 2 for scene and layer, 130 per chapter and 13 for the top bar with its items.
struct MapTree {
    int nodes = 0;
    int actions = 0;
};

// Creates and counts in one step. Nodes made by calling create directly, such as the strips, have
// to be counted where they are made.
Sprite* sprite(Texture2D* texture, MapTree& tree)
{
    ++tree.nodes;
    return Sprite::create(texture);
}

MapTree buildMapScreen(bool withActions)
{
    Director& director = Director::getInstance();
    // Clears whatever an earlier benchmark left in the shared director, so it has to come before
    // the sizes are set and the scene is built.
    director.resetForTests();
    director.setFrameSize(720, 1280);
    director.setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);

    MapTree tree;
    auto* chapterPicture = Texture2D::createFilled(640, 1100, { 200, 180, 150, 255 });
    auto* buttonPicture = Texture2D::createFilled(60, 60, { 255, 255, 255, 255 });
    auto* smallPicture = Texture2D::createFilled(16, 16, { 255, 0, 0, 255 });

    auto* scene = Scene::create();
    auto* layer = Layer::create();
    scene->addChild(layer);
    tree.nodes += 2;
    std::vector<Node*> animated;
    for (int chapter = 0; chapter < 3; ++chapter) {
        auto* picture = sprite(chapterPicture, tree);
        picture->setAnchorPoint({ 0.5f, 0 });
        // With the anchor at the middle of the bottom edge, the 1100-high pictures stack without
        // gaps at y = 0, 1100 and 2200.
        picture->setPosition(320, 1100.0f * static_cast<float>(chapter));
        picture->setTag(chapter + 1);
        layer->addChild(picture, -2);
        for (int i = 0; i < 40; ++i) {
            auto* button = sprite(buttonPicture, tree);
            // Spreads the buttons without random numbers, so each run draws the same layout. x
            // stays within 40 to 599: button 10 lands at 570 and button 11 wraps to 63. y climbs
            // from 30 to 1044, inside the picture.
            button->setPosition(40.0f + static_cast<float>((i * 53) % 560), 30.0f + 26.0f * static_cast<float>(i));
            button->setTag(i);
            auto* label = sprite(smallPicture, tree);
            label->setPosition(30, 30);
            button->addChild(label);
            auto* badge = sprite(smallPicture, tree);
            badge->setPosition(50, 50);
            badge->setScale(0.8f);
            button->addChild(badge, 1);
            picture->addChild(button);
            // Picks buttons 0, 5 and so on up to 35, eight per chapter. With the eight faces of
            // each strip that makes 48 animated nodes, and two top bar items bring it to 50.
            if (i % 5 == 0)
                animated.push_back(button);
        }
        auto* strip = LayerColor::create({ 0, 0, 0, 120 }, 640, 80);
        ++tree.nodes;
        picture->addChild(strip, 2, -6);
        for (int f = 0; f < 8; ++f) {
            auto* face = sprite(smallPicture, tree);
            face->setPosition(40.0f + 70.0f * static_cast<float>(f), 40);
            strip->addChild(face);
            animated.push_back(face);
        }
    }
    auto* topBar = LayerColor::create({ 90, 60, 30, 255 }, 640, 120);
    // 840 plus the height of 120 puts the bar's upper edge at 960, the design height.
    topBar->setPosition(0, 840);
    layer->addChild(topBar, -1);
    ++tree.nodes;
    for (int i = 0; i < 12; ++i) {
        auto* item = sprite(buttonPicture, tree);
        item->setPosition(30.0f + 50.0f * static_cast<float>(i), 60);
        topBar->addChild(item);
        if (i < 2)
            animated.push_back(item);
    }

    if (withActions) {
        for (Node* node : animated) {
            // The list holds exactly 50 nodes as built, so this cap only takes effect if more are
            // added to it.
            if (tree.actions == 50)
                break;
            Action* action = nullptr;
            // The running count also selects the kind, so the four kinds alternate: the first two
            // are used 13 times each and the last two 12 times.
            switch (tree.actions % 4) {
            case 0:
                // The moves add up to zero (-20 + 40 - 20), so nodes do not drift however many
                // frames are run. One cycle lasts 1.4 seconds, the last second of it idle.
                action = RepeatForever::create(
                    Sequence::create(MoveBy::create(0.1f, { -20, 0 }), MoveBy::create(0.2f, { 40, 0 }),
                                     MoveBy::create(0.1f, { -20, 0 }), DelayTime::create(1)));
                break;
            case 1: action = RepeatForever::create(RotateBy::create(2, 360)); break;
            case 2:
                action = RepeatForever::create(Sequence::create(FadeTo::create(0.5f, 100), FadeTo::create(0.5f, 255)));
                break;
            default:
                // Ends back at scale 1.0 so that each cycle starts alike. The empty callback is
                // there only for the cost of running it.
                action = RepeatForever::create(Sequence::create(EaseOut::create(ScaleTo::create(0.3f, 1.2f), 1.5f),
                                                                ScaleTo::create(0.3f, 1.0f), CallFunc::create([] {})));
                break;
            }
            node->runAction(action);
            ++tree.actions;
        }
    }
    // The scene must be handed to the director before the next frame drains the pool that still
    // holds the newly created objects.
    director.runWithScene(scene);
    director.mainLoop(0); // settle: drain the pool of the build
    return tree;
}

void frame(benchmark::State& state, bool withActions)
{
    const MapTree tree = buildMapScreen(withActions);
    Director& director = Director::getInstance();
    // Timed separately from the library's own measurement because the budget counter needs the
    // seconds per frame in code.
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
        director.mainLoop(1.0f / 60.0f);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    // The lower bound of 1 avoids dividing by zero when no iteration ran.
    const double perFrame
        = spent.count() / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    // A frame of 0.165 ms, for example, gives a budget of 0.5.
    state.counters["budget"] = perFrame / 0.33e-3;
    state.counters["nodes"] = tree.nodes;
    state.counters["actions"] = tree.actions;
    // Has to be read before the reset below, which clears the director's state for the next
    // benchmark.
    state.counters["draws"] = static_cast<double>(director.getNullRenderer().frameCommands().size());
    director.resetForTests();
}

void BM_MapScreenFrame(benchmark::State& state)
{
    frame(state, true);
}
void BM_MapScreenFrameNoActions(benchmark::State& state)
{
    frame(state, false);
}

BENCHMARK(BM_MapScreenFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapScreenFrameNoActions)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
