// The stage's own readers take the generated files as the game will: the bitmap font of the map
// numbers parses, and its numbers fit the map buttons at the scales the map gives them.
#include "AssetTestSupport.h"

#include "stage/BitmapFont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(StageReadsAssetsTests, MapNumbersInTheBitmapFontFitTheirButtons)
{
    std::ifstream in(assettest::assetPath("konqa32-hd.fnt"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    auto font = stage::BitmapFont::parse(text.str(), &error);
    ASSERT_TRUE(font) << error;
    ASSERT_EQ(font->getPageFiles().size(), 1u);
    EXPECT_GT(assettest::pngSize(font->getPageFiles()[0]).w, 0) << "the page picture is not beside the font";

    const assettest::Size small = assettest::pngSize("button_green_small.png");
    const assettest::Size big = assettest::pngSize("button_green_big.png");
    ASSERT_GT(small.w, 0);
    ASSERT_GT(big.w, 0);
    // Twenty chapters of forty questions: the first of a chapter is drawn at 0.7 on the big
    // button, the others at 0.5 on the small one.
    for (int n = 1; n <= 800; ++n) {
        bool first = (n - 1) % 40 == 0;
        double scale = first ? 0.7 : 0.5;
        const assettest::Size& button = first ? big : small;
        stage::BitmapTextLayout layout = font->layoutText(std::to_string(n));
        ASSERT_EQ(layout.glyphs.size(), std::to_string(n).size()) << "a digit is missing, question " << n;
        EXPECT_LE(layout.size.width * scale, button.w - 6) << "question " << n << " is wider than its button";
        EXPECT_LE(font->getLineHeight() * scale, button.h) << "question " << n;
    }
}
