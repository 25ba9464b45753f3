// Friends' requests, free bites, chapters helped open and the map's friend information, in-process.

#include "ServerFixture.h"

using namespace testing_support;

namespace {

// Runs the social handlers in-process on behalf of one player, "me", four friends and one
// stranger. SetUp creates these people, and the helpers below send form fields to a handler and
// read the parsed JSON answer. Requests live on the server, so a test asks as one login and then
// approves as another, in that order.
class SocialRules : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        me = socialPlayer("me");
        // The order matters: friends[0] is f1 and friends[3] is f4, and the tests pair indexes
        // with ids on that basis.
        for (const char* id : { "f1", "f2", "f3", "f4" }) {
            friends.push_back(socialPlayer(id));
            ASSERT_TRUE(network().makeFriends("me", id));
        }
        // Gets an account but no makeFriends call, so tests can show what someone outside the
        // circle receives.
        stranger = socialPlayer("stranger");
    }

    // Uses EXPECT because an ASSERT needs a function returning void. A wrong status is recorded,
    // and the document still goes back to the caller.
    rapidjson::Document requests(const Login& who)
    {
        auto document = parse(social().requestList({ { "sid", who.sid }, { "ver", "1" } }).body);
        EXPECT_EQ(document["status"].GetInt(), 1);
        return document;
    }

    std::string onlyRequestId(const Login& who, const char* action)
    {
        const auto list = requests(who);
        EXPECT_EQ(list["requests"].Size(), 1u);
        // The EXPECT above does not stop the helper, so this check keeps an empty list from being
        // indexed. The caller then carries on with an empty id.
        if (list["requests"].Size() != 1) {
            return "";
        }
        EXPECT_STREQ(list["requests"][0]["action"].GetString(), action);
        return list["requests"][0]["id"].GetString();
    }

    // Counts the bites that are waiting, both the friends' and the game's own. A bite leaves this
    // count when it is used, not when the use is refused.
    int freeBites(const Login& who)
    {
        return parse(social().freeBiteCount({ { "sid", who.sid } }).body)["freebite_count"].GetInt();
    }

    // A friend gives `me` one free bite through the request and approval round.
    void giveBite(const Login& helper, const std::string& helperId)
    {
        // The request has to be sent before the helper's list is read, or there is nothing to
        // approve. A failed ASSERT here leaves giveBite but not the test that called it.
        ASSERT_EQ(statusOf(social().freeBiteRequest({ { "sid", me.sid }, { "fb_uids", helperId } })), 1);
        const auto list = requests(helper);
        for (const auto& request : list["requests"].GetArray()) {
            // The helper may also hold thank-yous from earlier rounds; skipping them keeps the
            // gain at one bite per call.
            if (std::string(request["action"].GetString()) == "bite") {
                // "list" names the requests being answered and "accept" the ticked ones among
                // them. An id in both is approved, while an id in "list" alone is declined.
                ASSERT_EQ(statusOf(social().approveRequest({ { "sid", helper.sid },
                                                             { "list", request["id"].GetString() },
                                                             { "accept", request["id"].GetString() } })),
                          1);
            }
        }
    }
    int useBite() { return statusOf(social().freeBiteUse({ { "sid", me.sid } })); }

    Login me;
    std::vector<Login> friends;
    Login stranger;
};

