/*
 * Runs the client's API calls, downloader and question bank against a real server process and
 * checks both what the client receives and what the server remembers. The fixture starts a fresh
 * server for each test, so changes to accounts do not carry over through its in-memory database.
 * Calls go out through runCall() or signInAs(), and their outcome is read from the recorder that
 * the base fixture provides. The current player is the shared Player object: whichever session id
 * it holds decides for whom the next call speaks, and tests with several friends switch by
 * replacing it.
 */
#include "../api/ApiTestSupport.h"
#include "ServerProcess.h"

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
#include "download/DownloadThreads.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/HostEntryPoints.h"
#include "model/GameData.h"

#include "stage/FileUtils.h"

#include "stage/JsonTree.h"

namespace {

// Gives an empty string both when the JSON does not parse and when the member holds no text, so
// callers assert on the result before relying on it.
std::string member(const std::string& json, const char* key)
{
    stage::JsonTree tree;
    if (!tree.parse(json))
        return {};
    auto text = tree.root().get(key).getString();
    return text ? std::string(*text) : std::string();
}

// Counts how often the question file notification arrives. It is registered from construction to
// destruction, so it has to exist before the download starts.
class DownloadObserver : public stage::Ref {
public:
    DownloadObserver()
    {
        stage::NotificationCenter::getInstance()->addObserver(this, &DownloadObserver::onPacks,
                                                              QUESTION_FILE_EVENT_NAME);
    }
    // Without this the notification center would keep a pointer to a destroyed observer.
    ~DownloadObserver() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
    void onPacks(stage::Ref*) { ++deliveries; }
    int deliveries = 0;
};

// The client's calls against the reference server: what the title screen, the board, the shop and
// the map do, done in code.
class ServerFlowTest : public ApiTest {
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // The constructor returns only after the server has printed its first line or closed its
        // output, so the port is known here and no waiting loop is needed. Three chapters give the
        // packs q1 to q3 that the tests expect.
        server = std::make_unique<ServerProcess>(folder, 3);
        // A port of 0 means the server did not report an address. A fatal failure in SetUp also
        // keeps the test body from running.
        ASSERT_TRUE(server->running());
        APIBase::setAPIBaseURL(server->apiBaseURL());
        // Player is shared by all tests in the process, so a session from an earlier test, unknown
        // to this new server, must not be sent.
        Player::shareInstance()->sid.clear();
    }
    void TearDown() override
    {
        ApiTest::TearDown();
        // Destroying the object sends SIGTERM and waits for the child to exit, so the server is
        // still up during the base teardown and gone before the next test.
        server.reset();
    }

    // Signs in as a simulated social user on its own device, as the social sign-in dialog does;
    // the profile then holds that player's session.
    void signInAs(const std::string& socialId)
    {
        // The social simulator hands out the access token first; the game server's login then
        // takes that token in place of a password.
        std::string token = member(server->post("/social/login", { { "user_id", socialId } }), "access_token");
        ASSERT_FALSE(token.empty()) << socialId;
        // Older postings are dropped so that last() cannot return the login of a previous player.
        recorder->postings.clear();
        LoginAPI::create()->start(socialId + "-device", token, "", "android", nullptr);
        settle();
        auto* login = recorder->last<LoginAPI>();
        ASSERT_NE(login, nullptr) << socialId;
        Player* player = Player::shareInstance();
        // Only these three fields and the token map are updated. The device id and social token in
        // Player stay as they were, so a test that needs them must set them itself.
        player->sid = login->getSid();
        player->uid = login->getUid();
        player->feedbackID = login->getFeedbackID();
        tokens[socialId] = token;
    }
    // Starts a call, lets it finish and returns the recorded object of that type, or null if there
    // is none, which is how a refused call can show up. The recorder keeps the object alive only
    // until its postings are cleared, so a pointer from one runCall() must not be used after the
    // next: copy the values needed later.
    template <typename Call>
    Call* runCall(Call* call)
    {
        recorder->postings.clear();
        call->start();
        settle();
        return recorder->last<Call>();
    }

    std::unique_ptr<ServerProcess> server;
    // Access tokens by social id, filled by signInAs(). Reading one for a friend who has not
    // signed in yields an empty string, since operator[] creates the entry.
    std::map<std::string, std::string> tokens;
};

