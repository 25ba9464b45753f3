#pragma once

#include "stage/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The arithmetic of the chapter map that needs no scene: which chapter a question lies in, which
// chapter the map opens on, what a question button looks like, and the layout file's reading.
// Pure functions, any thread.
namespace MapRules {

inline constexpr int kQuestionsPerChapter = 40;
// The twenty chapter pictures are re-used cyclically: chapter c shows picture c mod 20.
inline constexpr int kChapterPictureCount = 20;
// Height above a chapter picture's bottom at which its package stands.
inline constexpr float kPackageY = 1958;
inline constexpr const char* kLayoutFile = "mapButtonCoordinate.json";

// Chapter of question n: (n - 1) / 40 + 1, truncating toward zero.
int chapterOfQuestion(int n);
// Question number carried by button i (0 to 39) of chapter c.
int questionOfButton(int chapter, int buttonIndex);
// Button index of question n inside its chapter picture: (n - 1) mod 40, C++ remainder.
int buttonIndexOfQuestion(int n);

// The chapter the map opens on: the current question's chapter while "chapterOpened" holds,
// otherwise level / 40, the chapter whose package waits to be opened.
int openingChapter(int currentLevel, bool chapterOpened);

// The chapter picture's file: picture c mod 20 of the twenty (chapter 0 uses picture 0).
std::string chapterPictureFile(int chapter);

enum class ButtonColour { Current, Done, Ahead };
ButtonColour buttonColour(int n, int currentLevel, bool chapterOpened);
// The first question of a chapter has the big pictures and a larger number.
bool isFirstOfChapter(int n);
float numberScale(int n);

struct ButtonPictures {
    std::string normal;
    std::string pressed;
};
// The normal and pressed pictures: orange (current), green (done) or gray (ahead), big for the
// first question of a chapter and small for the others.
ButtonPictures buttonPictures(int n, int currentLevel, bool chapterOpened);

// The button centres of "mapButtonCoordinate.json": element i of "button_coordinate" gives the
// centre of button i ("x_point", "y_point", integers). None, with `error` set, when the text does
// not parse, the member is missing, or an element lacks an integer coordinate; the map needs
// exactly 40, which the caller checks.
std::optional<std::vector<stage::Vec2>> parseButtonCoordinates(std::string_view text, std::string* error);

// The y of the opening chapter picture: the current question's button (or, while the chapter is
// not opened, the package) centred in the band of height viewHeight, then held inside the
// strip's ends: chapter 1 never lifts above the screen's bottom, the last chapter's top never
// sinks below the band's top.
struct OpeningPlace {
    int currentChapter = 1;
    int lastChapter = 1;
    bool chapterOpened = true;
    float currentButtonY = 0; // y of the current question's button in its picture
    float pictureHeight = 0;
    float viewHeight = 0;
};
float initialPositionY(const OpeningPlace& place);

} // namespace MapRules
