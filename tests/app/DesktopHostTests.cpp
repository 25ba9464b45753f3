/*
 * Runs a DesktopHost against the simulator servers and checks what the game's bridge classes hand
 * back. A test starts a call through FacebookUtils, PurchaseUtils or HostClasses, waits in
 * runUntil until a callback log or NotificationLog shows the answer, then compares the answer with
 * the host's or the server's state. Callback objects are created with new and given away; their
 * destructors count into the log, so the wait ends on release as well as on an answer. Where a
 * second answer would be an error, settle() runs before the counting. The Player, the method
 * registry and the notification centre are shared singletons.
 */
#include "HostTestSupport.h"

#include "../frame/CountingCallbacks.h"

#include "api/ChargeAPI.h"
#include "api/LoginAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/FacebookUtils.h"
#include "frame/HostClasses.h"
#include "frame/NotificationNames.h"
#include "frame/PurchaseUtils.h"
#include "stage/InputDriver.h"
#include "stage/Log.h"
#include "stage/TouchDispatcher.h"

#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>

namespace {

using desktop::DesktopHost;

// The answers of one social-network call in arrival order.
struct SocialAnswers {
    // Both callbacks append here, so a single vector shows which was called, how often and in what
    // order.
    std::vector<std::string> order;
    std::string ids;
    // Starts at a value outside the codes the tests look for, so a result that never came cannot
    // pass for the success 0 or the cancel 2.
    std::int32_t result = -100;
    void* userData = nullptr;
    // Raised by both destructors: a friend request is over at 2, a post, which has just a Result,
    // at 1.
    int deleted = 0;

    // Holds a reference to the answers, so the SocialAnswers must outlive the callback. Tests
    // therefore wait for the deletions before their local goes out of scope.
    struct Friends : StringCallbackBase {
        explicit Friends(SocialAnswers& into)
            : answers(into)
        {
        }
        ~Friends() override { ++answers.deleted; }
        void operator()(std::string value) override
        {
            answers.order.push_back("ids");
            answers.ids = value;
        }
        SocialAnswers& answers;
    };
    // Same ownership as Friends. It keeps the user data pointer as received, for comparison by
    // address.
    struct Result : FacebookCallbackBase {
        explicit Result(SocialAnswers& into)
            : answers(into)
        {
        }
        ~Result() override { ++answers.deleted; }
        void operator()(std::int32_t code, void* data) override
        {
            answers.order.push_back("result");
            answers.result = code;
            answers.userData = data;
        }
        SocialAnswers& answers;
    };
};

// The game's own sign-in on this device (with a social token when given), so that game calls carry
// a session.
void signIn(DesktopHostTest& test, const std::string& token = {})
{
    Player* player = Player::shareInstance();
    stage::RefPtr<LoginAPI> login(LoginAPI::create());
    // Listens before start() so that no answer can be missed, and to the error name too, so that a
    // refused sign-in ends the wait at once and then fails the name check.
    NotificationLog log({ LOGIN_API_NAME, ERROR_DELEGATE_NAME });
    login->start(player->deviceUUID, token, "", "android", nullptr);
    // A failed ASSERT leaves just this helper, not the calling test, and the player then keeps the
    // session values it had before.
    ASSERT_TRUE(test.runUntil([&] { return !log.names.empty(); }));
    ASSERT_EQ(log.names, std::vector<std::string> { LOGIN_API_NAME });
    player->sid = login->getSid();
    player->uid = login->getUid();
    player->feedbackID = login->getFeedbackID();
}

// Returns the token, or an empty string when none came. It uses EXPECT because ASSERT needs a
// function returning void, so callers check for the empty string themselves.
std::string socialSignIn(DesktopHostTest& test)
{
    AnswerLog answers;
    FacebookUtils::loginFacebook(textCallback(answers));
    // Waits for the callback's release instead of its text, so a callback dropped without an
    // answer ends the wait and shows up as a size of 0 below.
    EXPECT_TRUE(test.runUntil([&] { return answers.deleted == 1; }));
    EXPECT_EQ(answers.texts.size(), 1u) << "answered once";
    return answers.texts.empty() ? std::string() : answers.texts.front();
}

} // namespace

