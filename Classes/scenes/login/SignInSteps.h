#pragma once

#include <cstdint>

class RetrieveDataAPI;
class UserStatusAPI;

// The steps that the title screen's sign-in chain and the social sign-in dialog's chain share:
// what a user status reply puts into the profile, the two data calls, and the counting of the
// pack downloads that stand between the pack list and the map. Each flow keeps its own count.
// Main thread only.
class SignInSteps {
public:
    // The account state of the reply (AccountState) plus the levels that bound the game (the
    // maximum level less one chapter, and the maximum) and the premium flag. Not saved.
    static void storeSignedInStatus(const UserStatusAPI& status);
    // The promotion state first, then the pack list: the client answers in start order, so the
    // promotion reply (which resets the count) always comes before the pack list's.
    static void startDataRetrieval();
    // The promotion reply: the count starts again at 0, plus 1 for the promotion's pack download
    // when a promotion runs.
    static void onPromotionData(const RetrieveDataAPI& call, int32_t& pendingDownloads);
    // The pack list reply: the list goes to the game progress (not saved) and the packs the
    // player needs are fetched; the count rises by 1.
    static void onQuestionData(const RetrieveDataAPI& call, int32_t& pendingDownloads);
    // One download reported: true when it was the last awaited (the count went from 1 to 0).
    static bool onPackDownloaded(int32_t& pendingDownloads);
};
