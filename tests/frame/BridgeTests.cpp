/*
 * Checks that the C++ wrappers reach the right Java methods, mainly through one table: a row names
 * a host method, calls its wrapper and computes the arguments that should arrive. The first two
 * tests walk the whole table, once with the method offered and twice without it, so a new wrapper
 * is covered by adding a row. RecordingHost plays the Java side and notes the calls, while
 * AnswerLog counts callbacks answered and deleted. Methods must be offered before the wrapper is
 * called. The last two tests cover what a row cannot express: an analytics event that depends on
 * success, and an answer given during the call.
 */
#include "frame/CopyTextUtils.h"
#include "frame/DeviceInfoUtils.h"
#include "frame/FacebookUtils.h"
#include "frame/GoogleAnalyticsUtils.h"
#include "frame/HostBridge.h"
#include "frame/HostEntryPoints.h"
#include "frame/OfferWallUtils.h"
#include "frame/PurchaseUtils.h"
#include "frame/SharePlatFormUtils.h"
#include "frame/VponUtils.h"

#include "host/AnalyticsRecorder.h"
#include "model/Player.h"

#include "CountingCallbacks.h"
#include "RecordingHost.h"
#include "TempInstall.h"

#include <gtest/gtest.h>

#include <functional>

using host::Arguments;
using host::HostMethod;
using host::MethodKey;

namespace {

const char* const kActivity = "com/velorn/pralinko/GameActivity";

// A method called on the activity class itself, with no object fetched first. The signature is a
// JNI descriptor: "(J)V" takes one 64-bit integer and returns nothing.
HostMethod onActivity(const char* name, const char* signature)
{
    return HostMethod::onClass({ kActivity, name, signature });
}

// A method on an object that has to be fetched through a getter of the activity. The getter is
// declared to return plain Object, so the class holding the method is named separately in
// classPath.
HostMethod onUtility(const char* getter, const char* classPath, const char* name, const char* signature)
{
    return HostMethod::onObject({ kActivity, getter, "()Ljava/lang/Object;" }, { classPath, name, signature });
}

// Here the getter belongs to the Tapjoy class and returns that same class, so the activity is not
// involved. The descriptor is fixed, which limits this helper to methods without arguments or
// result.
HostMethod onTapjoy(const char* name)
{
    return HostMethod::onObject(
        { "com/tapjoy/TapjoyConnect", "getTapjoyConnectInstance", "()Lcom/tapjoy/TapjoyConnect;" },
        { "com/tapjoy/TapjoyConnect", name, "()V" });
}

const char* const kFacebook = "com/velorn/pralinko/utils/FacebookUtils";
const char* const kPurchase = "com/velorn/pralinko/utils/PurchaseUtils";
const char* const kAnalytics = "com/velorn/pralinko/utils/GoogleAnalyticsUtils";
// The rows for VponUtils use this class: the Java name does not follow the C++ one.
const char* const kAdvertising = "com/velorn/pralinko/utils/AdvertisingUtils";
const char* const kOfferWall = "com/velorn/pralinko/utils/OfferWallUtils";

// The callbacks and user data of one row; addresses are what the host must receive.
struct Handles {
    // Declared before the callbacks because they are built with its address and members are
    // initialised in this order. Its destructor deletes the callbacks still live, so a row may
    // leave any of them unused. Pass Handles by reference, since the callbacks keep pointing at
    // this log.
    AnswerLog log;
    StringCallbackBase* text = textCallback(log);
    // A second text callback, so that a row with two callback arguments sees two different
    // addresses and a swap would show.
    StringCallbackBase* friends = textCallback(log);
    BoolCallbackBase* flag = flagCallback(log);
    FacebookCallbackBase* facebook = facebookCallback(log);
    PurchaseDataCallbackBase* purchase = purchaseCallback(log);
    // Only its address matters; the value is not read.
    int userData = 0;