TEST_F(DesktopHostTest, EveryHostMethodIsOfferedUnderItsSignature)
{
    const std::string s = "Ljava/lang/String;";
    struct Row {
        const char* getter; // nullptr for the activity's statics
        const char* classPath;
        std::string name;
        std::string signature;
    };
    const char* fb = "getFacebookUtilsObject";
    const char* store = "getPurchaseUtilsObject";
    const char* tracker = "getGoogleAnalyticsUtilsObject";
    const char* ads = "getAdvertisingUtilsObject";
    const char* wall = "getOfferWallUtilsObject";
    const char* activity = "com/velorn/pralinko/GameActivity";
    const char* facebookClass = "com/velorn/pralinko/utils/FacebookUtils";
    const char* storeClass = "com/velorn/pralinko/utils/PurchaseUtils";
    const char* trackerClass = "com/velorn/pralinko/utils/GoogleAnalyticsUtils";
    const char* adsClass = "com/velorn/pralinko/utils/AdvertisingUtils";
    const char* wallClass = "com/velorn/pralinko/utils/OfferWallUtils";
    // A row passes only if class path, name and signature all match what the host registered, so
    // changing an argument on either side of the bridge must be repeated here.
    const std::vector<Row> rows = {
        { fb, facebookClass, "loginFacebook", "(J)V" },
        { fb, facebookClass, "postProgressToFB", "(J" + s + s + s + "J)V" },
        { fb, facebookClass, "postPhotoToFB", "(J" + s + s + s + "J)V" },
        { fb, facebookClass, "sendRequest", "(JJ" + s + s + s + "J)V" },
        { fb, facebookClass, "clearSession", "()V" },
        { fb, facebookClass, "activeApp", "(" + s + ")V" },
        { "getNetworkStatusCheckerObject", "com/velorn/pralinko/utils/NetworkStatusChecker", "isNetworkAvailable",
          "()Z" },
        { tracker, trackerClass, "sendEvent", "(" + s + s + s + "J)V" },
        { tracker, trackerClass, "startEasyTracker", "()V" },
        { tracker, trackerClass, "stopEasyTracker", "()V" },
        { store, storeClass, "purchaseInventory", "(J" + s + "I)V" },
        { store, storeClass, "consumePurchase", "(" + s + s + ")V" },
        { store, storeClass, "queryInventory", "(Ljava/util/ArrayList;)V" },
        { ads, adsClass, "showAdMobInterstitialAd", "()V" },
        { ads, adsClass, "showAdMobBannerAd", "()V" },
        { ads, adsClass, "removeAdMobBannerAd", "()V" },
        { wall, wallClass, "requestTapjoyConnect", "(" + s + s + ")V" },
        { wall, wallClass, "showTapjoyOfferWall", "(" + s + ")V" },
        { nullptr, activity, "openUrl", "(" + s + ")V" },
        { nullptr, activity, "openWebView", "(" + s + s + "Ljava/util/ArrayList;Z" + s + ")V" },
        { nullptr, activity, "checkLineInstalled", "(J)V" },
        { nullptr, activity, "getSDcardPath", "(J)V" },
        { nullptr, activity, "getUUID", "()" + s },
        { nullptr, activity, "copyToClipboard", "(" + s + ")V" },
        { nullptr, activity, "getSDKVersion", "(J)V" },
        { nullptr, activity, "getDeviceName", "(J)V" },
    };
    // The registry is shared and outlives the host, which is why the end of the test can still
    // question it after uninstall().
    host::NativeHost& registry = host::NativeHost::shared();
    // A method of our own behind each getter tells whether the getter answers with an object.
    const host::MethodKey probe { "test/Probe", "probe", "()Z" };
    registry.offer(probe, [](const host::Arguments&) -> host::Result { return true; });
    // The probe itself is known to be offered, so a call without a value means that the getter
    // gave no object to call it on.
    auto getterAnswers = [&](const host::MethodKey& getter) {
        return host::call(host::HostMethod::onObject(getter, probe)).has_value();
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(registry.offers({ row.classPath, row.name, row.signature })) << row.name << " " << row.signature;
        if (row.getter) {
            EXPECT_TRUE(getterAnswers({ activity, row.getter, "()Ljava/lang/Object;" })) << row.getter;
        }
    }
    // This getter names its own class as the return type, unlike the activity's getters, which are
    // declared to return a plain Object.
    const host::MethodKey tapjoyGetter { "com/tapjoy/TapjoyConnect", "getTapjoyConnectInstance",
                                         "()Lcom/tapjoy/TapjoyConnect;" };
    EXPECT_TRUE(getterAnswers(tapjoyGetter));
    for (const char* name : { "appResume", "appPause" })
        EXPECT_TRUE(registry.offers({ "com/tapjoy/TapjoyConnect", name, "()V" })) << name;

    // A signature the bridge does not use is not offered.
    EXPECT_FALSE(registry.offers({ facebookClass, "loginFacebook", "()V" }));

    // Uninstalling must withdraw the methods and the getters but leave foreign entries. The probe
    // is still registered, so the failing getterAnswers below can be blamed on the getter alone.
    desk->uninstall();
    EXPECT_FALSE(registry.offers({ facebookClass, "loginFacebook", "(J)V" }));
    EXPECT_FALSE(getterAnswers({ activity, fb, "()Ljava/lang/Object;" }));
    EXPECT_TRUE(registry.offers(probe)) << "a method someone else offered stays";
}

