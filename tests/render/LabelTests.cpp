/*
 * Checks the layout and drawing of text labels, bitmap fonts and nine-slice sprites without a real
 * display. The fixture writes a small font and its pictures into a scratch folder and points the
 * file search there, so names such as "test.fnt" resolve to those files. Drawing goes to a
 * NullRenderer, whose recorded commands are then compared with sizes worked out by hand. The
 * records pile up from draw to draw until beginFrame starts a new list, so the indexes used in a
 * test depend on the order of its draws.
 */
#include "TestPictures.h"

#include "stage/BitmapFont.h"
#include "stage/FileUtils.h"
#include "stage/Label.h"
#include "stage/Log.h"
#include "stage/NineSliceSprite.h"
#include "stage/NullRenderer.h"
#include "stage/Texture2D.h"
#include "stage/TextureCache.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A three-character font: 'A' and 'B' on a 64 x 32 page, and a space.
const char* const testFont = "info face=\"Test\" size=32\n"
                             "common lineHeight=40 base=30 scaleW=64 scaleH=32 pages=1\n"
                             "page id=0 file=\"page.png\"\n"
                             "chars count=3\n"
                             "char id=65 x=0 y=0 width=20 height=30 xoffset=1 yoffset=4 xadvance=22 page=0 chnl=0\n"
                             "char id=66 x=20 y=0 width=18 height=30 xoffset=0 yoffset=4 xadvance=20 page=0 chnl=0\n"
                             "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=0\n"
                             "kernings count=1\n"
                             "kerning first=65 second=66 amount=-2\n";

// Gives each test fresh files, a temporary search path and a recording renderer. The search paths
// and caches are shared by the whole process, so they are put back or emptied after each test.
class LabelTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old paths must be read before they are replaced, or TearDown would have nothing to
        // restore.
        savedSearchPaths = stage::FileUtils::getInstance()->getSearchPaths();
        stage::FileUtils::getInstance()->setSearchPaths({ scratch.folder().string() });
        std::ofstream(scratch.file("test.fnt")) << testFont;
        rendertest::writePicture(stage::Image(64, 32, 0xffffffff), scratch.file("page.png"));
        rendertest::writePicture(rendertest::quadrantPicture(60, 90), scratch.file("button.png"));
    }
    // This runs before the members are destroyed, so the scratch files still exist while the
    // caches are emptied and the pool is drained.
    void TearDown() override
    {
        stage::BitmapFont::purgeCache();
        stage::TextureCache::shared().removeAllTextures();
        stage::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        stage::AutoreleasePool::current().drain();
    }

    rendertest::ScratchFolder scratch;
    std::vector<std::string> savedSearchPaths;
    stage::NullRenderer renderer;
};

// Measures with inequalities, because the exact glyph sizes depend on the typeface that is found.
// Each size is read straight after its setter, with no draw in between.
TEST_F(LabelTests, ContentSizeFollowsTextAndBox)
{
    stage::RefPtr<stage::Label> label = stage::Label::create("Coins", "Thonburi", 32);
    const stage::Size one = label->getContentSize();
    EXPECT_GT(one.width, 40);
    EXPECT_GT(one.height, 30);
    label->setString("Coins and more coins");
    // The new text has 20 characters against 5, so more than twice the width leaves ample slack.
    EXPECT_GT(label->getContentSize().width, one.width * 2) << "the size is current right after setString";
    EXPECT_EQ(label->getLineCount(), 1);

    // A height of 0 leaves the height free: the text wraps at 150 and the label grows downwards by
    // lines. With both sides given, as in 400 x 300 below, the box itself is the content size.
    label->setDimensions(stage::Size(150, 0));
    EXPECT_EQ(label->getContentSize().width, 150);
    EXPECT_GT(label->getLineCount(), 1);
    EXPECT_GE(label->getContentSize().height, one.height * float(label->getLineCount()) * 0.9f);

    label->setDimensions(stage::Size(400, 300));
    EXPECT_EQ(label->getContentSize(), stage::Size(400, 300));
    // The box has to be taken away first, or the content size would stay 400 x 300 whatever the
    // font size.
    label->setDimensions(stage::Size());
    label->setFontSize(64);
    // Going from 32 to 64 should about double the height; 1.6 allows for rounding and line
    // spacing.
    EXPECT_GT(label->getContentSize().height, one.height * 1.6f);
    label->setString("");
    EXPECT_EQ(label->getContentSize(), stage::Size());
}

