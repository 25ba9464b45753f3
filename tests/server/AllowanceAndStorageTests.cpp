// The level allowance of "account/update" over time (a player who played offline keeps what they
// played), storage failures told apart from game refusals, and help for chapters not released.

#include "ServerFixture.h"

using namespace testing_support;

namespace {

class Allowance : public ServerTest { };

TEST_P(Allowance, OfflinePlayIsKeptWhileJumpsAheadOfTimeAreNot)
{
    struct Step {
        const char* name;
        std::int64_t waitSeconds; // before the update
        int opened; // chapters open when it is sent
        int requested;
        int expectedLevel;
    };
    // Three released chapters; the account starts at level 1 with a full allowance (40 questions).
    const Step steps[] = {
        { "the sign-in chain pushes one chapter played offline", 0, 1, 41, 41 },
        { "the next chapter at once is not believed", 0, 2, 81, 41 },
        { "30 s later ten more questions are", 30, 2, 81, 51 },
        { "one question three seconds later", 3, 2, 81, 52 },
        { "an hour of offline play brings the rest of the chapter", 3600, 2, 81, 81 },
        { "never more than one chapter at once, however long the wait", 80000, 3, 200, 121 },
    };
    const auto player = login("device-allowance");
    std::int64_t coins = 200;
    int level = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        clock.advance(step.waitSeconds);
        setAccount(player.accountId, level, step.opened, coins);
        const auto reply
            = parse(game().updateAccount({ { "sid", player.sid }, { "level", std::to_string(step.requested) } }).body);
        ASSERT_EQ(reply["status"].GetInt(), 1);
        EXPECT_EQ(reply["level"].GetInt(), step.expectedLevel);
        EXPECT_EQ(reply["coins"].GetInt(), coins + 3 * (step.expectedLevel - level));
        coins += 3 * (step.expectedLevel - level);
        level = step.expectedLevel;
    }
    // The last step went from 81 to 121 after most of a day: exactly one chapter's worth.
    EXPECT_EQ(account(player.accountId).level, 121);
}

TEST_P(Allowance, EveryAccountHasItsOwnAllowance)
{
    const auto first = login("device-first");
    const auto second = login("device-second");
    EXPECT_EQ(parse(game().updateAccount({ { "sid", first.sid }, { "level", "41" } }).body)["level"].GetInt(), 41);
    EXPECT_EQ(parse(game().updateAccount({ { "sid", second.sid }, { "level", "41" } }).body)["level"].GetInt(), 41);
}

TEST_P(Allowance, AStorageFailureIsNotReportedAsTooFewCoins)
{
    const auto player = login("device-storage");
    setReadOnly(true);
    EXPECT_TRUE(db->isReadOnly());
    const auto used = parse(game().useItem({ { "sid", player.sid }, { "prop_id", "1" } }).body);
    EXPECT_EQ(used["status"].GetInt(), -1);
    EXPECT_STREQ(used["error_msg"].GetString(), "storage failure");
    setReadOnly(false);
    EXPECT_FALSE(db->isReadOnly());
    setAccount(player.accountId, 1, 1, 10);
    EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", "1" } })), -4);
}

TEST_P(Allowance, HelpAskedForAChapterNotReleasedIsNeitherSentNorCounted)
{
    const auto asker = socialPlayer("asker");
    std::vector<Login> helpers;
    for (const char* id : { "h1", "h2", "h3" }) {
        helpers.push_back(socialPlayer(id));
        ASSERT_TRUE(network().makeFriends("asker", id));
    }
    // Past the three released chapters: standing before chapter 4.
    setAccount(asker.accountId, 121, 3, 0);
    EXPECT_EQ(statusOf(social().freeBiteRequest({ { "sid", asker.sid }, { "fb_uids", "h1,h2,h3" } })), -7);
    // An "open" request for chapter 4 that was stored earlier counts for nothing when approved.
    for (const auto& helper : helpers) {
        std::int64_t id = 0;
        {
            auto insert = db->prepare("INSERT INTO requests (to_account, from_account, action, chapter, amount, "
                                      "created_at) VALUES (?, ?, 'open', 4, 0, 0) RETURNING id");
            ASSERT_TRUE(insert.bind(1, helper.accountId).bind(2, asker.accountId).step());
            id = insert.integer(0);
        }
        EXPECT_EQ(statusOf(social().approveRequest(
                      { { "sid", helper.sid }, { "list", std::to_string(id) }, { "accept", std::to_string(id) } })),
                  1);
    }
    auto gifts = db->prepare("SELECT COUNT(*) FROM requests WHERE action = 'gift'");
    ASSERT_TRUE(gifts.step());
    EXPECT_EQ(gifts.integer(0), 0);
    auto helped = db->prepare("SELECT COUNT(*) FROM chapter_helpers");
    ASSERT_TRUE(helped.step());
    EXPECT_EQ(helped.integer(0), 0);
}

TEST_P(Allowance, AReceiptOfAnotherAccountHasItsOwnCode)
{
    bbs::StoreSimulator store(*ctx);
    const auto bought = *store.purchase("bonbrix_gold_pack_100", "buyer-1");
    const auto owner = login("device-owner");
    const auto other = login("device-other");
    const bbs::Form charge {
        { "type", "android" }, { "receipt", bought.purchaseData }, { "signature", bought.signature }, { "network", "0" }
    };
    auto as = [&](const std::string& sid) {
        bbs::Form form = charge;
        form["sid"] = sid;
        return statusOf(game().charge(form));
    };
    EXPECT_EQ(as(owner.sid), 1);
    EXPECT_EQ(as(other.sid), -8);
    EXPECT_EQ(as(owner.sid), -2);
    EXPECT_EQ(account(other.accountId).coins, 200);
}

INSTANTIATE_TEST_SUITE_P(Stores, Allowance, bothBackends, backendName);

} // namespace