    // Pointers cross to the host as 64-bit integers, the "J" in the signatures, so expected values
    // go through the same conversion.
    std::int64_t address(const void* pointer) const { return host::pointerToLong(pointer); }
};

// One wrapper call and what the host should see of it. The same Handles has to be given to invoke
// and to expected, or the addresses will not match.
struct BridgeCase {
    // Printed with a failure, since all rows share the same assertions.
    const char* name;
    HostMethod method;
    std::function<void(Handles&)> invoke;
    // A function rather than a stored list, because the callback addresses exist only once the
    // row's Handles has been made.
    std::function<Arguments(const Handles&)> expected;
    // How many callbacks the call hands to the host (deleted unanswered when the host lacks it).
    int callbacks = 0;
};

// Text outside ASCII, ending in a four-byte UTF-8 sequence. JNI's modified UTF-8 writes such a
// character as two three-byte sequences instead, so the rows that use this text show that standard
// UTF-8 arrives unchanged.
const std::string kChinese = "\xe7\x94\xa8\xe5\xa4\xbe\xe5\xad\x90 \xf0\x9f\x8d\xab";

// Expected values spell out their types because an argument is a variant, and two variants are
// equal only if they hold the same alternative: a 32-bit 10001 does not equal a 64-bit 10001. A
// row whose wrapper takes callbacks must also give their number, as the second test compares it
// with the deletions.
std::vector<BridgeCase> bridgeCases()
{
    return {
        { "loginFacebook", onUtility("getFacebookUtilsObject", kFacebook, "loginFacebook", "(J)V"),
          [](Handles& h) { FacebookUtils::loginFacebook(h.text); },
          [](const Handles& h) { return Arguments { h.address(h.text) }; }, 1 },
        { "postProgressToFB",
          onUtility("getFacebookUtilsObject", kFacebook, "postProgressToFB",
                    "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
          [](Handles& h) {
              // The three texts differ from each other, so two of them passed in the wrong order
              // would fail the comparison.
              FacebookUtils::postProgressToFB(h.facebook, "https://fan.page", "http://pic/1.png", kChinese.c_str(),
                                              &h.userData);
          },
          [](const Handles& h) {
              return Arguments { h.address(h.facebook), std::string("https://fan.page"),
                                 std::string("http://pic/1.png"), kChinese, h.address(&h.userData) };
          },
          1 },
        { "postPhotoToFB",
          onUtility("getFacebookUtilsObject", kFacebook, "postPhotoToFB",
                    "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
          [](Handles& h) { FacebookUtils::postPhotoToFB(h.facebook, "http://pic/2.png", "share", "", &h.userData); },
          [](const Handles& h) {
              // An empty text still takes its place in the list. If it were dropped, the user data
              // would arrive fourth instead of fifth.
              return Arguments { h.address(h.facebook), std::string("http://pic/2.png"), std::string("share"),
                                 std::string(), h.address(&h.userData) };
          },
          1 },
        { "sendRequest",
          onUtility("getFacebookUtilsObject", kFacebook, "sendRequest",
                    "(JJLjava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
          [](Handles& h) {
              // Two callbacks are handed over in one call, so both have to be freed when the host
              // lacks the method; hence the count of 2 in this row.
              FacebookUtils::sendRequest(h.facebook, h.friends, "bite", "help me", "title", &h.userData);
          },
          [](const Handles& h) {
              // The result callback comes first and the friends callback second, matching the "JJ"
              // that opens the signature.
              return Arguments { h.address(h.facebook),  h.address(h.friends), std::string("bite"),
                                 std::string("help me"), std::string("title"), h.address(&h.userData) };
          },
          2 },
        { "clearSession", onUtility("getFacebookUtilsObject", kFacebook, "clearSession", "()V"),
          [](Handles&) { FacebookUtils::clearSession(); }, [](const Handles&) { return Arguments {}; } },
        { "activeApp", onUtility("getFacebookUtilsObject", kFacebook, "activeApp", "(Ljava/lang/String;)V"),
          [](Handles&) { FacebookUtils::activeApp("123456789012345"); },
          [](const Handles&) { return Arguments { std::string("123456789012345") }; } },
        { "sendEvent",
          onUtility("getGoogleAnalyticsUtilsObject", kAnalytics, "sendEvent",
                    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
          [](Handles&) { GoogleAnalyticsUtils::sendEvent("useItemEvent", kChinese.c_str(), "label", 1); },
          [](const Handles&) {
              // The plain 1 given to the wrapper arrives as a 64-bit integer because the signature
              // ends in "J".
              return Arguments { std::string("useItemEvent"), kChinese, std::string("label"), std::int64_t(1) };
          } },
        { "startEasyTracker", onUtility("getGoogleAnalyticsUtilsObject", kAnalytics, "startEasyTracker", "()V"),
          [](Handles&) { GoogleAnalyticsUtils::startEasyTracker(); }, [](const Handles&) { return Arguments {}; } },
        { "stopEasyTracker", onUtility("getGoogleAnalyticsUtilsObject", kAnalytics, "stopEasyTracker", "()V"),
          [](Handles&) { GoogleAnalyticsUtils::stopEasyTracker(); }, [](const Handles&) { return Arguments {}; } },
        { "purchaseInventory",
          onUtility("getPurchaseUtilsObject", kPurchase, "purchaseInventory", "(JLjava/lang/String;I)V"),
          [](Handles& h) { PurchaseUtils::purchaseInventory(h.purchase, "coins_120", 10001); },
          [](const Handles& h) {
              // This number is an "I" in the signature and therefore stays 32 bits wide, unlike
              // the value of sendEvent.
              return Arguments { h.address(h.purchase), std::string("coins_120"), std::int32_t(10001) };
          },
          1 },
        { "consumePurchase",
          onUtility("getPurchaseUtilsObject", kPurchase, "consumePurchase", "(Ljava/lang/String;Ljava/lang/String;)V"),
          [](Handles&) { PurchaseUtils::consumePurchase("{\"orderId\":1}", "c2ln"); },
          [](const Handles&) {
              // The quotes inside the JSON text have to arrive exactly as given.
              return Arguments { std::string("{\"orderId\":1}"), std::string("c2ln") };
          } },
        { "queryInventory",
          onUtility("getPurchaseUtilsObject", kPurchase, "queryInventory", "(Ljava/util/ArrayList;)V"),
          [](Handles&) {
              // Deliberately unsorted, so that a list sorted on its way to the host would not
              // match.
              PurchaseUtils::queryInventory({ "c3", "c1", "c2" });
          },
          [](const Handles&) {
              // The Java ArrayList is seen here as one argument holding a vector, not as three
              // separate texts.
              return Arguments { std::vector<std::string> { "c3", "c1", "c2" } };
          } },
        { "showAdMobInterstitialAd",
          onUtility("getAdvertisingUtilsObject", kAdvertising, "showAdMobInterstitialAd", "()V"),
          [](Handles&) { VponUtils::showAdMobInterstitialAd(); }, [](const Handles&) { return Arguments {}; } },
        { "showAdMobBannerAd", onUtility("getAdvertisingUtilsObject", kAdvertising, "showAdMobBannerAd", "()V"),
          [](Handles&) { VponUtils::showAdMobBannerAd(); }, [](const Handles&) { return Arguments {}; } },
        { "removeAdMobBannerAd", onUtility("getAdvertisingUtilsObject", kAdvertising, "removeAdMobBannerAd", "()V"),
          [](Handles&) { VponUtils::removeAdMobBannerAd(); }, [](const Handles&) { return Arguments {}; } },
        { "requestTapjoyConnect",
          onUtility("getOfferWallUtilsObject", kOfferWall, "requestTapjoyConnect",
                    "(Ljava/lang/String;Ljava/lang/String;)V"),
          [](Handles&) { OfferWallUtils::requestTapjoyConnect("app-id", "secret"); },
          [](const Handles&) {
              return Arguments { std::string("app-id"), std::string("secret") };
          } },
        { "showTapjoyOfferWall",
          onUtility("getOfferWallUtilsObject", kOfferWall, "showTapjoyOfferWall", "(Ljava/lang/String;)V"),
          [](Handles&) { OfferWallUtils::showTapjoyOfferWall("uid-42"); },
          [](const Handles&) { return Arguments { std::string("uid-42") }; } },
        { "resumeTapjoy", onTapjoy("appResume"), [](Handles&) { OfferWallUtils::resumeTapjoy(); },
          [](const Handles&) { return Arguments {}; } },
        { "pauseTapjoy", onTapjoy("appPause"), [](Handles&) { OfferWallUtils::pauseTapjoy(); },
          [](const Handles&) { return Arguments {}; } },
        { "openUrl", onActivity("openUrl", "(Ljava/lang/String;)V"),
          [](Handles&) { openUrl("https://example.org/terms"); },
          [](const Handles&) { return Arguments { std::string("https://example.org/terms") }; } },
        { "openWebView",
          onActivity("openWebView", "(Ljava/lang/String;Ljava/lang/String;Ljava/util/ArrayList;ZLjava/lang/String;)V"),
          [](Handles&) {
              openWebView(kChinese.c_str(), "https://news", { "https://a/", "https://b/" }, true, "q=1");
          },
          [](const Handles&) {
              // The row with the most varied arguments: a list and a flag sit between texts, so a
              // slip in position changes the type as well as the value. The flag is the "Z" of the
              // signature.
              return Arguments { kChinese, std::string("https://news"),
                                 std::vector<std::string> { "https://a/", "https://b/" }, true, std::string("q=1") };
          } },
        { "checkLineInstalled", onActivity("checkLineInstalled", "(J)V"),
          [](Handles& h) { SharePlatFormUtils::checkLineInstalled(h.flag); },
          [](const Handles& h) { return Arguments { h.address(h.flag) }; }, 1 },
        { "getSDcardPath", onActivity("getSDcardPath", "(J)V"),
          [](Handles& h) { DeviceInfoUtils::getSDcardPath(h.text); },
          [](const Handles& h) { return Arguments { h.address(h.text) }; }, 1 },
        { "getSDKVersion", onActivity("getSDKVersion", "(J)V"),
          [](Handles& h) { DeviceInfoUtils::getSDKVersion(h.text); },
          [](const Handles& h) { return Arguments { h.address(h.text) }; }, 1 },
        { "getDeviceName", onActivity("getDeviceName", "(J)V"),
          [](Handles& h) { DeviceInfoUtils::getDeviceName(h.text); },
          [](const Handles& h) { return Arguments { h.address(h.text) }; }, 1 },
        { "copyToClipboard", onActivity("copyToClipboard", "(Ljava/lang/String;)V"),
          [](Handles&) { CopyTextUtils::copyToClipboard(kChinese.c_str()); },
          [](const Handles&) { return Arguments { kChinese }; } },
    };
}

} // namespace

// The method is offered without a handler, so the call is recorded but no callback is answered.
// That makes it possible to look at ownership between the hand-over and the answer.
TEST(BridgeTest, EveryCallReachesItsHostMethodWithItsArgumentsInOrder)
{
    for (const BridgeCase& row : bridgeCases()) {
        RecordingHost recording;
        recording.offer(row.method);
        // Made anew for each row, so the deletion count starts at zero and covers this call alone.
        Handles handles;
        row.invoke(handles);
        // Ends the test on failure, because the next lines read the first recorded call and there
        // would be none. It also catches a wrapper that calls the host twice.
        ASSERT_EQ(recording.calls.size(), 1u) << row.name;
        // Compares class, name and signature of the called method; the object getter is not part
        // of this comparison.
        EXPECT_EQ(recording.calls[0].method, row.method.method) << row.name;
        EXPECT_EQ(recording.calls[0].arguments, row.expected(handles)) << row.name;
        // Has to be read while handles is still in scope, since its log deletes the remaining
        // callbacks at the end of the pass.
        EXPECT_EQ(handles.log.deleted, 0) << row.name << ": the host owns what it was given";
    }
}

// A wrapper gives its callbacks away even when the call fails, so a caller must neither delete
// them afterwards nor wait for an answer.
TEST(BridgeTest, WithoutTheHostMethodNothingHappensAndHandedCallbacksAreFreedUnanswered)
{
    for (const BridgeCase& row : bridgeCases()) {
        // For methods called directly on the activity there is no getter, so both passes offer
        // nothing and repeat the same check.
        for (bool objectOnly : { false, true }) {
            RecordingHost recording;
            // Either nothing at all, or the object getter without the method behind it.
            if (objectOnly && row.method.objectGetter)
                host::NativeHost::shared().offerObject(*row.method.objectGetter);
            Handles handles;
            row.invoke(handles);
            EXPECT_TRUE(recording.calls.empty()) << row.name;
            // Counts just the callbacks passed to the wrapper: 2 for sendRequest, 1 for
            // loginFacebook, 0 for clearSession. The others in handles are still live here and are
            // freed later by the log.
            EXPECT_EQ(handles.log.deleted, row.callbacks) << row.name;
            EXPECT_TRUE(handles.log.texts.empty() && handles.log.flags.empty() && handles.log.facebookResults.empty()
                        && handles.log.purchases.empty())
                << row.name << ": never answered";
        }
    }
}

// The event is tied to the success of the host call, so both outcomes are tried with the same
// player.
TEST(BridgeTest, OpeningTheOfferWallLogsThePlayersCoinsOnlyWhenItOpened)
{
    TempInstall install;
    Player::resetForTests();
    // A value that can be recognised in the event below, where it must reappear as player_coins.
    Player::shareInstance()->coins = 120;
    auto& analytics = host::AnalyticsRecorder::shared();
    // The recorder is shared by the whole process, so records of earlier tests could otherwise be
    // taken for this one's.
    analytics.clearRecords();
    {
        // Offers nothing, so the call cannot open the wall. The block ends this host's life before
        // the next one is made.
        RecordingHost none;
        OfferWallUtils::showTapjoyOfferWall("uid");
        EXPECT_TRUE(analytics.records().empty());
    }
    {
        RecordingHost recording;
        recording.offer(
            onUtility("getOfferWallUtilsObject", kOfferWall, "showTapjoyOfferWall", "(Ljava/lang/String;)V"));
        OfferWallUtils::showTapjoyOfferWall("uid");
        using R = host::AnalyticsRecorder::Record;
        // Comparing the whole list also proves that the event was recorded once and that nothing
        // else was.
        EXPECT_EQ(analytics.records(),
                  (std::vector<R> { { host::AnalyticsRecorder::Kind::Event,
                                      "clickFreeGoldPurchasedEvent",
                                      false,
                                      { { "player_coins", std::int64_t(120) } } } }));
    }
    // The recorder and the player outlive this test, so its coins and its event are removed for
    // the tests that follow.
    analytics.clearRecords();
    Player::resetForTests();
}

// The answer comes from inside the host call, the way a Java method may call back before it
// returns. Code that asks for the path can then rely on having it on the next line.
TEST(BridgeTest, StoragePathArrivesBeforeTheCallReturns)
{
    RecordingHost recording;
    recording.offer(onActivity("getSDcardPath", "(J)V"), [](const Arguments& arguments) {
        // The only argument is the callback's address as an integer, and the same integer is what
        // the entry point needs to find the callback again.
        HostEntryPoints::onGetSDcardPath(std::get<std::int64_t>(arguments[0]), "/sdcard/");
        return host::Result();
    });
    AnswerLog log;
    DeviceInfoUtils::getSDcardPath(textCallback(log));
    // No frame is run between the call and this check, so an answer queued for later would be
    // missed here.
    EXPECT_EQ(log.texts, std::vector<std::string> { "/sdcard/" });
    // Answering also deletes the callback, so a handle is good for one answer and must not be used
    // again.
    EXPECT_EQ(log.deleted, 1);
}
