#include "api/NetworkRecoveryProcedure.h"
#include "frame/AppSettings.h"
#include "frame/CopyTextUtils.h"
#include "frame/DeviceInfoUtils.h"
#include "frame/FacebookUtils.h"
#include "frame/FrameConnections.h"
#include "frame/GameApplication.h"
#include "frame/GoogleAnalyticsUtils.h"
#include "frame/HostBridge.h"
#include "frame/HostEntryPoints.h"
#include "frame/JniEntryPoints.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/OfferWallUtils.h"
#include "frame/PurchaseUtils.h"
#include "frame/SharePlatFormUtils.h"
#include "frame/VponUtils.h"
#include "model/Player.h"
#include "model/UUIDGenerator.h"

#include "host/AnalyticsRecorder.h"
#include "host/JniHost.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/HttpClient.h"
#include "stage/NotificationCenter.h"
#include "stage/SettingsStore.h"

#include "frame/CountingCallbacks.h"
#include "frame/TempInstall.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

jint versionFromOnLoad = 0;

} // namespace

// The JVM's System.loadLibrary("bonbrixcore") finds this in the running program and treats the
// core as a library built into it: it calls this instead of loading a file, and resolves native
// methods among the program's exported symbols. A built-in library must answer JNI 1.8 here; the
// core's own JNI_OnLoad is what a loaded library file would run, and it is checked separately.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_bonbrixcore(JavaVM* vm, void*)
{
    versionFromOnLoad = JNI_OnLoad(vm, nullptr);
    return JNI_VERSION_1_8;
}

namespace {

const std::string kChinese = "\xe7\x94\xa8\xe5\xa4\xbe\xe5\xad\x90 \xf0\x9f\x8d\xab";
// The same text as the host records it: one code point per non-ASCII character.
const std::string kChineseSeen = R"("\u{7528}\u{593e}\u{5b50} \u{1f36b}")";

JNIEnv* javaEnv()
{
    static JNIEnv* env = [] {
        JavaVM* vm = nullptr;
        JNIEnv* created = nullptr;
        std::string classPath = std::string("-Djava.class.path=") + BONBRIX_JAVA_HOST_JAR;
        JavaVMOption options[]
            = { { const_cast<char*>(classPath.c_str()), nullptr }, { const_cast<char*>("-Xcheck:jni"), nullptr } };
        JavaVMInitArgs arguments {};
        arguments.version = JNI_VERSION_1_8;
        arguments.nOptions = 2;
        arguments.options = options;
        arguments.ignoreUnrecognized = JNI_FALSE;
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&created), &arguments) != JNI_OK)
            return static_cast<JNIEnv*>(nullptr);
        // Initialising the activity loads the core (its static block calls System.loadLibrary).
        jclass activity = created->FindClass("com/velorn/pralinko/GameActivity");
        if (activity)
            created->GetStaticMethodID(activity, "getUUID", "()Ljava/lang/String;");
        if (created->ExceptionCheck()) {
            created->ExceptionDescribe();
            return static_cast<JNIEnv*>(nullptr);
        }
        return created;
    }();
    return env;
}

class JniBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        install = std::make_unique<TempInstall>();
        Player::resetForTests();
        env = javaEnv();
        ASSERT_NE(env, nullptr) << "the Java virtual machine did not start";
        // The profile's first use in a new installation asks the host for a device id; done here
        // so that rows see only their own calls.
        Player::shareInstance();
        takeLog();
        stage::Director::getInstance().resetForTests();
    }
    void TearDown() override
    {
        EXPECT_FALSE(env->ExceptionCheck()) << "a Java exception was left pending";
        env->ExceptionClear();
        stage::Director::getInstance().resetForTests();
        Player::resetForTests();
        install.reset();
    }

    jclass javaClass(const char* path)
    {
        jclass found = env->FindClass(path);
        EXPECT_NE(found, nullptr) << path;
        return found;
    }

    // The host's record of its calls since the last take.
    std::vector<std::string> takeLog()
    {
        jclass log = javaClass("com/velorn/pralinko/test/HostLog");
        jmethodID take = env->GetStaticMethodID(log, "take", "()[Ljava/lang/String;");
        auto lines = static_cast<jobjectArray>(env->CallStaticObjectMethod(log, take));
        std::vector<std::string> result;
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            ADD_FAILURE() << "HostLog.take threw";
            return result;
        }
        for (jsize i = 0; lines && i < env->GetArrayLength(lines); ++i) {
            auto line = static_cast<jstring>(env->GetObjectArrayElement(lines, i));
            const char* chars = env->GetStringUTFChars(line, nullptr);
            result.emplace_back(chars);
            env->ReleaseStringUTFChars(line, chars);
            env->DeleteLocalRef(line);
        }
        env->DeleteLocalRef(lines);
        env->DeleteLocalRef(log);
        return result;
    }

    jlong staticLong(const char* classPath, const char* field)
    {
        jclass owner = javaClass(classPath);
        jlong value = env->GetStaticLongField(owner, env->GetStaticFieldID(owner, field, "J"));
        env->DeleteLocalRef(owner);
        return value;
    }

    // Swaps a static object field of a host class (a utility object) and returns the old value
    // as a global reference for restoring.
    jobject swapStaticObject(const char* classPath, const char* field, const char* type, jobject value)
    {
        jclass owner = javaClass(classPath);
        jfieldID id = env->GetStaticFieldID(owner, field, type);
        jobject old = env->NewGlobalRef(env->GetStaticObjectField(owner, id));
        env->SetStaticObjectField(owner, id, value);
        env->DeleteLocalRef(owner);
        return old;
    }
    void restoreStaticObject(const char* classPath, const char* field, const char* type, jobject old)
    {
        swapStaticObject(classPath, field, type, old);
        env->DeleteGlobalRef(old);
    }

    void setStaticBoolean(const char* classPath, const char* field, bool value)
    {
        jclass owner = javaClass(classPath);
        env->SetStaticBooleanField(owner, env->GetStaticFieldID(owner, field, "Z"), value ? JNI_TRUE : JNI_FALSE);
        env->DeleteLocalRef(owner);
    }

    // Calls a static Java method (the natives included) with JNI's own conversions.
    template <typename... A>
    void callStatic(const char* classPath, const char* name, const char* signature, A... arguments)
    {
        jclass owner = javaClass(classPath);
        jmethodID method = env->GetStaticMethodID(owner, name, signature);
        ASSERT_NE(method, nullptr) << classPath << "." << name << signature;
        env->CallStaticVoidMethod(owner, method, arguments...);
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            ADD_FAILURE() << classPath << "." << name << " threw";
        }
        env->DeleteLocalRef(owner);
    }

    // A Java string made from UTF-16 by the JVM itself, not by the bridge.
    jstring javaText(const std::u16string& text)
    {
        return env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
    }

    void runFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            stage::Director::getInstance().mainLoop(1.0f / 60);
    }

    JNIEnv* env = nullptr;
    std::unique_ptr<TempInstall> install;
};

std::string number(const void* pointer)
{
    return std::to_string(host::pointerToLong(pointer));
}

} // namespace

TEST_F(JniBridgeTest, LoadingTheLibraryInstallsTheJniChannelAndAnswersJni14)
{
    EXPECT_EQ(versionFromOnLoad, 0x00010004);
    ASSERT_NE(host::JniChannel::installed(), nullptr);
    EXPECT_EQ(&host::channel(), host::JniChannel::installed());
}

