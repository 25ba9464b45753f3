/*
 * Checks the API calls one by one against a scripted peer: what they send, which notification they
 * post for a reply, and which values they then hold. A typical test queues an answer for a path,
 * creates and starts a call, lets it settle and reads the recorder. Answers queued for the same
 * path are used up in order, which is how a first reply of -99 and the later reply to the retry
 * are scripted. Many tests are tables whose rows share one fixture, so they clear the recorded
 * postings before each row. Several replies post nothing at all, and an empty list of postings is
 * then the expected result.
 */
#include "ApiTestSupport.h"

#include "api/ChargeAPI.h"
#include "api/FreeBiteRequestAPI.h"
#include "api/FreeBiteUseAPI.h"
#include "api/GetBonusAPI.h"
#include "api/GetShareLinkAPI.h"
#include "api/LoginAPI.h"
#include "api/MapChapterInfoAPI.h"
#include "api/MapRankingInfoAPI.h"
#include "api/OpenChapterAPI.h"
#include "api/RetrieveDataAPI.h"
#include "api/UpdateAccountAPI.h"
#include "api/UseItemAPI.h"
#include "api/UserStatusAPI.h"

#include "host/AnalyticsRecorder.h"
#include "stage/Log.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace {

// Differs from the fixture's profile in session, user and feedback id, so a value that is not
// taken over shows.
const char* kLoginReply = R"({"status":0,"sid":"S2","user_id":"U2","feedback_id":"F2"})";

TEST_F(ApiTest, ExpiredSessionIsRenewedSilentlyAndTheCallSentAgain)
{
    // -99 is the status that marks the session as expired. It leads to a login and a fresh copy of
    // the call instead of a failure.
    peer->answer("/api/game/status", R"({"status":-99})");
    peer->answer("/api/account/login", kLoginReply);
    peer->answer("/api/game/status", R"({"status":0,"info":{"level":"7"}})");
    UserStatusAPI::create()->start();
    settle();
    auto requests = peer->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/api/game/status?ranking_infov2=1");
    EXPECT_EQ(requests[1].target, "/api/account/login");
    // The token is sent percent-encoded with lower-case hex digits: tok&x=1 becomes tok%26x%3d1.
    // Left as it is, its & and = would split the form body into extra fields.
    EXPECT_EQ(requests[1].body, "uuid=dev-1&fb_at=tok%26x%3d1&device_token=push&os_type=android");
    EXPECT_EQ(requests[2].body, "sid=S2") << "the retried call carries the new session";
    EXPECT_EQ(recorder->names(), std::vector<std::string> { USER_STATUS_API_NAME }) << "no failure, no login posting";
    EXPECT_EQ(recorder->last<UserStatusAPI>()->getLevel(), "7");
    Player* player = Player::shareInstance();
    EXPECT_EQ(player->sid, "S2");
    EXPECT_EQ(player->uid, "U2");
    EXPECT_EQ(player->feedbackID, "F2");
    EXPECT_NE(stage::SettingsStore::getInstance()->getStringForKey("jsonPlayerData").find("\"S2\""), std::string::npos)
        << "the new session is saved before the retried call starts";
}

// A call that does nothing when started but note what the profile and the settings file hold at
// that moment.
struct StartSeen {
    int starts = 0;
    std::string sid;
    // The raw text of the file, left empty if the file cannot be read, so that the searches in it
    // fail.
    std::string settingsFile;
};

// Handed to a login as the call to start afterwards, it turns the moment of the retry into
// something a test can inspect. It writes to a StartSeen owned by the test, which has to outlive
// the probe.
class StartProbe : public APIBase {
public:
    static StartProbe* create(StartSeen& seen, std::filesystem::path settingsFile)
    {
        return adopt(new StartProbe(seen, std::move(settingsFile)));
    }
    void start() override
    {
        ++seen.starts;
        seen.sid = Player::shareInstance()->sid;
        // Reads the file directly instead of asking the settings store, whose copy in memory would
        // hold the new session even if nothing had been written yet.
        std::ifstream file(settingsFile);
        seen.settingsFile.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // No request goes out, so no reply will ever finish this call; it has to end itself.
        abandon();
    }

private:
    StartProbe(StartSeen& into, std::filesystem::path file)
        : APIBase("probe", Method::Post)
        , seen(into)
        , settingsFile(std::move(file))
    {
    }
    StartSeen& seen;
    std::filesystem::path settingsFile;
};

