#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pack {

// The texts that describe a chapter in the "chapters" list of a question file:
// name, an unused text, the closed box picture, the chapter picture.
struct ChapterEntry {
    std::string name;
    std::string box;
    std::string picture;
};

struct PlainQuestion {
    int picture = 0; // picture number: the picture file is "__%05d.png"
    std::string answer; // stored answer, "_" and "=" included
    std::string category;
};

// The plain (unencrypted) question file of one chapter, compact JSON with members in a fixed
// order: "questions" (objects whose members by position are the picture number as decimal text,
// the answer, an unused empty text and the category), "randomEnglish", and "chapters", whose
// element 0 describes this chapter and element 1 the next one.
std::string chapterText(const std::vector<PlainQuestion>& questions, std::string_view pool, const ChapterEntry& self,
                        const ChapterEntry& next);

// RC4 of the bytes with the key from the start of the keystream; encrypts and decrypts.
std::string cryptQuestionFile(std::string_view bytes, std::string_view key);

// The key every question file is made with (a build setting of the game).
std::string_view questionFileKey();

// "__%05d.png" filled with the number.
std::string pictureFileName(int number);

// "q" followed by the chapter number.
std::string questionFileName(int chapter);

} // namespace pack
