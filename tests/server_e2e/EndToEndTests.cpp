// The game's own server calls (through the engine stand-in's HTTP client and frame loop) against
// the reference server on loopback: sign-in chain, silent session renewal, purchases, friends.

#include "../api/ApiTestSupport.h"
#include "../server/ServerFixture.h"

#include "api/ApproveRequestAPI.h"
#include "api/ChargeAPI.h"
#include "api/FreeBiteCountAPI.h"
#include "api/FreeBiteRequestAPI.h"
#include "api/FreeBiteUseAPI.h"
#include "api/LoginAPI.h"
#include "api/MapChapterInfoAPI.h"
#include "api/MapRankingInfoAPI.h"
#include "api/OpenChapterAPI.h"
#include "api/RequestListAPI.h"
#include "api/RetrieveDataAPI.h"
#include "api/UpdateAccountAPI.h"
#include "api/UserStatusAPI.h"

#include "bbs/HttpServer.h"

#include <httplib.h>

namespace {

using testing_support::makeContent;
using testing_support::parse;
using testing_support::TempFolder;

// The scripted peer of the protocol tests is replaced by the real server.
class EndToEnd : public ApiTest {
protected:
    // The server must be running before its address is handed to APIBase, and the base class is
    // set up first so that this address is the one that stays. The player is reset last.
    void SetUp() override
    {
        ApiTest::SetUp();
        // Lays out two question packs and a promotion, which the title screen test fetches by
        // path.
        makeContent(content.path, 2, true);
        bbs::Settings settings;
        settings.databasePath = (data.path / "bonbrix.sqlite").string(); // reads then use their own connections
        settings.contentFolder = content.path.string();
        // Seconds on the manual clock; the renewal test advances by exactly this amount.
        settings.sessionLifetime = 3600;
        settings.keepAliveSeconds = 0; // idle connections end at once, so stopping is quick
        // Time for the server moves when a test moves the clock, so expiry needs no waiting.
        server = std::make_unique<bbs::HttpServer>(settings, clock);
        // Swallows the server's log lines to keep them out of the test output.
        server->setLogSink([](const std::string&) {});
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        APIBase::setAPIBaseURL(server->apiBaseUrl());
        // The player is a single shared object that outlives a test, so a session or token left by
        // the previous one would be sent to a new server that does not know it.
        Player* player = Player::shareInstance();
        player->sid.clear();
        player->uid.clear();
        player->feedbackID.clear();
        player->facebookToken.clear();
        player->deviceToken.clear();
        player->deviceUUID = "e2e-device";
        player->level = "1";
        player->name = "Ann";
    }
    void TearDown() override
    {
        // The client side is taken down first, while the server still listens.
        ApiTest::TearDown();
        server->stop();
    }

    httplib::Client raw() const { return httplib::Client("127.0.0.1", server->port()); }
    // Speaks to the server directly, past the game's API classes, so the shared player and the
    // recorder stay untouched. Tests use it for the other people and for the shop. The body goes
    // out as given, so callers must pass text that needs no form encoding.
    rapidjson::Document rawPost(const std::string& path, const std::string& body) const
    {
        auto c = raw();
        const auto reply = c.Post(path.c_str(), body, "application/x-www-form-urlencoded");
        EXPECT_TRUE(reply);
        // Without a connection there is no reply to read, so an empty text is parsed instead; the
        // EXPECT has already recorded the failure.
        return parse(reply ? reply->body : "");
    }

    // The first link of the sign-in chain: a login whose values the profile keeps.
    void signIn()
    {
        Player* player = Player::shareInstance();
        // start only sends the request; settle runs the frame loop until the answer has been
        // posted to the recorder.
        LoginAPI::create()->start(player->deviceUUID, player->facebookToken, player->deviceToken, "android", nullptr);
        settle();
        ASSERT_EQ(recorder->names(), std::vector<std::string> { LOGIN_API_NAME });
        auto* login = recorder->last<LoginAPI>();
        // Later calls such as UserStatusAPI take no session argument and rely on the player's, so
        // the login's values are stored there.
        player->sid = login->getSid();
        player->uid = login->getUid();
        player->feedbackID = login->getFeedbackID();
        // Cleared after the values are copied, since the recorded posting holds the login object.
        // Tests can then compare the names they cause from an empty list.
        recorder->postings.clear();
    }