TEST_F(ServerFlowTest, SignInChainBringsTheAccountUpToDate)
{
    Player* player = Player::shareInstance();
    LoginAPI::create()->start(player->deviceUUID, "", "", "android", nullptr);
    settle();
    auto* login = recorder->last<LoginAPI>();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->getFirstLogin());
    player->sid = login->getSid();
    player->uid = login->getUid();
    player->feedbackID = login->getFeedbackID();

    // Going from level 1 to 5 advances four questions, so the expected balance is 200 + 4 * 3 =
    // 212, which the status call must then report as well.
    player->level = "5"; // the local level is ahead of the new account's
    auto* update = runCall(UpdateAccountAPI::create(player->level, player->name));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->getLevel(), 5);
    EXPECT_EQ(update->getCoins(), 200 + 4 * 3) << "three coins per question advanced";

    auto* status = runCall(UserStatusAPI::create());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->getLevel(), "5");
    EXPECT_EQ(status->getCoins(), "212");
    EXPECT_EQ(status->getQuestionOrder().size(), 40u);
    // Three chapters of 40 questions end at level 120, and the expected maximum is one past that.
    EXPECT_EQ(status->getMaxLevel(), 121);
    EXPECT_EQ(status->getChapterInfo().chapter_id, 1);
    EXPECT_TRUE(status->getChapterInfo().opened);
    // The call is gone once the recorder lets go of it below: keep what the next steps need.
    const std::vector<std::string> order = status->getQuestionOrder();
    const bool chapterOpened = status->getChapterInfo().opened;

    recorder->postings.clear();
    // Both calls are started before the single settle(), and the check of the names below fixes
    // their order, so posting 0 is the promotion and posting 1 the pack list.
    RetrieveDataAPI::create(RetrieveDataAPI::Promotion)->start();
    RetrieveDataAPI::create(RetrieveDataAPI::QuestionPacks)->start();
    settle();
    ASSERT_EQ(recorder->names(),
              (std::vector<std::string> { RETRIEVE_PROMOTION_DATA_NAME, RETRIEVE_QUESTION_DATA_NAME }));
    auto* promotion = dynamic_cast<RetrieveDataAPI*>(recorder->postings[0].object.get());
    auto* packs = dynamic_cast<RetrieveDataAPI*>(recorder->postings[1].object.get());
    EXPECT_TRUE(promotion->hasPromotionActivity());
    EXPECT_EQ(promotion->getPromotionFileUrl(), "promo/p1.zip");
    EXPECT_EQ(packs->getQuestionFileUrlList(),
              (std::vector<std::string> { "packs/q1.zip", "packs/q2.zip", "packs/q3.zip" }));

    // The missing packs around the player's chapter download in the background and unpack into the
    // question folder, where the question bank finds them through the stored order.
    std::string questionDir = (folder / "writable" / "pralinko").string() + "/";
    std::string storage = (folder / "storage").string();
    std::filesystem::create_directories(questionDir);
    std::filesystem::create_directories(storage);
    stage::FileUtils::getInstance()->setSearchPaths({ questionDir });
    Question* bank = Question::shareInstance();
    bank->setQuestionDir(questionDir);
    bank->questionOrder = order;
    // Stands in for the Java side. The Java method returns nothing, so the path travels back
    // through onGetSDcardPath, together with the 64-bit value the game passed in. The lambda
    // copies storage, so it does not depend on this local variable.
    host::NativeHost::shared().offer(
        { "com/velorn/pralinko/GameActivity", "getSDcardPath", "(J)V" }, [storage](const host::Arguments& arguments) {
            HostEntryPoints::onGetSDcardPath(std::get<std::int64_t>(arguments[0]), storage);
            return host::Result(std::monostate());
        });
    // The server address, the pack list and the chapter state all have to be in place before
    // downloadQuestions() is called.
    ZuQuestionFileDownloader::setContentServerBase(server->contentBaseURL());
    GameData::shareInstance()->chapterFilesUrlList = packs->getQuestionFileUrlList();
    player->chapterOpened = chapterOpened;

    auto observer = stage::RefPtr<DownloadObserver>::adopt(new DownloadObserver());
    ZuQuestionFileDownloader::downloadQuestions(QUESTION_FILE_EVENT_NAME);
    // The threads must finish before settle(), otherwise the delivery count and the files could be
    // checked while a pack is still on its way.
    ASSERT_TRUE(DownloadThreads::waitUntilIdle(std::chrono::seconds(20))) << "a download thread hangs";
    settle();
    // One notification is expected for the whole batch, although two packs are unpacked.
    EXPECT_EQ(observer->deliveries, 1);
    EXPECT_TRUE(std::filesystem::exists(questionDir + "q1"));
    EXPECT_TRUE(std::filesystem::exists(questionDir + "q2")) << "the next chapter comes too";
    // The player is at level 5, in chapter 1, so chapter 3 is neither the current nor the next
    // one.
    EXPECT_FALSE(std::filesystem::exists(questionDir + "q3"));
    // Questions are numbered from 1 while the stored order counts from 0. If the order starts with
    // "7", question 1 must show picture number "8" and the answer testAnswer(1, 7).
    int first = std::stoi(bank->questionOrder[0]);
    stage::JsonItem question = bank->getQuestion(1);
    ASSERT_TRUE(question.exists());
    // A question object of the pack format: picture number, answer, an unused text, category.
    EXPECT_EQ(question.memberValue(0).getString().value_or(""), std::to_string(first + 1));
    EXPECT_EQ(question.memberValue(1).getString().value_or(""), testAnswer(1, first));
    EXPECT_EQ(question.memberValue(3).getString().value_or(""), "Test");
    EXPECT_TRUE(std::filesystem::exists(questionDir + "__00001.png")) << "the pack brings its pictures";
    // Question 41 is the first of chapter 2. The order has only 40 entries, so the same first
    // entry applies again, now to the second pack: with "7" the answer is testAnswer(2, 7).
    ASSERT_TRUE(bank->getQuestion(41).exists());
    EXPECT_EQ(bank->getQuestion(41).memberValue(1).getString().value_or(""), testAnswer(2, first));
    EXPECT_TRUE(bank->getCurrentRoot().get("chapters").at(1).isArray()) << "the next chapter is described";
    GameData::resetForTests();
}