TEST_F(ApiTest, TheRenewedSessionIsSavedBeforeTheRetriedCallStarts)
{
    StartSeen seen;
    peer->answer("/api/account/login", kLoginReply);
    // The last argument is the call to start once the login succeeds. With nullptr there, as in
    // other tests, the login is a plain one that posts its own result.
    LoginAPI::create()->start("dev-1", "", "", "android", StartProbe::create(seen, folder / "settings.json"));
    settle();
    ASSERT_EQ(seen.starts, 1);
    EXPECT_EQ(seen.sid, "S2");
    // The backslashes are part of the searched text: the profile is JSON stored as a string inside
    // JSON, so its quotes are escaped on disk.
    EXPECT_NE(seen.settingsFile.find(R"(\"S2\")"), std::string::npos)
        << "on disk when the retried call starts (the profile is a JSON text in the file)";
    EXPECT_NE(seen.settingsFile.find(R"(\"U2\")"), std::string::npos);
    EXPECT_NE(seen.settingsFile.find(R"(\"F2\")"), std::string::npos);
    EXPECT_TRUE(recorder->postings.empty()) << "a login for a retry does not post";
}

// The fresh call of a renewal whose login fails is never sent. The login's failure is posted; a
// charge, whose failures have a notification of their own, also posts that with the login's code
// (the purchase retry sends it again later, and the shop stops waiting for it).
TEST_F(ApiTest, RenewalEndsWhenTheLoginFails)
{
    struct Row {
        const char* name;
        bool charge; // otherwise a use-item call
        std::string loginReply;
        std::vector<std::string> postings;
        // Read for charge rows alone; the 0 in the others is a filler.
        int32_t chargeCode;
    };
    // A login refused with -5 hands that code on to the charge, while a login answered with -3
    // reaches it as -1. A login that succeeds without a user id posts no failure of its own, so
    // the use-item call ends in silence, and the charge still reports -1.
    const Row rows[] = {
        { "login refused", false, R"({"status":-5})", { ERROR_DELEGATE_NAME }, 0 },
        { "login without user id", false, R"({"status":0,"sid":"S2","user_id":""})", {}, 0 },
        { "charge, login refused", true, R"({"status":-5})", { ERROR_DELEGATE_NAME, CHAREGE_ERROR_DELEGATE_NAME }, -5 },
        { "charge, login failed", true, R"({"status":-3})", { ERROR_DELEGATE_NAME, CHAREGE_ERROR_DELEGATE_NAME }, -1 },
        { "charge, login without user id",
          true,
          R"({"status":0,"sid":"S2","user_id":""})",
          { CHAREGE_ERROR_DELEGATE_NAME },
          -1 },
    };
    // Calls need a session to be sent at all. With an empty one the first request, and so the -99
    // reply, would never happen.
    Player::shareInstance()->sid = "S1";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorder->postings.clear();
        std::size_t before = peer->requestCount();
        peer->answer(row.charge ? "/api/account/charge" : "/api/props/use", R"({"status":-99})");
        peer->answer("/api/account/login", row.loginReply);
        if (row.charge)
            ChargeAPI::create("android", "receipt", "signature", "bonbrix_gold_pack_100", "0")->start();
        else
            UseItemAPI::create("q", "2")->start();
        settle();
        // The two requests are the original call and the login.
        EXPECT_EQ(peer->requestCount(), before + 2) << "the fresh call is never sent";
        // The order counts as well: the login's failure is posted before the charge's own.
        EXPECT_EQ(recorder->names(), row.postings);
        if (row.charge) {
            auto* charge = recorder->last<ChargeAPI>();
            ASSERT_NE(charge, nullptr);
            EXPECT_EQ(charge->getStatusCode(), row.chargeCode);
            EXPECT_EQ(charge->getReceipt(), "receipt") << "the purchase retry sends it again with these values";
        }
    }
}

TEST_F(ApiTest, LoginPostsOnlyWithSessionAndUser)
{
    struct Row {
        std::string reply;
        bool posts;
        bool firstLogin;
    };
    // The first-login flag is true for a JSON number equal to 1 and nothing else: 1.0 counts, 1.5
    // is not cut down to 1, and the text "1" is refused. Without a session or a user id, status 0
    // is not enough and nothing is posted, not even a failure.
    const Row rows[] = {
        { R"({"status":0,"sid":"S","user_id":"U","feedback_id":"F","is_first_login":1})", true, true },
        { R"({"status":0,"sid":"S","user_id":"U","is_first_login":2})", true, false },
        { R"({"status":0,"sid":"S","user_id":"U","is_first_login":1.0})", true, true },
        { R"({"status":0,"sid":"S","user_id":"U","is_first_login":1.5})", true, false },
        { R"({"status":0,"sid":"S","user_id":"U","is_first_login":"1"})", true, false },
        { R"({"status":0,"sid":"S","user_id":""})", false, false },
        { R"({"status":0,"user_id":"U"})", false, false },
    };
    for (const Row& row : rows) {
        recorder->postings.clear();
        peer->answer("/api/account/login", row.reply);
        LoginAPI::create()->start("dev-1", "", "", "android", nullptr);
        settle();
        // Counts postings of any kind, so a failure posted for an incomplete login would be caught
        // too. The assertion also protects the lookup below.
        ASSERT_EQ(recorder->postings.size(), row.posts ? 1u : 0u) << row.reply;
        if (row.posts) {
            EXPECT_EQ(recorder->last<LoginAPI>()->getFirstLogin(), row.firstLogin) << row.reply;
        }
    }
    // The value is still the fixture's, although several rows brought a new session.
    EXPECT_EQ(Player::shareInstance()->sid, "s/1") << "a plain login leaves the profile to its observers";
}