    // The social id names the person in friend requests; the sid is that person's own game
    // session.
    struct Friend {
        std::string id;
        std::string sid;
    };
    // A social user who is the player's friend and has played up to `level`.
    Friend makeFriend(const std::string& id, int level)
    {
        // The user e2e_me must already exist, so signInSocially comes first in the tests. The id
        // doubles as the name, which lets tests compare names with ids.
        EXPECT_EQ(rawPost("/social/users", "id=" + id + "&name=" + id)["status"].GetInt(), 1);
        EXPECT_EQ(rawPost("/social/friends", "user_id=e2e_me&friend_id=" + id)["status"].GetInt(), 1);
        // The text belongs to a temporary document that is gone at the end of this statement, so
        // it is copied into a string at once.
        const std::string token = rawPost("/social/login", "user_id=" + id)["access_token"].GetString();
        // A device id of its own gives the friend an account separate from the player's.
        Friend made { id, rawPost("/api/account/login", "uuid=dev-" + id + "&fb_at=" + token)["sid"].GetString() };
        EXPECT_EQ(
            rawPost("/api/account/update", "sid=" + made.sid + "&level=" + std::to_string(level))["level"].GetInt(),
            level);
        return made;
    }
    // The player, signed in through the social network.
    void signInSocially()
    {
        // The social user is created first, then its token is put into the player, because signIn
        // sends whatever token it finds there.
        ASSERT_EQ(rawPost("/social/users", "id=e2e_me&name=Me")["status"].GetInt(), 1);
        Player::shareInstance()->facebookToken = rawPost("/social/login", "user_id=e2e_me")["access_token"].GetString();
        signIn();
    }
    // Approves requests of whatever kind, thank-yous as well as bites. The list is read once, so
    // requests that arise from these approvals are not handled.
    void approveAll(const Friend& who)
    {
        const auto list = rawPost("/api/game/request_list", "sid=" + who.sid + "&ver=1");
        for (const auto& request : list["requests"].GetArray()) {
            const std::string id = request["id"].GetString();
            EXPECT_EQ(rawPost("/api/game/approve_request", "sid=" + who.sid + "&list=" + id + "&accept=" + id)["status"]
                          .GetInt(),
                      1);
        }
    }

    TempFolder content;
    TempFolder data;
    bbs::ManualClock clock;
    // Declared after the clock and the folders, so it is destroyed before the things it works
    // with.
    std::unique_ptr<bbs::HttpServer> server;
};

TEST_F(EndToEnd, SignInChainOfTheTitleScreen)
{
    Player* player = Player::shareInstance();
    player->level = "6"; // played offline ahead of the server
    signIn();
    EXPECT_FALSE(player->sid.empty());

    // Sends the offline level to the server, which still has the account at level 1.
    UpdateAccountAPI::create(player->level, player->name)->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { UPDATE_ACCOUNT_API_NAME });
    EXPECT_EQ(recorder->last<UpdateAccountAPI>()->getLevel(), 6);
    // A new account has 200 gold, and going from level 1 to 6 passes five questions at 3 gold
    // each: 200 + 15 = 215.
    EXPECT_EQ(recorder->last<UpdateAccountAPI>()->getCoins(), 200 + 3 * 5);
    EXPECT_EQ(recorder->last<UpdateAccountAPI>()->getName(), "Ann");
    recorder->postings.clear();

    UserStatusAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { USER_STATUS_API_NAME });
    auto* status = recorder->last<UserStatusAPI>();
    // The status call gives level and gold as text, whereas the update above gives them as
    // numbers.
    EXPECT_EQ(status->getLevel(), "6");
    EXPECT_EQ(status->getCoins(), "215");
    EXPECT_EQ(status->getMaxLevel(), 81);
    EXPECT_EQ(status->getQuestionOrder().size(), 40u);
    EXPECT_TRUE(status->getChapterInfo().opened);
    EXPECT_EQ(status->getChapterInfo().chapter_id, 1);
    recorder->postings.clear();

    // Argument 2 asks for the promotion and 1 for the question packs. Both are under way together,
    // and the answers are posted in the order they were started.
    RetrieveDataAPI::create(2)->start();
    RetrieveDataAPI::create(1)->start();
    settle();
    ASSERT_EQ(recorder->names(),
              (std::vector<std::string> { RETRIEVE_PROMOTION_DATA_NAME, RETRIEVE_QUESTION_DATA_NAME }));
    // Both postings come from the same class, so they are picked by position; last would reach
    // just the newer one.
    auto* promotion = dynamic_cast<RetrieveDataAPI*>(recorder->postings[0].object.get());
    auto* packs = dynamic_cast<RetrieveDataAPI*>(recorder->postings[1].object.get());
    ASSERT_TRUE(promotion && packs);
    EXPECT_TRUE(promotion->hasPromotionActivity());
    EXPECT_EQ(promotion->getPromotionFileUrl(), "promo/p1.zip");
    ASSERT_EQ(packs->getQuestionFileUrlList(), (std::vector<std::string> { "packs/q1.zip", "packs/q2.zip" }));

    // The pack paths resolve below the content base to the packs themselves.
    httplib::Client c("127.0.0.1", server->port());
    const auto pack = c.Get(("/content/" + packs->getQuestionFileUrlList()[0]).c_str());
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->status, 200);
    EXPECT_EQ(pack->body, "pack 1");
    // The base address already ends in a slash, so the game can append a pack's path directly.
    EXPECT_EQ(server->contentBaseUrl() + packs->getQuestionFileUrlList()[1],
              "http://127.0.0.1:" + std::to_string(server->port()) + "/content/packs/q2.zip");
}

TEST_F(EndToEnd, ExpiredSessionIsRenewedSilently)
{
    signIn();
    // Copied because the renewal overwrites the player's sid.
    const std::string oldSid = Player::shareInstance()->sid;
    // Exactly the session lifetime, which shows that a session has ended at 3600 seconds and not
    // first at 3601.
    clock.advance(3600);
    UserStatusAPI::create()->start();
    settle();
    EXPECT_EQ(recorder->names(), std::vector<std::string> { USER_STATUS_API_NAME }) << "no failure, no login posted";
    // The changed sid is the trace the renewal leaves; the status call itself ends like any other.
    EXPECT_NE(Player::shareInstance()->sid, oldSid);
    EXPECT_EQ(recorder->last<UserStatusAPI>()->getLevel(), "1");
}

TEST_F(EndToEnd, PurchaseIsChargedAndCreditedOnce)
{
    signIn();
    const auto bought = rawPost("/store/purchase", "product_id=bonbrix_gold_pack_100");
    const std::string data = bought["purchase_data"].GetString();
    const std::string signature = bought["signature"].GetString();
    // Sends the same receipt twice before either answer is read, as a repeated delivery would.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ChargeAPI::create("android", data, signature, "bonbrix_gold_pack_100", "0")->start();
    }
    settle();
    ASSERT_EQ(recorder->names(), (std::vector<std::string> { CHARGE_API_NAME, CHARGE_API_NAME }));
    EXPECT_EQ(recorder->postings[0].statusCode, 1);
    // The repeat has a status of its own but is posted under the normal charge name, not as an
    // error.
    EXPECT_EQ(recorder->postings[1].statusCode, -2) << "the repeat counts as success but credits nothing";
    EXPECT_EQ(dynamic_cast<ChargeAPI*>(recorder->postings[0].object.get())->getCoins(), 300);
    // 200 at the start plus 100 bought is 300, and the repeat reports the same balance and not
    // 400.
    EXPECT_EQ(dynamic_cast<ChargeAPI*>(recorder->postings[1].object.get())->getCoins(), 300);
    EXPECT_EQ(dynamic_cast<ChargeAPI*>(recorder->postings[0].object.get())->getRechargeCoins(), 100);

    // This receipt has been charged already, yet the answer is -6 and not -2: a wrong signature is
    // refused ahead of the check for repeats.
    ChargeAPI::create("android", data, "forged", "bonbrix_gold_pack_100", "0")->start();
    settle();
    // Charge failures are posted under a name of their own. The two earlier postings are still in
    // the list, so the last one is read.
    ASSERT_EQ(recorder->postings.back().name, CHAREGE_ERROR_DELEGATE_NAME);
    EXPECT_EQ(recorder->postings.back().statusCode, -6);
}

