/*
 * Checks a stored answer and its letter pool against what the question board can show, and words
 * each broken rule as a sentence. The letters without markers are measured against the piece count
 * and the pool, while the stored form, markers included, is measured against the slot rows.
 * Findings are appended in the order of the checks, so one answer can yield several, and an empty
 * list means that no rule was broken.
 */
#include "BoardRules.h"

#include <algorithm>
#include <set>

namespace pack {

int BoardLimits::maxPlacesPerRow() const
{
    // u * 0.9w + 15 (u - 1) <= 640, in tenths to stay in integers.
    const int pitchTenths = 9 * slotPictureWidth;
    // Solved for u this is u <= (640 + 15) / (0.9w + 15), and the integer division rounds down to
    // whole places. The default width of 64 gives 6550 / 726 = 9: nine places take 638.4 points,
    // ten would take 711.
    return (kDesignWidth * 10 + kSlotGap * 10) / (pitchTenths + kSlotGap * 10);
}

std::string strippedAnswer(std::string_view stored)
{
    std::string out;
    for (char c : stored)
        if (c != '_' && c != '=')
            out += c;
    return out;
}

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

void checkRow(std::string_view row, const char* which, int maxPlaces, std::vector<std::string>& problems)
{
    // Returning here keeps front() and back() below from being called on an empty view, which is
    // undefined.
    if (row.empty()) {
        problems.push_back(std::string("the ") + which
                           + " row is empty (\"=\" must stand between two rows of letters)");
        return;
    }
    // Gaps take a place too, so "AB_CD" counts as five.
    if (static_cast<int>(row.size()) > maxPlaces)
        problems.push_back(std::string("the ") + which + " row " + quoted(row) + " has " + std::to_string(row.size())
                           + " places, the slot row holds at most " + std::to_string(maxPlaces));
    if (row.front() == '_' || row.back() == '_' || row.find("__") != std::string_view::npos)
        problems.push_back(std::string("the ") + which + " row " + quoted(row)
                           + " has an empty word (\"_\" only stands between two words)");
}

} // namespace

std::vector<std::string> answerProblems(std::string_view stored, std::string_view pool, const BoardLimits& limits)
{
    std::vector<std::string> problems;
    const std::string answer = strippedAnswer(stored);
    if (answer.empty()) {
        problems.push_back("the answer has no letters");
        return problems;
    }
    if (static_cast<int>(answer.size()) > BoardLimits::kPieces)
        problems.push_back("the answer has " + std::to_string(answer.size()) + " letters, the board has "
                           + std::to_string(BoardLimits::kPieces) + " pieces");

    // The set names a repeated character once. The pool search is case-sensitive, and a non-letter
    // is refused even when the pool contains it.
    std::set<char> missing;
    for (char c : answer)
        if (!isAsciiLetter(c) || pool.find(c) == std::string_view::npos)
            missing.insert(c);
    if (!missing.empty()) {
        std::string list;
        for (char c : missing) {
            if (!list.empty())
                list += ", ";
            // Bytes outside printable ASCII are given as numbers, so a two-byte UTF-8 character
            // appears as two entries.
            if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f)
                list += quoted(std::string_view(&c, 1));
            else
                list += "byte " + std::to_string(static_cast<unsigned char>(c));
        }
        problems.push_back("the answer holds characters that are not letters of the pool: " + list);
    }

    const std::size_t breaks = static_cast<std::size_t>(std::count(stored.begin(), stored.end(), '='));
    if (breaks > 1) {
        problems.push_back("the answer has " + std::to_string(breaks) + " line breaks \"=\", the board has two rows");
    } else {
        const std::size_t split = stored.find('=');
        const int maxPlaces = limits.maxPlacesPerRow();
        if (split == std::string_view::npos) {
            checkRow(stored, "answer", maxPlaces, problems);
        } else {
            checkRow(stored.substr(0, split), "first", maxPlaces, problems);
            // When "=" is the last character, split + 1 equals the size; substr then gives an
            // empty view and checkRow reports the empty row.
            checkRow(stored.substr(split + 1), "second", maxPlaces, problems);
        }
    }

    // The wrong pieces: distinct pool letters that are not in the answer.
    std::set<char> fillers;
    for (char c : pool)
        if (answer.find(c) == std::string::npos)
            fillers.insert(c);
    // Capping the length makes an overlong answer ask for 0 wrong pieces instead of a negative
    // number. An answer of five letters needs 14 - 5 = 9.
    const int needed
        = BoardLimits::kPieces - static_cast<int>(std::min<std::size_t>(answer.size(), BoardLimits::kPieces));
    if (static_cast<int>(fillers.size()) < needed)
        problems.push_back("the pool has " + std::to_string(fillers.size()) + " distinct letters not in the answer, "
                           + std::to_string(needed) + " wrong pieces are needed");
    return problems;
}

std::vector<std::string> poolProblems(std::string_view pool)
{
    std::vector<std::string> problems;
    if (pool.empty())
        problems.push_back("the pool \"randomEnglish\" is empty");
    // Stops at the first such byte, so a pool with many of them still gives one message.
    for (char c : pool)
        if (static_cast<unsigned char>(c) >= 0x80) {
            problems.push_back(
                "the pool \"randomEnglish\" holds a character outside ASCII; pieces carry single letters");
            break;
        }
    return problems;
}

} // namespace pack
