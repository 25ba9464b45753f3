/*
 * Maps question numbers to chapters and buttons, picks the pictures and scales of the map's
 * buttons, reads button centres from the layout text and works out where the opening chapter
 * picture stands. Question numbers and chapters start at 1 while button indices start at 0, which
 * is why the formulas shift by one before dividing. The results depend on the arguments alone, so
 * the map can ask for them in any order.
 */
#include "scenes/map/MapRules.h"

#include "stage/JsonTree.h"

#include <cstdio>

namespace MapRules {

int chapterOfQuestion(int n)
{
    // Questions 1 and 40 both give chapter 1, and 41 gives 2; without the minus one, question 40
    // would already count as chapter 2.
    return (n - 1) / kQuestionsPerChapter + 1;
}

int questionOfButton(int chapter, int buttonIndex)
{
    // Inverse of chapterOfQuestion and buttonIndexOfQuestion: chapter 2, button 0 gives 40 * 1 + 0
    // + 1 = 41.
    return kQuestionsPerChapter * (chapter - 1) + buttonIndex + 1;
}

int buttonIndexOfQuestion(int n)
{
    return (n - 1) % kQuestionsPerChapter;
}

int openingChapter(int currentLevel, bool chapterOpened)
{
    // At level 41 an opened chapter gives 2, while an unopened one gives 41 / 40 = 1, the finished
    // chapter whose picture holds the package.
    return chapterOpened ? chapterOfQuestion(currentLevel) : currentLevel / kQuestionsPerChapter;
}

namespace {

// One of the file-name formats below with `value` for its single %d or %s.
template <typename Value>
std::string formatName(const char* format, Value value)
{
    char name[64];
    // A name longer than 63 characters is cut, never written past the buffer.
    std::snprintf(name, sizeof name, format, value);
    return name;
}

} // namespace

std::string chapterPictureFile(int chapter)
{
    return formatName("view_chapter_map_%d.png", chapter % kChapterPictureCount);
}

ButtonColour buttonColour(int n, int currentLevel, bool chapterOpened)
{
    // While the chapter is unopened, the current question fails this test and the next one, so it
    // ends as Ahead and stays gray.
    if (n == currentLevel && chapterOpened)
        return ButtonColour::Current;
    if (n < currentLevel)
        return ButtonColour::Done;
    return ButtonColour::Ahead;
}

bool isFirstOfChapter(int n)
{
    return (n - 1) % kQuestionsPerChapter == 0;
}

float numberScale(int n)
{
    return isFirstOfChapter(n) ? 0.7f : 0.5f;
}

ButtonPictures buttonPictures(int n, int currentLevel, bool chapterOpened)
{
    struct Formats {
        const char* normal;
        const char* pressed;
    };
    Formats formats { "button_gray_%s.png", "button_gray_%s_pressed.png" };
    switch (buttonColour(n, currentLevel, chapterOpened)) {
    case ButtonColour::Current: formats = { "button_orange_%s.png", "button_orange_%s_pressed.png" }; break;
    case ButtonColour::Done: formats = { "button_green_%s.png", "button_green_%s_pressed.png" }; break;
    case ButtonColour::Ahead: break;
    }
    const char* size = isFirstOfChapter(n) ? "big" : "small";
    return { formatName(formats.normal, size), formatName(formats.pressed, size) };
}

std::optional<std::vector<stage::Vec2>> parseButtonCoordinates(std::string_view text, std::string* error)
{
    auto fail = [&](std::string why) -> std::optional<std::vector<stage::Vec2>> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    stage::JsonTree tree;
    if (!tree.parse(text))
        return fail("does not parse: " + tree.errorMessage());
    stage::JsonItem list = tree.root().get("button_coordinate");
    if (!list.isArray())
        return fail("no \"button_coordinate\" array");
    std::vector<stage::Vec2> points;
    points.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::optional<int> x = list.at(i).get("x_point").getInt();
        std::optional<int> y = list.at(i).get("y_point").getInt();
        // One bad element discards the points gathered so far, so a caller never gets a list whose
        // indices have shifted.
        if (!x || !y)
            return fail("element " + std::to_string(i) + " lacks an integer x_point or y_point");
        points.push_back({ static_cast<float>(*x), static_cast<float>(*y) });
    }
    return points;
}

float initialPositionY(const OpeningPlace& place)
{
    const float band = place.viewHeight;
    float y = place.chapterOpened ? band / 2 - place.currentButtonY : band / 2 - kPackageY;
    // With a band of 1000, an unopened chapter starts at 500 - 1958 = -1458. In the last chapter a
    // picture 2000 high would then end at 542, below the band's top, so y becomes 1000 - 2000 =
    // -1000.
    if (place.currentChapter <= 1 && y > 0)
        y = 0;
    else if (place.currentChapter >= place.lastChapter && place.pictureHeight + y < band)
        y = band - place.pictureHeight;
    return y;
}

} // namespace MapRules