TEST_F(ServerFlowTest, TheServedContentPassesThePackToolsCheck)
{
    // The command runs through a shell, so the quotes keep a folder path with spaces in one
    // argument. The tool checks the same folder the running server serves.
    const std::string command = std::string(BONBRIX_PACK_BINARY) + " verify '" + server->contentFolder().string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(ServerFlowTest, AnExpiredSessionIsRenewedWithoutTheScreenNoticing)
{
    signInAs("demo_amy");
    Player* player = Player::shareInstance();
    // Renewing the session means signing in again from what Player holds, so device and token must
    // be the ones signInAs() used. Otherwise the renewed session could belong to another account.
    player->deviceUUID = "demo_amy-device";
    player->facebookToken = tokens["demo_amy"];
    player->deviceToken.clear();
    std::string old = player->sid;
    player->sid = "00000000000000000000000000000000";
    auto* status = runCall(UserStatusAPI::create());
    ASSERT_NE(status, nullptr);
    // Only the status call may appear here: a login or error posting would mean that the screen
    // saw the renewal.
    EXPECT_EQ(recorder->names(), std::vector<std::string> { USER_STATUS_API_NAME });
    EXPECT_EQ(status->getLevel(), "12") << "the same account, signed in again";
    EXPECT_NE(player->sid, "00000000000000000000000000000000");
    // Differing from the first session too shows that a new one was issued, not the old one put
    // back.
    EXPECT_NE(player->sid, old);
}

TEST_F(ServerFlowTest, APurchaseIsCreditedOnceAndAForgeryIsRefused)
{
    signInAs("demo_amy");
    std::string purchase = server->post("/store/purchase", { { "product_id", "bonbrix_gold_pack_100" } });
    std::string data = member(purchase, "purchase_data");
    std::string signature = member(purchase, "signature");
    ASSERT_FALSE(data.empty());

    auto* charge = runCall(ChargeAPI::create("android", data, signature, "bonbrix_gold_pack_100", "0"));
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(recorder->names(), std::vector<std::string> { CHARGE_API_NAME });
    // Copied now, because the next runCall() clears the recorder that holds charge.
    int32_t balance = charge->getCoins();
    EXPECT_GT(balance, 0);

    auto* again = runCall(ChargeAPI::create("android", data, signature, "bonbrix_gold_pack_100", "0"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(recorder->postings[0].statusCode, -2) << "already credited counts as success";
    EXPECT_EQ(again->getCoins(), balance) << "credited once";

    std::string forged = signature;
    // Picks a letter that is sure to differ from the first one, so the signature changes but keeps
    // its length.
    forged[0] = forged[0] == 'A' ? 'B' : 'A';
    // A second purchase that was never charged is used here, so the refusal cannot be the "already
    // credited" answer of -2.
    std::string other = server->post("/store/purchase", { { "product_id", "bonbrix_gold_pack_550" } });
    // The return value is ignored because a refusal is posted under the error name; the recorder
    // is checked instead.
    runCall(ChargeAPI::create("android", member(other, "purchase_data"), forged, "bonbrix_gold_pack_550", "0"));
    ASSERT_EQ(recorder->names(), std::vector<std::string> { CHAREGE_ERROR_DELEGATE_NAME });
    EXPECT_EQ(recorder->postings[0].statusCode, -6);
}

TEST_F(ServerFlowTest, AFriendsApprovedBiteRequestBecomesAFreeBite)
{
    signInAs("demo_amy");
    // Kept so that the test can return to Amy later without a new sign-in.
    std::string amySid = Player::shareInstance()->sid;
    std::string ids = member(server->post("/social/request_dialog",
                                          { { "access_token", tokens["demo_amy"] }, { "friend_ids", "demo_ben" } }),
                             "ids");
    ASSERT_EQ(ids, "demo_ben");
    auto* asked = runCall(FreeBiteRequestAPI::create(ids));
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->getSystemHelp()) << "the first request brings the game's own bite";

    signInAs("demo_ben");
    auto* list = runCall(RequestListAPI::create());
    ASSERT_NE(list, nullptr);
    std::string biteId;
    for (const FacebookRequest& request : list->getRequestList()) {
        // Both action and sender are compared, as the list may hold other requests. Without a
        // match biteId stays empty and the assertion below stops the test.
        if (request.action == "bite" && request.name == "Amy")
            biteId = request.id;
    }
    ASSERT_FALSE(biteId.empty());
    ASSERT_NE(runCall(ApproveRequestAPI::create(biteId, biteId)), nullptr);
    auto* after = runCall(RequestListAPI::create());
    ASSERT_NE(after, nullptr);
    for (const FacebookRequest& request : after->getRequestList())
        EXPECT_NE(request.id, biteId) << "an approved request leaves the list";

    // Putting back the session id alone makes the following calls speak for Amy, although uid and
    // feedbackID are still Ben's.
    Player::shareInstance()->sid = amySid;
    auto* count = runCall(FreeBiteCountAPI::create());
    ASSERT_NE(count, nullptr);
    // One bite is the game's own from the first request, the other is Ben's approval.
    EXPECT_EQ(count->getFreeBiteCount(), 2);
    std::vector<std::string> helpers;
    // The bites are used up in the order they came in, the game's before Ben's, and the helper
    // count grows by one with each use. The third attempt after the loop finds nothing left.
    for (int i = 0; i < 2; ++i) {
        auto* use = runCall(FreeBiteUseAPI::create());
        ASSERT_EQ(recorder->names(), std::vector<std::string> { FREE_BITE_USE_API_NAME });
        helpers.push_back(use->getHelper().name);
        EXPECT_EQ(use->getHelperCount(), i + 1);
    }
    EXPECT_EQ(helpers, (std::vector<std::string> { "BonBrix", "Ben" }));
    runCall(FreeBiteUseAPI::create());
    ASSERT_EQ(recorder->names(), std::vector<std::string> { ERROR_DELEGATE_NAME });
    EXPECT_EQ(recorder->postings[0].statusCode, -11) << "no bite waiting, the server's code kept";
}

TEST_F(ServerFlowTest, ThreeFriendsOpenAChapterAndTheMapShowsThem)
{
    signInAs("demo_ben");
    std::string benSid = Player::shareInstance()->sid;
    // Chapter 1 ends at question 40, so level 41 puts Ben at the start of chapter 2, which is
    // still closed.
    ASSERT_NE(runCall(UpdateAccountAPI::create("41", "Ben")), nullptr);
    auto* before = runCall(UserStatusAPI::create());
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->getChapterInfo().chapter_id, 2);
    EXPECT_FALSE(before->getChapterInfo().opened);
    // The refusal has to come before anyone helps; it shows that the later success is due to the
    // three approvals.
    runCall(OpenChapterAPI::create());
    EXPECT_EQ(recorder->names(), std::vector<std::string> { ERROR_DELEGATE_NAME }) << "neither paid nor helped";

    std::string ids = member(
        server->post("/social/request_dialog",
                     { { "access_token", tokens["demo_ben"] }, { "friend_ids", "demo_amy,demo_cleo,demo_dan" } }),
        "ids");
    // This is the same call that asked for a bite for Amy. With Ben waiting at a closed chapter it
    // arrives as an "open" request, which the loop below looks for.
    auto* asked = runCall(FreeBiteRequestAPI::create(ids));
    ASSERT_NE(asked, nullptr);
    EXPECT_FALSE(asked->getSystemHelp());

    for (const char* helper : { "demo_amy", "demo_cleo", "demo_dan" }) {
        // Each sign-in replaces the session in Player, which is why Ben's was saved above and is
        // put back after the loop.
        signInAs(helper);
        auto* list = runCall(RequestListAPI::create());
        ASSERT_NE(list, nullptr) << helper;
        std::string openId;
        for (const FacebookRequest& request : list->getRequestList()) {
            if (request.action == "open" && request.name == "Ben")
                openId = request.id;
        }
        ASSERT_FALSE(openId.empty()) << helper;
        ASSERT_NE(runCall(ApproveRequestAPI::create(openId, openId)), nullptr);
    }

    Player::shareInstance()->sid = benSid;
    auto* helped = runCall(UserStatusAPI::create());
    ASSERT_NE(helped, nullptr);
    // The approvals are counted before the chapter is opened: helping alone does not replace the
    // call to OpenChapterAPI that follows.
    EXPECT_EQ(helped->getChapterInfo().helpers.size(), 3u);
    auto* opened = runCall(OpenChapterAPI::create());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->getQuestionOrder().size(), 40u);
    auto* now = runCall(UserStatusAPI::create());
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->getChapterInfo().opened);

    auto* chapters = runCall(MapChapterInfoAPI::create());
    ASSERT_NE(chapters, nullptr);
    auto map = chapters->getHelperInfoMap();
    // Checked before map[2] is read, because operator[] would create an empty entry for a missing
    // chapter.
    ASSERT_EQ(map.count(2), 1u);
    EXPECT_EQ(map[2].size(), 3u);
}

