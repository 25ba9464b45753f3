#pragma once

#include "bbs/Accounts.h"

#include <optional>
#include <string>
#include <vector>

namespace bbs {

struct SocialUser {
    std::string id;
    std::string name;
    std::string picture; // a path below the content folder or an address
};

// The stand-in social network: users with pictures and friend lists, sign-in tokens (the client's
// "fb_at"), the request dialog and a feed of posts. Callers hold the database lock.
class SocialSimulator {
public:
    explicit SocialSimulator(ServerContext& context)
        : ctx(context)
    {
    }

    // The user a token signs in, or nullopt for an unknown or revoked token.
    std::optional<SocialUser> userForToken(const std::string& token);
    std::optional<SocialUser> user(const std::string& id);

    // Creates a user (id chosen when empty); nullopt when the id is taken or invalid.
    std::optional<SocialUser> createUser(std::string id, const std::string& name);
    bool makeFriends(const std::string& a, const std::string& b);
    std::vector<SocialUser> friendsOf(const std::string& id);
    // Issues a new token for the user; the token is stored only as its digest.
    std::optional<std::string> signIn(const std::string& userId);
    bool revoke(const std::string& token);

    // Creates the demo users, friends with each other, each with a game account at its own level.
    // Running it again changes nothing.
    void seedDemo();

    // HTTP side, all under "/social/".
    Reply usersPage();
    Reply createUserCall(const Form& form);
    Reply friendsCall(const Form& form);
    Reply signInCall(const Form& form);
    Reply revokeCall(const Form& form);
    Reply meCall(const Form& form);
    Reply requestDialogCall(const Form& form);
    Reply postCall(const Form& form);
    Reply feedCall();

private:
    ServerContext& ctx;
};

} // namespace bbs
