#pragma once

#include "model/PersistedDocument.h"
#include "model/User.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// The persisted board of the question in progress (letters on the pieces, eaten pieces, the answer
// slots), the chapter pack paths and the new-chapter flag; one JSON document under "jsonGameData".
// Main thread only.
class GameData : public User {
public:
    // Created empty and loaded from the settings store on first use; never freed.
    static GameData* shareInstance();

    // Writes all ten members in their fixed order and flushes the settings store.
    void saveGameDataToLocal();
    // Appends the stored lists to the (empty) fields and reads the flags and the answer; an absent
    // member gives an empty list, false or empty text; an unreadable text keeps every default.
    void loadGameDataFromLocal();

    // Set one member of the document without touching the store.
    void saveListDataToLocal(const std::string& key, const std::vector<std::string>& list);
    void saveListDataToLocal(const std::string& key, const std::vector<int32_t>& list);
    // A text given as a character pointer (a string literal) is stored as text; any other pointer
    // does not compile, where it would otherwise be turned into the flag true.
    void savaGameDataToLocal(const std::string& key, bool value);
    void savaGameDataToLocal(const std::string& key, const std::string& value);
    void savaGameDataToLocal(const std::string& key, const char* value);
    template <typename T>
    requires(!std::is_convertible_v<T*, const char*>) void savaGameDataToLocal(const std::string& key, T* value)
        = delete;

    // Clears the board (slots, eaten pieces, wrong letters, helpers' pictures, pieces, the answer
    // and its flag) and saves; the chapter pack paths and the new-chapter flag stay.
    void ResetGameData();
    // The board holds progress: a placed letter in some slot, or an eaten piece.
    bool hasGameData() const;

    // Chapter pack paths, index 0 for chapter 1.
    std::vector<std::string> chapterFilesUrlList;
    // Per answer slot: 0 empty, piece tag XOR 128 placed by the player, its negative by the clip.
    std::vector<int32_t> answerButtontTagList;
    // Tags (50 to 63) of pieces eaten by bites bought with coins.
    std::vector<int32_t> biteByItemIndexList;
    // Tags (50 to 63) of pieces eaten by friends' free bites.
    std::vector<int32_t> biteByFreeIndexList;
    // Piece indexes (0 to 13) of the letters that are not in the answer.
    std::vector<int32_t> inCorrectWordIndexList;
    // For each free bite, at the same position, the picture of the friend who gave it.
    std::vector<std::string> totalHelperUrlList;
    // The letters on the fourteen pieces, in board order.
    std::vector<std::string> candidate;
    bool isAnswerCorrect = false;
    bool hasOpenChapterByCoinOrFBHelp = false;
    // The answer of the question whose board is saved.
    std::string answer;

    static void resetForTests();

private:
    GameData() = default;
    PersistedDocument progress { "jsonGameData" };
};
