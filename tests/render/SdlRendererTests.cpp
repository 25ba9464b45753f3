/*
 * Drives SdlRenderer directly, with no director or scene, and checks texture uploads, clipping,
 * scaling, tinting and window fallback by reading pixels back. A frame is framed by beginFrame and
 * endFrame, and the results are read after endFrame. Drawing has y up from the bottom-left corner
 * while the pixels read back have y down, so expected rows are counted from the other end. Several
 * tests destroy a renderer while a texture it has drawn lives on, because the texture holds
 * handles that belong to renderers.
 */
#include "TestPictures.h"

#include "stage/Label.h"
#include "stage/SdlRenderer.h"
#include "stage/Texture2D.h"

#include <gtest/gtest.h>
#include <SDL.h>

using rendertest::hex;
using rendertest::near;

namespace {

const stage::AffineTransform identity = stage::AffineTransform::identity();

// Reports a failure with EXPECT, because ASSERT cannot be used in a function that returns a value.
// The result may therefore be null, so callers should check it before use.
std::unique_ptr<stage::SdlRenderer> offscreen(int width, int height)
{
    std::string error;
    auto renderer = stage::SdlRenderer::createOffscreen(width, height, &error);
    EXPECT_TRUE(renderer) << error;
    return renderer;
}

TEST(SdlRendererTests, TexturesUploadOnceUntilTheirPixelsChange)
{
    auto renderer = offscreen(64, 64);
    ASSERT_TRUE(renderer);
    stage::RefPtr<stage::Texture2D> texture = stage::Texture2D::createFilled(8, 8, stage::Color4B(255, 0, 0, 255));
    // Three frames draw the same unchanged texture: three quads, but one upload.
    for (int frame = 0; frame < 3; ++frame) {
        renderer->beginFrame(stage::Size(64, 64), 1);
        renderer->drawTexture(*texture, stage::Rect(0, 0, 8, 8), identity, stage::Size(16, 16), stage::Color4B());
        renderer->endFrame();
    }
    EXPECT_EQ(renderer->getStats().uploads, 1u);
    EXPECT_EQ(renderer->getStats().quads, 3u);

    // Replaces the contents with 8 * 8 * 4 = 256 bytes of opaque white. The same texture object
    // must now be uploaded once more, which brings the total to 2.
    ASSERT_TRUE(texture->setPixels(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 0xff)));
    renderer->beginFrame(stage::Size(64, 64), 1);
    renderer->drawTexture(*texture, stage::Rect(0, 0, 8, 8), identity, stage::Size(16, 16), stage::Color4B());
    renderer->endFrame();
    EXPECT_EQ(renderer->getStats().uploads, 2u);
    auto pixels = renderer->readPixels();
    ASSERT_TRUE(pixels);
    // The 16 x 16 quad sits at the bottom left, so it fills rows 48 to 63 of the 64 and row 60 is
    // inside it.
    EXPECT_EQ(pixels->pixelAt(4, 60), 0xffffffffu) << "the new pixels are drawn, at the bottom-left";

    // Another renderer makes its own copy; the first one's death leaves the texture usable.
    auto second = offscreen(64, 64);
    renderer.reset();
    second->beginFrame(stage::Size(64, 64), 1);
    second->drawTexture(*texture, stage::Rect(0, 0, 8, 8), identity, stage::Size(16, 16), stage::Color4B());
    second->endFrame();
    EXPECT_EQ(second->getStats().uploads, 1u);
    // The order is deliberate: the renderer goes first, so the texture is released when neither of
    // its renderers exists any more.
    second.reset();
    texture.reset(); // frees a handle whose renderer is gone
}

TEST(SdlRendererTests, ARendererMadeAfterAnotherIsGoneUploadsAgainWhereverItLives)
{
    // The next renderer often takes the freed one's place in memory; the texture's handle of the
    // old one must not pass for its own (its SDL texture is gone with the old renderer).
    stage::RefPtr<stage::Texture2D> texture = stage::Texture2D::createFilled(8, 8, stage::Color4B(0, 0, 255, 255));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Lives for one round, while the texture outside the loop keeps its handle from the
        // previous round.
        auto renderer = offscreen(32, 32);
        ASSERT_TRUE(renderer);
        renderer->beginFrame(stage::Size(32, 32), 1);
        renderer->drawTexture(*texture, stage::Rect(0, 0, 8, 8), identity, stage::Size(32, 32), stage::Color4B());
        renderer->endFrame();
        // A count of 0 would mean that a handle from a destroyed renderer had been accepted.
        EXPECT_EQ(renderer->getStats().uploads, 1u);
        auto pixels = renderer->readPixels();
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->pixelAt(16, 16), 0x0000ffffu) << hex(pixels->pixelAt(16, 16));
    }
}

