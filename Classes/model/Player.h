#pragma once

#include "model/PersistedDocument.h"
#include "model/User.h"

#include <cstdint>
#include <string>
#include <type_traits>

// The one persistent profile of the person playing: the server session, coins and progress, the
// device's identifiers, switches, and a store purchase still to be credited. Screens change the
// fields and then call saveDataToLocal, which writes all of them under "jsonPlayerData".
// Main thread only.
class Player : public User {
public:
    // Created with the defaults and loaded from the settings store on first use; never freed.
    static Player* shareInstance();

    // Writes every field in its fixed order and flushes the settings store.
    void saveDataToLocal();
    // Loads the stored profile; a key absent from the stored document gives the zero value of its
    // type, not the default. Asks the host for a device identifier (and saves) when none is known.
    void loadDataFromLocal();

    // Set one member of the profile document without touching the store. A text given as a
    // character pointer (a string literal) is stored as text; any other pointer does not compile,
    // where it would otherwise be turned into the flag true.
    void saveGameDataToLocal(const std::string& key, const std::string& value);
    void saveGameDataToLocal(const std::string& key, const char* value);
    void saveGameDataToLocal(const std::string& key, int32_t value);
    void saveGameDataToLocal(const std::string& key, float value);
    void saveGameDataToLocal(const std::string& key, bool value);
    template <typename T>
    requires(!std::is_convertible_v<T*, const char*>) void saveGameDataToLocal(const std::string& key, T* value)
        = delete;

    // A stored session is complete: sid and uid known, coins known, question order present and the
    // client version still accepted.
    bool isGameDataAvailable() const;

    std::string sid;
    std::string uid;
    std::string facebookToken;
    std::string deviceType;
    std::string deviceUUID;
    std::string deviceToken;
    int32_t previousGuideLevel = 0;
    float won = 0.0f;
    std::string feedbackID;
    int32_t coins = -1;
    int32_t exceed = 0;
    int32_t freeBiteCount = 0;
    bool chapterOpened = false;
    bool isSoundOn = true;
    bool isLogin = false;
    bool isNewestVersion = true;
    int32_t experienceLevel = 1;
    int32_t gameOverLevel = 1;
    bool isPremiumUser = false;
    bool hasPromotionActivity = false;
    std::string purchaseData;
    std::string signature;
    std::string purchaseItemID;

    // Tests start each case from a fresh profile, as a new process would.
    static void resetForTests();

private:
    Player();
    PersistedDocument profile { "jsonPlayerData" };
};
