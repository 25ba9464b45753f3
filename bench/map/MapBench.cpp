// The chapter map while it slides after a flick: one frame's update and drawing (offscreen, SDL's
// software renderer) with its three chapter pictures, 120 question buttons and 30 friends'
// stacks in them; and the process's resident memory while flicks carry the strip over 100
// chapters. Build with the release preset and run:
//   build/release/bench/map/map_bench
// "median_ms" is the median frame, "budget_share" its share of a 60 Hz frame (16.7 ms);
// "rss_growth_kb" is the resident memory after 100 more chapters less the memory once every
// chapter picture has been seen (flat when nothing is kept per chapter passed).
#include "api/MapRankingInfoAPI.h"
#include "model/Player.h"
#include "scenes/map/MapLayer.h"

#include "stage/Clock.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/HttpResponse.h"
#include "stage/Scene.h"
#include "stage/SdlRenderer.h"
#include "stage/TextureCache.h"
#include "stage/TouchDispatcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kChapters = 120;
constexpr float kFrame = 1.0f / 60;

long residentKilobytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Ten friends on every chapter, so that any three pictures carry thirty stacks. Their pictures
// are local files that do not exist: the downloads fail at once, without any traffic.
void deliverFriends()
{
    std::string body = R"({"status": 1, "ranking_info": [)";
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
        for (int k = 0; k < 10; ++k) {
            const int level = 40 * (chapter - 1) + 2 + 4 * k;
            if (chapter > 1 || k > 0)
                body += ",";
            body += R"({"name": "friend", "headpic": "file:///nonexistent/bonbrix-bench/)" + std::to_string(level)
                + R"(.png", "level": ")" + std::to_string(level) + "\"}";
        }
    }
    body += "]}";
    MapRankingInfoAPI* call = MapRankingInfoAPI::create();
    auto response = stage::HttpResponse::makeFinished(nullptr, true, 200, body);
    call->parse(nullptr, response.get());
}

struct MapScreen {
    MapScreen()
    {
        stage::Director& director = stage::Director::getInstance();
        director.resetForTests();
        director.setFrameSize(640, 960);
        director.setDesignResolutionSize(640, 960, stage::ResolutionPolicy::FixedWidth);
        folder = std::filesystem::temp_directory_path() / ("bonbrix-map-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        stage::FileUtils::getInstance()->setWritablePath(folder.string());
        stage::FileUtils::getInstance()->setSearchPaths({ BONBRIX_ASSETS_DIR });
        Player* player = Player::shareInstance();
        player->level = "85";
        player->chapterOpened = true;
        player->gameOverLevel = 40 * kChapters;
        player->experienceLevel = 40 * kChapters;
        renderer = stage::SdlRenderer::createOffscreen(640, 960);
        director.setRenderer(renderer.get());
        scene = stage::RefPtr<stage::Scene>(stage::Scene::create());
        layer = MapLayer::create(nullptr);
        scene->addChild(layer);
        director.runWithScene(scene.get());
        deliverFriends();
        for (int i = 0; i < 10; ++i)
            director.mainLoop(kFrame); // the notification, the first uploads
    }
    ~MapScreen()
    {
        stage::Director::getInstance().resetForTests();
        std::filesystem::remove_all(folder);
    }

    // A quick 700-point flick (the clock does not move during it) toward the strip's far end.
    void flick()
    {
        const int chapter = layer->getCurrentMap()->getTag();
        if (chapter >= layer->getLastChapter() - 1)
            upward = false;
        else if (chapter <= 2)
            upward = true;
        const float from = upward ? 800 : 100, to = upward ? 100 : 800;
        stage::TouchDispatcher& touches = stage::TouchDispatcher::getInstance();
        touches.touchBegan(0, { 320, from });
        touches.touchMoved(0, { 320, (from + to) / 2 });
        touches.touchMoved(0, { 320, to });
        touches.touchEnded(0, { 320, to });
    }

    int visibleStacks() const
    {
        int stacks = 0;
        for (stage::Sprite* picture : { layer->getPreviousMap(), layer->getCurrentMap(), layer->getNextMap() })
            for (stage::Node* button : picture->getChildren())
                if (stage::Node* stack = button->getChildByTag(MapLayer::kFriendStackTag))
                    stacks += stack->isVisible() ? 1 : 0;
        return stacks;
    }

    std::filesystem::path folder;
    std::unique_ptr<stage::SdlRenderer> renderer;
    stage::RefPtr<stage::Scene> scene;
    MapLayer* layer = nullptr;
    bool upward = true;
    stage::ManualClock clock { 1'700'000'000.0 };
    stage::ScopedClock installed { clock };
};

void BM_MapFrameDuringFlick(benchmark::State& state)
{
    MapScreen screen;
    if (!screen.renderer) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    stage::Director& director = stage::Director::getInstance();
    std::vector<double> frames;
    int stacks = 0;
    for (auto _ : state) {
        if (!screen.layer->isSliding()) {
            state.PauseTiming();
            screen.flick();
            stacks = std::max(stacks, screen.visibleStacks());
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        director.mainLoop(kFrame);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());
    const double median = frames.empty() ? 0 : frames[frames.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["budget_share"] = median / (1000.0 / 60);
    state.counters["friend_stacks"] = stacks;
    state.counters["buttons"] = 3 * 40;
}
BENCHMARK(BM_MapFrameDuringFlick)->Iterations(900)->Unit(benchmark::kMillisecond);

void BM_MapMemoryOverHundredChapters(benchmark::State& state)
{
    for (auto _ : state) {
        MapScreen screen;
        stage::Director& director = stage::Director::getInstance();
        int passed = 0, lastChapter = screen.layer->getCurrentMap()->getTag();
        long afterWarmUp = 0;
        auto run = [&](int chapters) {
            while (passed < chapters) {
                if (!screen.layer->isSliding())
                    screen.flick();
                director.mainLoop(kFrame);
                const int chapter = screen.layer->getCurrentMap()->getTag();
                if (chapter != lastChapter) {
                    ++passed;
                    lastChapter = chapter;
                }
            }
        };
        // Twenty-five chapters show every one of the twenty chapter pictures (their textures stay
        // cached, as the map wants); after that nothing may grow with the chapters passed.
        run(25);
        afterWarmUp = residentKilobytes();
        run(125);
        const long after = residentKilobytes();
        state.counters["rss_after_25_kb"] = static_cast<double>(afterWarmUp);
        state.counters["rss_after_125_kb"] = static_cast<double>(after);
        state.counters["rss_growth_kb"] = static_cast<double>(after - afterWarmUp);
        state.counters["pending_pictures"] = static_cast<double>(screen.layer->pendingFriendPictureCount());
    }
}
BENCHMARK(BM_MapMemoryOverHundredChapters)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
