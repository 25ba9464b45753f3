/*
 * Runs the recovery that begins when a lost network is seen again, and checks it from the outside
 * against a scripted peer. A network check that succeeds after one that failed sets off login,
 * account update and user status, in that order, and availability keeps reading false until the
 * user status reply is handled. The tests script the answers, lose and find the network, let the
 * replies settle, then compare the postings, the requests, the Player singleton and the settings
 * file. The procedure and the check's hooks are shared state outside the fixture object, so set-up
 * and tear-down put them back around a test.
 */
#include "ApiTestSupport.h"

#include "api/FreeBiteUseAPI.h"
#include "api/LoginAPI.h"
#include "api/NetworkRecoveryProcedure.h"

#include <algorithm>
#include <set>

namespace {

class RecoveryTest : public ApiTest {
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // The reset comes before the connect so that the test joins a procedure holding nothing
        // from an earlier test, such as a recovery that a failing reply left unfinished.
        NetworkRecoveryProcedure::resetForTests();
        NetworkRecoveryProcedure::connectToNetworkTest();
    }
    void TearDown() override
    {
        ApiTest::TearDown();
        // Empty hooks detach the recovery from the network check, so later tests outside this
        // fixture can ask for the network without setting off a login.
        NetworkStatusCheckerUtils::setRecoveryHooks({});
        NetworkRecoveryProcedure::resetForTests();
    }
    // The network goes away and the next test sees it back.
    bool loseAndFindNetwork()
    {
        networkUp = false;
        // The check has to run while the network is down, because the loss is noticed by asking.
        // Without it the flag would go down and up again with nothing having seen the change.
        EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
        networkUp = true;
        // This second check is the one that sets the recovery off, and it already answers false
        // when it does. Callers that expect a recovery therefore expect false here, though
        // networkUp is true.
        return NetworkStatusCheckerUtils::isNetworkAvailable();
    }
    // Names pile up until a test clears the postings, so a step still counts as posted after later
    // ones have followed. Callers that want the latest step must ask for the last one first. The
    // search compares text, since the list holds std::string.
    bool posted(const char* name) const
    {
        const auto names = recorder->names();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // The profile as the settings file holds it (re-read from disk, as the next start would).
    struct StoredProfile {
        std::string sid, uid, name, level;
        int32_t coins = 0, exceed = 0;
        float won = 0;
        bool chapterOpened = false, isNewestVersion = false;
    };
    // Opening the file again replaces what the settings store holds in memory, so a value that was
    // set but never written out shows up as missing. The profile is one JSON text under a single
    // key and needs a parse of its own.
    StoredProfile storedProfile()
    {
        EXPECT_TRUE(stage::SettingsStore::getInstance()->open((folder / "settings.json").string()));
        stage::JsonTree tree;
        EXPECT_TRUE(tree.parse(stage::SettingsStore::getInstance()->getStringForKey("jsonPlayerData")));
        stage::JsonItem root = tree.root();
        // The fallbacks here and below are values that the tests never expect, so a missing or
        // wrongly typed member fails a comparison instead of passing as empty or 0. The two flags
        // fall back to false, which is why the tests check them for true.
        auto text = [&root](const char* key) { return std::string(root.get(key).getString().value_or("<absent>")); };
        StoredProfile stored;
        stored.sid = text("sid");
        stored.uid = text("uid");
        stored.name = text("name");
        stored.level = text("level");
        stored.coins = root.get("coins").getInt().value_or(-12345);
        stored.exceed = root.get("exceed").getInt().value_or(-12345);
        stored.won = static_cast<float>(root.get("won").getDouble().value_or(-1));
        stored.chapterOpened = root.get("chapterOpened").getBool().value_or(false);
        stored.isNewestVersion = root.get("isNewestVersion").getBool().value_or(false);
        return stored;
    }
    std::vector<std::string> targets()
    {
        std::vector<std::string> list;
        for (const auto& request : peer->requests())
            list.push_back(request.target);
        return list;
    }
};

TEST_F(RecoveryTest, NetworkBackRunsLoginUpdateAndStatusThenReportsTheNetwork)
{
    // Every reply value differs from the profile's, so that a step that drops one shows.
    peer->answer("/api/account/login", R"({"status":0,"sid":"S2","user_id":"U2","feedback_id":"F2"})");
    peer->answer("/api/account/update", R"({"status":0,"coins":210,"name":"Bea","level":42})");
    peer->answer("/api/game/status", R"({"status":0,"info":{"level":"43","coins":"215","question_order":"4,2,9",
        "chapter_info":{"opened":true},"exceed":12,"won":0.5}})");
    Player* player = Player::shareInstance();
    // Set to false so that the true expected at the end can come from nothing but the recovery.
    player->isNewestVersion = false;

    EXPECT_FALSE(loseAndFindNetwork()) << "the recovery is running";
    // Frame by frame: after each step's posting (and before the next reply can be handled, which
    // takes another frame) the profile holds that step's values and the network test still says no.
    std::set<std::string> stepsSeen;
    // The deadline keeps a recovery that stalls from hanging the run. The loop then ends without
    // the user status posting, and the checks after it fail.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!posted(USER_STATUS_API_NAME) && std::chrono::steady_clock::now() < deadline) {
        stage::Director::getInstance().mainLoop(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asked once per frame, before the branches, so that the answer belongs to the same moment
        // as the postings examined next.
        const bool available = NetworkStatusCheckerUtils::isNetworkAvailable();
        // Latest step first: once the update is posted the login is still in the list, and testing
        // for the login first would hide the two later steps.
        if (posted(USER_STATUS_API_NAME)) {
            EXPECT_TRUE(available) << "the network is back once the user status reply is handled";
        } else if (posted(UPDATE_ACCOUNT_API_NAME)) {
            stepsSeen.insert("update");
            EXPECT_FALSE(available) << "after the account update";
            EXPECT_EQ(player->coins, 210);
            EXPECT_EQ(player->name, "Bea");
            // The reply carries the level as the number 42, while the profile keeps it as text.
            EXPECT_EQ(player->level, "42");
            StoredProfile stored = storedProfile();
            EXPECT_EQ(stored.coins, 210) << "the update's values are saved";
            EXPECT_EQ(stored.name, "Bea");
            EXPECT_EQ(stored.level, "42");
            EXPECT_EQ(stored.sid, "S2");
        } else if (posted(LOGIN_API_NAME)) {
            stepsSeen.insert("login");
            EXPECT_FALSE(available) << "after the login";
            EXPECT_EQ(player->sid, "S2");
            EXPECT_EQ(player->uid, "U2");
        }
    }
    // Proves that both intermediate branches ran. If two steps were handled within one frame, the
    // expectations of the earlier branch would be skipped without a word.
    EXPECT_EQ(stepsSeen, (std::set<std::string> { "login", "update" }));
    settle();
    EXPECT_EQ(targets(),
              (std::vector<std::string> { "/api/account/login", "/api/account/update",
                                          "/api/game/status?ranking_infov2=1" }));
    auto requests = peer->requests();
    // The session is already the one from the login reply, while level 41 and name Ann are still
    // the profile's own. So the login is stored before the update is built, and the update sends
    // local values before it takes the server's 42 and Bea.
    EXPECT_EQ(requests[1].body, "sid=S2&level=41&name=Ann") << "the local level and name";
    EXPECT_EQ(requests[2].body, "sid=S2");
    EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());

    EXPECT_EQ(player->sid, "S2");
    EXPECT_EQ(player->uid, "U2");
    EXPECT_EQ(player->feedbackID, "fb id") << "the recovery does not take the feedback id";
    EXPECT_EQ(player->coins, 215);
    EXPECT_EQ(player->level, "43");
    EXPECT_EQ(player->name, "Bea") << "the user status step does not take the name";
    EXPECT_EQ(player->exceed, 12);
    // 0.5 has an exact binary form, so comparing floats for equality holds even after the trip
    // through JSON text.
    EXPECT_EQ(player->won, 0.5f);
    EXPECT_TRUE(player->chapterOpened);
    EXPECT_TRUE(player->isNewestVersion);
    EXPECT_EQ(Question::shareInstance()->questionOrder, (std::vector<std::string> { "4", "2", "9" }));

    // What the next start of the game finds.
    StoredProfile stored = storedProfile();
    EXPECT_EQ(stored.sid, "S2");
    EXPECT_EQ(stored.uid, "U2");
    EXPECT_EQ(stored.coins, 215);
    EXPECT_EQ(stored.level, "43");
    EXPECT_EQ(stored.name, "Bea");
    EXPECT_EQ(stored.exceed, 12);
    EXPECT_EQ(stored.won, 0.5f);
    EXPECT_TRUE(stored.chapterOpened);
    EXPECT_TRUE(stored.isNewestVersion);
}