TEST_F(JniBridgeTest, EveryBridgeCallReachesTheJavaMethodWithItsArguments)
{
    AnswerLog log;
    int userData = 0;
    struct Row {
        const char* name;
        std::function<void()> invoke;
        std::function<std::string()> expected;
    };
    StringCallbackBase* login = textCallback(log);
    FacebookCallbackBase* progress = facebookCallback(log);
    FacebookCallbackBase* photo = facebookCallback(log);
    FacebookCallbackBase* request = facebookCallback(log);
    StringCallbackBase* friends = textCallback(log);
    PurchaseDataCallbackBase* purchase = purchaseCallback(log);
    BoolCallbackBase* line = flagCallback(log);
    StringCallbackBase* sdk = textCallback(log);
    StringCallbackBase* device = textCallback(log);

    const Row rows[] = {
        { "loginFacebook", [&] { FacebookUtils::loginFacebook(login); },
          [&] { return "loginFacebook|" + number(login); } },
        { "postProgressToFB",
          [&] {
              FacebookUtils::postProgressToFB(progress, "https://fan/page", "http://pic/1.png", kChinese.c_str(),
                                              &userData);
          },
          [&] {
              return "postProgressToFB|" + number(progress) + R"(|"https://fan/page"|"http://pic/1.png"|)"
                  + kChineseSeen + "|" + number(&userData);
          } },
        { "postPhotoToFB",
          [&] { FacebookUtils::postPhotoToFB(photo, "http://pic/2.png", kChinese.c_str(), "", &userData); },
          [&] {
              return "postPhotoToFB|" + number(photo) + R"(|"http://pic/2.png"|)" + kChineseSeen + R"(|""|)"
                  + number(&userData);
          } },
        { "sendRequest", [&] { FacebookUtils::sendRequest(request, friends, "bite", "help", "title", &userData); },
          [&] {
              return "sendRequest|" + number(request) + "|" + number(friends) + R"(|"bite"|"help"|"title"|)"
                  + number(&userData);
          } },
        { "clearSession", [] { FacebookUtils::clearSession(); }, [] { return std::string("clearSession"); } },
        { "activeApp", [] { FacebookUtils::activeApp("123456789012345"); },
          [] { return std::string(R"(activeApp|"123456789012345")"); } },
        { "sendEvent", [] { GoogleAnalyticsUtils::sendEvent("useItemEvent", kChinese.c_str(), "clip", 1); },
          [] { return R"(sendEvent|"useItemEvent"|)" + kChineseSeen + R"(|"clip"|1)"; } },
        { "startEasyTracker", [] { GoogleAnalyticsUtils::startEasyTracker(); },
          [] { return std::string("startEasyTracker"); } },
        { "stopEasyTracker", [] { GoogleAnalyticsUtils::stopEasyTracker(); },
          [] { return std::string("stopEasyTracker"); } },
        { "purchaseInventory", [&] { PurchaseUtils::purchaseInventory(purchase, "coins_120", 10001); },
          [&] { return "purchaseInventory|" + number(purchase) + R"(|"coins_120"|10001)"; } },
        { "consumePurchase", [] { PurchaseUtils::consumePurchase(R"({"orderId":"1"})", "c2ln"); },
          [] { return std::string(R"(consumePurchase|"{\u{22}orderId\u{22}:\u{22}1\u{22}}"|"c2ln")"); } },
        { "queryInventory",
          [] {
              PurchaseUtils::queryInventory({ "c3", kChinese, "c2" });
          },
          [] { return R"(queryInventory|["c3", )" + kChineseSeen + R"(, "c2"])"; } },
        { "showAdMobInterstitialAd", [] { VponUtils::showAdMobInterstitialAd(); },
          [] { return std::string("showAdMobInterstitialAd"); } },
        { "showAdMobBannerAd", [] { VponUtils::showAdMobBannerAd(); },
          [] { return std::string("showAdMobBannerAd"); } },
        { "removeAdMobBannerAd", [] { VponUtils::removeAdMobBannerAd(); },
          [] { return std::string("removeAdMobBannerAd"); } },
        { "requestTapjoyConnect", [] { OfferWallUtils::requestTapjoyConnect("0a1b-app", "Secret"); },
          [] { return std::string(R"(requestTapjoyConnect|"0a1b-app"|"Secret")"); } },
        { "showTapjoyOfferWall", [] { OfferWallUtils::showTapjoyOfferWall("uid-7"); },
          [] { return std::string(R"(showTapjoyOfferWall|"uid-7")"); } },
        { "resumeTapjoy", [] { OfferWallUtils::resumeTapjoy(); }, [] { return std::string("appResume"); } },
        { "pauseTapjoy", [] { OfferWallUtils::pauseTapjoy(); }, [] { return std::string("appPause"); } },
        { "openUrl", [] { openUrl("https://example.org/terms?a=1&b=2"); },
          [] { return std::string(R"(openUrl|"https://example.org/terms?a=1&b=2")"); } },
        { "openWebView",
          [] {
              openWebView(kChinese.c_str(), "https://news/", { "https://a/", "https://b/" }, true, kChinese.c_str());
          },
          [] {
              return "openWebView|" + kChineseSeen + R"(|"https://news/"|["https://a/", "https://b/"]|true|)"
                  + kChineseSeen;
          } },
        { "checkLineInstalled", [&] { SharePlatFormUtils::checkLineInstalled(line); },
          [&] { return "checkLineInstalled|" + number(line); } },
        { "getSDKVersion", [&] { DeviceInfoUtils::getSDKVersion(sdk); },
          [&] { return "getSDKVersion|" + number(sdk); } },
        { "getDeviceName", [&] { DeviceInfoUtils::getDeviceName(device); },
          [&] { return "getDeviceName|" + number(device); } },
        { "copyToClipboard", [] { CopyTextUtils::copyToClipboard(kChinese.c_str()); },
          [] { return "copyToClipboard|" + kChineseSeen; } },
    };
    for (const Row& row : rows) {
        row.invoke();
        EXPECT_EQ(takeLog(), std::vector<std::string> { row.expected() }) << row.name;
        EXPECT_FALSE(env->ExceptionCheck()) << row.name;
    }
    EXPECT_EQ(log.deleted, 0) << "the host holds every callback it was given";
}

TEST_F(JniBridgeTest, CallsThatAnswerAtOnce)
{
    AnswerLog log;
    DeviceInfoUtils::getSDcardPath(textCallback(log));
    EXPECT_EQ(log.texts, std::vector<std::string> { "/storage/emulated/0/" }) << "answered before the call returned";
    EXPECT_EQ(log.deleted, 1);

    EXPECT_EQ(UUIDGenerator::generateUUID(), "6f1c2a4e-0d3b-4c5a-9e7f-1a2b3c4d5e6f");

    NetworkStatusCheckerUtils::resetLastKnownState();
    setStaticBoolean("com/velorn/pralinko/utils/NetworkStatusChecker", "available", true);
    EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
    setStaticBoolean("com/velorn/pralinko/utils/NetworkStatusChecker", "available", false);
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    setStaticBoolean("com/velorn/pralinko/utils/NetworkStatusChecker", "available", true);
    NetworkStatusCheckerUtils::resetLastKnownState();
    takeLog();
}

TEST_F(JniBridgeTest, MissingClassObjectOrMethodIsASilentNoOp)
{
    const char* activity = "com/velorn/pralinko/GameActivity";
    EXPECT_FALSE(host::callVoid(host::HostMethod::onClass({ "com/velorn/pralinko/NoSuchClass", "x", "()V" })));
    EXPECT_FALSE(host::callVoid(host::HostMethod::onClass({ activity, "noSuchMethod", "()V" })));
    EXPECT_FALSE(host::callBoolean(host::HostMethod::onClass({ activity, "openUrl", "(Ljava/lang/String;)Z" }),
                                   { std::string("wrong return type") }));
    EXPECT_FALSE(env->ExceptionCheck());

    AnswerLog log;
    // No social network object: the callback is never answered and is freed at once.
    jobject facebook = swapStaticObject(activity, "facebookUtils", "Ljava/lang/Object;", nullptr);
    FacebookUtils::loginFacebook(textCallback(log));
    EXPECT_EQ(log.deleted, 1);
    restoreStaticObject(activity, "facebookUtils", "Ljava/lang/Object;", facebook);

    // An object of another class behind the getter is not called.
    jclass advertisingClass = javaClass("com/velorn/pralinko/utils/AdvertisingUtils");
    jobject advertising = env->AllocObject(advertisingClass);
    jobject store = swapStaticObject(activity, "purchaseUtils", "Ljava/lang/Object;", advertising);
    PurchaseUtils::consumePurchase("data", "sig");
    restoreStaticObject(activity, "purchaseUtils", "Ljava/lang/Object;", store);

    // No network checker: the test answers false.
    NetworkStatusCheckerUtils::resetLastKnownState();
    jobject checker = swapStaticObject(activity, "networkStatusChecker", "Ljava/lang/Object;", nullptr);
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    restoreStaticObject(activity, "networkStatusChecker", "Ljava/lang/Object;", checker);
    NetworkStatusCheckerUtils::resetLastKnownState();

    // No offer wall connection instance.
    jobject connection
        = swapStaticObject("com/tapjoy/TapjoyConnect", "instance", "Lcom/tapjoy/TapjoyConnect;", nullptr);
    OfferWallUtils::pauseTapjoy();
    restoreStaticObject("com/tapjoy/TapjoyConnect", "instance", "Lcom/tapjoy/TapjoyConnect;", connection);

    EXPECT_EQ(takeLog(), std::vector<std::string> {}) << "nothing reached the host";
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(JniBridgeTest, HostMethodThatThrowsIsClearedAndAnswersFalse)
{
    EXPECT_FALSE(
        host::callBoolean(host::HostMethod::onClass({ "com/velorn/pralinko/GameActivity", "failingCheck", "()Z" })));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(takeLog(), std::vector<std::string> { "failingCheck" });
    openUrl("after");
    EXPECT_EQ(takeLog(), std::vector<std::string> { R"(openUrl|"after")" }) << "the bridge still works";
}

TEST_F(JniBridgeTest, EntryPointsAnswerCallbacksOnceAndDeleteThem)
{
    const char* activity = "com/velorn/pralinko/GameActivity";
    const char* facebook = "com/velorn/pralinko/utils/FacebookUtils";
    const char* store = "com/velorn/pralinko/utils/PurchaseUtils";
    AnswerLog log;
    int userData = 0;

    // The host keeps each callback as a long and hands it back unchanged.
    BoolCallbackBase* line = flagCallback(log);
    SharePlatFormUtils::checkLineInstalled(line);
    EXPECT_EQ(staticLong(activity, "pendingCallback"), host::pointerToLong(line));
    callStatic(activity, "onGetLineInstalledResult", "(JZ)V", staticLong(activity, "pendingCallback"), JNI_TRUE);

    DeviceInfoUtils::getSDKVersion(textCallback(log));
    callStatic(activity, "onGetSDKVersion", "(JLjava/lang/String;)V", staticLong(activity, "pendingCallback"),
               javaText(u"33"));
    DeviceInfoUtils::getDeviceName(textCallback(log));
    // Characters outside the basic plane arrive as one four-byte UTF-8 sequence.
    callStatic(activity, "onGetDeviceName", "(JLjava/lang/String;)V", staticLong(activity, "pendingCallback"),
               javaText(u"\u7528\u593e\u5b50 \U0001F36B"));

    FacebookUtils::loginFacebook(textCallback(log));
    callStatic(facebook, "onGetFacebookToken", "(JLjava/lang/String;)V", staticLong(facebook, "pendingCallback"),
               javaText(u"token"));

    FacebookUtils::sendRequest(facebookCallback(log), textCallback(log), "open", "m", "t", &userData);
    callStatic(facebook, "onGetFacebookUserID", "(JLjava/lang/String;)V",
               staticLong(facebook, "pendingFriendsCallback"), javaText(u"11,22"));
    callStatic(facebook, "answerResult", "(I)V", jint(1));

    callStatic(facebook, "onGetHelpConfirm", "(J)V", jlong(host::pointerToLong(voidCallback(log))));

    PurchaseUtils::purchaseInventory(purchaseCallback(log), "coins_120", 10001);
    callStatic(store, "onGetPurchaseData", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V",
               staticLong(store, "pendingCallback"), javaText(u"data"), javaText(u"sig"), javaText(u"coins_120"),
               jint(0));
    callStatic(store, "onGetPurchaseData", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V", jlong(0),
               javaText(u"x"), javaText(u"y"), javaText(u"z"), jint(1));

    EXPECT_EQ(log.flags, std::vector<bool> { true });
    EXPECT_EQ(
        log.texts,
        (std::vector<std::string> { "33", "\xe7\x94\xa8\xe5\xa4\xbe\xe5\xad\x90 \xf0\x9f\x8d\xab", "token", "11,22" }));
    ASSERT_EQ(log.facebookResults.size(), 1u);
    EXPECT_EQ(log.facebookResults[0].first, 1);
    EXPECT_EQ(log.facebookResults[0].second, &userData) << "the same user data pointer comes back";
    EXPECT_EQ(log.voidCalls, 1);
    EXPECT_EQ(log.purchases, (std::vector<std::vector<std::string>> { { "data", "sig", "coins_120" } }));
    EXPECT_EQ(log.deleted, 8) << "each answered callback deleted once";
    EXPECT_TRUE(log.live.empty());
    takeLog();
}

namespace {

struct Validated {
    int calls = 0;
    std::vector<std::string> values;
};
Validated validated;

} // namespace

TEST_F(JniBridgeTest, ValidatePurchaseForwardsThreeTextsEvenForTextThatIsNotJson)
{
    validated = {};
    FrameConnections::validatePurchase = [](const std::string& r, const std::string& s, const std::string& i) {
        ++validated.calls;
        validated.values = { r, s, i };
    };
    const char* store = "com/velorn/pralinko/utils/PurchaseUtils";
    callStatic(store, "validatePurchase", "(Ljava/lang/String;)V", javaText(u"this is not json"));
    EXPECT_EQ(validated.calls, 1);
    EXPECT_EQ(validated.values, (std::vector<std::string> { "", "", "" }));
    callStatic(store, "validatePurchase", "(Ljava/lang/String;)V",
               javaText(uR"({"receiptData":"r","signatureData":"s","purchaseItemID":"coins_360"})"));
    EXPECT_EQ(validated.calls, 2);
    EXPECT_EQ(validated.values, (std::vector<std::string> { "r", "s", "coins_360" }));
    FrameConnections::validatePurchase = nullptr;
}

TEST_F(JniBridgeTest, NotifyingEntryPointsPostTheirNotifications)
{
    struct Counter : stage::Ref {
        ~Counter() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
        void on(stage::Ref*) { ++count; }
        int count = 0;
    };
    struct Case {
        const char* classPath;
        const char* method;
        const char* name;
    };
    const Case cases[] = {
        { "com/velorn/pralinko/GameActivity", "updateCoinCount", UPDATE_MAIL_EVENT_NAME },
        { "com/velorn/pralinko/utils/PurchaseUtils", "queryInventoryFinish", QUERY_INVENTORY_FINISH_EVENT_NAME },
        { "com/velorn/pralinko/utils/AdvertisingUtils", "onInterstitialAdCloseCallback", AD_CLOSE_EVENT_NAME },
        { "com/velorn/pralinko/gcm/utils/MyGcmListenerService", "onGcmCallback", UPDATE_MAIL_EVENT_NAME },
    };
    for (const Case& c : cases) {
        auto counter = stage::RefPtr<Counter>::adopt(new Counter);
        stage::NotificationCenter::getInstance()->addObserver(counter.get(), &Counter::on, c.name);
        callStatic(c.classPath, c.method, "()V");
        EXPECT_EQ(counter->count, 0) << c.method;
        runFrames(2);
        EXPECT_EQ(counter->count, 1) << c.method;
    }
}

TEST_F(JniBridgeTest, NetworkChangeAndPushTokenEntryPoints)
{
    NetworkStatusCheckerUtils::resetLastKnownState();
    setStaticBoolean("com/velorn/pralinko/utils/NetworkStatusChecker", "available", false);
    callStatic("com/velorn/pralinko/utils/NetworkStatusChecker", "onNetworkStatusChanged", "()V");
    EXPECT_FALSE(NetworkStatusCheckerUtils::lastKnownState());
    setStaticBoolean("com/velorn/pralinko/utils/NetworkStatusChecker", "available", true);
    callStatic("com/velorn/pralinko/utils/NetworkStatusChecker", "onNetworkStatusChanged", "()V");
    EXPECT_TRUE(NetworkStatusCheckerUtils::lastKnownState());
    NetworkStatusCheckerUtils::resetLastKnownState();

    callStatic("com/velorn/pralinko/gcm/utils/RegistrationIntentService", "onGetGcmDeviceToken",
               "(Ljava/lang/String;)V", javaText(u"push-token-1"));
    EXPECT_EQ(Player::shareInstance()->deviceToken, "push-token-1");
    Player::resetForTests();
    takeLog();
}

TEST_F(JniBridgeTest, RendererEntryLaunchesOnceThroughTheJvm)
{
    struct Counter : stage::Ref {
        ~Counter() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
        void on(stage::Ref*) { ++count; }
        int count = 0;
    };
    // A new installation: no stored profile yet.
    stage::SettingsStore::getInstance()->removeKey("jsonPlayerData");
    Player::resetForTests();
    GameApplication::resetForTests();
    auto counter = stage::RefPtr<Counter>::adopt(new Counter);
    stage::NotificationCenter::getInstance()->addObserver(counter.get(), &Counter::on, EVENT_COME_TO_FOREGROUND);

    callStatic("com/velorn/pralinko/GameRenderer", "nativeInit", "(II)V", jint(720), jint(1280));
    GameApplication* application = GameApplication::getInstance();
    ASSERT_NE(application, nullptr);
    const AppSettings& settings = AppSettings::current();
    EXPECT_EQ(takeLog(),
              (std::vector<std::string> {
                  R"(requestTapjoyConnect|")" + settings.tapjoyAppId + R"("|")" + settings.tapjoySecretKey + R"(")",
                  "startEasyTracker",
                  R"(activeApp|")" + settings.facebookAppId + R"(")",
                  // The profile's first use: a new installation asks for a device id.
                  "getUUID",
                  // Nothing pending: the store's inventory query, which first asks for the network.
                  "isNetworkAvailable",
              }));
    EXPECT_EQ(counter->count, 0);

    callStatic("com/velorn/pralinko/GameRenderer", "nativeInit", "(II)V", jint(720), jint(1280));
    EXPECT_EQ(GameApplication::getInstance(), application);
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(takeLog(), std::vector<std::string> {}) << "the launch ran once";

    GameApplication::resetForTests();
    NetworkStatusCheckerUtils::setRecoveryHooks({});
    NetworkRecoveryProcedure::resetForTests();
    stage::HttpClient::destroyInstance();
    stage::FileUtils::getInstance()->setSearchPaths({ "assets/" });
    host::AnalyticsRecorder::shared().setOutputFile("");
    Player::resetForTests();
}

TEST_F(JniBridgeTest, CallFromANativeThreadAttachesAndDetachesIt)
{
    jclass threadClass = javaClass("java/lang/Thread");
    jmethodID activeCount = env->GetStaticMethodID(threadClass, "activeCount", "()I");
    jint before = env->CallStaticIntMethod(threadClass, activeCount);

    std::thread worker([] { openUrl("https://from/worker"); });
    worker.join();
    EXPECT_EQ(takeLog(), std::vector<std::string> { R"(openUrl|"https://from/worker")" });
    // A thread that ended still attached would stay behind as a live Java thread.
    EXPECT_EQ(env->CallStaticIntMethod(threadClass, activeCount), before);
    env->DeleteLocalRef(threadClass);
}
