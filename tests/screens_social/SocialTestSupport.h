#pragma once

#include "PlayTestSupport.h"

#include <string>
#include <vector>

class FriendListViewLayer;
class GameSocialPlay;
class SharePlatformLayer;

namespace socialtest {

// One waiting request as the server lists it.
struct ServerRequest {
    std::string id;
    std::string action;
    std::string name;
    long long time = 0;
};

// Me (level `level`, 500 coins) with the friends Ann and Bob at the same level: social players
// "<prefix>_me", "<prefix>_ann", "<prefix>_bob" on the devices "<prefix>-me", "-ann", "-bob".
screenkit::Seed meWithTwoFriends(const std::string& prefix, int level);

// What the server holds for an account, read with its own session: each is -1 (or empty) when
// the server cannot be read.
struct ServerView {
    screenkit::TestServer& server;
    std::string sid;

    int coins() const;
    int freeBiteCount() const;
    std::vector<ServerRequest> requests() const;
    // The friends who helped open the chapter of the account's level, by name.
    std::vector<std::string> chapterHelpers() const;
};

// The simulator's feed, newest first, as (user id, message, picture).
struct FeedPost {
    std::string user;
    std::string message;
    std::string picture;
};
std::vector<FeedPost> feed(screenkit::TestServer& server);

// The screen's parts, when shown.
GameSocialPlay* socialPlay();
FriendListViewLayer* friendList(screenkit::GameRun& game);
SharePlatformLayer* shareSheet(screenkit::GameRun& game);
// The message of the alert on screen ("(no alert)" when none).
std::string alertMessage(screenkit::GameRun& game);
// The alerts on screen.
int alertCount(screenkit::GameRun& game);
// The lines of the host's tracker log (the second analytics service) naming `category`.
std::vector<std::string> trackerEvents(screenkit::GameRun& game, const std::string& category);

} // namespace socialtest