TEST_F(RecoveryTest, ABalanceOfTheWrongTypeKeepsTheStoredOne)
{
    struct Row {
        const char* updateCoins; // the account update's "coins", a number there
        const char* statusCoins; // the user status's "coins", a decimal text there
        int32_t coins;
    };
    // The update counts only as a JSON number and the status only as a text that is wholly a
    // decimal int32. Starting from 100, 150 then "lots" gives 150, and "150" then "215" gives 215,
    // since the first has the wrong type. A trailing "abc", a leading space and 99999999999 are
    // refused. "-1" is refused too, being the value that stands for no balance, yet "-7" is taken.
    const Row rows[] = {
        { R"("many")", R"("lots")", 100 },
        { "150", R"("lots")", 150 },
        { R"("150")", R"("215")", 215 },
        { "null", R"("12abc")", 100 },
        { "[]", R"("")", 100 },
        { "{}", "215", 100 },
        { "150", R"("-1")", 150 },
        { "150", R"("99999999999")", 150 },
        { "150", R"(" 12")", 150 },
        { R"("0")", R"("-7")", -7 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.updateCoins) + " / " + row.statusCoins);
        Player* player = Player::shareInstance();
        player->coins = 100;
        // Memory and file both start from 100, otherwise the balance of the row before would
        // remain and a refused value could not be told from a stale one.
        player->saveDataToLocal();
        peer->answer("/api/account/login", R"({"status":0,"sid":"S2","user_id":"U2"})");
        peer->answer("/api/account/update", std::string(R"({"status":0,"coins":)") + row.updateCoins + "}");
        peer->answer("/api/game/status", std::string(R"({"status":0,"info":{"coins":)") + row.statusCoins + "}}");
        loseAndFindNetwork();
        settle();
        EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
        EXPECT_EQ(player->coins, row.coins);
        EXPECT_EQ(storedProfile().coins, row.coins);
    }
}