TEST_F(ApiTest, VersionCheckComparesComponentsAsIntegers)
{
    struct Row {
        const char* version;
        bool newer;
    };
    const Row rows[]
        = { { "1.2.5", false }, { "1.2.10", true }, { "1.2.6", true },    { "1.3.0", true },  { "2.0.0", true },
            { "1.1.9", false }, { "1.2.4", false }, { "1.2.5.1", false }, { "0.9.9", false }, { "1.2", false },
            { "1.3", true },    { "", false },      { "abc", false } };
    for (const Row& row : rows)
        EXPECT_EQ(UserStatusAPI::isNeedUpdate(row.version), row.newer) << row.version;
}

TEST_F(ApiTest, UserStatusReadsInfoOrReportsANewerVersion)
{
    peer->answer("/api/game/status",
                 R"({"status":0,"info":{"newest_version":"1.2.5","name":"Ann","level":"41","coins":"120",
        "question_order":"3,1,2,","chapter_info":{"chapter_id":2,"opened":true},"exceed":77,"won":0.75,
        "ranking_info":[{"name":"a","level":"50"}],"helper_info":[{"name":"h1","level":"3"},{"name":"h2"}],
        "max_level":200,"premium_user":1}})");
    UserStatusAPI::create()->start();
    settle();
    auto* status = recorder->last<UserStatusAPI>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->getName(), "Ann");
    EXPECT_EQ(status->getLevel(), "41");
    EXPECT_EQ(status->getCoins(), "120");
    // The comma at the end of "3,1,2," does not produce an empty fourth entry.
    EXPECT_EQ(status->getQuestionOrder(), (std::vector<std::string> { "3", "1", "2" }));
    EXPECT_EQ(status->getChapterInfo().chapter_id, 2);
    EXPECT_TRUE(status->getChapterInfo().opened);
    EXPECT_EQ(status->getExceed(), 77);
    // 0.75 is exact in binary, so the float compares equal.
    EXPECT_EQ(status->getWonPercent(), 0.75f);
    ASSERT_EQ(status->getRankingInfo().size(), 1u);
    EXPECT_EQ(status->getRankingInfo()[0].level, "50");
    ASSERT_EQ(status->gethelperInfo().size(), 2u);
    EXPECT_EQ(status->gethelperInfo()[0].name, "h1");
    EXPECT_EQ(status->gethelperInfo()[0].level, "3");
    EXPECT_EQ(status->gethelperInfo()[1].name, "h2");
    EXPECT_EQ(status->getRankingInfo()[0].name, "a");
    EXPECT_EQ(status->getMaxLevel(), 200);
    EXPECT_TRUE(status->isPremiumUser());

    // Cleared so that the names checked next belong to the second reply alone.
    recorder->postings.clear();
    peer->answer("/api/game/status", R"({"status":0,"info":{"newest_version":"1.2.4"}})");
    UserStatusAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { USER_STATUS_API_NAME })
        << "an older version on the server is fine";
    auto* bare = recorder->last<UserStatusAPI>();
    EXPECT_EQ(bare->getLevel(), "-1") << "absent members keep the values before the reply";
    EXPECT_EQ(bare->getCoins(), "-1");
    EXPECT_EQ(bare->getName(), "");
    EXPECT_TRUE(bare->getQuestionOrder().empty());
    EXPECT_EQ(bare->getChapterInfo().chapter_id, -1);
    EXPECT_FALSE(bare->getChapterInfo().opened);
    EXPECT_TRUE(bare->getRankingInfo().empty());
    EXPECT_TRUE(bare->gethelperInfo().empty());
    EXPECT_FALSE(bare->isPremiumUser());

    recorder->postings.clear();
    // 1.2.10 is newer than the running version, so a reply with status 0 becomes a version error.
    // The level in it is there to show that reading stops at the version.
    peer->answer("/api/game/status", R"({"status":0,"info":{"newest_version":"1.2.10","level":"99"}})");
    UserStatusAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { VERSION_ERROR_DELEGATE_NAME });
    EXPECT_EQ(recorder->last<UserStatusAPI>()->getLevel(), "-1") << "nothing else of the reply is read";
}