TEST_P(SocialRules, BiteRequestLifeCycle)
{
    // Pins the clock so the request's time can be compared exactly further down.
    clock.set(1'800'000'100);
    // One friend, one non-friend and one unknown id in a single call: the call still succeeds, and
    // the ids that don't qualify are passed over.
    const auto asked = parse(social().freeBiteRequest({ { "sid", me.sid }, { "fb_uids", "f1,stranger,nobody" } }).body);
    ASSERT_EQ(asked["status"].GetInt(), 1);
    EXPECT_TRUE(asked["system_help"].GetBool()) << "the first request brings the game's own bite";
    // No friend has answered yet, so this one bite is the game's.
    EXPECT_EQ(freeBites(me), 1);
    EXPECT_EQ(requests(stranger)["requests"].Size(), 0u) << "only friends receive requests";

    const auto list = requests(friends[0]);
    ASSERT_EQ(list["requests"].Size(), 1u);
    const auto& request = list["requests"][0];
    EXPECT_STREQ(request["action"].GetString(), "bite");
    EXPECT_STREQ(request["name"].GetString(), "Name me");
    EXPECT_STREQ(request["headpic"].GetString(), "http://test/content/avatars/me.png");
    EXPECT_EQ(request["time"].GetInt(), 1'800'000'100);
    EXPECT_NE(std::string(request["title"].GetString()).find("Name me"), std::string::npos);
    EXPECT_TRUE(request["subtitle"].IsString());

    // Asking again adds no second waiting request and no second system bite.
    const auto again = parse(social().freeBiteRequest({ { "sid", me.sid }, { "fb_uids", "f1" } }).body);
    EXPECT_FALSE(again["system_help"].GetBool());
    EXPECT_EQ(requests(friends[0])["requests"].Size(), 1u);

    // The id is copied because it is used for several calls, including one after the request has
    // been approved.
    const std::string id = request["id"].GetString();
    // The status is 1 even though the request belongs to f1, so the unchanged count is what proves
    // that nothing happened.
    EXPECT_EQ(statusOf(social().approveRequest({ { "sid", stranger.sid }, { "list", id }, { "accept", id } })), 1);
    EXPECT_EQ(freeBites(me), 1) << "someone else's request id does nothing";
    EXPECT_EQ(statusOf(social().approveRequest({ { "sid", friends[0].sid }, { "list", id }, { "accept", id } })), 1);
    // One bite from the game plus one from f1.
    EXPECT_EQ(freeBites(me), 2);
    EXPECT_EQ(requests(friends[0])["requests"].Size(), 0u) << "approved requests leave the list";
    EXPECT_EQ(statusOf(social().approveRequest({ { "sid", friends[0].sid }, { "list", id }, { "accept", id } })), 1);
    EXPECT_EQ(freeBites(me), 2) << "approving twice gives nothing more";

    // The friend who gave gets a thank-you to give one back; declining it gives nothing.
    const auto myList = requests(me);
    // Searched by action, so the test does not depend on where the thank-you stands in the list.
    std::string backId;
    for (const auto& entry : myList["requests"].GetArray()) {
        if (std::string(entry["action"].GetString()) == "bite_help") {
            backId = entry["id"].GetString();
        }
    }
    ASSERT_FALSE(backId.empty());
    // There is no "accept" field, so the listed request is declined.
    EXPECT_EQ(statusOf(social().approveRequest({ { "sid", me.sid }, { "list", backId } })), 1);
    EXPECT_EQ(freeBites(friends[0]), 0);
    const auto afterDecline = requests(me);
    for (const auto& entry : afterDecline["requests"].GetArray()) {
        EXPECT_STRNE(entry["id"].GetString(), backId.c_str()) << "declined requests leave the list";
    }
}

TEST_P(SocialRules, FreeBiteUseLimitsAndCodes)
{
    EXPECT_EQ(useBite(), -11) << "nothing waiting";
    // Bites are counted per question, so the level is fixed at 7 before the first one is used.
    setAccount(me.accountId, 7, 1, 0);
    giveBite(friends[0], "f1"); // the first request also brings the game's own bite
    giveBite(friends[0], "f1");
    // The game's one and f1's two make three.
    ASSERT_EQ(freeBites(me), 3);

    const auto first = parse(social().freeBiteUse({ { "sid", me.sid } }).body);
    ASSERT_EQ(first["status"].GetInt(), 1);
    EXPECT_EQ(first["helper_count"].GetInt(), 1);
    const auto second = parse(social().freeBiteUse({ { "sid", me.sid } }).body);
    ASSERT_EQ(second["status"].GetInt(), 1);
    EXPECT_EQ(second["helper_count"].GetInt(), 2);
    // The order of the two helpers is left open; it matters that one is the game and the other f1,
    // which leaves f1's second bite for the next call.
    EXPECT_STRNE(first["helper"]["name"].GetString(), second["helper"]["name"].GetString())
        << "each bite on a question comes from another helper";

    const auto duplicated = parse(social().freeBiteUse({ { "sid", me.sid } }).body);
    EXPECT_EQ(duplicated["status"].GetInt(), -9) << "only f1's second bite is left, and f1 was used here";
    EXPECT_EQ(duplicated["duplicated_helper"].GetInt(), 1);
    EXPECT_EQ(freeBites(me), 1) << "a refused bite stays waiting";
    // Moving from level 7 to 8 starts a new question with no helpers used, so the bite refused a
    // moment ago is accepted and none is left waiting.
    setAccount(me.accountId, 8, 1, 0);
    EXPECT_EQ(useBite(), 1) << "on the next question it is fine again";

    // Five free bites on one question at most, even from five different friends.
    setAccount(me.accountId, 9, 1, 0);
    const auto fifth = socialPlayer("f5");
    ASSERT_TRUE(network().makeFriends("me", "f5"));
    const char* ids[] = { "f1", "f2", "f3", "f4" };
    // The id asked and the login that approves must be the same person, so ids follows the order
    // of friends.
    for (std::size_t i = 0; i < friends.size(); ++i) {
        giveBite(friends[i], ids[i]);
    }
    giveBite(fifth, "f5");
    giveBite(friends[0], "f1");
    // Six bites are waiting here: one from each of the five friends and a second from f1. The game
    // adds none, as its bite came with the first request.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(useBite(), 1) << "bite " << i + 1;
    }
    // The bite left over is from a friend already used on this question, yet the answer is -10 and
    // not -9: the limit of five takes precedence over the repeated helper.
    const auto limit = parse(social().freeBiteUse({ { "sid", me.sid } }).body);
    EXPECT_EQ(limit["status"].GetInt(), -10);
    EXPECT_EQ(limit["helper_count"].GetInt(), 5);
    EXPECT_EQ(freeBites(me), 1);
}

TEST_P(SocialRules, ThreeFriendsOpenAChapterAndAreRewarded)
{
    // A chapter has 40 questions, so level 41 is the first of chapter 2. With one chapter opened,
    // the player stands before a closed one, and the same request call now asks for help opening
    // it.
    setAccount(me.accountId, 41, 1, 0);
    const auto asked = parse(social().freeBiteRequest({ { "sid", me.sid }, { "fb_uids", "f1,f2,f3" } }).body);
    EXPECT_FALSE(asked["system_help"].GetBool()) << "asking to open a chapter brings no bite";
    for (int i = 0; i < 3; ++i) {
        // Tried before each approval, with 0, 1 and 2 helpers, to show that two are still too few.
        EXPECT_EQ(statusOf(game().openChapter({ { "sid", me.sid } })), -7) << "with " << i << " helpers";
        const auto id = onlyRequestId(friends[static_cast<std::size_t>(i)], "open");
        ASSERT_EQ(statusOf(social().approveRequest(
                      { { "sid", friends[static_cast<std::size_t>(i)].sid }, { "list", id }, { "accept", id } })),
                  1);
        const auto info = statusInfo(me.sid);
        // Holds after the third approval too: helpers make the chapter ready, but it stays closed
        // until the player calls openChapter.
        EXPECT_FALSE(info["chapter_info"]["opened"].GetBool());
        EXPECT_EQ(info["chapter_info"]["helpers"].Size(), static_cast<unsigned>(i + 1));
    }
    const auto info = statusInfo(me.sid);
    EXPECT_TRUE(info["chapter_info"]["open_by_friend"].GetBool());
    EXPECT_STREQ(info["chapter_info"]["helpers"][0]["name"].GetString(), "Name f1");
    EXPECT_FALSE(info["chapter_info"]["helpers"][0]["by_prop"].GetBool());
    EXPECT_EQ(info["helper_info"].Size(), 3u);
    // Has to run between the third approval and the opening, while the chapter is fully helped but
    // still closed.
    EXPECT_EQ(statusOf(game().useItem({ { "sid", me.sid }, { "prop_id", "3" } })), -7)
        << "no paying for a helped chapter";

    const auto opened = parse(game().openChapter({ { "sid", me.sid } }).body);
    ASSERT_EQ(opened["status"].GetInt(), 1);
    // Up from the 1 set at the start of the test.
    EXPECT_EQ(account(me.accountId).openedChapters, 2);

    // Each helper finds a gift of 30 gold; approving credits it, an unticked gift gives nothing.
    setAccount(friends[0].accountId, 5, 1, 0);
    // The "open" request left the list when it was approved, so the gift is the single entry. The
    // coins were just set to 0, which makes the 30 below exact.
    const auto gift = onlyRequestId(friends[0], "gift");
    EXPECT_EQ(statusOf(social().approveRequest({ { "sid", friends[0].sid }, { "list", gift }, { "accept", gift } })),
              1);
    EXPECT_EQ(account(friends[0].accountId).coins, 30);
    setAccount(friends[1].accountId, 5, 1, 0);
    const auto unticked = onlyRequestId(friends[1], "gift");
    EXPECT_EQ(statusOf(social().approveRequest({ { "sid", friends[1].sid }, { "list", unticked } })), 1);
    EXPECT_EQ(account(friends[1].accountId).coins, 0);
    EXPECT_EQ(requests(friends[1])["requests"].Size(), 0u);

    // The player they helped is rewarded too, by the game.
    const auto mine = requests(me);
    // One gift for the opened chapter, not one for each of the three helpers.
    ASSERT_EQ(mine["requests"].Size(), 1u);
    EXPECT_STREQ(mine["requests"][0]["action"].GetString(), "gift");
    EXPECT_STREQ(mine["requests"][0]["name"].GetString(), "BonBrix");
    EXPECT_EQ(mine["requests"][0]["amount"].GetInt(), 30);

    // Entries follow the chapters from index 0, so [0] is chapter 1, which nobody helped to open,
    // and [1] is chapter 2 with its three helpers.
    const auto map = parse(social().mapChapterInfo({ { "sid", me.sid }, { "os_type", "android" } }).body);
    ASSERT_EQ(map["open_chapter_user"].Size(), 3u);
    EXPECT_FALSE(map["open_chapter_user"][0]["open_by_friend"].GetBool());
    ASSERT_TRUE(map["open_chapter_user"][1]["open_by_friend"].GetBool());
    ASSERT_EQ(map["open_chapter_user"][1]["headpic"].Size(), 3u);
    EXPECT_STREQ(map["open_chapter_user"][1]["headpic"][2]["headpic"].GetString(),
                 "http://test/content/avatars/f3.png");
}

TEST_P(SocialRules, MapAndStatusRankingsFileFriendsByLevel)
{
    // The player and f1 share level 40 on purpose: the map ranking includes f1, while the status
    // ranking leaves out a friend who is level with the player.
    setAccount(me.accountId, 40, 1, 0);
    setAccount(friends[0].accountId, 40, 1, 0);
    setAccount(friends[1].accountId, 41, 1, 0);
    setAccount(friends[2].accountId, 12, 1, 0);
    setAccount(friends[3].accountId, 85, 3, 0);
    const auto map = parse(social().mapRanking({ { "sid", me.sid } }).body);
    ASSERT_EQ(map["ranking_info"].Size(), 4u) << "friends only, not the stranger";
    std::vector<std::string> levels;
    for (const auto& person : map["ranking_info"].GetArray()) {
        ASSERT_TRUE(person["level"].IsString()) << "levels travel as text";
        levels.push_back(person["level"].GetString());
        EXPECT_TRUE(person["headpic"].IsString());
    }
    EXPECT_EQ(levels, (std::vector<std::string> { "85", "41", "40", "12" }));

    const auto info = statusInfo(me.sid);
    // The array is a view into info, so info has to stay alive while it is read.
    const auto ahead = info["ranking_info"].GetArray();
    ASSERT_EQ(ahead.Size(), 2u) << "status ranks only the friends ahead";
    EXPECT_STREQ(ahead[0]["level"].GetString(), "85");
    EXPECT_STREQ(ahead[1]["level"].GetString(), "41");
}

TEST_P(SocialRules, ShareLinkAndSimulatorFeedAndDialog)
{
    // The sharer is named by feedback id, not by session, and that id ends up in the link's "from"
    // field.
    const auto link
        = parse(social().shareLink({ { "user", me.feedbackId }, { "id", "__00012" }, { "im_type", "line" } }).body);
    ASSERT_EQ(link["status"].GetInt(), 1);
    EXPECT_EQ(std::string(link["link"].GetString()),
              "http://test/api/event/share?id=__00012&im_type=line&from=" + me.feedbackId);
    EXPECT_EQ(statusOf(social().shareLink({ { "user", "nobody" }, { "id", "__00012" }, { "im_type", "line" } })), -3);
    // The characters & and = separate fields in a query string, so an id containing them would
    // change the link's meaning; it is refused with -1.
    EXPECT_EQ(statusOf(social().shareLink({ { "user", me.feedbackId }, { "id", "a&b=c" }, { "im_type", "line" } })),
              -1);

    const auto token = *network().signIn("me");
    const auto dialog
        = parse(network().requestDialogCall({ { "access_token", token }, { "friend_ids", "f2,stranger,f4" } }).body);
    // The stranger is dropped, and the rest come back as one comma-separated text in the order
    // asked.
    EXPECT_STREQ(dialog["ids"].GetString(), "f2,f4");
    // Without friend_ids the answer names all of the user's friends.
    const auto everyone = parse(network().requestDialogCall({ { "access_token", token } }).body);
    EXPECT_STREQ(everyone["ids"].GetString(), "f1,f2,f3,f4");
    ASSERT_EQ(statusOf(network().postCall({ { "access_token", token },
                                            { "message", "I beat 50%" },
                                            { "picture", "http://pics/x.png" },
                                            { "link", "http://app" } })),
              1);
    const auto feed = parse(network().feedCall().body);
    ASSERT_EQ(feed["posts"].Size(), 1u);
    EXPECT_STREQ(feed["posts"][0]["message"].GetString(), "I beat 50%");
    EXPECT_STREQ(feed["posts"][0]["user_id"].GetString(), "me");
    // Comes last because the token stops working here; the same kind of post that succeeded above
    // is now answered with -5.
    ASSERT_TRUE(network().revoke(token));
    EXPECT_EQ(statusOf(network().postCall({ { "access_token", token }, { "message", "x" } })), -5);
}

TEST_P(SocialRules, DemoSeedIsIdempotentAndMakesFriendsAtDifferentLevels)
{
    // Seeding twice must leave the same rows as seeding once; a second set of accounts would make
    // the first count 10.
    network().seedDemo();
    network().seedDemo();
    // Equal counts mean that no two demo accounts share a level. In LIKE the underscore matches
    // any one character.
    auto count = db->prepare("SELECT COUNT(*), COUNT(DISTINCT level) FROM accounts WHERE social_id LIKE 'demo_%'");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 5);
    EXPECT_EQ(count.integer(1), 5);
    EXPECT_EQ(network().friendsOf("demo_amy").size(), 4u);
}

// Runs every test above once per back end, under names such as
// Stores/SocialRules.BiteRequestLifeCycle/SQLite.
INSTANTIATE_TEST_SUITE_P(Stores, SocialRules, bothBackends, backendName);

} // namespace
