/*
 * Draws a whole scene through the director and a frame driver, saves it as a PNG and probes the
 * pixels of the file. Points are mostly given in the 640 x 960 design space with y up, while the
 * picture has y down and may be smaller, so each probe is converted first. A test hands its scene
 * to the director and steps the driver once before it saves. Some tests draw with an offscreen
 * renderer of their own; others set none and let saveScreenshot provide the drawing.
 */
#include "TestPictures.h"

#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/FrameDriver.h"
#include "stage/Label.h"
#include "stage/LayerColor.h"
#include "stage/NineSliceSprite.h"
#include "stage/Scene.h"
#include "stage/Screenshot.h"
#include "stage/SdlRenderer.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <gtest/gtest.h>

#include <cstdlib>

using rendertest::hex;
using rendertest::near;

namespace {

// A 30 x 30 frame picture: a 10-pixel white border around a green centre.
stage::Image framePicture()
{
    // The fill makes each pixel opaque white. The loops then overwrite red, green and blue of
    // columns and rows 10 to 19 and leave the alpha byte at 255.
    stage::Image image(30, 30, 0xffffffff);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) {
            std::uint8_t* p = image.getPixels().data() + (std::size_t(y) * 30 + std::size_t(x)) * 4;
            p[0] = 0;
            p[1] = 200;
            p[2] = 0;
        }
    return image;
}