TEST_F(DesktopHostTest, SocialSignInGivesATokenThatTheGameServerAccepts)
{
    std::string token = socialSignIn(*this);
    ASSERT_FALSE(token.empty());
    // Passing the token ties the game session to the social account. Without it signIn sends an
    // empty token and the level below would not be that user's.
    signIn(*this, token);

    // The account is the simulated user's: demo_amy stands at question 12.
    NotificationLog log({ USER_STATUS_API_NAME, ERROR_DELEGATE_NAME });
    stage::RefPtr<UserStatusAPI> status(UserStatusAPI::create());
    status->start();
    ASSERT_TRUE(runUntil([&] { return !log.names.empty(); }));
    ASSERT_EQ(log.names, std::vector<std::string> { USER_STATUS_API_NAME });
    // The level is compared as text, since getLevel() is checked against a string and not a
    // number.
    EXPECT_EQ(status->getLevel(), "12");
}

TEST_F(DesktopHostTest, AFriendRequestAnswersTheChosenFriendsThenTheResultWithTheUserData)
{
    SocialAnswers answers;
    int marker = 0;
    // The Result is passed first and the Friends second, yet the answers must arrive the other way
    // round: the ids, then the code that ends the request.
    FacebookUtils::sendRequest(new SocialAnswers::Result(answers), new SocialAnswers::Friends(answers), "bite",
                               "Please take a bite", "Take a bite", &marker);
    // Two releases are needed, one for each callback. Stopping at the first could read the log
    // before the result is in.
    ASSERT_TRUE(runUntil([&] { return answers.deleted == 2; }));
    EXPECT_EQ(answers.order, (std::vector<std::string> { "ids", "result" }));
    EXPECT_EQ(answers.result, 0);
    // Compares addresses: the pointer crosses the bridge as an opaque value and has to come back
    // unchanged.
    EXPECT_EQ(answers.userData, &marker);
    // Every other demo user is a friend of demo_amy.
    for (const char* id : { "demo_ben", "demo_cleo", "demo_dan", "demo_eve" })
        EXPECT_NE(answers.ids.find(id), std::string::npos) << answers.ids;
    // The signed-in user must not be listed among their own friends.
    EXPECT_EQ(answers.ids.find("demo_amy"), std::string::npos);
}

TEST_F(DesktopHostTest, ACancelledDialogAnswersTwoChoosesNoFriendsAndPostsNothing)
{
    // The setting belongs to the host and stays until changed, so it covers both calls below and
    // is switched back to Send later in the test.
    desk->setSocialDialogAnswer(desktop::DesktopHost::SocialDialogAnswer::Cancel);
    // The whole feed text is kept, so any entry added by the cancelled post would make the
    // comparison at the end differ.
    const std::string feedBefore = serverGet("/social/feed");
    SocialAnswers request;
    int marker = 0;
    FacebookUtils::sendRequest(new SocialAnswers::Result(request), new SocialAnswers::Friends(request), "bite", "m",
                               "t", &marker);
    // A log of its own keeps the post's result and release count apart from those of the request
    // running beside it.
    SocialAnswers post;
    FacebookUtils::postPhotoToFB(new SocialAnswers::Result(post), "http://pics/p3.png", "never posted", "", &marker);
    // The Friends callback is released without being called, so the request still reaches 2
    // deletions although its order holds one entry.
    ASSERT_TRUE(runUntil([&] { return request.deleted == 2 && post.deleted == 1; }));
    EXPECT_EQ(request.order, std::vector<std::string> { "result" }) << "no friends were chosen";
    EXPECT_EQ(request.result, 2);
    EXPECT_EQ(request.userData, &marker);
    EXPECT_EQ(post.result, 2);
    EXPECT_EQ(post.userData, &marker);
    EXPECT_EQ(serverGet("/social/feed"), feedBefore);

    desk->setSocialDialogAnswer(desktop::DesktopHost::SocialDialogAnswer::Send);
    // Starts from a fresh log, because the cancelled request has already left "result" and 2
    // deletions in the first one.
    SocialAnswers again;
    FacebookUtils::sendRequest(new SocialAnswers::Result(again), new SocialAnswers::Friends(again), "bite", "m", "t",
                               nullptr);
    ASSERT_TRUE(runUntil([&] { return again.deleted == 2; }));
    EXPECT_EQ(again.order, (std::vector<std::string> { "ids", "result" })) << "sent again once the player sends";
}

