// The scripted player (ScriptedPlayer.h) against the sample question set: the game from a new
// device's first launch to the second game over in one table of steps. The suite plays it in four
// parts that start from the server state the whole run has there (the first launch to question 13;
// on to question 41; the chapter opened by friends; the last question before the game over to the
// end); the whole run in one go is the disabled test that scripts/play and bench/journey/run start. After each part
// the server's account, its requests and charges hold what the player did, the analytics events
// of the screens passed are in the recorder's file with their parameters, and the timed events
// were ended.
#include "ScriptedPlayer.h"

#include "PlayTestSupport.h"

#include "stage/JsonTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using namespace screenkit;
using namespace journey;

namespace {

// The server's counts of the calls that charge, pay and ask, as one part of the journey makes
// them.
struct Calls {
    int itemsUsed; // props/use: bites, clips and chapters paid with coins
    int purchasesCredited; // account/charge
    int freeBitesUsed; // freebite/use
    int helpAsked; // freebite/request (a request cancelled in the dialog never reaches the server)
};

void expectCalls(TestServer& server, const Calls& calls)
{
    EXPECT_EQ(server.requestCount("POST /api/props/use"), calls.itemsUsed) << "each item paid once";
    EXPECT_EQ(server.requestCount("POST /api/account/charge"), calls.purchasesCredited) << "each purchase once";
    EXPECT_EQ(server.requestCount("POST /api/freebite/use"), calls.freeBitesUsed);
    EXPECT_EQ(server.requestCount("POST /api/freebite/request"), calls.helpAsked);
    // Every purchase was consumed: none is left to be credited again.
    EXPECT_EQ(server.get("/store/purchases?buyer=" + std::string(kMe)).find("purchase_data"), std::string::npos);
}

void expectAccount(ScriptedPlayer& player, const Stop& stop)
{
    auto account = player.account();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->level, stop.level);
    EXPECT_EQ(account->coins, stop.coins) << "the hand count at \"" << stop.name << "\" (ScriptedPlayer.cpp)";
}

// The analytics of a part: `events` logged with their parameters, every timed event ended, the
// sessions started.
void expectAnalytics(const ScriptedPlayer& player, const std::set<std::string>& events, int sessionStarts)
{
    const Recorded recorded = readAnalytics(player.dataFolder() / "analytics.jsonl");
    std::string seen;
    for (const auto& [name, records] : recorded.events)
        seen += " " + name + "x" + std::to_string(records.size());
    std::printf("analytics events logged:%s\n", seen.c_str());
    EXPECT_TRUE(loggedWithParameters(recorded, events));
    for (const std::string& timed : recorded.timedStarted)
        EXPECT_TRUE(recorded.timedEnded.count(timed)) << timed << " was started and never ended";
    EXPECT_EQ(recorded.sessionStarts, sessionStarts);
}

// The friends' side of the requests: how many of `action` each still has waiting from the player.
void expectFriendsWaiting(TestServer& server, const std::string& action, const std::vector<int>& waiting)
{
    for (std::size_t i = 0; i < friendIds().size(); ++i) {
        const std::string sid = server.sessionOf(phoneOf(friendIds()[i]));
        EXPECT_EQ(waitingRequests(server, sid)[action], waiting[i]) << friendIds()[i] << " \"" << action << "\"";
    }
}

// The first part's events: the first launch, the tutorial's walk, the friends, the shop.
const std::set<std::string> kFirstStepsEvents = {
    "enterMainPageEvent",
    "startTeachEvent",
    "enterMapPageEvent",
    "enterGuessPageEvent",
    "guessErrorAnswerEvent",
    "useItemEvent",
    "sendBiteInviteEvent",
    "sendBiteInviteCancelEvent",
    "postFeedEvent",
    "successLevel2Event",
    "getDailyLoginReward",
    "clickShopEvent",
    "productPurchasedEvent",
    "clickFreeGoldPurchasedEvent",
    "teachTakeABiteEvent",
    "teachUsePickerEvent",
    "bindFacebook",
    "clickFanpageEvent",
    "clickAskButtonEvent",
    "clickAskFBButtonEvent",
    "clickAskLineButtonEvent",
};

::testing::AssertionResult startServer(TestServer& server, const Stop& stop)
{
    if (!playtest::sampleContent())
        return ::testing::AssertionFailure()
            << "the sample question set is not built: run scripts/build-content (scripts/test does)";
    return prepareServer(server, stop);
}

