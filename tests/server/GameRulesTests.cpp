// Game rules of the session and play calls, driven in-process with a settable clock.

#include "ServerFixture.h"

#include "bbs/Crypto.h"
#include "bbs/Migrations.h"

#include <sqlite3.h>

#include <thread>

#include <set>

using namespace testing_support;

namespace {

using Call = bbs::Reply (*)(bbs::GameApi&, bbs::SocialApi&, const bbs::Form&);

// Pairs a path's label with the call behind it. Call is a plain function pointer, so the lambdas
// stored here cannot capture anything. Both API objects therefore come in as arguments, and each
// entry uses the one it needs.
struct SidPath {
    const char* name;
    Call call;
};

// The calls that are keyed by a session id. Each lambda only forwards the form, so the loops below
// see exactly what the API answers. Login and the daily bonus are not here, because they identify
// the player by "uuid" and "user" instead. A call left out of this table is not covered by the
// session test.
const SidPath sidPaths[] = {
    { "game/status", [](bbs::GameApi& g, bbs::SocialApi&, const bbs::Form& f) { return g.status(f); } },
    { "account/update", [](bbs::GameApi& g, bbs::SocialApi&, const bbs::Form& f) { return g.updateAccount(f); } },
    { "game/retrieve_data", [](bbs::GameApi& g, bbs::SocialApi&, const bbs::Form& f) { return g.retrieveData(f); } },
    { "props/use", [](bbs::GameApi& g, bbs::SocialApi&, const bbs::Form& f) { return g.useItem(f); } },
    { "game/open_chapter", [](bbs::GameApi& g, bbs::SocialApi&, const bbs::Form& f) { return g.openChapter(f); } },
    { "account/charge", [](bbs::GameApi& g, bbs::SocialApi&, const bbs::Form& f) { return g.charge(f); } },
    { "game/request_list", [](bbs::GameApi&, bbs::SocialApi& s, const bbs::Form& f) { return s.requestList(f); } },
    { "game/approve_request",
      [](bbs::GameApi&, bbs::SocialApi& s, const bbs::Form& f) { return s.approveRequest(f); } },
    { "freebite/count", [](bbs::GameApi&, bbs::SocialApi& s, const bbs::Form& f) { return s.freeBiteCount(f); } },
    { "freebite/use", [](bbs::GameApi&, bbs::SocialApi& s, const bbs::Form& f) { return s.freeBiteUse(f); } },
    { "freebite/request", [](bbs::GameApi&, bbs::SocialApi& s, const bbs::Form& f) { return s.freeBiteRequest(f); } },
    { "map/ranking_info", [](bbs::GameApi&, bbs::SocialApi& s, const bbs::Form& f) { return s.mapRanking(f); } },
    { "map/chapter_info", [](bbs::GameApi&, bbs::SocialApi& s, const bbs::Form& f) { return s.mapChapterInfo(f); } },
};

// Adds nothing to ServerTest. It gives the tests their suite name, and the backend parameter comes
// from the instantiation at the end. The clock, settings and database used below are inherited.
class GameRules : public ServerTest { };

// Runs the table three times: without a usable session, with a live one, and with the same one
// after its lifetime. The status -99 stands for a session refusal throughout, and it must win over
// complaints about other fields.
TEST_P(GameRules, EverySidPathRefusesUnknownAndExpiredSessions)
{
    settings.sessionLifetime = 600;
    const auto player = login("device-a");
    // Both objects are built once and kept, so the same instances see the session first accepted
    // and later expired as the clock moves.
    auto g = game();
    auto s = social();
    for (const auto& path : sidPaths) {
        SCOPED_TRACE(path.name);
        // The form has another field but no "sid" at all. The next line sends a well-formed id
        // that was never issued, and both must give the same answer.
        EXPECT_EQ(statusOf(path.call(g, s, { { "type", "questionEvent" } })), -99);
        EXPECT_EQ(statusOf(path.call(g, s, { { "sid", "0123456789abcdef0123456789abcdef" } })), -99);
        // Many calls still fail here, because the form lacks fields they need, such as "prop_id".
        // The check is only that the failure is not about the session.
        EXPECT_NE(statusOf(path.call(g, s, { { "sid", player.sid }, { "level", "1" } })), -99);
    }
    // The boundary of the 600 second lifetime: at age 599 the session still answers, and at age
    // 600 it is refused. The status call at 599 also shows that using a session does not prolong
    // it.
    clock.advance(599);
    EXPECT_EQ(statusOf(g.status({ { "sid", player.sid } })), 1);
    clock.advance(1);
    for (const auto& path : sidPaths) {
        SCOPED_TRACE(path.name);
        EXPECT_EQ(statusOf(path.call(g, s, { { "sid", player.sid }, { "level", "2" } })), -99);
    }
    // A new login gives a working session on the same account.
    const auto again = login("device-a");
    // Only the session has expired. The device id leads back to the same account, so progress is
    // not tied to a session.
    EXPECT_EQ(again.accountId, player.accountId);
    EXPECT_EQ(statusOf(g.status({ { "sid", again.sid } })), 1);
}

// Two logins from one device must share "user_id" but get different session ids, and only the
// first one reports "is_first_login" as 1.
TEST_P(GameRules, LoginKeepsOneAccountPerDeviceAndStoresNoSessionInTheClear)
{
    const auto first = parse(game().login({ { "uuid", "device-a" } }).body);
    const auto second = parse(game().login({ { "uuid", "device-a" }, { "os_type", "android" } }).body);
    EXPECT_EQ(first["is_first_login"].GetInt(), 1);
    EXPECT_EQ(second["is_first_login"].GetInt(), 0);
    EXPECT_STREQ(first["user_id"].GetString(), second["user_id"].GetString());
    EXPECT_STRNE(first["sid"].GetString(), second["sid"].GetString());
    EXPECT_EQ(statusOf(game().login({ { "uuid", "" } })), -1);
    // An id of 200 characters is refused with the same -1 as an empty one, so the length has an
    // upper limit.
    EXPECT_EQ(statusOf(game().login({ { "uuid", std::string(200, 'x') } })), -1);

    // Looks for the issued session id itself in the hash column. Finding no row means the column
    // holds something other than the value sent to the client. COUNT(*) yields a row even when
    // nothing matches, so step() has to succeed.
    auto stored = db->prepare("SELECT COUNT(*) FROM sessions WHERE sid_hash = ?");
    stored.bind(1, std::string(first["sid"].GetString()));
    ASSERT_TRUE(stored.step());
    EXPECT_EQ(stored.integer(0), 0);
}

// Follows one account through a social sign-in: first linked to the device that has the progress,
// then reached from a second device by the token alone.
TEST_P(GameRules, SocialTokenLinksTheDeviceAndARevokedTokenIsRefused)
{
    const auto device = login("device-a");
    ASSERT_TRUE(network().createUser("u1", "Uma"));
    // The result is dereferenced without a check, which is why creating the user is asserted
    // first.
    const auto token = *network().signIn("u1");
    const auto linked = login("device-a", token);
    EXPECT_EQ(linked.accountId, device.accountId) << "the device's progress becomes the social account";
    const auto otherDevice = login("device-b", token);
    EXPECT_EQ(otherDevice.accountId, device.accountId) << "the social account follows the user to a new device";
    EXPECT_EQ(statusOf(game().login({ { "uuid", "device-c" }, { "fb_at", "not-a-token" } })), -5);
    // After revoking, even device-a, which is already linked to the account, is refused when it
    // sends the token. The login does not fall back to the device id. The answer is -5, the same
    // as for a token that was never issued.
    ASSERT_TRUE(network().revoke(token));
    EXPECT_EQ(statusOf(game().login({ { "uuid", "device-a" }, { "fb_at", token } })), -5);
}

// A chapter has 40 questions, so with n chapters opened the highest reachable level is 40 * n + 1,
// the first question of the next chapter. Requests above that are cut down to it, and requests
// below the current level change nothing. Neither is an error.
TEST_P(GameRules, LevelOnlyMovesForwardWithinOpenedChaptersAndPaysThreeCoinsAQuestion)
{
    struct Case {
        const char* name;
        int level;
        int opened;
        const char* requested;
        int expectedLevel;
    };
    // Traced for the capped rows: from 38 with one chapter opened, a request for 60 stops at 41,
    // which is 3 questions and 9 coins, giving 109. From 110 with three opened, 500 stops at 121,
    // which is 11 questions and 33 coins, giving 133.
    const Case cases[] = {
        { "one step", 5, 1, "6", 6 },
        { "several steps", 5, 1, "9", 9 },
        { "backwards is kept", 20, 1, "3", 20 },
        { "same level", 20, 1, "20", 20 },
        { "stops before the unopened chapter", 38, 1, "60", 41 },
        { "into an opened chapter", 41, 2, "45", 45 },
        { "past the last released question", 110, 3, "500", 121 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is part of the device id, so each case plays on an account of its own and
        // no level or balance carries over.
        const auto player = login(std::string("device-") + c.name);
        setAccount(player.accountId, c.level, c.opened, 100);
        const auto reply = parse(game().updateAccount({ { "sid", player.sid }, { "level", c.requested } }).body);
        ASSERT_EQ(reply["status"].GetInt(), 1);
        EXPECT_EQ(reply["level"].GetInt(), c.expectedLevel);
        // The pay follows the level actually granted, not the one requested. For the two rows that
        // do not advance the sum is 100 + 3 * 0, so sending an old level neither pays nor costs.
        EXPECT_EQ(reply["coins"].GetInt(), 100 + 3 * (c.expectedLevel - c.level));
        // Reads the account back from the store, since a correct reply alone would not show that
        // the change was saved.
        EXPECT_EQ(account(player.accountId).level, c.expectedLevel);
        EXPECT_EQ(account(player.accountId).coins, 100 + 3 * (c.expectedLevel - c.level));
    }
}

TEST_P(GameRules, AccountUpdateRefusesBadFieldsAndKeepsTheName)
{
    const auto player = login("device-a");
    setAccount(player.accountId, 7, 1, 100);
    // The level must be a whole positive number with nothing around it. " 8" fails for its leading
    // space, "7.5" for the fraction, and the twenty nines because they do not fit an integer.
    for (const char* bad : { "", "abc", "-3", "0", "7.5", " 8", "99999999999999999999" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(statusOf(game().updateAccount({ { "sid", player.sid }, { "level", bad } })), -1);
    }
    EXPECT_EQ(statusOf(game().updateAccount({ { "sid", player.sid } })), -1);
    // The level in this form is valid but the name is one character over 64. The whole update is
    // refused, as the level read back below is still 7, so a bad field must not leave a
    // half-applied change.
    EXPECT_EQ(
        statusOf(game().updateAccount({ { "sid", player.sid }, { "level", "8" }, { "name", std::string(65, 'n') } })),
        -1);
    EXPECT_EQ(account(player.accountId).level, 7);

    const auto named = parse(game().updateAccount({ { "sid", player.sid }, { "level", "8" }, { "name", "Kim" } }).body);
    EXPECT_STREQ(named["name"].GetString(), "Kim");
    // Leaving the name out keeps the stored one; it does not clear it. The level is the one
    // already reached, which is accepted as well.
    const auto unnamed = parse(game().updateAccount({ { "sid", player.sid }, { "level", "8" } }).body);
    EXPECT_STREQ(unnamed["name"].GetString(), "Kim");
}

// Buys the two items that do not depend on a chapter. Kinds "3" and "4" are bought in the chapter
// test, because they are refused unless there is a chapter to open.
TEST_P(GameRules, ItemsCostTheirPriceAndATooSmallBalanceIsRefused)
{
    struct Case {
        const char* kind;
        int price;
    };
    for (const auto& c : { Case { "1", 60 }, Case { "2", 100 } }) {
        SCOPED_TRACE(c.kind);
        const auto player = login(std::string("device-") + c.kind);
        // The balance is exactly the price. The first purchase must succeed and leave 0, and the
        // second finds nothing left and gets -4 without pushing the balance below zero.
        setAccount(player.accountId, 3, 1, c.price);
        const auto paid = parse(game().useItem({ { "sid", player.sid }, { "prop_id", c.kind } }).body);
        ASSERT_EQ(paid["status"].GetInt(), 1);
        EXPECT_EQ(paid["coins"].GetInt(), 0);
        EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", c.kind } })), -4);
        EXPECT_EQ(account(player.accountId).coins, 0);
    }
    const auto player = login("device-x");
    // The kind is matched as exact text: "1 " with a trailing space is as unknown as "5" or
    // "clip". These give -1, which keeps a malformed request apart from a small balance.
    for (const char* bad : { "", "0", "5", "1 ", "clip" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", bad } })), -1);
    }
    EXPECT_EQ(bbs::GameApi::itemPrice("3"), 200);
    EXPECT_EQ(bbs::GameApi::itemPrice("4"), 360);
}

// Walks one account through both gates. Opening takes two steps, useItem to pay and openChapter to
// open, and -7 is the answer whenever the step does not fit the state. The order of calls matters,
// since each check builds on the account left by the one before.
TEST_P(GameRules, ChapterOpensOnlyWhenPaidWithTheRightItem)
{
    const auto player = login("device-a");
    // Level 20 lies inside chapter 1, which is already open, and the balance would cover the item.
    // The refusal is therefore about the position and not about money.
    setAccount(player.accountId, 20, 1, 1000);
    EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", "3" } })), -7)
        << "nothing to open mid-chapter";
    EXPECT_EQ(statusOf(game().openChapter({ { "sid", player.sid } })), 1) << "an open chapter answers its order";

    // Level 41 with one chapter opened is the gate itself: all 40 questions of chapter 1 are done
    // and chapter 2 is still closed.
    setAccount(player.accountId, 41, 1, 1000);
    EXPECT_EQ(statusOf(game().openChapter({ { "sid", player.sid } })), -7) << "neither paid nor helped";
    EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", "4" } })), -7)
        << "chapter 2 is not the last";
    EXPECT_FALSE(statusInfo(player.sid)["chapter_info"]["opened"].GetBool());
    const auto paid = parse(game().useItem({ { "sid", player.sid }, { "prop_id", "3" } }).body);
    ASSERT_EQ(paid["status"].GetInt(), 1);
    // 1000 - 200 = 800. This also shows that the refused attempts above cost nothing.
    EXPECT_EQ(paid["coins"].GetInt(), 800);
    EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", "3" } })), -7) << "paying twice";
    EXPECT_EQ(account(player.accountId).coins, 800);

    // The payment shows up as a helper entry marked "by_prop", in the same list that holds the
    // chapter's helpers. Paying alone must not set "opened"; that changes with openChapter.
    const auto info = statusInfo(player.sid);
    EXPECT_FALSE(info["chapter_info"]["opened"].GetBool()) << "paid, not yet opened";
    ASSERT_EQ(info["chapter_info"]["helpers"].Size(), 1u);
    EXPECT_TRUE(info["chapter_info"]["helpers"][0]["by_prop"].GetBool());

    const auto opened = parse(game().openChapter({ { "sid", player.sid } }).body);
    ASSERT_EQ(opened["status"].GetInt(), 1);
    EXPECT_EQ(account(player.accountId).openedChapters, 2);
    // The order returned on opening must be the one status gives afterwards, or the client would
    // see the questions change places after its next status call.
    EXPECT_STREQ(opened["question_order"].GetString(), statusInfo(player.sid)["question_order"].GetString());
    EXPECT_TRUE(statusInfo(player.sid)["chapter_info"]["opened"].GetBool());
    EXPECT_EQ(statusOf(game().openChapter({ { "sid", player.sid } })), 1) << "repeating the call is harmless";
    EXPECT_EQ(account(player.accountId).openedChapters, 2);

    // The last released chapter (3) takes item "4".
    setAccount(player.accountId, 81, 2, 359);
    // Level 81 is 2 * 40 + 1, the gate of chapter 3. With 359 coins item "3" at 200 would be
    // affordable, so its -7 is about the wrong kind. Item "4" is the right kind but one coin short
    // of 360, so it gets -4.
    EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", "3" } })), -7);
    EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", "4" } })), -4);
    // One more coin makes the balance equal to the price, and the purchase and the opening go
    // through.
    setAccount(player.accountId, 81, 2, 360);
    EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", "4" } })), 1);
    EXPECT_EQ(statusOf(game().openChapter({ { "sid", player.sid } })), 1);
    EXPECT_EQ(account(player.accountId).openedChapters, 3);

    // Past the last released chapter there is nothing to buy or open.
    setAccount(player.accountId, 121, 3, 1000);
    // Level 121 is 3 * 40 + 1, past the last question. The balance would cover the item, and the
    // next check shows that the refusal took nothing.
    EXPECT_EQ(statusOf(game().useItem({ { "sid", player.sid }, { "prop_id", "4" } })), -7);
    EXPECT_EQ(account(player.accountId).coins, 1000);
}

// The bonus is 30 coins, so the balance goes from 10 to 40 and then to 70. The player is named by
// the feedback id and not by a session.
TEST_P(GameRules, DailyBonusOncePerCalendarDay)
{
    const auto player = login("device-a");
    setAccount(player.accountId, 1, 1, 10);
    // The integer division rounds down to a whole number of days, giving 1799971200, the start of
    // a day. Adding 86400 - 2 gives 1800057598.
    clock.set(1'800'000'000 / 86400 * 86400 + 86400 - 2); // two seconds before midnight
    const auto first = parse(game().bonus({ { "user", player.feedbackId } }).body);
    EXPECT_EQ(first["status"].GetInt(), 1);
    EXPECT_EQ(first["coins"].GetInt(), 40);
    clock.advance(1);
    EXPECT_EQ(statusOf(game().bonus({ { "user", player.feedbackId } })), 0) << "same day";
    EXPECT_EQ(account(player.accountId).coins, 40);
    // Now exactly midnight, two seconds after the first bonus. It is granted again because the day
    // number changed; a rule of 24 hours between bonuses would fail here.
    clock.advance(1);
    EXPECT_EQ(statusOf(game().bonus({ { "user", player.feedbackId } })), 1) << "next day";
    EXPECT_EQ(account(player.accountId).coins, 70);
    // An unknown user and a missing field both give -3, which stays distinct from the 0 of a bonus
    // already taken.
    EXPECT_EQ(statusOf(game().bonus({ { "user", "nobody" } })), -3);
    EXPECT_EQ(statusOf(game().bonus({})), -3);
}

// Sends one real purchase twice, then a series of receipts that must not be credited, and checks
// that the balance stays at the one credit of 550.
TEST_P(GameRules, PurchaseCreditedOnceAndForgeriesRefused)
{
    const auto player = login("device-a");
    setAccount(player.accountId, 1, 1, 0);
    bbs::StoreSimulator store(*ctx);
    const auto bought = *store.purchase("bonbrix_gold_pack_550");
    // Sends a receipt for the player. An empty signature leaves the field out of the form, so the
    // "no signature" case tests a missing field and not an empty one.
    auto charge = [&](const std::string& receipt, const std::string& signature) {
        bbs::Form form { { "sid", player.sid }, { "type", "android" }, { "receipt", receipt }, { "network", "0" } };
        if (!signature.empty()) {
            form["signature"] = signature;
        }
        return game().charge(form);
    };
    const auto first = parse(charge(bought.purchaseData, bought.signature).body);
    EXPECT_EQ(first["status"].GetInt(), 1);
    EXPECT_EQ(first["coins"].GetInt(), 550);
    // The same receipt again is answered with -2 and the unchanged balance, so a client that lost
    // the first reply can repeat the call and still learn its coins.
    const auto again = parse(charge(bought.purchaseData, bought.signature).body);
    EXPECT_EQ(again["status"].GetInt(), -2);
    EXPECT_EQ(again["coins"].GetInt(), 550);

    // Both replacements keep the length, so only the content differs from what was signed. They
    // rely on the simulator's data containing "550" and "SIM."; if either were gone, find would
    // return npos and replace would throw.
    std::string tampered = bought.purchaseData;
    tampered.replace(tampered.find("550"), 3, "120");
    tampered.replace(tampered.find("SIM."), 4, "SIX.");
    // Computed over the genuine data in the right way, but with a key other than
    // settings.storeKey.
    const std::string otherKey = bbs::hmacSha256Base64("guessed-key", bought.purchaseData);
    struct Case {
        const char* name;
        std::string receipt;
        std::string signature;
        int status;
    };
    // The first three rows fail on the signature. The next two are correctly signed with the store
    // key, so they get past that check and are refused for their content. The empty receipt is a
    // missing field and gives -1.
    const Case cases[] = {
        { "no signature", bought.purchaseData, "", -6 },
        { "wrong key", bought.purchaseData, otherKey, -6 },
        { "changed purchase data", tampered, bought.signature, -6 },
        { "signed but unknown product", R"({"orderId":"X1","productId":"free_gold_for_all_9999"})",
          bbs::hmacSha256Base64(settings.storeKey, R"({"orderId":"X1","productId":"free_gold_for_all_9999"})"), -6 },
        { "signed but not JSON", "plain", bbs::hmacSha256Base64(settings.storeKey, "plain"), -6 },
        { "empty receipt", "", bought.signature, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusOf(charge(c.receipt, c.signature)), c.status);
    }
    EXPECT_EQ(account(player.accountId).coins, 550);
    // The signature is missing here too, yet the answer is -1 and not -6, so required fields are
    // checked before the signature.
    EXPECT_EQ(statusOf(game().charge({ { "sid", player.sid }, { "receipt", bought.purchaseData } })), -1) << "no type";
}

TEST_P(GameRules, PremiumAfterSpendingMoreThanThreeDollars)
{
    const auto player = login("device-a");
    bbs::StoreSimulator store(*ctx);
    // Makes a new purchase on each call, so its receipt has not been seen before and the charge
    // answers 1 and not -2.
    auto buy = [&](const char* product) {
        const auto made = *store.purchase(product);
        return statusOf(game().charge({ { "sid", player.sid },
                                        { "type", "android" },
                                        { "receipt", made.purchaseData },
                                        { "network", "0" },
                                        { "signature", made.signature } }));
    };
    ASSERT_EQ(buy("bonbrix_gold_pack_100"), 1);
    // The pack of 100 costs $0.99, which is under the limit, so having paid at all is not enough.
    EXPECT_EQ(statusInfo(player.sid)["premium_user"].GetInt(), 0);
    ASSERT_EQ(buy("bonbrix_gold_pack_550"), 1);
    EXPECT_EQ(statusInfo(player.sid)["premium_user"].GetInt(), 1);
}

// Four other players at levels 3, 10, 10 and 50 stand against this one at 10. Only the player at 3
// is strictly below, so "exceed" is 1: ties do not count. The share "won" is 1 / 4 = 0.25, taken
// over the others without the player.
TEST_P(GameRules, StatusRanksAgainstAllPlayersAndCarriesTheCurrentChapter)
{
    const auto me = login("device-me");
    const int others[] = { 3, 10, 10, 50 };
    for (std::size_t i = 0; i < std::size(others); ++i) {
        const auto other = login("device-" + std::to_string(i));
        setAccount(other.accountId, others[i], 2, 0);
    }
    setAccount(me.accountId, 10, 1, 77);
    const auto info = statusInfo(me.sid);
    // Level and coins are sent as JSON strings while the counts below are numbers. The type is
    // part of what is checked here, since a client reads the fields by type.
    EXPECT_STREQ(info["level"].GetString(), "10");
    EXPECT_STREQ(info["coins"].GetString(), "77");
    EXPECT_EQ(info["exceed"].GetInt(), 1);
    EXPECT_DOUBLE_EQ(info["won"].GetDouble(), 0.25);
    EXPECT_EQ(info["max_level"].GetInt(), 121) << "one past the last of three chapters";
    EXPECT_STREQ(info["newest_version"].GetString(), "1.2.5");
    EXPECT_EQ(info["chapter_info"]["chapter_id"].GetInt(), 1);
    EXPECT_STREQ(info["chapter_info"]["chapter_name"].GetString(), "C1");
    EXPECT_TRUE(info["ranking_info"].IsArray());
    EXPECT_TRUE(info["helper_info"].IsArray());

    std::set<std::string> order;
    std::string text = info["question_order"].GetString();
    // Cuts the text at its commas. The last part has no comma after it, so its end is the text's
    // size, and start then moves past the size and ends the loop. With each index in 0 to 39 and
    // the set dropping duplicates, a set of 40 means no index is missing or repeated.
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find(',', start);
        end = end == std::string::npos ? text.size() : end;
        const int index = std::stoi(text.substr(start, end - start));
        EXPECT_TRUE(index >= 0 && index < 40);
        order.insert(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(order.size(), 40u) << "a permutation of the chapter's 40 questions";
    EXPECT_EQ(text.rfind("0,", 0), 0u) << "chapter 1 starts with the question the play tutorial walks through";
    EXPECT_STREQ(statusInfo(me.sid)["question_order"].GetString(), text.c_str()) << "stable per player";
}

// The "type" field picks the answer, and each kind has a shape of its own, so the kinds are
// checked one by one.
TEST_P(GameRules, RetrieveDataAnswersEachKind)
{
    const auto player = login("device-a");
    const auto shop = parse(game().retrieveData({ { "sid", player.sid }, { "type", "purchaseEvent" } }).body);
    ASSERT_EQ(shop["shop_items"].Size(), settings.products.size());
    EXPECT_STREQ(shop["shop_items"][0]["itemID"].GetString(), "bonbrix_gold_pack_100");
    EXPECT_STREQ(shop["shop_items"][0]["price"].GetString(), "$0.99");

    const auto packs = parse(game().retrieveData({ { "sid", player.sid }, { "type", "questionEvent" } }).body);
    ASSERT_EQ(packs["chapter"].Size(), 3u);
    // Each array element is an object whose single checked key is the chapter number as text.
    // Element 0 has the key "1" and element 2 the key "3", so index and key differ by one.
    EXPECT_STREQ(packs["chapter"][0]["1"].GetString(), "packs/q1.zip");
    EXPECT_STREQ(packs["chapter"][2]["3"].GetString(), "packs/q3.zip");

    const auto promotion = parse(game().retrieveData({ { "sid", player.sid }, { "type", "promotionEvent" } }).body);
    EXPECT_EQ(promotion["hasPromotion"].GetInt(), 1);
    EXPECT_STREQ(promotion["promotionEvent"].GetString(), "promo/p1.zip");

    EXPECT_EQ(statusOf(game().retrieveData({ { "sid", player.sid }, { "type", "" } })), -1);
    EXPECT_EQ(statusOf(game().retrieveData({ { "sid", player.sid } })), -1);
}

TEST_P(GameRules, SchemaMigrationsRunOnceWhenServersStartTogetherAndReopenCleanly)
{
    TempFolder data;
    TestStore fresh(GetParam(), data.path);
    BONBRIX_REQUIRE_STORE(fresh);
    // The schema version equals the number of migration steps applied, so the latest version is
    // the length of the list.
    const int latest = static_cast<int>(bbs::migrations().size());
    // Servers started at the same moment on an empty store: each opens it, one applies the steps.
    std::vector<std::unique_ptr<bbs::Database>> opened(6);
    // Each thread gets a slot of its own in both vectors. They have their full size before the
    // threads start, so nothing is reallocated and no lock is needed.
    std::vector<std::string> errors(opened.size());
    {
        std::vector<std::thread> starting;
        for (std::size_t i = 0; i < opened.size(); ++i) {
            // The index is captured by value because the loop variable moves on while the thread
            // is starting. The threads are joined before the slots are read.
            starting.emplace_back([&, i] { opened[i] = bbs::openDatabase(fresh.location, errors[i]); });
        }
        for (auto& thread : starting) {
            thread.join();
        }
    }
    for (std::size_t i = 0; i < opened.size(); ++i) {
        ASSERT_TRUE(opened[i]) << "opener " << i << ": " << errors[i];
        EXPECT_EQ(opened[i]->schemaVersion(), latest) << "opener " << i;
    }
    // The row is a marker. After closing and reopening, the count must still be 1, which shows
    // that the steps did not run again over existing tables.
    ASSERT_TRUE(opened[0]->exec("INSERT INTO accounts (feedback_id, created_at) VALUES ('f', 1)"));
    // Closes the six connections first, so the next open starts from what is in the store.
    opened.clear();
    std::string error;
    const auto again = bbs::openDatabase(fresh.location, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->schemaVersion(), latest);
    auto count = again->prepare("SELECT COUNT(*) FROM accounts");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 1);
}

TEST_P(GameRules, PurchasesOfAnOlderStoreKeepTheirBuyer)
{
    // A store made before purchases had a buyer column of their own: the buyer comes from the data.
    TempFolder data;
    TestStore older(GetParam(), data.path);
    BONBRIX_REQUIRE_STORE(older);
    {
        std::string error;
        // Opened once to learn which backend is in use. For the backend other than SQLite this
        // also creates the current schema, which is then taken back to version 2.
        auto base = bbs::openDatabase(older.location, error);
        ASSERT_TRUE(base) << error;
        if (base->dialect() == bbs::Dialect::sqlite) {
            // The connection has to be closed before its file is removed. The file is then built
            // anew through the plain SQLite interface, because openDatabase would bring it
            // straight to the latest version.
            base.reset();
            std::filesystem::remove(older.location);
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(older.location.c_str(), &raw), SQLITE_OK);
            // Runs the steps with index 0 and 1 only. The user_version of 2 set afterwards tells
            // openDatabase to go on with the third step.
            for (std::size_t step = 0; step < 2; ++step) {
                ASSERT_EQ(sqlite3_exec(raw, bbs::migrations()[step].sqlite, nullptr, nullptr, nullptr), SQLITE_OK);
            }
            ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=2", nullptr, nullptr, nullptr), SQLITE_OK);
            // Two purchases, one whose data names a buyer and one without. The upgrade must fill
            // the column for the first and cope with the missing field in the second.
            ASSERT_EQ(sqlite3_exec(raw,
                                   "INSERT INTO store_purchases (order_id, product_id, purchase_data, signature, "
                                   "bought_at) VALUES ('o1', 'p', '{\"orderId\":\"o1\",\"buyer\":\"ann\"}', "
                                   "'s', 1), ('o2', 'p', '{\"orderId\":\"o2\"}', 's', 2)",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(raw);
        } else {
            // Takes away the buyer index and then its column, and sets the stored version to 2, so
            // the next open has to add them again. The two rows are the same as in the SQLite
            // branch.
            ASSERT_TRUE(
                base->exec("DROP INDEX store_purchases_by_buyer; ALTER TABLE store_purchases DROP COLUMN buyer; "
                           "UPDATE schema_version SET version = 2; "
                           "INSERT INTO store_purchases (order_id, product_id, purchase_data, signature, "
                           "bought_at) VALUES ('o1', 'p', '{\"orderId\":\"o1\",\"buyer\":\"ann\"}', "
                           "'s', 1), ('o2', 'p', '{\"orderId\":\"o2\"}', 's', 2)"))
                << base->errorText();
        }
    }
    std::string error;
    const auto upgraded = bbs::openDatabase(older.location, error);
    ASSERT_TRUE(upgraded) << error;
    EXPECT_EQ(upgraded->schemaVersion(), static_cast<int>(bbs::migrations().size()));
    // Sorting by order id fixes which row is read first: o1 gets "ann" from its data, and o2 gets
    // an empty text.
    auto buyers = upgraded->prepare("SELECT order_id, buyer FROM store_purchases ORDER BY order_id");
    ASSERT_TRUE(buyers.step());
    EXPECT_EQ(buyers.text(1), "ann");
    ASSERT_TRUE(buyers.step());
    EXPECT_EQ(buyers.text(1), "");
}

// Runs each test above once per backend, with backendName supplying the suffix in the test's name.
// Without this line the TEST_P bodies would not run.
INSTANTIATE_TEST_SUITE_P(Stores, GameRules, bothBackends, backendName);

} // namespace