TEST_F(DesktopHostTest, PostsReachTheSignedInUsersFeed)
{
    // The two post functions take their arguments in different orders. The wrapper gives them one
    // shape, so the same checks run on both.
    struct Case {
        const char* name;
        std::function<void(FacebookCallbackBase*, void*)> post;
        const char* message;
        const char* picture;
    };
    const std::vector<Case> cases = {
        { "progress",
          [](FacebookCallbackBase* callback, void* data) {
              // The escaped bytes are UTF-8 text outside ASCII, so this case also checks that such
              // text survives the way through the bridge to the server.
              FacebookUtils::postProgressToFB(callback, "http://fan.page/", "http://pics/p1.png",
                                              "I am at 12 \xe5\x95\x8f", data);
          },
          "I am at 12 \xe5\x95\x8f", "http://pics/p1.png" },
        { "photo",
          [](FacebookCallbackBase* callback, void* data) {
              FacebookUtils::postPhotoToFB(callback, "http://pics/p2.png", "Guess this one", "", data);
          },
          "Guess this one", "http://pics/p2.png" },
    };
    for (const Case& c : cases) {
        SocialAnswers answers;
        // Declared inside the loop along with the answers, so nothing from the first case can
        // satisfy the second.
        int marker = 0;
        c.post(new SocialAnswers::Result(answers), &marker);
        ASSERT_TRUE(runUntil([&] { return answers.deleted == 1; })) << c.name;
        EXPECT_EQ(answers.result, 0) << c.name;
        EXPECT_EQ(answers.userData, &marker) << c.name;
        std::string feed = serverGet("/social/feed");
        // Searches for the raw bytes, so the feed has to carry the message unescaped. The closing
        // quote is left out of the pattern, which makes this a match on the beginning of the
        // message.
        EXPECT_NE(feed.find(std::string("\"message\":\"") + c.message), std::string::npos) << c.name << feed;
        EXPECT_NE(feed.find(c.picture), std::string::npos) << c.name;
        EXPECT_NE(feed.find("demo_amy"), std::string::npos) << c.name;
    }
}

TEST_F(DesktopHostTest, ARevokedSocialTokenIsReplacedByANewSignIn)
{
    std::string token = socialSignIn(*this);
    ASSERT_FALSE(token.empty());
    // The token is revoked at the server behind the host's back. The host learns of it when it
    // next uses the token, and the post must still end in 0 with a single callback release.
    server->post("/social/revoke", { { "access_token", token } });
    SocialAnswers answers;
    FacebookUtils::postProgressToFB(new SocialAnswers::Result(answers), "", "", "after revoke", nullptr);
    ASSERT_TRUE(runUntil([&] { return answers.deleted == 1; }));
    EXPECT_EQ(answers.result, 0);
    EXPECT_NE(serverGet("/social/feed").find("after revoke"), std::string::npos);
}

TEST_F(DesktopHostTest, EveryCallbackIsAnsweredOnceWhenTheSimulatorsCannotBeReached)
{
    // A loopback port nobody listens on.
    int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces zero the port as well, and binding to port 0 lets the system pick a free one.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // getsockname reads the size of the buffer from length and writes back the size used, so it
    // must be set beforehand.
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The port is stored in network byte order and has to be converted before it goes into the
    // URL. The socket never listened, so connections to it are refused.
    int port = ntohs(address.sin_port);
    ::close(socketFd);
    // Replaces the host with one aimed at the dead port. This has to come before the calls, which
    // go to whichever host is installed.
    startHost("http://127.0.0.1:" + std::to_string(port));

    // Shared by the sign-in and the purchase, hence the 2 deletions in the wait below. Their
    // answers land in separate lists, texts and purchases.
    AnswerLog log;
    FacebookUtils::loginFacebook(textCallback(log));
    PurchaseUtils::purchaseInventory(purchaseCallback(log), "bonbrix_gold_pack_100", 10100);
    SocialAnswers request;
    FacebookUtils::sendRequest(new SocialAnswers::Result(request), new SocialAnswers::Friends(request), "open", "m",
                               "t", nullptr);
    SocialAnswers post;
    FacebookUtils::postProgressToFB(new SocialAnswers::Result(post), "", "", "m", nullptr);
    ASSERT_TRUE(runUntil([&] { return log.deleted == 2 && request.deleted == 2 && post.deleted == 1; }));
    // Gives a second, late answer time to arrive. Without it the counts below would prove just
    // that a first one came.
    settle();
    EXPECT_EQ(log.texts, std::vector<std::string> { "" }) << "an empty token: the sign-in failed";
    ASSERT_EQ(log.purchases.size(), 1u);
    // A purchase that fails is still answered, with empty purchase data and an empty signature in
    // the first two places.
    EXPECT_EQ(log.purchases[0][0], "");
    EXPECT_EQ(log.purchases[0][1], "");
    EXPECT_EQ(request.order, std::vector<std::string> { "result" }) << "no friends were chosen";
    // The code for a failed connection is left open. It just must not be 0, which means success.
    EXPECT_NE(request.result, 0);
    EXPECT_NE(post.result, 0);
}