// What the first steps leave with the friends: the help request went to the three once (the one
// cancelled in the dialog never left), Ann answered it, Bob and Cai have not; the player's mailbox
// (the game's notice of its free bite, Ann's answer) was approved.
void expectFriendsAsked(TestServer& server, ScriptedPlayer& player)
{
    EXPECT_TRUE(waitingRequests(server, player.sessionId()).empty());
    expectFriendsWaiting(server, "bite", { 0, 1, 1 });
}

TEST(ScriptedPlayer, ANewDeviceLearnsTheGameAsksItsFriendsForHelpAndTakesItsDailyBonus)
{
    TestServer server(Seed {}, playtest::sampleContentServer());
    ASSERT_TRUE(startServer(server, firstLaunch()));
    ScriptedPlayer player(server, server.folder() / "player", firstLaunch());
    ASSERT_TRUE(player.play(firstLaunch(), friendsMet()));
    EXPECT_EQ(player.achievementsSeen(), 2) << "after questions 5 and 10";

    expectAccount(player, friendsMet());
    expectFriendsAsked(server, player);
    expectCalls(server, { .itemsUsed = 2, .purchasesCredited = 1, .freeBitesUsed = 2, .helpAsked = 1 });
    // The launch, the return from the background and the start after the kill.
    expectAnalytics(player, kFirstStepsEvents, 3);
    const auto categories = trackerCategories(player.dataFolder());
    EXPECT_EQ(categories.at("useItemEvent"), 2) << "the bite and the clip; the walk's are free";
    EXPECT_EQ(categories.at("productPurchasedEvent"), 1);
    EXPECT_EQ(categories.at("sendBiteInviteEvent"), 1) << "the request cancelled is not tracked";
    EXPECT_EQ(categories.at("bindFacebook"), 1);
    EXPECT_EQ(categories.at("postFeedEvent"), 3) << "the board's post, the reward's, the achievement's";
    const Recorded recorded = readAnalytics(player.dataFolder() / "analytics.jsonl");
    std::set<std::string> props;
    for (const auto& parameters : recorded.events.at("useItemEvent"))
        props.insert(parameters.at("propName"));
    EXPECT_EQ(props, (std::set<std::string> { "咬三口", "用夾子" })) << "the bite, the clip";
    EXPECT_EQ(recorded.events.at("bindFacebook").front().at("position"), "GameStage") << "from the share sheet";
    EXPECT_EQ(recorded.events.at("sendBiteInviteCancelEvent").size(), 1u);
    EXPECT_EQ(recorded.events.at("sendBiteInviteEvent").front().count("question"), 1u);
}

TEST(ScriptedPlayer, TheRestOfChapterOneTheCoinShopsTutorialAndTheNextChapterOpenedByCoins)
{
    TestServer server(Seed {}, playtest::sampleContentServer());
    ASSERT_TRUE(startServer(server, friendsMet()));
    ScriptedPlayer player(server, server.folder() / "player", friendsMet());
    ASSERT_TRUE(player.play(friendsMet(), chapterTwoOpen()));
    EXPECT_EQ(player.achievementsSeen(), 5) << "after questions 15, 20 and so on to 35";

    expectAccount(player, chapterTwoOpen());
    auto account = player.account();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->chapter, 2);
    EXPECT_TRUE(account->chapterOpened) << "chapter 2 opened by coins";
    expectCalls(server, { .itemsUsed = 1, .purchasesCredited = 0, .freeBitesUsed = 0, .helpAsked = 0 });
    expectAnalytics(player,
                    { "enterMainPageEvent", "bindFacebook", "enterMapPageEvent", "enterGuessPageEvent",
                      "successLevel2Event", "clickShopEvent", "enterBoxPageEvent", "openBoxEvent", "useItemEvent" },
                    1);
    const Recorded recorded = readAnalytics(player.dataFolder() / "analytics.jsonl");
    EXPECT_EQ(recorded.events.at("useItemEvent").front().at("propName"), "打開關卡") << "the chapter";
}

