/*
 * Checks how manifest text becomes a list of entries, and how bad text is refused. A line with a
 * range or a word list turns into one entry per value, with the value filled into the name and the
 * parameters. The parser reports through its return value and a list of messages that start with
 * the line's number. Duplicate names are looked for among the expanded names, not the patterns.
 */
#include "Manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using assetgen::ManifestEntry;

namespace {

// Uses EXPECT because ASSERT_ macros cannot be used in a function that returns a value. After a
// failure the caller still gets a list, so it must check the size before indexing.
std::vector<ManifestEntry> parseOk(const std::string& text)
{
    std::vector<ManifestEntry> entries;
    std::vector<std::string> errors;
    EXPECT_TRUE(assetgen::parseManifest(text, entries, errors)) << (errors.empty() ? "" : errors.front());
    return entries;
}

} // namespace

TEST(ManifestTests, PatternsAreFilledLikeTheGameFillsThem)
{
    struct Row {
        const char* pattern;
        const char* value;
        const char* expected;
    };
    // Values are passed as text even for %d. %05d pads with zeros to five digits, so 12 gives
    // 00012, plain %d adds nothing, and a name without a placeholder comes back unchanged.
    const Row rows[] = {
        { "__%05d.png", "12", "__00012.png" },
        { "__%05d.png", "7", "__00007.png" },
        { "animation_loading_0%d.png", "1", "animation_loading_01.png" },
        { "view_chapter_map_%d.png", "19", "view_chapter_map_19.png" },
        { "button_green_%s_pressed.png", "big", "button_green_big_pressed.png" },
        { "fb_img/__%05d.png", "80", "fb_img/__00080.png" },
        { "plain.png", "3", "plain.png" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(assetgen::expandPattern(row.pattern, row.value), row.expected)
            << row.pattern << " with " << row.value;
}

TEST(ManifestTests, ExpandsRangesAndWordListsWithParameters)
{
    auto entries = parseOk("# comment\n\n"
                           "a_%d.png | 2-4 | 10x20 | picture | draw n={v} label=\"two words\" | look\n"
                           "b_%s.png | big, small | 5x5 | picture | draw | look\n"
                           "c.mp3 | - | - | sound | sound effect=click | look\n");
    // Three entries from 2-4, two from the word list and one sound, in manifest order: indices 0
    // to 2, 3 to 4, and 5.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].name, "a_2.png");
    EXPECT_EQ(entries[2].name, "a_4.png");
    EXPECT_EQ(entries[2].param("n"), "4");
    EXPECT_EQ(entries[1].param("label"), "two words");
    EXPECT_EQ(entries[0].width, 10);
    EXPECT_EQ(entries[0].height, 20);
    EXPECT_EQ(entries[3].name, "b_big.png");
    EXPECT_EQ(entries[4].name, "b_small.png");
    EXPECT_EQ(entries[5].kind, "sound");
    EXPECT_EQ(entries[5].recipe, "sound");
    EXPECT_EQ(entries[5].param("effect"), "click");
    // A size of "-" is stored as zero.
    EXPECT_EQ(entries[5].width, 0);
    EXPECT_EQ(entries[5].line, 5);
}

TEST(ManifestTests, RejectsBadLinesAndNamesTheLine)
{
    struct Row {
        const char* why;
        const char* line;
    };
    const Row rows[] = {
        { "too few columns", "a.png | - | 1x1 | picture | draw" },
        { "unknown kind", "a.png | - | 1x1 | bitmap | draw | look" },
        { "size not WxH", "a.png | - | 10 | picture | draw | look" },
        { "zero size", "a.png | - | 0x10 | picture | draw | look" },
        { "size on a sound", "a.mp3 | - | 1x1 | sound | sound | look" },
        { "no look", "a.png | - | 1x1 | picture | draw | " },
        { "no recipe", "a.png | - | 1x1 | picture |  | look" },
        { "placeholder without values", "a_%d.png | - | 1x1 | picture | draw | look" },
        { "values without placeholder", "a.png | 1-3 | 1x1 | picture | draw | look" },
        { "reversed range", "a_%d.png | 5-1 | 1x1 | picture | draw | look" },
        { "unterminated quote", "a.png | - | 1x1 | picture | draw text=\"open | look" },
        { "parameter without value", "a.png | - | 1x1 | picture | draw text | look" },
        { "escapes the folder", "../a.png | - | 1x1 | picture | draw | look" },
        { "absolute name", "/tmp/a.png | - | 1x1 | picture | draw | look" },
    };
    for (const Row& row : rows) {
        std::vector<ManifestEntry> entries;
        std::vector<std::string> errors;
        std::string text = std::string("ok.png | - | 1x1 | picture | draw | look\n") + row.line + "\n";
        EXPECT_FALSE(assetgen::parseManifest(text, entries, errors)) << row.why;
        // Exactly one message per bad line; the check also guards the index into errors below.
        ASSERT_EQ(errors.size(), 1u) << row.why;
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the text.
        EXPECT_EQ(errors[0].rfind("line 2:", 0), 0u) << row.why << ": " << errors[0];
    }
}

TEST(ManifestTests, RejectsANameProducedTwiceEvenThroughAPattern)
{
    std::vector<ManifestEntry> entries;
    std::vector<std::string> errors;
    // The pattern yields a_1.png, a_2.png and a_3.png, so the plain second line repeats a name
    // that is written nowhere in the first.
    EXPECT_FALSE(assetgen::parseManifest("a_%d.png | 1-3 | 1x1 | picture | draw | look\n"
                                         "a_2.png | - | 1x1 | picture | draw | look\n",
                                         entries, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("a_2.png"), std::string::npos);
}
