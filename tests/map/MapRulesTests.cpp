/*
 * Checks the chapter map's rules as plain calculations, without a scene: which pictures a button
 * shows, how questions map to chapters and buttons, where the map stands when it opens, and how
 * the button layout file is read. Questions count from 1 and button indexes from 0, with forty to
 * a chapter, and most rows sit on the edges where one chapter gives way to the next. The last test
 * runs the real layout file through the same parser as the small samples.
 */
#include "scenes/map/MapRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using MapRules::ButtonPictures;

TEST(MapRulesTests, ButtonPicturesFollowProgressAndChapterPosition)
{
    struct Row {
        const char* name;
        int n;
        int level;
        bool opened;
        const char* normal;
        const char* pressed;
    };
    // Colour comes from comparing the question with the level: below is green, equal is orange,
    // above is gray. Size comes from its place: 1, 41 and 81 start a chapter and are big. A closed
    // chapter turns its current question gray, while question 80 before it stays green.
    const Row rows[] = {
        { "first of chapter 2 finished", 41, 45, true, "button_green_big.png", "button_green_big_pressed.png" },
        { "finished", 44, 45, true, "button_green_small.png", "button_green_small_pressed.png" },
        { "current", 45, 45, true, "button_orange_small.png", "button_orange_small_pressed.png" },
        { "ahead", 46, 45, true, "button_gray_small.png", "button_gray_small_pressed.png" },
        { "first of chapter 3 ahead", 81, 45, true, "button_gray_big.png", "button_gray_big_pressed.png" },
        { "current but chapter closed", 81, 81, false, "button_gray_big.png", "button_gray_big_pressed.png" },
        { "last of a closed chapter's predecessor", 80, 81, false, "button_green_small.png",
          "button_green_small_pressed.png" },
        { "current first question", 1, 1, true, "button_orange_big.png", "button_orange_big_pressed.png" },
    };
    for (const Row& row : rows) {
        ButtonPictures pictures = MapRules::buttonPictures(row.n, row.level, row.opened);
        EXPECT_EQ(pictures.normal, row.normal) << row.name;
        EXPECT_EQ(pictures.pressed, row.pressed) << row.name;
    }
    // The scale goes with the button's size: 41 starts chapter 2 and gets the larger number, while
    // its neighbours 40 and 42 do not.
    EXPECT_FLOAT_EQ(MapRules::numberScale(41), 0.7f);
    EXPECT_FLOAT_EQ(MapRules::numberScale(42), 0.5f);
    EXPECT_FLOAT_EQ(MapRules::numberScale(40), 0.5f);
}

TEST(MapRulesTests, ChaptersQuestionsAndPictures)
{
    EXPECT_EQ(MapRules::chapterOfQuestion(40), 1);
    EXPECT_EQ(MapRules::chapterOfQuestion(41), 2);
    EXPECT_EQ(MapRules::chapterOfQuestion(0), 1) << "question 0 lies in chapter 1 (truncation toward zero)";
    // Button 0 of chapter 2 is 1 * 40 + 0 + 1 = 41, and button 39 is 80. The index checks below go
    // the other way: 45 - 41 = 4.
    EXPECT_EQ(MapRules::questionOfButton(2, 0), 41);
    EXPECT_EQ(MapRules::questionOfButton(2, 39), 80);
    EXPECT_EQ(MapRules::buttonIndexOfQuestion(45), 4);
    EXPECT_EQ(MapRules::buttonIndexOfQuestion(80), 39);

    struct Row {
        int level;
        bool opened;
        int chapter;
    };
    // A closed chapter matters when the level is its first question: the map then opens one
    // chapter earlier, so level 81 gives 2 instead of 3.
    const Row openings[] = { { 1, true, 1 },   { 40, true, 1 }, { 41, true, 2 }, { 41, false, 1 },
                             { 81, false, 2 }, { 81, true, 3 }, { 85, true, 3 } };
    for (const Row& row : openings)
        EXPECT_EQ(MapRules::openingChapter(row.level, row.opened), row.chapter)
            << "level " << row.level << (row.opened ? " open" : " closed");

    EXPECT_EQ(MapRules::chapterPictureFile(1), "view_chapter_map_1.png");
    EXPECT_EQ(MapRules::chapterPictureFile(19), "view_chapter_map_19.png");
    // Pictures repeat every twenty chapters, and a multiple of twenty uses number 0, so 21 starts
    // again at 1.
    EXPECT_EQ(MapRules::chapterPictureFile(20), "view_chapter_map_0.png");
    EXPECT_EQ(MapRules::chapterPictureFile(21), "view_chapter_map_1.png");
    EXPECT_EQ(MapRules::chapterPictureFile(0), "view_chapter_map_0.png");
}