TEST_F(ApiTest, PremiumUserOnlyWhenTheMemberIsOne)
{
    struct Row {
        const char* member;
        bool premium;
    };
    // The same rule as for the first-login flag: a number equal to 1. JSON true does not qualify,
    // nor does the text "1".
    const Row rows[] = { { "1", true },  { "1.0", true },    { "1.5", false }, { "2", false },
                         { "0", false }, { "\"1\"", false }, { "true", false } };
    for (const Row& row : rows) {
        recorder->postings.clear();
        peer->answer("/api/game/status", std::string(R"({"status":0,"info":{"premium_user":)") + row.member + "}}");
        UserStatusAPI::create()->start();
        settle();
        auto* status = recorder->last<UserStatusAPI>();
        ASSERT_NE(status, nullptr) << row.member;
        EXPECT_EQ(status->isPremiumUser(), row.premium) << row.member;
    }
}

TEST_F(ApiTest, RetrieveDataPostsEachPresentMemberInOrder)
{
    // The members stand in the reverse of the order in which they are posted: the reply has
    // promotion, chapter, shop items, and the postings run purchase, question, promotion. The
    // sequence is thus the call's own and not the reply's.
    peer->answer("/api/game/retrieve_data", R"({"status":0,"hasPromotion":1,"promotionEvent":"promo/p.zip",
        "chapter":[{"1":"packs/q1.zip"},{"x":"?"},{"3":"packs/q3.zip"}],
        "shop_items":[{"itemID":"a_b_c_100","title":"100"},{"itemID":"a_b_c_550"}]})");
    RetrieveDataAPI::create(0)->start();
    settle();
    EXPECT_EQ(recorder->names(),
              (std::vector<std::string> { RETRIEVE_PURCHASE_DATA_NAME, RETRIEVE_QUESTION_DATA_NAME,
                                          RETRIEVE_PROMOTION_DATA_NAME }));
    auto* call = recorder->last<RetrieveDataAPI>();
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->getPurchaseItemList().size(), 2u);
    EXPECT_EQ(call->getPurchaseItemList()[1].itemID, "a_b_c_550");
    // The nth entry of "chapter" is looked up under the key n, counted from 1. The second entry
    // has no "2", so it yields an empty text rather than being dropped, and packs/q3.zip stays in
    // third place.
    EXPECT_EQ(call->getQuestionFileUrlList(), (std::vector<std::string> { "packs/q1.zip", "", "packs/q3.zip" }));
    EXPECT_TRUE(call->hasPromotionActivity());
    EXPECT_EQ(call->getPromotionFileUrl(), "promo/p.zip");
    // The session s/1 is percent-encoded to s%2f1. Kind 0 is sent as purchaseEvent.
    EXPECT_EQ(peer->requests().back().body, "sid=s%2f1&type=purchaseEvent");

    RetrieveDataAPI::create(7)->start();
    settle();
    EXPECT_EQ(peer->requests().back().body, "sid=s%2f1&type=") << "an unknown kind still sends the empty type";
}

