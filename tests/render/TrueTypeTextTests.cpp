/*
 * Checks text in two stages: layoutText turns a string, a font name, a size and an optional box
 * into lines of runs, each tied to a font face, and rasterizeText paints that layout into a
 * picture. Glyph sizes are tested by bounds and ratios, not by exact pixels. The last test covers
 * the table from font names to files, first on a table of its own and then on the shared one that
 * layoutText consults, which it has to put back.
 */
#include "TestPictures.h"

#include "stage/FontTable.h"
#include "stage/TrueTypeText.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using stage::TextHAlignment;
using stage::TextVAlignment;

// Counts the pixels that are more than half opaque. Alpha is the fourth byte of each pixel, so the
// index starts at 3 and moves by 4; faint edges of glyphs, up to a value of 128, are left out.
int drawnPixels(const stage::Image& image)
{
    int count = 0;
    for (std::size_t i = 3; i < image.getPixels().size(); i += 4)
        count += image.getPixels()[i] > 128;
    return count;
}

TEST(TrueTypeTextTests, WidthGrowsWithTextAndHeightWithSize)
{
    const auto one = stage::layoutText("Play", "Thonburi", 32);
    const auto two = stage::layoutText("Play again", "Thonburi", 32);
    const auto big = stage::layoutText("Play", "Thonburi", 64);
    ASSERT_FALSE(one.missingFont);
    EXPECT_GT(one.width, 20);
    EXPECT_GT(two.width, one.width);
    EXPECT_EQ(one.lines.size(), 1u);
    EXPECT_GE(one.height, 32);
    // Doubling the size should roughly double the text; one and a half times leaves room for
    // rounding. A height of 40 at size 32 would need more than 60 at size 64.
    EXPECT_GT(big.height, one.height * 3 / 2);
    EXPECT_GT(big.width, one.width * 3 / 2);
    // Empty text takes no room at all, not even the height of one line.
    EXPECT_EQ(stage::layoutText("", "Thonburi", 32).width, 0);
    EXPECT_EQ(stage::layoutText("", "Thonburi", 32).height, 0);
}

TEST(TrueTypeTextTests, BoxWrapsAtSpacesAndBreaksOverlongWords)
{
    // The double space is a possible place to wrap, where neither space may end up at the edge of
    // a line.
    const std::string text = "You did better than  42.00% of the players.";
    const auto free = stage::layoutText(text, "Artial", 32);
    const auto boxed = stage::layoutText(text, "Artial", 32, 200);
    ASSERT_EQ(free.lines.size(), 1u);
    ASSERT_GT(boxed.lines.size(), 2u);
    // With a box the layout reports the width of the box, not of its widest line. The height was
    // not given, so it follows the text.
    EXPECT_EQ(boxed.width, 200);
    EXPECT_EQ(boxed.height, boxed.textHeight);
    EXPECT_GT(boxed.height, free.height * 2);
    for (const auto& line : boxed.lines) {
        EXPECT_LE(line.width, 200);
        // Asserted, not just expected, because front() and back() below need at least one run.
        ASSERT_FALSE(line.runs.empty());
        EXPECT_NE(line.runs.front().text.front(), ' ') << "a wrapped line starts with its word";
        EXPECT_NE(line.runs.back().text.back(), ' ') << "a wrapped line drops its trailing space";
    }
    // A word wider than the box is broken between letters and nothing is lost.
    const auto word = stage::layoutText("Supercalifragilistic", "Thonburi", 32, 90);
    EXPECT_GT(word.lines.size(), 1u);
    std::string joined;
    for (const auto& line : word.lines)
        for (const auto& run : line.runs)
            joined += run.text;
    // Joining the runs gives back the exact word, so a break inside a word adds no hyphen and
    // drops no letter.
    EXPECT_EQ(joined, "Supercalifragilistic");
    // Explicit line breaks count with or without a box.
    EXPECT_EQ(stage::layoutText("a\nb\n\nc", "Thonburi", 20).lines.size(), 4u);
}

TEST(TrueTypeTextTests, AlignmentPlacesLinesInTheBox)
{
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        int expectX; // in units of the spare width: 0 left, 1 half, 2 all
        int expectY;
    };
    const Case cases[] = {
        { TextHAlignment::Left, TextVAlignment::Top, 0, 0 },
        { TextHAlignment::Center, TextVAlignment::Center, 1, 1 },
        { TextHAlignment::Right, TextVAlignment::Bottom, 2, 2 },
    };
    for (const auto& c : cases) {
        const auto layout = stage::layoutText("Hi", "Thonburi", 24, 300, 200, c.h, c.v);
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_EQ(layout.width, 300);
        EXPECT_EQ(layout.height, 200);
        const int spareX = 300 - layout.lines[0].width;
        const int spareY = 200 - layout.textHeight;
        EXPECT_NEAR(layout.lines[0].x, spareX * c.expectX / 2, 1) << int(c.h);
        EXPECT_NEAR(layout.lines[0].top, spareY * c.expectY / 2, 1) << int(c.v);
    }
}