TEST(MapRulesTests, OpeningPositionCentresTheCurrentQuestionWithinTheStripsEnds)
{
    const float band = 840, height = 2200;
    struct Row {
        const char* name;
        MapRules::OpeningPlace place;
        float y;
    };
    // Centring puts the point at half the band: 420 - 1500 = -1080. A closed chapter uses the
    // package at 1958 and ignores the question's height. In the last chapter that gives -1538,
    // held at 840 - 2200 = -1360. A low question gives 420 - 100 = 320, which is held at 0 in
    // chapter 1 but allowed in chapter 20, where another chapter lies below.
    const Row rows[] = {
        { "first question would lift chapter 1: held at 0", { 1, 20, true, 100, height, band }, 0 },
        { "question high in chapter 1 is centred", { 1, 20, true, 1500, height, band }, band / 2 - 1500 },
        { "package of a closed chapter is centred", { 2, 20, false, 100, height, band }, band / 2 - 1958 },
        { "package of the last chapter: its top is held at the band's top",
          { 20, 20, false, 0, height, band },
          band - height },
        { "low question of the last chapter is centred", { 20, 20, true, 100, height, band }, band / 2 - 100 },
        { "chapter 1 as the last chapter, question low", { 1, 1, true, 100, height, band }, 0 },
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(MapRules::initialPositionY(row.place), row.y) << row.name;
}

TEST(MapRulesTests, LayoutFileReading)
{
    std::string error;
    auto points = MapRules::parseButtonCoordinates(
        R"({"button_coordinate": [{"x_point": 320, "y_point": 100}, {"x_point": 12, "y_point": 2000}]})", &error);
    ASSERT_TRUE(points) << error;
    ASSERT_EQ(points->size(), 2u);
    EXPECT_EQ((*points)[0], (stage::Vec2 { 320, 100 }));
    EXPECT_EQ((*points)[1], (stage::Vec2 { 12, 2000 }));

    // In order: no JSON, the key missing, an object in place of the array, a point without y, a
    // number written as a string, and a fraction. One bad point rejects the whole file.
    const char* bad[] = {
        "not json",
        R"({"buttons": []})",
        R"({"button_coordinate": {"x_point": 1, "y_point": 2}})",
        R"({"button_coordinate": [{"x_point": 1}]})",
        R"({"button_coordinate": [{"x_point": "1", "y_point": 2}]})",
        R"({"button_coordinate": [{"x_point": 1.5, "y_point": 2}]})",
    };
    for (const char* text : bad) {
        // Cleared each time, so a message left by the previous text cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(MapRules::parseButtonCoordinates(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(MapRulesTests, GeneratedLayoutHoldsFortyButtonsInsideTheChapterPicture)
{
    std::ifstream in(std::string(BONBRIX_ASSETS_DIR) + "/mapButtonCoordinate.json");
    std::ostringstream text;
    // If the file cannot be opened the text stays empty, and the test stops at the parse check
    // with its message.
    text << in.rdbuf();
    std::string error;
    auto points = MapRules::parseButtonCoordinates(text.str(), &error);
    ASSERT_TRUE(points) << error;
    ASSERT_EQ(points->size(), 40u);
    for (std::size_t i = 0; i < points->size(); ++i) {
        const stage::Vec2 p = (*points)[i];
        EXPECT_GE(p.x, 50) << "button " << i;
        EXPECT_LE(p.x, 590) << "button " << i;
        EXPECT_GT(p.y, 0) << "button " << i;
        EXPECT_LT(p.y, MapRules::kPackageY) << "button " << i << " stands above the package";
        if (i > 0) {
            // Buttons are stored in question order, so each must stand strictly higher than the
            // one before; equal heights fail too.
            EXPECT_GT(p.y, (*points)[i - 1].y) << "the road climbs: button " << i;
        }
    }
}