TEST_F(LabelTests, TextureIsKeptUntilTheTextChangesAndColourTintsIt)
{
    stage::RefPtr<stage::Label> label = stage::Label::create("Score 100", "Arial", 28);
    label->setColor(stage::Color3B { 10, 20, 30 });
    label->setOpacity(128);
    label->draw(renderer, stage::AffineTransform::identity());
    ASSERT_EQ(renderer.frameCommands().size(), 1u);
    const auto& command = renderer.frameCommands()[0];
    EXPECT_EQ(command.color, stage::Color4B(10, 20, 30, 128));
    EXPECT_EQ(command.worldBounds.size, label->getContentSize());
    const stage::Texture2D* texture = command.texture;
    // The version is copied as a number before the next draw, so that later commands can be
    // compared with it. An equal version means the label did not render its text again.
    const auto version = texture->getPixelsVersion();

    label->setColor(stage::Color3B { 200, 0, 0 });
    label->draw(renderer, stage::AffineTransform::identity());
    EXPECT_EQ(renderer.frameCommands()[1].texture->getPixelsVersion(), version) << "colour needs no new picture";

    label->setString("Score 200");
    label->draw(renderer, stage::AffineTransform::identity());
    // No frame is begun in this test, so the third draw is command 2. New text must bring new
    // pixels, whether or not the texture object is the same.
    EXPECT_NE(renderer.frameCommands()[2].texture->getPixelsVersion(), version);
}

TEST_F(LabelTests, BitmapFontLabelPlacesGlyphsFromThePage)
{
    stage::RefPtr<stage::Label> label = stage::Label::createWithBMFont("test.fnt", "AB A");
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isBitmapFont());
    // A(22) + kerning(-2) + B(20) + space(10) + A(22)
    EXPECT_EQ(label->getContentSize(), stage::Size(72, 40));
    label->draw(renderer, stage::AffineTransform::identity());
    ASSERT_EQ(renderer.frameCommands().size(), 3u) << "the space draws nothing";
    const auto& b = renderer.frameCommands()[1];
    // The source rectangle is in page pixels with y down, while worldBounds has y up. For x, 22 of
    // advance, minus 2 of kerning, plus an xoffset of 0 gives 20.
    EXPECT_EQ(b.sourceRect, stage::Rect(20, 0, 18, 30));
    // B sits after A and the kerning; its top is 4 below the line's top (y up: 40 - 4 - 30).
    EXPECT_EQ(b.worldBounds, stage::Rect(20, 6, 18, 30));

    label->setString("A\nBB");
    EXPECT_EQ(label->getLineCount(), 2);
    // The widest line decides: A is 22 and BB is 20 + 20 = 40, as the font has no kerning for that
    // pair. Two lines of 40 make 80.
    EXPECT_EQ(label->getContentSize(), stage::Size(40, 80));

    EXPECT_EQ(stage::Label::createWithBMFont("missing.fnt", "1"), nullptr);
}

