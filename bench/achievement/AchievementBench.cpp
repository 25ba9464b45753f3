// The achievement scene while its two rows slide in and come to rest: one frame's physics step,
// actions and drawing (offscreen, SDL's software renderer), the scene made with 30 friends who beat
// the player and 30 who helped (each row holds the eight that fit the screen). Build with the
// release preset and run:
//   build/release/bench/achievement/achievement_bench
// "median_ms" / "p95_ms" are the frame times, "budget_share" the median's share of a 60 Hz frame
// (16.7 ms); "step_us" is the median physics step alone (both rows' bodies and walls).
#include "model/Player.h"
#include "model/User.h"
#include "scenes/map/AchievementBackgroundLayer.h"
#include "scenes/map/AchievementScene.h"

#include "stage/Clock.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/SdlRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr int kFramesPerArrival = 60;

// Their pictures are local files that do not exist: the downloads fail at once, without traffic.
std::vector<User> friends(const char* stem, int firstLevel)
{
    std::vector<User> people(30);
    for (int i = 0; i < 30; ++i) {
        people[static_cast<std::size_t>(i)].name = stem + std::to_string(i);
        people[static_cast<std::size_t>(i)].headpic
            = "file:///nonexistent/bonbrix-bench/" + std::string(stem) + std::to_string(i) + ".png";
        people[static_cast<std::size_t>(i)].level = std::to_string(firstLevel + i);
    }
    return people;
}

struct AchievementScreen {
    AchievementScreen()
    {
        stage::Director& director = stage::Director::getInstance();
        director.resetForTests();
        director.setFrameSize(640, 960);
        director.setDesignResolutionSize(640, 960, stage::ResolutionPolicy::FixedWidth);
        folder = std::filesystem::temp_directory_path() / ("bonbrix-achievement-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        stage::FileUtils::getInstance()->setWritablePath(folder.string() + "/");
        stage::FileUtils::getInstance()->setSearchPaths({ BONBRIX_ASSETS_DIR });
        Player* player = Player::shareInstance();
        player->level = "46";
        player->won = 0.5352f;
        renderer = stage::SdlRenderer::createOffscreen(640, 960);
        director.setRenderer(renderer.get());
    }
    ~AchievementScreen()
    {
        stage::Director::getInstance().resetForTests();
        std::filesystem::remove_all(folder);
    }

    // A new scene: both rows start left of the screen.
    AchievementBackgroundLayer* arrive()
    {
        AchievementScene* scene = AchievementScene::create(beaters, helpers);
        stage::Director& director = stage::Director::getInstance();
        if (director.getRunningScene())
            director.replaceScene(scene);
        else
            director.runWithScene(scene);
        director.mainLoop(kFrame);
        return scene->getBackgroundLayer();
    }

    std::filesystem::path folder;
    std::unique_ptr<stage::SdlRenderer> renderer;
    std::vector<User> beaters = friends("up", 50);
    std::vector<User> helpers = friends("help", 1);
    stage::ManualClock clock { 1'700'000'000.0 };
    stage::ScopedClock installed { clock };
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile95(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() * 95 / 100];
}

void BM_AchievementFrameWhileRowsFall(benchmark::State& state)
{
    AchievementScreen screen;
    if (!screen.renderer) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    stage::Director& director = stage::Director::getInstance();
    std::vector<double> frames;
    int frame = 0;
    int cells = 0;
    AchievementBackgroundLayer* layer = nullptr;
    for (auto _ : state) {
        if (frame++ % kFramesPerArrival == 0) {
            state.PauseTiming();
            layer = screen.arrive();
            cells = static_cast<int>(layer->getShown(0).size() + layer->getShown(1).size());
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        director.mainLoop(kFrame);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["median_ms"] = median(frames);
    state.counters["p95_ms"] = percentile95(frames);
    state.counters["budget_share"] = median(frames) / (1000.0 / 60);
    state.counters["cells"] = cells;
}
BENCHMARK(BM_AchievementFrameWhileRowsFall)->Iterations(1200)->Unit(benchmark::kMillisecond);

void BM_AchievementPhysicsStep(benchmark::State& state)
{
    AchievementScreen screen;
    std::vector<double> steps;
    int frame = 0;
    AchievementBackgroundLayer* layer = nullptr;
    for (auto _ : state) {
        if (frame++ % kFramesPerArrival == 0) {
            state.PauseTiming();
            layer = screen.arrive();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        layer->update(kFrame);
        steps.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["step_us"] = median(steps);
    state.counters["step_budget_share"] = median(steps) / (1e6 / 60);
}
BENCHMARK(BM_AchievementPhysicsStep)->Iterations(1200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
