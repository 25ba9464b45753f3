#pragma once

#include <cstdint>

class RetrieveDataAPI;
class UserStatusAPI;

// The steps that the title screen's sign-in chain and the social sign-in dialog's chain share:
// what a user status reply puts into the profile, the two data calls, and the wait for the pack
// downloads that stand between the pack list and the map. Main thread only.
class SignInSteps {
public:
    // What one chain waits for once the data calls are answered: the promotion's pack (when a
    // promotion runs) and the packs the player needs. Each flow keeps its own.
    struct PackWait {
        // Pack downloads still awaited.
        int32_t pendingDownloads = 0;
        // The pack list reply has been handled (its download is counted).
        bool packListHandled = false;
        // A download of this chain ended with its pack missing.
        bool packMissing = false;
    };
    enum class Outcome { Waiting, OpenMap, PackMissing };

    // The account state of the reply (AccountState) plus the levels that bound the game (the
    // maximum level less one chapter, and the maximum) and the premium flag. Not saved.
    static void storeSignedInStatus(const UserStatusAPI& status);
    // The promotion state first, then the pack list: the client answers in start order, so the
    // promotion reply (which starts the count again) always comes before the pack list's.
    static void startDataRetrieval();
    // The promotion reply: the count starts again at 0, plus 1 for the promotion's pack download
    // when a promotion runs.
    static void onPromotionData(const RetrieveDataAPI& call, PackWait& wait);
    // The pack list reply: the list goes to the game progress (not saved) and the packs the
    // player needs are fetched; the count rises by 1.
    static void onQuestionData(const RetrieveDataAPI& call, PackWait& wait);
    // One download request ended (`failed`: with its pack missing). The wait is over when it was
    // the last one awaited (the count went from 1 to 0) and the pack list has been handled: a
    // promotion's pack that arrives before the pack list reply does not open the map early.
    // Then the map opens, unless a download failed and the chapter the map opens on is missing.
    static Outcome onPackRequestEnded(PackWait& wait, bool failed);
    // The chapter file the map opens on is in the question folder: the player's chapter, or the
    // one before it while the player's chapter is not open. (The promotion's pack is not needed
    // to play.)
    static bool mapChapterFilePresent();
};