TEST_F(RecoveryTest, AFailingUserStatusKeepsTheNetworkUnavailableAndTheUpdatesValues)
{
    // An HTTP error, a refusal by the server and a body that is not complete JSON: three ways to
    // fail that must leave the same result.
    const ScriptedPeer::Answer failures[] = { { 500, "", 0 }, { 200, R"({"status":-2})", 0 }, { 200, "{", 0 } };
    for (const ScriptedPeer::Answer& failure : failures) {
        SCOPED_TRACE(std::to_string(failure.httpStatus) + " " + failure.body);
        recorder->postings.clear();
        peer->answer("/api/account/login", R"({"status":0,"sid":"S2","user_id":"U2"})");
        peer->answer("/api/account/update", R"({"status":0,"coins":210,"name":"Bea","level":42})");
        peer->answer("/api/game/status", failure);
        // From the second row on, the recovery of the row before is still unfinished. Losing and
        // finding the network again starts over from the login, which is why the full list of
        // postings is expected for each failure.
        EXPECT_FALSE(loseAndFindNetwork());
        settle();
        EXPECT_EQ(recorder->names(),
                  (std::vector<std::string> { LOGIN_API_NAME, UPDATE_ACCOUNT_API_NAME, ERROR_DELEGATE_NAME }));
        EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable()) << "the recovery did not finish";
        StoredProfile stored = storedProfile();
        EXPECT_EQ(stored.coins, 210);
        EXPECT_EQ(stored.level, "42");
        EXPECT_EQ(stored.name, "Bea");
    }
}