TEST(SdlRendererTests, ClipsNestAndRestrictDrawing)
{
    auto renderer = offscreen(100, 100);
    ASSERT_TRUE(renderer);
    renderer->setClearColor(stage::Color4B(0, 0, 0, 255));
    renderer->beginFrame(stage::Size(100, 100), 1);
    // Each clip is cut with the one below it on the stack, and each push needs its own pop.
    renderer->pushClip(stage::Rect(10, 10, 50, 50));
    renderer->pushClip(stage::Rect(30, 30, 100, 100)); // leaves 30..60 on both axes
    renderer->fillRect(identity, stage::Size(100, 100), stage::Color4B(0, 255, 0, 255));
    renderer->popClip();
    // The 10 to 60 clip is still active here, so this one at 80 to 90 already leaves nothing. The
    // red fill after the next push must not show at (85, 85) or at (2, 2).
    renderer->pushClip(stage::Rect(80, 80, 10, 10));
    renderer->pushClip(stage::Rect(0, 0, 5, 5)); // disjoint: nothing at all
    renderer->fillRect(identity, stage::Size(100, 100), stage::Color4B(255, 0, 0, 255));
    renderer->popClip();
    renderer->popClip();
    renderer->popClip();
    // The stack is empty again, so blue has to appear in a corner that lay outside the earlier
    // clips.
    renderer->fillRect(stage::AffineTransform::translation(90, 0), stage::Size(10, 10), stage::Color4B(0, 0, 255, 255));
    renderer->endFrame();
    auto shot = renderer->readPixels();
    ASSERT_TRUE(shot);
    // Turns y up into a row: y = 59 is row 40 of 100.
    auto at = [&](int x, int y) { return shot->pixelAt(x, 99 - y); };
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    // Points on both sides of the 30 to 60 square: (31, 59) is just inside, (20, 20) is in the
    // outer clip but not the inner one, and (65, 65) is past both.
    const Probe probes[] = {
        { 45, 45, 0x00ff00ff }, { 31, 59, 0x00ff00ff }, { 20, 20, 0x000000ff }, { 65, 65, 0x000000ff },
        { 85, 85, 0x000000ff }, { 2, 2, 0x000000ff },   { 95, 5, 0x0000ffff },
    };
    for (const auto& p : probes)
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << "," << p.y << ": " << hex(at(p.x, p.y));
}

TEST(SdlRendererTests, DesignSpaceIsScaledAndTintMultiplies)
{
    auto renderer = offscreen(320, 480);
    ASSERT_TRUE(renderer);
    // White is the neutral colour for a tint, so the result on screen is the tint itself.
    stage::RefPtr<stage::Texture2D> white = stage::Texture2D::createFilled(4, 4, stage::Color4B(255, 255, 255, 255));
    renderer->setClearColor(stage::Color4B(0, 0, 0, 255));
    renderer->beginFrame(stage::Size(640, 960), 0.5f);
    // 100 x 100 design points at (540, 860): the top-right corner, 50 x 50 pixels.
    renderer->drawTexture(*white, stage::Rect(0, 0, 4, 4), stage::AffineTransform::translation(540, 860),
                          stage::Size(100, 100), stage::Color4B(255, 128, 0, 255));
    // Half opacity over black.
    renderer->drawTexture(*white, stage::Rect(0, 0, 4, 4), identity, stage::Size(100, 100),
                          stage::Color4B(255, 255, 255, 128));
    renderer->endFrame();
    auto shot = renderer->readPixels();
    ASSERT_TRUE(shot);
    // The quad covers columns 270 to 319 and rows 0 to 49. White times (255, 128, 0) gives ff8000.
    EXPECT_TRUE(near(shot->pixelAt(300, 20), 0xff8000ff, 2)) << hex(shot->pixelAt(300, 20));
    EXPECT_EQ(shot->pixelAt(265, 55), 0x000000ffu) << "just outside the scaled rectangle";
    // White at alpha 128 over black gives about 128 in each colour, and the opaque background
    // keeps alpha at 255. The quad fills rows 430 to 479.
    EXPECT_TRUE(near(shot->pixelAt(10, 470), 0x808080ff, 2)) << hex(shot->pixelAt(10, 470));
}

TEST(SdlRendererTests, WindowWithoutARealDisplayDegradesToSoftware)
{
    // The dummy video driver has no vsync and reports no texture limits; drawing still works.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    auto window = stage::SdlRenderer::createWindow("render test", 120, 80, &error);
    ASSERT_TRUE(window) << error;
    EXPECT_FALSE(window->isOffscreen());
    EXPECT_EQ(window->getPixelWidth(), 120);
    EXPECT_GE(window->getMaxTextureSide(), 0);
    rendertest::ScratchFolder scratch;
    window->setClearColor(stage::Color4B(10, 200, 30, 255));
    // The request has to be made before the frame, as the file is written when that frame ends.
    window->saveScreenshotAtEndOfFrame(scratch.file("window.png"));
    window->beginFrame(stage::Size(120, 80), 1);
    window->endFrame();
    auto shot = stage::Image::load(scratch.file("window.png"), &error);
    ASSERT_TRUE(shot) << error;
    // Nothing is drawn, so the clear colour fills the picture: 10, 200, 30 is 0a, c8, 1e.
    EXPECT_EQ(shot->pixelAt(60, 40), 0x0ac81effu);
}

TEST(SdlRendererTests, BadSizesAndPathsAreRefused)
{
    std::string error;
    EXPECT_FALSE(stage::SdlRenderer::createOffscreen(0, 10, &error));
    EXPECT_FALSE(error.empty());
    auto renderer = offscreen(8, 8);
    ASSERT_TRUE(renderer);
    // A complete frame comes first, so there is a picture to save and the folder that does not
    // exist is the obstacle.
    renderer->beginFrame(stage::Size(8, 8), 1);
    renderer->endFrame();
    EXPECT_FALSE(renderer->saveScreenshot("/no/such/folder/shot.png", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
