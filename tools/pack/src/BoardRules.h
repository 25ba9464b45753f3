#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pack {

// What the question board can show, as the pack tool checks it.
//
// An answer is stored as the player spells it: "_" marks a gap between words and "=" the break
// between the two slot rows. The stripped answer (without "_" and "=") has one piece per letter;
// the board has fourteen pieces, the rest filled with distinct pool letters that are not in the
// answer. A row of u places (letters and gaps, counted in bytes) is u * pitch + 15 * (u - 1)
// points wide, the pitch being 0.9 of the slot picture's width; it must fit the 640-point screen.
struct BoardLimits {
    static constexpr int kPieces = 14;
    static constexpr int kDesignWidth = 640;
    static constexpr int kSlotGap = 15;
    static constexpr int kQuestionsPerChapter = 40;

    // Width in pixels of the answer slot picture ("button_answer.png").
    int slotPictureWidth = 64;

    // The most places one row holds.
    int maxPlacesPerRow() const;
};

// The answer without its "_" and "=".
std::string strippedAnswer(std::string_view stored);

// Every rule the stored answer breaks on a board with this pool, one sentence each naming the
// rule; empty when the answer fits.
std::vector<std::string> answerProblems(std::string_view stored, std::string_view pool, const BoardLimits& limits);

// Problems of the pool itself (empty, or not able to fill any board).
std::vector<std::string> poolProblems(std::string_view pool);

} // namespace pack
