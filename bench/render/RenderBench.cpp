// One frame of a busy screen drawn offscreen by the software renderer at the design size:
// 200 sprites and 40 labels over a colour layer. The variants differ only in the sprites'
// transforms, so their frame rates compare the copy path (upright, rotated) with the triangle
// path (skewed), and opaque sprites with translucent ones. Report with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and read the median's "fps".

#include "stage/FileUtils.h"
#include "stage/Image.h"
#include "stage/Label.h"
#include "stage/LayerColor.h"
#include "stage/Scene.h"
#include "stage/SdlRenderer.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

enum class Pose { Upright, Rotated, Skewed };
enum class Opacity { Mostly, All }; // every eighth sprite translucent, or every sprite

std::string pictureFolder()
{
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("bonbrix-render-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        // Four pictures of the sizes the game's buttons and pieces have, with soft alpha edges.
        const int sizes[4][2] = { { 64, 64 }, { 96, 96 }, { 120, 60 }, { 48, 80 } };
        for (int i = 0; i < 4; ++i) {
            stage::Image image(sizes[i][0], sizes[i][1], 0x906030ffu + std::uint32_t(i) * 0x10203000u);
            for (int x = 0; x < image.getWidth(); ++x)
                image.getPixels()[std::size_t(x) * 4 + 3] = 96;
            if (!image.savePng((path / ("piece" + std::to_string(i) + ".png")).string()))
                std::abort();
        }
        return path.string();
    }();
    return folder;
}

stage::RefPtr<stage::Scene> buildScene(Pose pose, Opacity opacity = Opacity::Mostly)
{
    stage::FileUtils::getInstance()->setSearchPaths({ pictureFolder() });
    stage::RefPtr<stage::Scene> scene = stage::Scene::create();
    scene->addChild(stage::LayerColor::create(stage::Color4B(30, 40, 80, 255), 640, 960), -1);
    stage::Node* parent = stage::Node::create();
    if (pose == Pose::Skewed)
        parent->setScaleX(1.25f);
    scene->addChild(parent);
    for (int i = 0; i < 200; ++i) {
        stage::Sprite* sprite = stage::Sprite::create("piece" + std::to_string(i % 4) + ".png");
        sprite->setPosition(float(40 + (i * 37) % 560), float(40 + (i * 53) % 880));
        if (pose != Pose::Upright)
            sprite->setRotation(float((i * 29) % 360));
        if (i % 3 == 0)
            sprite->setScale(1.2f);
        if (opacity == Opacity::All || i % 8 == 0)
            sprite->setOpacity(std::uint8_t(128 + i % 96));
        parent->addChild(sprite);
    }
    for (int i = 0; i < 40; ++i) {
        const std::string text = i % 5 == 0 ? "第" + std::to_string(i) + "章 巧克力" : "Level " + std::to_string(i * 7);
        stage::Label* label = stage::Label::create(text, "Thonburi", float(20 + i % 4 * 6));
        label->setPosition(float(80 + (i * 71) % 480), float(30 + (i * 97) % 900));
        label->setColor(stage::Color3B { 255, 240, std::uint8_t(i * 6) });
        scene->addChild(label);
    }
    stage::AutoreleasePool::current().drain();
    return scene;
}

void drawFrames(benchmark::State& state, Pose pose, Opacity opacity = Opacity::Mostly)
{
    auto renderer = stage::SdlRenderer::createOffscreen(640, 960);
    if (!renderer) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    stage::RefPtr<stage::Scene> scene = buildScene(pose, opacity);
    // The first frame uploads textures and rasterises the labels; frames after it are steady.
    renderer->beginFrame(stage::Size(640, 960), 1);
    scene->visit(*renderer, stage::AffineTransform::identity());
    renderer->endFrame();
    for (auto _ : state) {
        renderer->beginFrame(stage::Size(640, 960), 1);
        scene->visit(*renderer, stage::AffineTransform::identity());
        renderer->endFrame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["quads/frame"] = double(renderer->getStats().quads) / double(state.iterations() + 1);
    scene.reset();
    stage::TextureCache::shared().removeAllTextures();
}

void BM_FrameUpright(benchmark::State& state)
{
    drawFrames(state, Pose::Upright);
}
void BM_FrameRotated(benchmark::State& state)
{
    drawFrames(state, Pose::Rotated);
}
void BM_FrameSkewed(benchmark::State& state)
{
    drawFrames(state, Pose::Skewed);
}
// Every sprite with an opacity below 255: SDL's software blitter has no fast path for that.
void BM_FrameAllTranslucent(benchmark::State& state)
{
    drawFrames(state, Pose::Upright, Opacity::All);
}

// Labels whose text changes every frame: layout, rasterising and upload each time.
void BM_FrameLabelsChanging(benchmark::State& state)
{
    auto renderer = stage::SdlRenderer::createOffscreen(640, 960);
    if (!renderer) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    stage::RefPtr<stage::Scene> scene = buildScene(Pose::Upright);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (stage::Node* child : scene->getChildren())
            if (auto* label = dynamic_cast<stage::Label*>(child))
                label->setString("Coins " + std::to_string(frame));
        renderer->beginFrame(stage::Size(640, 960), 1);
        scene->visit(*renderer, stage::AffineTransform::identity());
        renderer->endFrame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    scene.reset();
    stage::TextureCache::shared().removeAllTextures();
}

BENCHMARK(BM_FrameUpright)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameRotated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSkewed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameAllTranslucent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLabelsChanging)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