TEST_F(ApiTest, CallsThatKeepTheServersCodes)
{
    struct Row {
        const char* call;
        std::string reply;
        std::vector<std::string> postings;
        int32_t code;
    };
    // These calls judge the status themselves. For the bonus, 1 is the success and 0 a failure,
    // and a missing status counts as 0. A charge succeeds with 1 and also with -2, and reports
    // failures under its own name. A body that is not JSON gives -1. Codes below the int32 range
    // stop at its lower end, so -3000000000 arrives as INT32_MIN instead of wrapping round to a
    // positive number.
    const Row rows[] = {
        { "bonus", R"({"status":1})", { GET_BONUS_API_NAME }, 1 },
        { "bonus", R"({"status":0})", { ERROR_DELEGATE_NAME }, 0 },
        { "bonus", R"({"status":-4})", { ERROR_DELEGATE_NAME }, -4 },
        { "bonus", R"({"status":-3})", { ERROR_DELEGATE_NAME }, -3 },
        { "bonus", R"({"status":-1})", { ERROR_DELEGATE_NAME }, -1 },
        { "bonus", R"({"status":-99})", {}, 0 },
        { "bonus", R"({})", { ERROR_DELEGATE_NAME }, 0 },
        { "bonus", "garbage", { ERROR_DELEGATE_NAME }, -1 },
        { "charge", R"({"status":-2,"coins":250})", { CHARGE_API_NAME }, -2 },
        { "charge", R"({"status":1,"coins":300})", { CHARGE_API_NAME }, 1 },
        { "charge", R"({"status":-3})", { CHAREGE_ERROR_DELEGATE_NAME }, -3 },
        { "charge", R"({"status":-1,"coins":250})", { CHAREGE_ERROR_DELEGATE_NAME }, -1 },
        { "charge", "garbage", { CHAREGE_ERROR_DELEGATE_NAME }, -1 },
        { "charge", R"({"status":-3000000000,"coins":250})", { CHAREGE_ERROR_DELEGATE_NAME }, INT32_MIN },
        { "bonus", R"({"status":-1e300})", { ERROR_DELEGATE_NAME }, INT32_MIN },
        { "freebite", R"({"status":1,"helper":{"name":"Bo"}})", { FREE_BITE_USE_API_NAME }, 1 },
        { "freebite", R"({"status":-10,"helper":{"name":"Bo"},"helper_count":5})", { ERROR_DELEGATE_NAME }, -10 },
        { "freebite", R"({"status":-9,"helper":{"name":"Bo"}})", { ERROR_DELEGATE_NAME }, -9 },
        { "freebite", R"({"status":-3})", { ERROR_DELEGATE_NAME }, -3 },
        { "freebite", R"({"status":-1,"helper":{"name":"Bo"}})", { ERROR_DELEGATE_NAME }, -1 },
        { "freebite", R"({"status":0})", { ERROR_DELEGATE_NAME }, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.call) + " " + row.reply);
        recorder->postings.clear();
        // Copied into a std::string so that the comparisons below look at the text; two const
        // char* would compare addresses.
        std::string call = row.call;
        if (call == "bonus") {
            peer->answer("/api/event/coin30_ingame", row.reply);
            GetBonusAPI::create()->start();
        } else if (call == "charge") {
            peer->answer("/api/account/charge", row.reply);
            ChargeAPI::create("android", "receipt", "sig", "bonbrix_gold_pack_550", "0")->start();
        } else {
            peer->answer("/api/freebite/use", row.reply);
            FreeBiteUseAPI::create()->start();
        }
        settle();
        ASSERT_EQ(recorder->names(), row.postings);
        // A row without postings has no code to compare, so its 0 is never looked at.
        if (!row.postings.empty()) {
            EXPECT_EQ(recorder->postings[0].statusCode, row.code);
        }
    }
}

TEST_F(ApiTest, OwnEnvelopeDetailsChargeCoinsHelperAndRenewal)
{
    peer->answer("/api/account/charge", R"({"status":-2,"coins":250})");
    ChargeAPI::create("android", "receipt", "sig", "bonbrix_gold_pack_550", "0")->start();
    settle();
    auto* charge = recorder->last<ChargeAPI>();
    ASSERT_NE(charge, nullptr);
    // Two different amounts: 250 is the balance from the reply, 550 the size of the pack, taken
    // from the end of the product id.
    EXPECT_EQ(charge->getCoins(), 250);
    EXPECT_EQ(charge->getRechargeCoins(), 550);
    EXPECT_EQ(charge->getReceipt(), "receipt");

    recorder->postings.clear();
    // -10 is posted as a failure, yet the helper's data is read from the reply and can be had from
    // the failed call.
    peer->answer("/api/freebite/use",
                 R"({"status":-10,"helper":{"name":"Bo","headpic":"p"},"helper_count":5,"duplicated_helper":1})");
    FreeBiteUseAPI::create()->start();
    settle();
    auto* use = recorder->last<FreeBiteUseAPI>();
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->getHelper().name, "Bo");
    EXPECT_EQ(use->getHelperCount(), 5);
    EXPECT_EQ(use->getDuplicatedHelper(), 1);

    recorder->postings.clear();
    std::size_t before = peer->requestCount();
    peer->answer("/api/account/charge", R"({"status":-99})");
    peer->answer("/api/account/login", kLoginReply);
    peer->answer("/api/account/charge", R"({"status":1,"coins":9})");
    ChargeAPI::create("android", "receipt", "sig", "bonbrix_gold_pack_100", "0")->start();
    settle();
    // Charge, login, charge again. A single success posting is expected for the three, so the
    // expired first attempt stays invisible to observers.
    EXPECT_EQ(peer->requestCount(), before + 3);
    EXPECT_EQ(recorder->names(), std::vector<std::string> { CHARGE_API_NAME });

    struct Coins {
        const char* id;
        int32_t coins;
    };
    Player::shareInstance()->sid.clear(); // so that start() below sends nothing and ends each call
    // The amount is the number at the end of the id: a_b_c_100 gives 100. An id with too few
    // parts, a last part that is not a number and an empty id all give 0.
    for (Coins row : { Coins { "a_b_c_100", 100 }, Coins { "a_b_c", 0 }, Coins { "a_b_c_x", 0 }, Coins { "", 0 } }) {
        ChargeAPI* call = ChargeAPI::create("t", "r", "s", row.id, "0");
        std::vector<std::string> lines;
        // The sink holds a reference to lines, which lives for one turn of the loop, so the
        // previous sink has to be back before the turn ends.
        stage::LogSink previous = stage::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(call->getRechargeCoins(), row.coins) << row.id;
        // Restored ahead of start(), so that whatever start() logs cannot disturb the comparison
        // of lines.
        stage::setLogSink(previous);
        EXPECT_EQ(lines, std::vector<std::string> { std::string("itemID: ") + row.id });
        call->start();
    }
}