TEST_F(DesktopHostTest, APurchaseThroughTheHostIsCreditedOnceAndThenConsumed)
{
    // The charge calls further down need a game session. The purchase itself goes through the
    // store.
    signIn(*this);
    AnswerLog log;
    PurchaseUtils::purchaseInventory(purchaseCallback(log), "bonbrix_gold_pack_100", 10100);
    ASSERT_TRUE(runUntil([&] { return log.deleted == 1; }));
    ASSERT_EQ(log.purchases.size(), 1u);
    // Copied out because the same data and signature are used three times: for two charges and for
    // the consumption.
    const std::string data = log.purchases[0][0];
    const std::string signature = log.purchases[0][1];
    ASSERT_FALSE(data.empty());
    ASSERT_FALSE(signature.empty());
    EXPECT_EQ(log.purchases[0][2], "bonbrix_gold_pack_100");
    EXPECT_EQ(jsonMember(data, "productId"), "bonbrix_gold_pack_100");

    // Each run has its own NotificationLog, so the second charge cannot be satisfied by the
    // notification of the first. The RefPtr keeps the call alive until its status and coins are
    // read.
    auto charge = [&] {
        NotificationLog posted({ CHARGE_API_NAME, CHAREGE_ERROR_DELEGATE_NAME });
        stage::RefPtr<ChargeAPI> call(ChargeAPI::create("android", data, signature, "bonbrix_gold_pack_100", "0"));
        call->start();
        EXPECT_TRUE(runUntil([&] { return !posted.names.empty(); }));
        EXPECT_EQ(posted.names, std::vector<std::string> { CHARGE_API_NAME });
        return std::make_pair(call->getStatusCode(), call->getCoins());
    };
    auto first = charge();
    EXPECT_EQ(first.first, 1);
    EXPECT_EQ(first.second, 300) << "200 to start with, 100 bought";
    auto again = charge();
    // A receipt sent twice gets a normal answer with status -2, not an error notification, which
    // is why charge() expects the same name both times. The balance stays at 300 instead of rising
    // to 400.
    EXPECT_EQ(again.first, -2) << "already credited";
    EXPECT_EQ(again.second, 300) << "credited once";

    // The end of a consumption is announced under the inventory query's event. The log is set up
    // first so the event cannot be missed.
    NotificationLog finished({ QUERY_INVENTORY_FINISH_EVENT_NAME });
    PurchaseUtils::consumePurchase(data.c_str(), signature.c_str());
    ASSERT_TRUE(runUntil([&] { return !finished.names.empty(); }));
    const std::string orderId = jsonMember(data, "orderId");
    // An empty id would be found in any text at position 0, and the check below would then fail
    // for a misleading reason.
    ASSERT_FALSE(orderId.empty());
    EXPECT_EQ(serverGet("/store/purchases").find(orderId), std::string::npos) << "no longer held";
}