TEST_F(ServerFlowTest, MapRankingFilesFriendsByLevelAndChapter)
{
    signInAs("demo_amy");
    auto* ranking = runCall(MapRankingInfoAPI::create());
    ASSERT_NE(ranking, nullptr);
    auto names = [](const std::vector<User>& users) {
        std::vector<std::string> list;
        for (const User& user : users)
            list.push_back(user.name);
        // Sorted so that the comparisons do not depend on the order in which friends are returned;
        // chapter 2 holds two of them.
        std::sort(list.begin(), list.end());
        return list;
    };
    auto byLevel = ranking->getRankingInfoMapByLevel();
    auto byChapter = ranking->getRankingInfoMapByChapter();
    // Ben and Cleo stand on either side of a chapter border: level 40 is the last of chapter 1 and
    // level 41 the first of chapter 2. Ben is at 40 here because the move to 41 in the chapter
    // test happened on another server's database.
    EXPECT_EQ(names(byLevel[40]), std::vector<std::string> { "Ben" });
    EXPECT_EQ(names(byLevel[41]), std::vector<std::string> { "Cleo" });
    EXPECT_EQ(names(byChapter[1]), std::vector<std::string> { "Ben" });
    EXPECT_EQ(names(byChapter[2]), (std::vector<std::string> { "Cleo", "Dan" }));
    EXPECT_EQ(names(byChapter[3]), std::vector<std::string> { "Eve" });
}

} // namespace