TEST_F(ApiTest, UseItemPostsByKindOnlyWithAKnownBalanceAndReportsIt)
{
    struct Row {
        const char* kind;
        std::string reply;
        std::vector<std::string> postings;
    };
    // Kinds 3 and 4 share one notification. A balance of 0 is a known balance and posts. A missing
    // one and -1 both mean that the balance is unknown, and then nothing is posted although the
    // status is 0.
    const Row rows[] = {
        { "1", R"({"status":0,"coins":0})", { USE_ITEM_BY_CLIP_API_NAME } },
        { "2", R"({"status":0,"coins":5})", { USE_ITEM_BY_BITE_API_NAME } },
        { "3", R"({"status":0,"coins":5})", { USE_ITEM_BY_OPEN_CHAPTER_API_NAME } },
        { "4", R"({"status":0,"coins":5})", { USE_ITEM_BY_OPEN_CHAPTER_API_NAME } },
        { "1", R"({"status":0})", {} },
        { "1", R"({"status":0,"coins":-1})", {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " " + row.reply);
        recorder->postings.clear();
        peer->answer("/api/props/use", row.reply);
        UseItemAPI::create("What is it?", row.kind)->start();
        settle();
        EXPECT_EQ(recorder->names(), row.postings);
    }
    // The rows above used items too; without this their records would be counted with the one
    // examined below.
    host::AnalyticsRecorder::shared().clearRecords();
    std::vector<host::Arguments> trackingEvents;
    // The host object is offered first and its method after it. The descriptor takes three strings
    // and a long (J) and returns nothing (V), hence the empty monostate as result.
    host::NativeHost::shared().offerObject(
        { "com/velorn/pralinko/GameActivity", "getGoogleAnalyticsUtilsObject", "()Ljava/lang/Object;" });
    host::NativeHost::shared().offer({ "com/velorn/pralinko/utils/GoogleAnalyticsUtils", "sendEvent",
                                       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V" },
                                     [&trackingEvents](const host::Arguments& arguments) -> host::Result {
                                         trackingEvents.push_back(arguments);
                                         return std::monostate {};
                                     });
    peer->answer("/api/props/use", R"({"status":0,"coins":40})");
    UseItemAPI::create("What is it?", "1")->start();
    settle();
    // The last value is an int64 because the descriptor's J is a 64-bit long.
    const host::Arguments expectedTracking
        = { std::string("useItemEvent"), std::string("\xE7\x94\xA8\xE5\xA4\xBE\xE5\xAD\x90"),
            std::string("What is it?"), std::int64_t(1) };
    ASSERT_EQ(trackingEvents.size(), 1u);
    EXPECT_EQ(trackingEvents[0], expectedTracking);
    auto records = host::AnalyticsRecorder::shared().records();
    // One use of an item is reported twice, once through the host's tracking method and once to
    // the analytics recorder, under the same event name but with differently shaped arguments.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "useItemEvent");
    host::AnalyticsRecorder::Parameters expected
        = { { "propName", std::string("\xE7\x94\xA8\xE5\xA4\xBE\xE5\xAD\x90") },
            { "question", std::string("What is it?") } };
    EXPECT_EQ(records[0].parameters, expected);
}

TEST_F(ApiTest, ShareLinkIsKeptLoggedAndPostedOnlyWhenPresent)
{
    std::vector<std::string> lines;
    // Both sinks in this test write to the same list, so the checks at the end cover the three
    // kinds of reply together.
    stage::LogSink previous = stage::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
    const std::string withLink = R"({"status":0,"link":"http://l/x"})";
    peer->answer("/api/event/im_link", withLink);
    GetShareLinkAPI::create("line", "__00042")->start();
    settle();
    auto* share = recorder->last<GetShareLinkAPI>();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->getShareLink(), "http://l/x");
    EXPECT_EQ(share->getPlatFormName(), "line");

    recorder->postings.clear();
    const std::string withoutLink = R"({"status":0,"other":1})";
    peer->answer("/api/event/im_link", withoutLink);
    GetShareLinkAPI::create("line", "__00043")->start();
    settle();
    stage::setLogSink(previous);
    EXPECT_TRUE(recorder->postings.empty()) << "no link, no posting";

    // A link that is there but not text fails, so that a screen waiting for the link is not left waiting.
    stage::setLogSink([&lines](const std::string& line) { lines.push_back(line); });
    // Raw JSON values placed into the reply unquoted: a number, null, an object, an array that
    // contains a link, and false. None is a text, so all of them must fail with -1 and leave the
    // link empty.
    for (const char* link : { "9", "null", "{}", "[\"http://l/x\"]", "false" }) {
        SCOPED_TRACE(link);
        recorder->postings.clear();
        peer->answer("/api/event/im_link", std::string(R"({"status":0,"link":)") + link + "}");
        GetShareLinkAPI::create("line", "__00044")->start();
        settle();
        ASSERT_EQ(recorder->names(), std::vector<std::string> { ERROR_DELEGATE_NAME });
        EXPECT_EQ(recorder->postings[0].statusCode, -1);
        EXPECT_EQ(recorder->last<GetShareLinkAPI>()->getShareLink(), "");
    }
    stage::setLogSink(previous);

    auto logged
        = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(logged("jsonData:" + withLink));
    EXPECT_TRUE(logged("shareLink: http://l/x"));
    EXPECT_TRUE(logged("jsonData:" + withoutLink));
    // rfind with position 0 tests for a prefix. One such line in all means that the replies
    // without a usable link did not log one.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("shareLink: ", 0) == 0; }),
              1);
}