TEST_F(LabelTests, BitmapFontDescriptionsThatAreDamagedAreRefused)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // A complete header with its page, so a case that appends a line to it differs from an
    // acceptable description by that line.
    const std::string common = "common lineHeight=40 base=30 scaleW=64 scaleH=32 pages=1\npage id=0 file=\"p.png\"\n";
    const Case cases[] = {
        { "no common line", "page id=0 file=\"p.png\"\n" },
        { "no page", "common lineHeight=40 base=30 scaleW=64 scaleH=32 pages=1\n" },
        { "zero line height", "common lineHeight=0 base=0 scaleW=64 scaleH=32 pages=1\npage id=0 file=\"p.png\"\n" },
        { "char without id", common + "char x=0 y=0 width=1 height=1\n" },
        { "number with junk", common + "char id=65x x=0 y=0 width=1 height=1\n" },
        { "negative size", common + "char id=65 x=0 y=0 width=-5 height=1\n" },
        { "glyph on a missing page", common + "char id=65 x=0 y=0 width=1 height=1 page=3\n" },
        { "page id past the limit", common + "page id=99 file=\"q.png\"\n" },
        { "too large", std::string(stage::BitmapFont::maxDescriptionBytes + 1, ' ') },
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(stage::BitmapFont::parse(c.text, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The intact font has to parse, which shows that the refusals above are not a parser that
    // rejects everything. The space counts as a glyph although it has no pixels.
    auto font = stage::BitmapFont::parse(testFont);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->getGlyphCount(), 3u);
    EXPECT_EQ(font->kerning('A', 'B'), -2);
    EXPECT_EQ(font->getPageFiles(), std::vector<std::string> { "page.png" });

    // A page named outside the font's folder is not loaded.
    std::ofstream(scratch.file("escape.fnt")) << common << "page id=0 file=\"../page.png\"\n";
    EXPECT_EQ(stage::BitmapFont::load("escape.fnt"), nullptr);
}

TEST_F(LabelTests, NineSliceKeepsCornersAndDrawsWholeInsetsAsOnePiece)
{
    // Whole-picture insets, as the game's buttons use: one piece at the picture's own size.
    stage::RefPtr<stage::NineSliceSprite> whole
        = stage::NineSliceSprite::create("button.png", stage::Rect(0, 0, 60, 90));
    // Insets that cover the whole picture leave borders of 0 on each side, so eight of the nine
    // pieces have no area and one draw remains.
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getPreferredSize(), stage::Size(60, 90));
    whole->draw(renderer, stage::AffineTransform::identity());
    ASSERT_EQ(renderer.frameCommands().size(), 1u);
    EXPECT_EQ(renderer.frameCommands()[0].sourceRect, stage::Rect(0, 0, 60, 90));
    EXPECT_EQ(renderer.frameCommands()[0].worldBounds, stage::Rect(0, 0, 60, 90));

    // Cap insets: corners keep their size, edges and centre stretch.
    stage::RefPtr<stage::NineSliceSprite> panel
        = stage::NineSliceSprite::create("button.png", stage::Rect(10, 20, 40, 50));
    panel->setPreferredSize(stage::Size(200, 300));
    // Starting a frame clears the command recorded for the first sprite; otherwise the count below
    // would be 10 and the indexes would be off by one.
    renderer.beginFrame(stage::Size(640, 960), 1);
    panel->draw(renderer, stage::AffineTransform::identity());
    ASSERT_EQ(renderer.frameCommands().size(), 9u);
    // Pieces come row by row from the top left, so 0 is the top-left corner, 4 the centre and 8
    // the bottom-right corner. Source rectangles count y down, world bounds count y up: the top
    // corner, 20 high, starts at 300 - 20 = 280.
    const auto& topLeft = renderer.frameCommands()[0];
    EXPECT_EQ(topLeft.sourceRect, stage::Rect(0, 0, 10, 20));
    EXPECT_EQ(topLeft.worldBounds, stage::Rect(0, 280, 10, 20));
    const auto& centre = renderer.frameCommands()[4];
    EXPECT_EQ(centre.sourceRect, stage::Rect(10, 20, 40, 50));
    // The 60 x 90 picture has borders of 10 at the sides and 20 at top and bottom, so the centre
    // gets 200 - 20 = 180 by 300 - 40 = 260.
    EXPECT_EQ(centre.worldBounds, stage::Rect(10, 20, 180, 260));
    const auto& bottomRight = renderer.frameCommands()[8];
    EXPECT_EQ(bottomRight.sourceRect, stage::Rect(50, 70, 10, 20));
    EXPECT_EQ(bottomRight.worldBounds, stage::Rect(190, 0, 10, 20));

    // Smaller than its corners: they shrink in proportion and nothing is drawn inverted.
    panel->setPreferredSize(stage::Size(10, 20));
    renderer.beginFrame(stage::Size(640, 960), 1);
    panel->draw(renderer, stage::AffineTransform::identity());
    for (const auto& command : renderer.frameCommands()) {
        EXPECT_GE(command.worldBounds.getMinX(), 0);
        EXPECT_LE(command.worldBounds.getMaxX(), 10.001f);
        EXPECT_LE(command.worldBounds.getMaxY(), 20.001f);
    }

    // No insets: the middle third of each side stretches.
    stage::RefPtr<stage::NineSliceSprite> plain = stage::NineSliceSprite::create("button.png");
    plain->setContentSize(stage::Size(640, 120));
    renderer.beginFrame(stage::Size(640, 960), 1);
    plain->draw(renderer, stage::AffineTransform::identity());
    ASSERT_EQ(renderer.frameCommands().size(), 9u);
    // A third of 60 x 90 is 20 x 30. At 640 x 120 the centre is left with 640 - 40 = 600 by 120 -
    // 60 = 60.
    EXPECT_EQ(renderer.frameCommands()[4].sourceRect, stage::Rect(20, 30, 20, 30));
    EXPECT_EQ(renderer.frameCommands()[4].worldBounds, stage::Rect(20, 30, 600, 60));

    EXPECT_EQ(stage::NineSliceSprite::create("missing.png"), nullptr);
}

} // namespace