TEST(ScriptedPlayer, ThreeFriendsOpenTheNextChapterAndTheGameGivesItsGift)
{
    TestServer server(Seed {}, playtest::sampleContentServer());
    ASSERT_TRUE(startServer(server, beforeTheFriendsChapter()));
    ScriptedPlayer player(server, server.folder() / "player", beforeTheFriendsChapter());
    ASSERT_TRUE(player.play(beforeTheFriendsChapter(), afterTheFriendsChapter()));

    expectAccount(player, afterTheFriendsChapter());
    auto account = player.account();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->chapter, 4);
    EXPECT_TRUE(account->chapterOpened);
    stage::JsonTree chapters;
    ASSERT_TRUE(chapters.parse(server.post("/api/map/chapter_info", { { "sid", player.sessionId() } })));
    EXPECT_TRUE(chapters.root().get("open_chapter_user").at(3).get("open_by_friend").getBool().value_or(false))
        << "chapter 4 by friends";
    EXPECT_TRUE(waitingRequests(server, player.sessionId()).empty()) << "the gift approved";
    expectFriendsWaiting(server, "open", { 0, 0, 0 });
    expectCalls(server, { .itemsUsed = 0, .purchasesCredited = 0, .freeBitesUsed = 0, .helpAsked = 1 });
    expectAnalytics(player,
                    { "enterMainPageEvent", "bindFacebook", "enterMapPageEvent", "enterGuessPageEvent",
                      "successLevel2Event", "enterBoxPageEvent", "openBoxEvent" },
                    1);
}

void expectTheEnd(TestServer& server, ScriptedPlayer& player)
{
    expectAccount(player, theEnd());
    // Level 201 is one past the last question: the server moves no level past the first question of
    // a chapter that is not open, so the last chapter, the fifth, is open.
    EXPECT_TRUE(waitingRequests(server, player.sessionId()).empty());
}

TEST(ScriptedPlayer, TheLastChapterIsBoughtAtTheGameOverAndPlayedToTheSecondGameOver)
{
    TestServer server(Seed {}, playtest::sampleContentServer());
    ASSERT_TRUE(startServer(server, beforeTheGameOver()));
    ScriptedPlayer player(server, server.folder() / "player", beforeTheGameOver());
    ASSERT_TRUE(player.play(beforeTheGameOver(), theEnd()));

    expectTheEnd(server, player);
    expectCalls(server, { .itemsUsed = 1, .purchasesCredited = 1, .freeBitesUsed = 0, .helpAsked = 0 });
    const Recorded recorded = readAnalytics(player.dataFolder() / "analytics.jsonl");
    EXPECT_EQ(recorded.events.at("enterBeatPageEvent").size(), 2u) << "the game over twice";
    // The post of the last game over names the answer of the question numbered by the level, one
    // past the last: there is none, and the parameter is empty.
    ASSERT_EQ(recorded.events.count("postFeedEvent"), 1u);
    EXPECT_EQ(recorded.events.at("postFeedEvent").size(), 1u);
    EXPECT_EQ(trackerCategories(player.dataFolder())["postFeedEvent"], 1);
    expectAnalytics(player,
                    { "enterMainPageEvent", "bindFacebook", "enterMapPageEvent", "enterGuessPageEvent",
                      "successLevel2Event", "enterBeatPageEvent", "clickShopEvent", "clickFanpageEvent",
                      "useItemEvent" },
                    1);
}

// The whole game in one go: scripts/play, bench/journey/run (about 200 questions; too long for
// every suite run).
TEST(ScriptedPlayer, DISABLED_TheWholeGameFromTheFirstLaunchToTheSecondGameOver)
{
    TestServer server(Seed {}, playtest::sampleContentServer());
    ASSERT_TRUE(startServer(server, firstLaunch()));
    ScriptedPlayer player(server, server.folder() / "player", firstLaunch());
    // Each stop on the way is checked against the server as the run passes it.
    ASSERT_TRUE(player.play(firstLaunch(), theEnd()));

    expectTheEnd(server, player);
    // The bite, the clip, chapters 2, 3 and 5; the purchases of questions 7 and 160; the free
    // bites of questions 10 and 11; help asked for bites (question 9) and for chapter 4.
    expectCalls(server, { .itemsUsed = 5, .purchasesCredited = 2, .freeBitesUsed = 2, .helpAsked = 2 });
    expectFriendsAsked(server, player);
    expectFriendsWaiting(server, "open", { 0, 0, 0 });
    std::set<std::string> everyEvent;
    for (const auto& [name, parameters] : analyticsEvents())
        everyEvent.insert(name);
    expectAnalytics(player, everyEvent, 3);
}

} // namespace