TEST_F(ApiTest, HelpRequestPostsWithTheFlagOnlyWhenTheReplyHasIt)
{
    struct Row {
        const char* reply;
        bool posts;
        bool systemHelp;
    };
    // Only JSON false reads as false. Any other value that is present, even null or 0, counts as
    // true. Without the member nothing is posted, and the last column of that row is not looked
    // at.
    const Row rows[] = {
        { R"({"status":0,"system_help":false})", true, false },
        { R"({"status":0,"system_help":true})", true, true },
        { R"({"status":0,"system_help":null})", true, true },
        { R"({"status":0,"system_help":0})", true, true },
        { R"({"status":0})", false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        recorder->postings.clear();
        peer->answer("/api/freebite/request", row.reply);
        FreeBiteRequestAPI::create("u1,u2")->start();
        settle();
        ASSERT_EQ(recorder->postings.size(), row.posts ? 1u : 0u);
        if (row.posts) {
            EXPECT_EQ(recorder->postings[0].name, FREE_BITE_REQUEST_API_NAME);
            EXPECT_EQ(recorder->last<FreeBiteRequestAPI>()->getSystemHelp(), row.systemHelp);
        }
    }
}

TEST_F(ApiTest, OpenChapterPostsOnlyWithAnOrder)
{
    peer->answer("/api/game/open_chapter", R"({"status":0,"question_order":"5,4,3,2,1"})");
    OpenChapterAPI::create()->start();
    settle();
    ASSERT_NE(recorder->last<OpenChapterAPI>(), nullptr);
    EXPECT_EQ(recorder->last<OpenChapterAPI>()->getQuestionOrder(),
              (std::vector<std::string> { "5", "4", "3", "2", "1" }));
    recorder->postings.clear();
    // Status 0 without an order is neither success nor failure to observers: no posting of any
    // kind.
    peer->answer("/api/game/open_chapter", R"({"status":0})");
    OpenChapterAPI::create()->start();
    settle();
    EXPECT_TRUE(recorder->postings.empty());
}

TEST_F(ApiTest, MapCallsFileFriendsByLevelAndChapter)
{
    // 40 and 41 sit on either side of the chapter border: level 40 belongs to chapter 1, level 41
    // to chapter 2. An empty or missing level is read as 0 and filed under chapter 1 with the "0"
    // entry, so such a friend is kept.
    peer->answer("/api/map/ranking_info",
                 R"({"status":0,"ranking_info":[{"name":"a","level":"40"},{"name":"b","level":"41"},
        {"name":"c","level":"0"},{"name":"d","level":""},{"name":"e","level":"41"},{"name":"f"}]})");
    MapRankingInfoAPI::create()->start();
    settle();
    auto* ranking = recorder->last<MapRankingInfoAPI>();
    ASSERT_NE(ranking, nullptr);
    auto names = [](const std::vector<User>& users) {
        std::vector<std::string> list;
        for (const auto& user : users)
            list.push_back(user.name);
        return list;
    };
    auto byChapter = ranking->getRankingInfoMapByChapter();
    auto byLevel = ranking->getRankingInfoMapByLevel();
    // Within a chapter, friends keep the order of the reply.
    EXPECT_EQ(names(byChapter[1]), (std::vector<std::string> { "a", "c", "d", "f" }));
    EXPECT_EQ(names(byChapter[2]), (std::vector<std::string> { "b", "e" }));
    EXPECT_EQ(names(byLevel[41]), (std::vector<std::string> { "b", "e" }));
    EXPECT_EQ(names(byLevel[0]), (std::vector<std::string> { "c", "d", "f" }));
    EXPECT_EQ(byChapter.size(), 2u);

    // Chapters are numbered by position from 1, so the third entry becomes key 3. The first is
    // left out because open_by_friend is false, even though it has a picture, and the empty second
    // one has nothing to offer.
    peer->answer("/api/map/chapter_info",
                 R"({"status":0,"open_chapter_user":[{"open_by_friend":false,"headpic":[{"headpic":"x"}]},
        {},{"open_by_friend":true,"headpic":[{"headpic":"p1"},{"headpic":"p2"}]}]})");
    MapChapterInfoAPI::create()->start();
    settle();
    auto* chapters = recorder->last<MapChapterInfoAPI>();
    ASSERT_NE(chapters, nullptr);
    auto helpers = chapters->getHelperInfoMap();
    // Checked before the lookup below, because indexing a map adds a missing key and would change
    // the size.
    ASSERT_EQ(helpers.size(), 1u);
    EXPECT_EQ(helpers[3], (std::vector<std::string> { "p1", "p2" }));

    recorder->postings.clear();
    peer->answer("/api/map/ranking_info", R"({"status":0})");
    peer->answer("/api/map/chapter_info", R"({"status":0})");
    MapRankingInfoAPI::create()->start();
    MapChapterInfoAPI::create()->start();
    settle();
    EXPECT_TRUE(recorder->postings.empty());
}