// Supplies the pictures, the search path and the shared scene. The director, texture cache and
// file search outlive a single test, so the fixture resets the director on both sides and cleans
// up the rest afterwards.
class ScreenshotTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        stage::Director::getInstance().resetForTests();
        rendertest::writePicture(rendertest::quadrantPicture(100, 100), scratch.file("quadrants.png"));
        rendertest::writePicture(framePicture(), scratch.file("frame.png"));
        savedSearchPaths = stage::FileUtils::getInstance()->getSearchPaths();
        // From here on the plain names in buildScene resolve to the scratch folder, so the scene
        // must be built after this call.
        stage::FileUtils::getInstance()->setSearchPaths({ scratch.folder().string() });
    }
    void TearDown() override
    {
        stage::Director::getInstance().resetForTests();
        stage::TextureCache::shared().removeAllTextures();
        stage::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // The test scene in the 640 x 960 design space.
    static stage::Scene* buildScene()
    {
        // The order of the addChild calls matters: a test fetches the rotated sprite as child 3
        // and the stretched node as child 4, counting the background as 0. New nodes belong after
        // these, or those indexes must change too.
        stage::Scene* scene = stage::Scene::create();
        scene->addChild(stage::LayerColor::create(stage::Color4B(0, 0, 255, 255), 640, 960), -1);

        // Centred on its position, the 100 x 100 sprite covers x 110 to 210 and y 750 to 850, so
        // its quarters meet at (160, 800).
        stage::Sprite* upright = stage::Sprite::create("quadrants.png");
        upright->setPosition(160, 800);
        scene->addChild(upright);

        stage::Sprite* turned = stage::Sprite::create("quadrants.png");
        turned->setPosition(480, 800);
        turned->setRotation(90); // clockwise: the red top-left quarter goes to the top right
        scene->addChild(turned);

        stage::Sprite* skewed = stage::Sprite::create("quadrants.png");
        skewed->setPosition(480, 560);
        skewed->setScaleX(1.5f);
        skewed->setRotation(30);
        scene->addChild(skewed);

        // A rotated child of a stretched parent is skewed: no rectangle describes it.
        stage::Node* stretched = stage::Node::create();
        stretched->setPosition(150, 600);
        stretched->setScaleX(2);
        stage::Sprite* sheared = stage::Sprite::create("quadrants.png");
        sheared->setScale(0.6f);
        sheared->setRotation(45);
        // The tags 9 and 7 are how the test finds this sprite and the label again.
        sheared->setTag(9);
        stretched->addChild(sheared);
        scene->addChild(stretched);

        stage::NineSliceSprite* panel = stage::NineSliceSprite::create("frame.png", stage::Rect(10, 10, 10, 10));
        // Around (320, 480) this covers x 170 to 470 and y 430 to 530. The border stays 10 wide,
        // so the green centre runs from x 180 to 460 and y 440 to 520.
        panel->setPreferredSize(stage::Size(300, 100));
        panel->setPosition(320, 480);
        scene->addChild(panel);

        stage::Label* label = stage::Label::create("Hello 第一章", "Thonburi", 48);
        label->setColor(stage::Color3B { 255, 255, 0 });
        label->setPosition(320, 200);
        label->setTag(7);
        scene->addChild(label);
        return scene;
    }

    rendertest::ScratchFolder scratch;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(ScreenshotTests, OffscreenFrameHasTheSceneColoursWhereExpected)
{
    std::string error;
    auto renderer = stage::SdlRenderer::createOffscreen(320, 480, &error);
    ASSERT_TRUE(renderer) << error;
    auto& director = stage::Director::getInstance();
    // The director is given a bare pointer, so the local renderer keeps ownership and must outlive
    // the drawing in this test.
    director.setRenderer(renderer.get());
    // A frame of 320 wide for a design 640 wide gives a scale of 0.5, so two design points make
    // one pixel.
    director.setFrameSize(320, 480);
    director.setDesignResolutionSize(640, 960, stage::ResolutionPolicy::FixedWidth);
    stage::Scene* scene = buildScene();
    director.runWithScene(scene);
    stage::FrameDriver driver(director);
    driver.step(1.0f / 60);

    const std::string path = scratch.file("scene.png");
    ASSERT_TRUE(stage::saveScreenshot(driver, path, &error)) << error;
    // The scratch folder is deleted after the test; when this variable is set, a copy of the
    // picture is kept at the path it holds, replacing an older one.
    if (const char* keep = std::getenv("BONBRIX_KEEP_SCREENSHOT"))
        std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    auto shot = stage::Image::load(path, &error);
    ASSERT_TRUE(shot) << error;
    ASSERT_EQ(shot->getWidth(), 320);
    ASSERT_EQ(shot->getHeight(), 480);

    // Design point (x, y up) to screenshot pixel (half size, y down).
    auto at = [&](float x, float y) { return shot->pixelAt(int(x / 2), int((960 - y) / 2)); };
    struct Probe {
        const char* what;
        float x, y;
        std::uint32_t colour;
    };
    // The points lie away from the edges, where filtering mixes colours. As an example, (130, 830)
    // becomes pixel (65, 65), inside the upright sprite's red quarter.
    const Probe probes[] = {
        { "background", 20, 20, 0x0000ffff },
        { "sprite top-left quarter", 130, 830, 0xff0000ff },
        { "sprite top-right quarter", 190, 830, 0x00ff00ff },
        { "sprite bottom-left quarter", 130, 770, 0x0000ffff },
        { "half-transparent quarter over blue", 190, 770, 0x7f7fffff },
        { "rotated sprite: red now top-right", 510, 830, 0xff0000ff },
        { "rotated sprite: green now bottom-right", 510, 770, 0x00ff00ff },
        { "rotated sprite: blue now top-left", 450, 830, 0x0000ffff },
        { "nine-slice left border keeps 10 points", 175, 480, 0xffffffff },
        { "nine-slice centre starts after the border", 190, 480, 0x00c800ff },
        { "nine-slice centre", 320, 480, 0x00c800ff },
        { "nine-slice right border", 465, 480, 0xffffffff },
        { "nine-slice top border", 320, 526, 0xffffffff },
        { "outside the nine-slice", 320, 540, 0x0000ffff },
    };
    // A tolerance of 12 per channel absorbs blending differences: white at alpha 128 over blue
    // gives about 0x80 or 0x7f in red and green.
    for (const auto& probe : probes)
        EXPECT_TRUE(near(at(probe.x, probe.y), probe.colour, 12)) << probe.what << ": " << hex(at(probe.x, probe.y));

    // The stretched, rotated sprite: its centre is drawn and its corners are far from the
    // upright box (scale 1.5 along x, then 30 degrees clockwise).
    EXPECT_FALSE(near(at(480, 560), 0x0000ffff, 12)) << hex(at(480, 560));
    const stage::AffineTransform skewed = scene->getChildren()[3]->nodeToWorldTransform();
    // The point (10, 90) in the sprite's own space, y up, is in the red quarter. From the centre
    // it is (-40, 40), stretched to (-60, 40) and turned to about (-32, 64.6), so it lands near
    // (448, 624.6). That is above the unrotated box, which ends at y = 610, so a sprite drawn
    // without its rotation fails here.
    const stage::Vec2 redCorner = skewed.apply({ 10, 90 });
    EXPECT_TRUE(near(at(redCorner.x, redCorner.y), 0xff0000ff, 12)) << hex(at(redCorner.x, redCorner.y));

    stage::Node* skewedChild = scene->getChildren()[4]->getChildByTag(9);
    ASSERT_NE(skewedChild, nullptr);
    // The bottom-right quarter is left out because it is half transparent and would show a mix
    // with the background.
    for (const auto& [local, colour] :
         { std::pair { stage::Vec2 { 15, 85 }, 0xff0000ffu }, std::pair { stage::Vec2 { 85, 85 }, 0x00ff00ffu },
           std::pair { stage::Vec2 { 15, 15 }, 0x0000ffffu } }) {
        const stage::Vec2 world = skewedChild->nodeToWorldTransform().apply(local);
        EXPECT_TRUE(near(at(world.x, world.y), colour, 12))
            << "skewed sprite at " << local.x << "," << local.y << ": " << hex(at(world.x, world.y));
    }

    // The yellow label: pixels of its colour inside its box and none outside of it.
    auto* label = static_cast<stage::Label*>(scene->getChildByTag(7));
    // The label is a direct child of the scene, so its bounding box can be compared with design
    // points.
    const stage::Rect box = label->boundingBox();
    int yellow = 0;
    // A step of 2 design points is one screenshot pixel. The solid colours elsewhere in the scene
    // differ from yellow by far more than 40 in some channel, so a match comes from the text.
    for (float y = 0; y < 960; y += 2)
        for (float x = 0; x < 640; x += 2)
            if (near(at(x, y), 0xffff00ff, 40)) {
                ++yellow;
                EXPECT_TRUE(box.containsPoint({ x, y })) << x << "," << y;
            }
    EXPECT_GT(yellow, 150);
}

TEST_F(ScreenshotTests, HeadlessRunsDrawTheirScreenshotOffscreen)
{
    // No renderer is set here, so saveScreenshot has to draw the scene itself at the frame size.
    // At 160 x 240 the scale is a quarter.
    auto& director = stage::Director::getInstance();
    director.setFrameSize(160, 240);
    director.setDesignResolutionSize(640, 960, stage::ResolutionPolicy::FixedWidth);
    stage::FrameDriver driver(director);
    std::string error;
    // This has to come before runWithScene, since it checks the refusal while there is nothing to
    // draw.
    EXPECT_FALSE(stage::saveScreenshot(driver, scratch.file("none.png"), &error)) << "no scene yet";
    director.runWithScene(buildScene());
    driver.step(1.0f / 60);
    ASSERT_TRUE(stage::saveScreenshot(driver, scratch.file("headless.png"), &error)) << error;
    auto shot = stage::Image::load(scratch.file("headless.png"));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getWidth(), 160);
    // Pixel (32, 34) is design point (128, 824), in the upright sprite's red quarter; (80, 120) is
    // (320, 480), the centre of the panel.
    EXPECT_TRUE(near(shot->pixelAt(32, 34), 0xff0000ff, 12)) << hex(shot->pixelAt(32, 34));
    EXPECT_TRUE(near(shot->pixelAt(80, 120), 0x00c800ff, 12)) << hex(shot->pixelAt(80, 120));
}

} // namespace