TEST_F(EndToEnd, FriendsBiteRequestApprovedThenFreeBitesCountedAndUsed)
{
    signInSocially();
    const auto friendOne = makeFriend("e2e_f1", 3);
    // The friend asks the player for a bite; the player approves it in the friend list.
    ASSERT_EQ(rawPost("/api/freebite/request", "sid=" + friendOne.sid + "&fb_uids=e2e_me")["status"].GetInt(), 1);
    RequestListAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { REQUEST_LIST_API_NAME });
    const auto requests = recorder->last<RequestListAPI>()->getRequestList();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].action, "bite");
    EXPECT_EQ(requests[0].name, "e2e_f1");
    // The clock is not set in this test, so a lower bound is all that is checked.
    EXPECT_GE(requests[0].time, 0);
    // The first argument lists the requests answered and the second those accepted; the same id in
    // both approves it.
    ApproveRequestAPI::create(requests[0].id, requests[0].id)->start();
    settle();
    EXPECT_EQ(recorder->postings.back().name, APPROVE_REQUEST_API_NAME);
    EXPECT_EQ(rawPost("/api/freebite/count", "sid=" + friendOne.sid)["freebite_count"].GetInt(), 2)
        << "the game's first bite for asking, and the player's";
    recorder->postings.clear();

    // The player asks; the game gives the first bite, the friend approves the request and also
    // gives back the bite the player gave.
    FreeBiteRequestAPI::create("e2e_f1")->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { FREE_BITE_REQUEST_API_NAME });
    EXPECT_TRUE(recorder->last<FreeBiteRequestAPI>()->getSystemHelp());
    // Two requests are waiting for the friend: the thank-you from the bite the player gave, and
    // the player's new request. Approving both is worth two bites.
    approveAll(friendOne);
    FreeBiteCountAPI::create()->start();
    settle();
    // One from the game and two from the friend.
    EXPECT_EQ(recorder->last<FreeBiteCountAPI>()->getFreeBiteCount(), 3);
    recorder->postings.clear();

    // Three uses are sent together on one question. The game and the friend can each serve once,
    // so the third meets the friend's second bite.
    FreeBiteUseAPI::create()->start();
    FreeBiteUseAPI::create()->start();
    FreeBiteUseAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(),
              (std::vector<std::string> { FREE_BITE_USE_API_NAME, FREE_BITE_USE_API_NAME, ERROR_DELEGATE_NAME }));
    const auto* first = dynamic_cast<FreeBiteUseAPI*>(recorder->postings[0].object.get());
    const auto* second = dynamic_cast<FreeBiteUseAPI*>(recorder->postings[1].object.get());
    EXPECT_EQ(first->getHelperCount(), 1);
    EXPECT_EQ(second->getHelperCount(), 2);
    EXPECT_NE(first->getHelper().name, second->getHelper().name);
    EXPECT_FALSE(second->getHelper().headpic.empty());
    EXPECT_EQ(recorder->postings[2].statusCode, -9) << "the friend's second bite on the same question";
    // The refused call still carries its own object to the error posting, so details beyond the
    // status can be read there.
    EXPECT_EQ(dynamic_cast<FreeBiteUseAPI*>(recorder->postings[2].object.get())->getDuplicatedHelper(), 1);
}