TEST_F(ApiTest, RepliesAreHandledInStartOrder)
{
    // The answers go to the requests in turn, so the promotion answer belongs to kind 2, started
    // first. Its posting must come first as well. A promotion flag of 0 and an empty chapter list
    // still post: what counts is that the member is present.
    peer->answer("/api/game/retrieve_data", ScriptedPeer::Answer { 200, R"({"status":0,"hasPromotion":0})", 30 });
    peer->answer("/api/game/retrieve_data", R"({"status":0,"chapter":[]})");
    RetrieveDataAPI::create(2)->start();
    RetrieveDataAPI::create(1)->start();
    settle();
    EXPECT_EQ(recorder->names(),
              (std::vector<std::string> { RETRIEVE_PROMOTION_DATA_NAME, RETRIEVE_QUESTION_DATA_NAME }));
}

TEST_F(ApiTest, AccountUpdateTakesTheBalanceOnlyFromANumber)
{
    struct Row {
        const char* coins;
        int32_t expected;
    };
    // 150.0 is accepted as 150. Text, null, arrays and booleans leave the balance at -1, its value
    // before the reply, so observers can tell it from a real 0.
    const Row rows[] = { { "150", 150 }, { "0", 0 },   { "150.0", 150 },    { R"("150")", -1 },
                         { "null", -1 }, { "[]", -1 }, { R"("many")", -1 }, { "true", -1 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.coins);
        recorder->postings.clear();
        peer->answer("/api/account/update", std::string(R"({"status":0,"level":42,"coins":)") + row.coins + "}");
        UpdateAccountAPI::create("42", "Ann")->start();
        settle();
        auto* update = recorder->last<UpdateAccountAPI>();
        // An unusable balance does not turn the update into a failure: it is posted all the same,
        // and the level beside it is still read.
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->getCoins(), row.expected);
        EXPECT_EQ(update->getLevel(), 42);
    }
}

TEST_F(ApiTest, TheBaseAddressEndsInASlashAndAGivenOneWinsOverTheEnvironment)
{
    std::string base = peer->baseURL();
    base.pop_back(); // ".../api", as someone may well write it
    struct Row {
        const char* name;
        std::string configured;
        std::string environment;
    };
    // An empty configured address makes the environment count. In the last row both are given, and
    // the environment's leads away from the peer, so following it would fail the request count.
    const Row rows[] = {
        { "environment without the slash", "", base },
        { "environment with the slash", "", base + "/" },
        { "given without the slash", base, "" },
        { "given wins over the environment", base + "/", "http://127.0.0.1:1/elsewhere" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        APIBase::setAPIBaseURL(row.configured);
        // Unset when the row has none, or the value of the row before would stay in force. The 1
        // passed to setenv lets it replace an existing value, which the second row needs.
        if (row.environment.empty())
            ::unsetenv("BONBRIX_API_BASE_URL");
        else
            ::setenv("BONBRIX_API_BASE_URL", row.environment.c_str(), 1);
        EXPECT_EQ(APIBase::getAPIBaseURL(), peer->baseURL());
        const std::size_t before = peer->requestCount();
        LoginAPI::create()->start("dev-1", "", "", "android", nullptr);
        settle();
        ASSERT_EQ(peer->requestCount(), before + 1);
        // Shows what the slash is for: joined without it, the path would be /apiaccount/login.
        EXPECT_EQ(peer->requests().back().target, "/api/account/login");
    }
    ::unsetenv("BONBRIX_API_BASE_URL");
    // The address and the environment belong to the whole process, so they are put back for the
    // tests that follow.
    APIBase::setAPIBaseURL(peer->baseURL());
}

} // namespace