TEST_F(RecoveryTest, RepliesWithoutTheirMembersLeaveTheStoredProfileAsItWas)
{
    peer->answer("/api/account/login", R"({"status":0,"sid":"S2","user_id":"U2"})");
    peer->answer("/api/account/update", R"({"status":0})");
    peer->answer("/api/game/status", R"({"status":0,"info":{}})");
    Player* player = Player::shareInstance();
    player->coins = 120;
    // A filled order, so that a reply without one would be noticed if it emptied the list.
    Question::shareInstance()->questionOrder = { "7", "1" };
    loseAndFindNetwork();
    settle();
    EXPECT_EQ(peer->requestCount(), 3u);
    // Replies with status 0 complete the recovery even when they bring no values.
    EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
    EXPECT_EQ(player->level, "41");
    EXPECT_EQ(player->coins, 120);
    EXPECT_EQ(player->name, "Ann");
    EXPECT_EQ(Question::shareInstance()->questionOrder, (std::vector<std::string> { "7", "1" }));
}

TEST_F(RecoveryTest, ANetworkThatStaysUpStartsNothing)
{
    // Repeated checks without a loss in between: it is the change from absent to present that
    // starts a login, not the presence itself.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
    settle();
    EXPECT_EQ(peer->requestCount(), 0u);
}

TEST_F(RecoveryTest, AFailedLoginKeepsTheNetworkUnavailable)
{
    peer->answer("/api/account/login", ScriptedPeer::Answer { 500, "", 0 });
    EXPECT_FALSE(loseAndFindNetwork());
    settle();
    // ASSERT rather than EXPECT, because the next line indexes the first posting.
    ASSERT_EQ(recorder->names(), std::vector<std::string> { ERROR_DELEGATE_NAME });
    EXPECT_EQ(recorder->postings[0].statusCode, -100) << "while recovering, the network counts as absent";
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    EXPECT_EQ(peer->requestCount(), 1u) << "no retry until the network is lost and found again";
}

TEST_F(RecoveryTest, AFailureWithCodeMinusThreeEndsTheRecovery)
{
    peer->answer("/api/account/login", ScriptedPeer::Answer { 500, "", 0 });
    loseAndFindNetwork();
    settle();
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    // The free-bite call posts the server's code unchanged, so -3 arrives as -3. The call is not
    // one of the recovery's steps, which shows that the code of the posted failure ends the
    // recovery, whichever call it came from.
    peer->answer("/api/freebite/use", R"({"status":-3})");
    FreeBiteUseAPI::create()->start();
    settle();
    EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
}

TEST_F(RecoveryTest, AfterAFirstRecoveryEveryPostedLoginLeadsToAnUpdate)
{
    peer->answer("/api/account/login", R"({"status":0,"sid":"S2","user_id":"U2"})");
    loseAndFindNetwork();
    settle();
    // The first recovery's requests are counted off here, and the second login and its update are
    // then found by offset.
    std::size_t before = peer->requestCount();
    // A level that no reply contains, so that finding 77 in the body proves the update reads the
    // profile at the time it is sent.
    Player::shareInstance()->level = "77";
    Player::shareInstance()->name = "Ann";
    peer->answer("/api/account/login", R"({"status":0,"sid":"S3","user_id":"U3"})");
    LoginAPI::create()->start("dev-1", "", "", "android", nullptr);
    settle();
    auto requests = peer->requests();
    // At least two more: the test fixes the login and the update behind it and leaves open what
    // follows them.
    ASSERT_GE(requests.size(), before + 2);
    EXPECT_EQ(requests[before].target, "/api/account/login");
    EXPECT_EQ(requests[before + 1].target, "/api/account/update");
    EXPECT_EQ(requests[before + 1].body, "sid=S3&level=77&name=Ann");
}

} // namespace