TEST_F(EndToEnd, ThreeHelpersOpenAChapter)
{
    signInSocially();
    std::vector<Friend> helpers;
    for (const char* id : { "e2e_f1", "e2e_f2", "e2e_f3" }) {
        helpers.push_back(makeFriend(id, 2));
    }
    // Must come before the request below: at level 41 the player stands before closed chapter 2,
    // which turns the request for bites into one for opening help.
    UpdateAccountAPI::create("41", "Ann")->start();
    settle();
    ASSERT_EQ(recorder->last<UpdateAccountAPI>()->getLevel(), 41);
    FreeBiteRequestAPI::create("e2e_f1,e2e_f2,e2e_f3")->start();
    settle();
    EXPECT_FALSE(recorder->last<FreeBiteRequestAPI>()->getSystemHelp());
    for (const auto& helper : helpers) {
        approveAll(helper);
    }
    recorder->postings.clear();

    UserStatusAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { USER_STATUS_API_NAME });
    // Kept as a copy, so it does not depend on the postings that are cleared further down.
    const auto chapter = recorder->last<UserStatusAPI>()->getChapterInfo();
    EXPECT_EQ(chapter.chapter_id, 2);
    // Three helpers are enough but do not open anything by themselves; the OpenChapterAPI call
    // below does.
    EXPECT_FALSE(chapter.opened);
    EXPECT_FALSE(chapter.by_prop);
    ASSERT_EQ(chapter.helpers.size(), 3u) << "the new chapter scene counts them";
    EXPECT_EQ(chapter.helpers[0].name, "e2e_f1");
    recorder->postings.clear();

    OpenChapterAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { OPEN_CHAPTER_API_NAME });
    // Opening answers with the order of the new chapter's 40 questions.
    EXPECT_EQ(recorder->last<OpenChapterAPI>()->getQuestionOrder().size(), 40u);

    MapChapterInfoAPI::create()->start();
    settle();
    const auto map = recorder->last<MapChapterInfoAPI>()->getHelperInfoMap();
    // Keyed by chapter and holding just those opened with helpers, so chapter 1 is absent.
    ASSERT_EQ(map.size(), 1u);
    ASSERT_EQ(map.count(2), 1u);
    EXPECT_EQ(map.at(2).size(), 3u);
}

TEST_F(EndToEnd, MapRankingFilesFriendsByLevelAndChapter)
{
    signInSocially();
    // Levels 40 and 41 lie on either side of the chapter border: the first is the end of chapter
    // 1, the second the start of chapter 2.
    makeFriend("e2e_f40", 40);
    makeFriend("e2e_f41", 41);
    MapRankingInfoAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { MAP_RANKING_INFO_API_NAME });
    const auto byLevel = recorder->last<MapRankingInfoAPI>()->getRankingInfoMapByLevel();
    const auto byChapter = recorder->last<MapRankingInfoAPI>()->getRankingInfoMapByChapter();
    ASSERT_EQ(byLevel.size(), 2u);
    // at throws when a level or entry is missing, which fails the test instead of quietly adding
    // an empty entry as [] would.
    EXPECT_EQ(byLevel.at(40).at(0).name, "e2e_f40");
    EXPECT_EQ(byLevel.at(41).at(0).name, "e2e_f41");
    ASSERT_EQ(byChapter.size(), 2u);
    EXPECT_EQ(byChapter.at(1).at(0).name, "e2e_f40");
    EXPECT_EQ(byChapter.at(2).at(0).name, "e2e_f41");
}

} // namespace

namespace {

TEST_F(EndToEnd, RevokedSocialTokenSendsThePlayerBackWithMinusFive)
{
    signInSocially();
    // Revoked after a successful sign-in, so the player still holds the token and sends it again
    // below.
    ASSERT_EQ(rawPost("/social/revoke", "access_token=" + Player::shareInstance()->facebookToken)["status"].GetInt(),
              1);
    Player* player = Player::shareInstance();
    // Started directly because signIn expects a successful login posting, while this one must end
    // in the general error posting.
    LoginAPI::create()->start(player->deviceUUID, player->facebookToken, player->deviceToken, "android", nullptr);
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { ERROR_DELEGATE_NAME });
    EXPECT_EQ(recorder->postings[0].statusCode, -5);
}

} // namespace
