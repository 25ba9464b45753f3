#pragma once

class LoginAPI;
class UpdateAccountAPI;
class UserStatusAPI;

// The account state that the session calls bring, copied into the profile and the question bank
// the one way every flow reads it (the sign-in chains and the session recovery). Nothing is
// saved here: callers save once their step is complete. A member the reply did not carry keeps
// the stored value, so a short reply never overwrites the player's level, coins or order with the
// call's "not yet known" defaults. Main thread only.
class AccountState {
public:
    // The session identifier and user id of a login; with `FeedbackId::Yes` also its feedback id.
    enum class FeedbackId { No, Yes };
    static void storeLogin(const LoginAPI& login, FeedbackId feedback);
    // Coins, name and level of an account update.
    static void storeAccountUpdate(const UpdateAccountAPI& update);
    // Coins, level, players beaten (count and share), question order, whether the chapter is
    // open; the client version counts as accepted again.
    static void storeUserStatus(const UserStatusAPI& status);
};