TEST_F(DesktopHostTest, TheInventoryQueryHandsEachUnconsumedPurchaseToValidation)
{
    // Buys directly at the server, past the host, so the host learns of these purchases through
    // the query alone.
    auto buy = [&](const char* product) { return server->post("/store/purchase", { { "product_id", product } }); };
    std::string kept = buy("bonbrix_gold_pack_100");
    std::string consumed = buy("bonbrix_gold_pack_550");
    std::string otherProduct = buy("bonbrix_gold_pack_1200");
    // Leaves two purchases held, of which the query below asks for one. The consumed product is
    // asked for as well, so its absence can be due just to the consumption.
    server->post("/store/consume", { { "purchase_data", jsonMember(consumed, "purchase_data") } });

    // The replacement for validatePurchase captures nothing, so it can reach static storage but
    // not the test's locals. Statics survive a repeated run of the test, hence the clear().
    static std::vector<std::vector<std::string>> validated;
    static std::vector<std::string>* order = nullptr;
    validated.clear();
    std::vector<std::string> events;
    // Points at a local, so it is valid only while this test body runs.
    order = &events;
    // Takes the place of the game's validation, so the purchases are recorded here. It writes to
    // the same list as the observer, which makes the order of the two visible.
    FrameConnections::validatePurchase
        = [](const std::string& receipt, const std::string& signature, const std::string& item) {
              validated.push_back({ receipt, signature, item });
              order->push_back("validate");
          };
    // An observer has to be a stage::Ref for its member function to be registered with the
    // notification centre.
    struct Finish : stage::Ref {
        std::vector<std::string>* into = nullptr;
        void onFinish(stage::Ref*) { into->push_back("finish"); }
    };
    auto finish = stage::RefPtr<Finish>::adopt(new Finish);
    finish->into = &events;
    stage::NotificationCenter::getInstance()->addObserver(finish.get(), &Finish::onFinish,
                                                          QUERY_INVENTORY_FINISH_EVENT_NAME);

    PurchaseUtils::queryInventory({ "bonbrix_gold_pack_100", "bonbrix_gold_pack_550" });
    EXPECT_TRUE(runUntil([&] { return !events.empty() && events.back() == "finish"; }));
    // Must happen before finish and events go out of scope, or a later event would reach an
    // observer writing to a dead vector.
    stage::NotificationCenter::getInstance()->removeAllObservers(finish.get());

    // Validation comes before the finish event, so whoever reacts to the finish can rely on the
    // purchases having been handed over.
    EXPECT_EQ(events, (std::vector<std::string> { "validate", "finish" }));
    ASSERT_EQ(validated.size(), 1u) << "the consumed one and the product not asked about are left out";
    EXPECT_EQ(validated[0][0], jsonMember(kept, "purchase_data"));
    EXPECT_EQ(validated[0][1], jsonMember(kept, "signature"));
    EXPECT_EQ(validated[0][2], "bonbrix_gold_pack_100");
    (void)otherProduct;
}

TEST_F(DesktopHostTest, SwitchingTheNetworkBackOnRenewsTheSession)
{
    NetworkRecoveryProcedure::connectToNetworkTest();
    Player* player = Player::shareInstance();
    // A recognisable value, so the checks at the end can tell a renewed session from one that was
    // merely kept.
    player->sid = "stale";
    // Collects the error name too, so that its count can be shown to be 0 at the end.
    NotificationLog log({ LOGIN_API_NAME, USER_STATUS_API_NAME, ERROR_DELEGATE_NAME });

    desk->setNetworkAvailable(true); // no change: nothing is reported
    desk->setNetworkAvailable(false);
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    // Status 1 means that no recovery is running and -1 that one is. Losing the network must leave
    // it at 1.
    EXPECT_EQ(NetworkRecoveryProcedure::shareInstance()->getCurrentStatus(), 1) << "no recovery while off";

    desk->setNetworkAvailable(true);
    // Checked without any wait in between: the recovery has to be under way by the time
    // setNetworkAvailable returns.
    EXPECT_EQ(NetworkRecoveryProcedure::shareInstance()->getCurrentStatus(), -1) << "the recovery runs";
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable()) << "unavailable until the session is fresh";
    ASSERT_TRUE(runUntil([] { return NetworkRecoveryProcedure::shareInstance()->getCurrentStatus() == 1; }));
    settle();
    // Fixes just the first and the last step: the sign-in comes first, because the status request
    // needs the session it brings.
    EXPECT_EQ(log.names.front(), LOGIN_API_NAME);
    EXPECT_EQ(log.names.back(), USER_STATUS_API_NAME);
    EXPECT_EQ(std::count(log.names.begin(), log.names.end(), std::string(ERROR_DELEGATE_NAME)), 0);
    EXPECT_NE(player->sid, "stale");
    EXPECT_EQ(player->sid.size(), 32u);
    EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
}