TEST_F(ScreenshotTests, EachHeadlessScreenshotDrawsThePicturesAgain)
{
    // Each headless screenshot draws with a renderer of its own, often made where the last one
    // was: a texture drawn by an earlier one must be uploaded again, not taken from the dead one.
    auto& director = stage::Director::getInstance();
    // No frame size is set, so the test relies on the sizes the director has after its reset: the
    // pixels probed below assume one pixel per design point.
    director.runWithScene(buildScene());
    stage::FrameDriver driver(director);
    driver.step(1.0f / 60);
    // The scene and its textures stay alive through the loop while the same frame is saved four
    // times. The trace adds the round number to a failure message.
    for (int shot = 0; shot < 4; ++shot) {
        SCOPED_TRACE(shot);
        std::string error;
        const std::string path = scratch.file("again" + std::to_string(shot) + ".png");
        ASSERT_TRUE(stage::saveScreenshot(driver, path, &error)) << error;
        auto image = stage::Image::load(path);
        ASSERT_TRUE(image);
        // The upright sprite's red top-left quarter at (160 - 25, 800 + 25) in the design space.
        EXPECT_TRUE(near(image->pixelAt(135, 960 - 825), 0xff0000ff, 12)) << hex(image->pixelAt(135, 960 - 825));
    }
}

TEST_F(ScreenshotTests, StretchedPieceReachesThePieceBelowWithoutASeam)
{
    // A panel 200 high shown 420 high (a scale just short of 2.1 in floats) on a strip below it.
    auto& director = stage::Director::getInstance();
    stage::Scene* scene = stage::Scene::create();
    scene->addChild(stage::LayerColor::create(stage::Color4B(0, 0, 0, 255), 640, 960), -1);
    rendertest::writePicture(stage::Image(40, 200, 0xffffffff), scratch.file("panel.png"));
    stage::Sprite* panel = stage::Sprite::create("panel.png");
    // Kept as a division of floats, because this is what yields the scale just below 2.1; its
    // rounding is the case under test.
    panel->setScaleY(420.0f / 200.0f);
    panel->setPosition(320, 480);
    scene->addChild(panel);
    director.runWithScene(scene);
    stage::FrameDriver driver(director);
    driver.step(1.0f / 60);
    std::string error;
    const std::string path = scratch.file("seam.png");
    ASSERT_TRUE(stage::saveScreenshot(driver, path, &error)) << error;
    auto image = stage::Image::load(path);
    ASSERT_TRUE(image);
    // Centred on 480, the panel covers y 270 to 690, which is rows 270 to 689 in the picture. The
    // first and last rows must be fully white and row 690 the black background, so a piece one row
    // short or one row long fails.
    for (int row : { 270, 480, 689 })
        EXPECT_TRUE(near(image->pixelAt(320, row), 0xffffffff, 12)) << row << " " << hex(image->pixelAt(320, row));
    EXPECT_TRUE(near(image->pixelAt(320, 690), 0x000000ff, 12)) << hex(image->pixelAt(320, 690));
}