TEST(TrueTypeTextTests, ChineseTextTakesGlyphsFromTheFallbackFont)
{
    const auto chinese = stage::layoutText("第一章 巧克力", "Thonburi", 32);
    ASSERT_FALSE(chinese.missingFont);
    // Six ideographs, each about as wide as the font size, and a space; five times 32 is a lower
    // bound with some slack.
    EXPECT_GT(chinese.width, 32 * 5);
    ASSERT_EQ(chinese.faceFiles.size(), 2u) << "the Latin font lacks these glyphs";
    const auto picture = stage::rasterizeText(chinese);
    EXPECT_EQ(picture.getWidth(), chinese.width);
    EXPECT_GT(drawnPixels(picture), 200);

    // Mixed text: Latin runs stay in the requested font, Chinese ones use the fallback.
    const auto mixed = stage::layoutText("Level 3 第三關", "Arial", 28);
    ASSERT_EQ(mixed.lines.size(), 1u);
    ASSERT_GE(mixed.lines[0].runs.size(), 2u);
    // A run's face is an index into faceFiles, with the requested font at 0 and the fallback at 1.
    EXPECT_EQ(mixed.lines[0].runs.front().face, 0u);
    EXPECT_EQ(mixed.lines[0].runs.back().face, 1u);
    EXPECT_GT(drawnPixels(stage::rasterizeText(mixed)), 150);

    // Chinese wraps between characters without spaces.
    const auto wrapped = stage::layoutText("巧克力巧克力巧克力巧克力", "Thonburi", 32, 100);
    // About three characters of size 32 fit into 100, so twelve of them need at least three lines
    // although there is no space to wrap at.
    EXPECT_GE(wrapped.lines.size(), 3u);
    for (const auto& line : wrapped.lines)
        EXPECT_LE(line.width, 100);
}

TEST(TrueTypeTextTests, RasterIsWhiteCoverageInsideTheBox)
{
    const auto layout = stage::layoutText("Ok", "Thonburi", 40, 0, 0);
    const auto picture = stage::rasterizeText(layout);
    ASSERT_EQ(picture.getWidth(), layout.width);
    ASSERT_EQ(picture.getHeight(), layout.height);
    EXPECT_GT(drawnPixels(picture), 100);
    for (std::size_t i = 0; i < picture.getPixels().size(); i += 4) {
        // The colour of a fully transparent pixel is not tested. Where there is coverage, the
        // alpha carries it and the colour stays at full white, even on half-covered edges.
        if (picture.getPixels()[i + 3] == 0)
            continue;
        ASSERT_EQ(picture.getPixels()[i], 255);
        ASSERT_EQ(picture.getPixels()[i + 2], 255);
    }
}

TEST(TrueTypeTextTests, FontTableSettingsAndFallbacks)
{
    stage::FontTable table;
    EXPECT_EQ(table.fileFor("Thonburi"), table.fileFor("Artial"));
    EXPECT_EQ(table.fileFor("No Such Font"), table.getDefaultFile());
    std::string error;
    // Covers a comment, a blank line and an equals sign with and without spaces. The fallback key
    // may repeat, and its files keep the order in which they were given.
    EXPECT_TRUE(table.applySettings(
        "# fonts\nThonburi = /fonts/a.ttf\n\nfallback=/fonts/b.ttc\nfallback = /fonts/c.ttf\n", &error))
        << error;
    EXPECT_EQ(table.fileFor("Thonburi"), "/fonts/a.ttf");
    EXPECT_EQ(table.getFallbackFiles(), (std::vector<std::string> { "/fonts/b.ttc", "/fonts/c.ttf" }));
    // The first line is valid and the second has no equals sign. The text is taken as a whole or
    // not at all, so Arial keeps its built-in file.
    EXPECT_FALSE(table.applySettings("Arial = /x.ttf\nbroken line\n", &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(table.fileFor("Arial"), stage::FontTable().fileFor("Arial")) << "a refused text changes nothing";

    rendertest::ScratchFolder scratch;
    std::ofstream(scratch.file("fonts.conf")) << "Arial = /fonts/d.ttf\n";
    EXPECT_TRUE(table.applySettingsFile(scratch.file("fonts.conf"), &error)) << error;
    EXPECT_EQ(table.fileFor("Arial"), "/fonts/d.ttf");
    EXPECT_FALSE(table.applySettingsFile("/no/such/fonts.conf", &error));
    EXPECT_NE(error.find("/no/such/fonts.conf"), std::string::npos) << error;

    // A font whose file is missing falls back to the default face rather than drawing nothing.
    stage::FontTable& shared = stage::FontTable::shared();
    shared.setFontFile("Broken", "/no/such/font.ttf");
    const auto layout = stage::layoutText("Still here", "Broken", 24);
    // Undone before the checks, so the shared table is back to normal whatever they find.
    shared.removeFontFile("Broken");
    EXPECT_FALSE(layout.missingFont);
    EXPECT_GT(layout.width, 50);

    // No usable font at all: an empty label, never a crash.
    shared.setFontFile("Broken", "/no/such/font.ttf");
    shared.setDefaultFile("/no/such/default.ttf");
    const auto nothing = stage::layoutText("Gone", "Broken", 24, 100, 0);
    // Later layouts in this process use the same table, so both the named font and the default are
    // restored before the checks. The layout made above keeps its results: the box width of 100,
    // no height, and so an empty picture.
    shared.resetToDefaults();
    EXPECT_TRUE(nothing.missingFont);
    EXPECT_EQ(nothing.width, 100);
    EXPECT_EQ(nothing.height, 0);
    EXPECT_TRUE(stage::rasterizeText(nothing).empty());
}

} // namespace