TEST_F(DesktopHostTest, LocalAnswers)
{
    // The storage path comes before the call returns, without the trailing slash.
    AnswerLog log;
    HostClasses::handCallbackToActivity("getSDcardPath", textCallback(log));
    // No runUntil here on purpose: the answer must already be in the log when the call returns.
    ASSERT_EQ(log.texts.size(), 1u);
    // With a writable path of "/a/b/" the answer has to be "/a/b", since callers add the slash
    // themselves.
    EXPECT_EQ(log.texts[0] + "/", install.writablePath());

    // Asked twice because each call must produce a new id instead of repeating one kept by the
    // host.
    std::string first = host::callText(HostClasses::activity("getUUID", "()Ljava/lang/String;"));
    std::string second = host::callText(HostClasses::activity("getUUID", "()Ljava/lang/String;"));
    // The fixed 4 is the version digit of a random UUID, and the group starting with 8, 9, a or b
    // carries the variant bits. Upper-case digits would not match.
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(first, v4)) << first;
    EXPECT_TRUE(std::regex_match(second, v4)) << second;
    EXPECT_NE(first, second);

    // One log serves both calls, so the release count goes from 1 to 2 and the flags line up in
    // call order.
    AnswerLog line;
    HostClasses::handCallbackToActivity("checkLineInstalled", flagCallback(line));
    ASSERT_TRUE(runUntil([&] { return line.deleted == 1; }));
    desk->setChatAppInstalled(false);
    HostClasses::handCallbackToActivity("checkLineInstalled", flagCallback(line));
    ASSERT_TRUE(runUntil([&] { return line.deleted == 2; }));
    EXPECT_EQ(line.flags, (std::vector<bool> { true, false })) << "installed, then missing";
}

TEST_F(DesktopHostTest, TheInterstitialClosesAtOnceHeadlessAndByATapInAWindow)
{
    auto show = [] {
        host::callVoid(HostClasses::utility("getAdvertisingUtilsObject", HostClasses::advertisingUtils,
                                            "showAdMobInterstitialAd", "()V"));
    };
    stage::Director& director = stage::Director::getInstance();
    // Searches the overlay afresh on each use, as the card comes and goes. A missing overlay is
    // treated as one without children and gives nullptr.
    auto card = [&]() -> stage::Node* {
        stage::Node* overlay = director.getOverlay();
        for (stage::Node* child : overlay ? overlay->getChildren() : std::vector<stage::Node*>())
            if (child->getName() == "adInterstitial")
                return child;
        return nullptr;
    };
    {
        // The block ends this log before the windowed part begins, so the two parts count their
        // close events separately.
        NotificationLog closed({ AD_CLOSE_EVENT_NAME });
        show();
        ASSERT_TRUE(runUntil([&] { return !closed.names.empty(); }));
        settle();
        EXPECT_EQ(closed.names.size(), 1u);
        EXPECT_FALSE(desk->isInterstitialShowing());
    }
    // Replaces the headless host with one that has a window, against the same server. The counters
    // below belong to this new host, so they start without the interstitial shown above.
    startHost(desktop::originOf(server->apiBaseURL()), false);
    NotificationLog closed({ AD_CLOSE_EVENT_NAME });
    show();
    show(); // a second request while one shows is the same placeholder
    EXPECT_EQ(desk->interstitialsShown(), 1);
    ASSERT_NE(card(), nullptr);
    EXPECT_TRUE(card()->isVisible()) << "the card is drawn above the game";
    // 120 frames of 1/60 second are two seconds of game time, enough to show that the card does
    // not close by itself soon after opening.
    for (int i = 0; i < 120; ++i)
        director.mainLoop(1.0f / 60);
    settle();
    EXPECT_TRUE(desk->isInterstitialShowing()) << "only a tap closes it";
    EXPECT_TRUE(closed.names.empty());

    // A receiver of the game under the card is not offered the tap that closes it.
    struct Under : stage::TargetedTouchDelegate {
        int began = 0;
        // Counts and claims each touch offered: ++began is at least 1, so the result is true from
        // the first touch on.
        bool onTouchBegan(stage::Touch*) override { return ++began > 0; }
    } under;
    // Registered as a swallowing receiver while the card is already showing, so the card has to
    // win the tap even against a delegate that would keep it for itself.
    stage::TouchDispatcher::getInstance().addTargetedDelegate(&under, -128, stage::Swallow::Yes);
    stage::InputDriver fingers(director);
    // touch() is true both here and after the closing, so it cannot tell who took the tap. The
    // began counter does: 0 now, 1 later.
    EXPECT_TRUE(fingers.touch({ 320, 480 }));
    EXPECT_FALSE(desk->isInterstitialShowing());
    EXPECT_EQ(under.began, 0);
    // The card is gone at once, but its close event is counted only after settling, which would
    // also reveal a second one.
    settle();
    EXPECT_EQ(closed.names.size(), 1u);
    EXPECT_TRUE(fingers.touch({ 320, 480 }));
    EXPECT_EQ(under.began, 1) << "once closed, touches reach the game again";
    // The delegate lives on the stack, so it has to be unregistered before the test returns.
    stage::TouchDispatcher::getInstance().removeDelegate(&under);

    auto banner = [](const char* name) {
        host::callVoid(HostClasses::utility("getAdvertisingUtilsObject", HostClasses::advertisingUtils, name, "()V"));
    };
    banner("showAdMobBannerAd");
    EXPECT_TRUE(desk->isBannerShowing());
    banner("removeAdMobBannerAd");
    EXPECT_FALSE(desk->isBannerShowing());
    // Destroys the host while the director lives on, so an overlay left behind would still be
    // found by the next check.
    desk.reset();
    EXPECT_EQ(director.getOverlay(), nullptr) << "the placeholders go with the host";
}

