// The question board's cost per frame against the 16.7 ms budget of 60 frames a second, drawn
// offscreen by the software renderer at the design size (the renderer the headless runner uses):
//   BM_BackgroundFrame  the game scene's background alone (top bar, backdrop, panel, picture);
//   BM_BoardFrame       the whole game scene: background, fourteen pieces, slots, item buttons;
//   BM_TapToDrawnFrame  a tap on a piece (or on the slot it went to) through the touch dispatcher,
//                       the board saving itself to the settings file, and the next drawn frame.
// Run the Release build with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true and
// read the medians' "ms/frame" and "budget%" (the share of 16.7 ms). The tap's wall time includes
// the settings file's crash-safe write (the board saves after every tap); compare it with its CPU
// time to see how much of it is the disk.

#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "model/QuestionFileKey.h"
#include "model/Rc4.h"
#include "scenes/game/GameBackgroundLayer.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameScene.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/Image.h"
#include "stage/InputDriver.h"
#include "stage/Scene.h"
#include "stage/SdlRenderer.h"
#include "stage/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 60;

// A writable folder with a settings file and a question folder holding one chapter file whose
// second question is "HOT_DOG" with a picture.
std::string prepareFolder()
{
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("bonbrix-board-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "pralinko");
        std::string text = "{\"questions\":[";
        for (int k = 0; k < 40; ++k)
            text += std::string(k ? "," : "") + "[\"" + std::to_string(k + 1) + "\",\"HOT_DOG\",\"\",\"Food\"]";
        text += "],\"randomEnglish\":\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"}";
        std::vector<unsigned char> bytes(text.begin(), text.end());
        CRc4 cipher(reinterpret_cast<const unsigned char*>(kQuestionFileKey), kQuestionFileKeyLength);
        cipher.Crypt(bytes.data(), 0, bytes.data(), 0, bytes.size());
        std::ofstream(path / "pralinko" / "q1", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        stage::Image picture(360, 360, 0xd08040ffu);
        if (!picture.savePng((path / "pralinko" / "__00002.png").string()))
            std::abort();
        return path.string() + "/";
    }();
    return folder;
}

struct Game {
    std::unique_ptr<stage::SdlRenderer> renderer;
    stage::InputDriver input { stage::Director::getInstance() };
};

// The director drawing into an offscreen picture, the profile at level 5, showing `scene`.
std::unique_ptr<Game> start(stage::Scene* (*makeScene)())
{
    const std::string folder = prepareFolder();
    std::filesystem::remove(folder + "settings.json");
    if (!stage::SettingsStore::getInstance()->open(folder + "settings.json"))
        return nullptr;
    stage::FileUtils* files = stage::FileUtils::getInstance();
    files->setWritablePath(folder);
    files->setSearchPaths({ BONBRIX_ASSETS_DIR "/", folder + "pralinko/" });
    Player::resetForTests();
    GameData::resetForTests();
    Question::resetForTests();
    Player* player = Player::shareInstance();
    player->level = "5";
    player->previousGuideLevel = 4;
    player->coins = 500;
    Question* bank = Question::shareInstance();
    for (int i = 0; i < 40; ++i)
        bank->questionOrder.push_back(std::to_string(i));

    auto game = std::make_unique<Game>();
    game->renderer = stage::SdlRenderer::createOffscreen(640, 960);
    if (!game->renderer)
        return nullptr;
    stage::Director& director = stage::Director::getInstance();
    director.resetForTests();
    director.setFrameSize(640, 960);
    director.setDesignResolutionSize(640, 960, stage::ResolutionPolicy::FixedWidth);
    director.setRenderer(game->renderer.get());
    director.runWithScene(makeScene());
    // The first frames load the pictures and rasterise the labels; frames after them are steady.
    game->input.stepFor(0.5f);
    return game;
}

stage::Scene* backgroundScene()
{
    stage::Scene* scene = stage::Scene::create();
    scene->addChild(GameBackgroundLayer::create(2));
    return scene;
}

stage::Scene* gameScene()
{
    return GameScene::create(2);
}

void finish(benchmark::State& state, double seconds, std::unique_ptr<Game>& game)
{
    const double ms = 1000.0 * seconds / static_cast<double>(state.iterations());
    state.counters["ms/frame"] = ms;
    state.counters["budget%"] = 100.0 * ms / kFrameBudgetMs;
    stage::Director::getInstance().resetForTests();
    game.reset();
}

void frames(benchmark::State& state, stage::Scene* (*makeScene)())
{
    std::unique_ptr<Game> game = start(makeScene);
    if (!game) {
        state.SkipWithError("no offscreen renderer or settings file");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        game->input.step(1.0f / 60);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    finish(state, seconds, game);
}

void BM_BackgroundFrame(benchmark::State& state)
{
    frames(state, backgroundScene);
}

void BM_BoardFrame(benchmark::State& state)
{
    frames(state, gameScene);
}

void BM_TapToDrawnFrame(benchmark::State& state)
{
    std::unique_ptr<Game> game = start(gameScene);
    if (!game) {
        state.SkipWithError("no offscreen renderer or settings file");
        return;
    }
    auto* board = dynamic_cast<GameButtonLayer*>(
        stage::Director::getInstance().getRunningScene()->getChildByTag(GameScene::kButtonLayerTag));
    // A right piece: it goes into the first slot and comes back, so the board never fills.
    int piece = 0;
    for (int tag = QuestionBoard::kFirstPieceTag; tag <= QuestionBoard::kLastPieceTag && !piece; ++tag) {
        if (board->getBoard().pieceCharacter(tag) == "H")
            piece = tag;
    }
    ZuControlButton* slot = board->getAnswerSlots().front();
    bool inSlot = false;
    double seconds = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        game->input.tap(inSlot ? slot : board->getPiece(piece));
        game->input.step(1.0f / 60);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        inSlot = !inSlot;
    }
    if (board->getFilledCount() > 1)
        state.SkipWithError("the taps did not go where they should");
    finish(state, seconds, game);
}

BENCHMARK(BM_BackgroundFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TapToDrawnFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