TEST_F(DesktopHostTest, TrackerEventsAreWrittenAsJsonLines)
{
    auto tracker = [](const char* name, const char* signature) {
        return HostClasses::utility("getGoogleAnalyticsUtilsObject", HostClasses::googleAnalyticsUtils, name,
                                    signature);
    };
    host::callVoid(tracker("startEasyTracker", "()V"));
    // The arguments follow the signature in order: three strings, then the J as a std::int64_t.
    // The label holds quotes and a line break to test the escaping.
    host::callVoid(tracker("sendEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
                   { std::string("useItemEvent"), std::string("\xe7\x94\xa8\xe5\xa4\xbe\xe5\xad\x90"),
                     std::string("say \"hi\"\n"), std::int64_t(1) });
    host::callVoid(tracker("stopEasyTracker", "()V"));
    // Read right after the stop call with the host still alive, so the lines must have reached the
    // file by then.
    std::ifstream file(desk->trackerLogPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    // Three calls give three lines. Had the label's line break been written unescaped, getline
    // would have counted four.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(jsonMember(lines[0], "kind"), "start");
    EXPECT_EQ(jsonMember(lines[1], "kind"), "event");
    EXPECT_EQ(jsonMember(lines[1], "category"), "useItemEvent");
    EXPECT_EQ(jsonMember(lines[1], "action"), "\xe7\x94\xa8\xe5\xa4\xbe\xe5\xad\x90");
    EXPECT_EQ(jsonMember(lines[1], "label"), "say \"hi\"\n");
    // Looked up as raw text to make sure that the value is written as a bare number and not in
    // quotes.
    EXPECT_NE(lines[1].find("\"value\":1"), std::string::npos);
    EXPECT_EQ(jsonMember(lines[2], "kind"), "stop");
}

TEST_F(DesktopHostTest, PagesAreLoggedHeadlessAndNoSecretReachesTheLog)
{
    // Log lines may come from threads other than the test's, so both the sink and the reading loop
    // take this lock.
    std::mutex mutex;
    std::vector<std::string> lines;
    // The sink refers to locals of this test, so the previous one is kept and put back before they
    // are gone.
    auto previous = stage::setLogSink([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    // Runs with the sink already in place, so whatever the sign-in logs is among the lines
    // searched later.
    std::string token = socialSignIn(*this);
    AnswerLog log;
    PurchaseUtils::purchaseInventory(purchaseCallback(log), "bonbrix_gold_pack_100", 10100);
    ASSERT_TRUE(runUntil([&] { return log.deleted == 1; }));
    PurchaseUtils::consumePurchase(log.purchases.at(0)[0].c_str(), log.purchases.at(0)[1].c_str());
    host::callVoid(HostClasses::activity("openUrl", "(Ljava/lang/String;)V"),
                   { std::string("http://example.test/terms") });
    // Lets the consumption finish while the sink still listens, so its log lines are searched as
    // well.
    settle();
    stage::setLogSink(previous);

    EXPECT_EQ(desk->openedPages(), std::vector<std::string> { "http://example.test/terms" });
    // An empty token would be found in each line at position 0, so the search below would say
    // nothing about leaks.
    ASSERT_FALSE(token.empty());
    std::lock_guard lock(mutex);
    bool pageLogged = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(log.purchases[0][1]), std::string::npos) << line;
        // This token sits inside the purchase data, so it is taken out and searched for on its
        // own. A line could hold it without holding the whole data.
        EXPECT_EQ(line.find(jsonMember(log.purchases[0][0], "purchaseToken")), std::string::npos) << line;
        pageLogged = pageLogged || line.find("http://example.test/terms") != std::string::npos;
    }
    // Shows that the sink did receive lines. With an empty log the loop above would pass without
    // having checked anything.
    EXPECT_TRUE(pageLogged);
}
