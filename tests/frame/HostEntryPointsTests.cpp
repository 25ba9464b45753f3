/*
 * Calls the host's entry points directly and checks what comes out on the native side. The fixture
 * puts recorders behind two of the outputs, the purchase validation hook and the log sink, while
 * answer callbacks write into an AnswerLog and posted notifications are counted by an observer.
 * Callbacks and user data travel as 64-bit integers, with 0 meaning that there is no callback.
 * Notifications are looked for only after frames have run, since an entry point may be called from
 * another thread and delivery belongs to the main loop.
 */
#include "frame/FrameConnections.h"
#include "frame/HostEntryPoints.h"
#include "frame/NotificationNames.h"

#include "host/HostChannel.h"
#include "model/Player.h"
#include "stage/Director.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"
#include "stage/NotificationCenter.h"

#include "CountingCallbacks.h"
#include "TempInstall.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Gives a pointer the integer form in which the entry points take callbacks and user data.
std::int64_t address(const void* pointer)
{
    return host::pointerToLong(pointer);
}

struct Validation {
    int calls = 0;
    std::string receipt, signature, item;
};
// At namespace scope because recordValidation is a free function with no object to write into. It
// outlives each test, so SetUp has to empty it.
Validation validation;

// Overwrites the texts and adds to the count, so after two calls only the second call's texts
// remain. Tests that compare several payloads reset the record in between.
void recordValidation(const std::string& receipt, const std::string& signature, const std::string& item)
{
    ++validation.calls;
    validation.receipt = receipt;
    validation.signature = signature;
    validation.item = item;
}

class NameCounter : public stage::Ref {
public:
    // Withdraws every registration, so that the center is not left calling a dead counter.
    ~NameCounter() override { stage::NotificationCenter::getInstance()->removeAllObservers(this); }
    void observe(const char* name)
    {
        stage::NotificationCenter::getInstance()->addObserver(this, &NameCounter::on, name);
    }
    void on(stage::Ref*)
    {
        ++count;
        // Stays false after a single delivery on a wrong thread, even if later ones are right. The
        // thread compared with is the one that made the counter, so it has to be created on the
        // thread that runs the main loop.
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    }
    int count = 0;
    bool onMainThread = true;
    std::thread::id mainThread = std::this_thread::get_id();
};

class HostEntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stage::Director::getInstance().resetForTests();
        validation = {};
        FrameConnections::validatePurchase = &recordValidation;
        // The sink captures the fixture, so it must be replaced before the fixture dies; TearDown
        // does that first.
        stage::setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override
    {
        stage::setLogSink({});
        FrameConnections::validatePurchase = nullptr;
        stage::Director::getInstance().resetForTests();
    }
    std::vector<std::string> logged;
};

} // namespace

TEST_F(HostEntryPointsTest, AnswersCallTheirCallbackOnceAndDeleteIt)
{
    AnswerLog log;
    int userData = 0;
    HostEntryPoints::onGetLineInstalledResult(address(flagCallback(log)), true);
    HostEntryPoints::onGetSDcardPath(address(textCallback(log)), "/sdcard");
    HostEntryPoints::onGetSDKVersion(address(textCallback(log)), "33");
    HostEntryPoints::onGetDeviceName(address(textCallback(log)), "phone");
    // Ends in a three-byte UTF-8 character, to show that text beyond ASCII arrives byte for byte.
    HostEntryPoints::onGetFacebookToken(address(textCallback(log)), "token\xe4\xb8\xad");
    HostEntryPoints::onGetFacebookUserID(address(textCallback(log)), "1,2,3");
    // Only the address of userData matters here; it is compared as a pointer below and its value
    // is not read.
    HostEntryPoints::onFacebookResult(address(facebookCallback(log)), 1, address(&userData));
    HostEntryPoints::onGetHelpConfirm(address(voidCallback(log)));
    HostEntryPoints::onGetPurchaseData(address(purchaseCallback(log)), "data", "sig", "coins_120", -1005);

    EXPECT_EQ(log.flags, std::vector<bool> { true });
    // The five text answers share one list, so this also checks that they arrived in the order of
    // the calls.
    EXPECT_EQ(log.texts, (std::vector<std::string> { "/sdcard", "33", "phone", "token\xe4\xb8\xad", "1,2,3" }));
    ASSERT_EQ(log.facebookResults.size(), 1u);
    EXPECT_EQ(log.facebookResults[0].first, 1);
    EXPECT_EQ(log.facebookResults[0].second, &userData) << "the same user data pointer comes back";
    EXPECT_EQ(log.voidCalls, 1);
    EXPECT_EQ(log.purchases, (std::vector<std::vector<std::string>> { { "data", "sig", "coins_120" } }));
    EXPECT_EQ(log.purchaseCodes, std::vector<std::int32_t> { -1005 });
    // One flag, five text, one Facebook, one void and one purchase callback make nine.
    EXPECT_EQ(log.deleted, 9);
    EXPECT_TRUE(log.live.empty());
}

TEST_F(HostEntryPointsTest, ZeroCallbackIsIgnored)
{
    // Callbacks that the host holds for other requests: an answer with callback 0 reaches none of
    // them, and nothing is posted, validated or logged instead.
    AnswerLog log;
    flagCallback(log);
    textCallback(log);
    facebookCallback(log);
    voidCallback(log);
    purchaseCallback(log);
    auto counter = stage::RefPtr<NameCounter>::adopt(new NameCounter);
    for (const char* name : kEveryNotificationName)
        counter->observe(name);

    HostEntryPoints::onGetPurchaseData(0, "data", "sig", "id", 0);
    HostEntryPoints::onGetLineInstalledResult(0, true);
    HostEntryPoints::onGetSDcardPath(0, "/sdcard");
    HostEntryPoints::onGetSDKVersion(0, "33");
    HostEntryPoints::onGetDeviceName(0, "phone");
    HostEntryPoints::onGetFacebookToken(0, "token");
    HostEntryPoints::onGetFacebookUserID(0, "1,2");
    HostEntryPoints::onFacebookResult(0, 1, 0);
    HostEntryPoints::onGetHelpConfirm(0);
    // Has to come before the frames below, which would work off the queue and hide a posting.
    EXPECT_EQ(stage::MainThreadQueue::shared().size(), 0u) << "nothing was queued for the main thread";
    for (int frame = 0; frame < 3; ++frame)
        stage::Director::getInstance().mainLoop(1.0f / 60);

    EXPECT_EQ(counter->count, 0) << "nothing was posted";
    EXPECT_TRUE(log.flags.empty());
    EXPECT_TRUE(log.texts.empty());
    EXPECT_TRUE(log.facebookResults.empty());
    EXPECT_TRUE(log.purchases.empty());
    EXPECT_EQ(log.voidCalls, 0);
    EXPECT_EQ(log.deleted, 0) << "no callback was answered or deleted";
    EXPECT_EQ(log.live.size(), 5u);
    EXPECT_EQ(validation.calls, 0);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// Each case gets a fresh counter. Two of the entry points post the same name, and a shared counter
// would mix up their deliveries.
TEST_F(HostEntryPointsTest, NotifyingEntryPointsPostOnTheMainThreadFromAnyThread)
{
    struct Case {
        void (*entry)();
        const char* name;
    };
    const Case cases[] = {
        { &HostEntryPoints::updateCoinCount, UPDATE_MAIL_EVENT_NAME },
        { &HostEntryPoints::queryInventoryFinish, QUERY_INVENTORY_FINISH_EVENT_NAME },
        { &HostEntryPoints::onInterstitialAdCloseCallback, AD_CLOSE_EVENT_NAME },
        { &HostEntryPoints::onGcmCallback, UPDATE_MAIL_EVENT_NAME },
    };
    for (const Case& c : cases) {
        auto counter = stage::RefPtr<NameCounter>::adopt(new NameCounter);
        counter->observe(c.name);
        std::thread host(c.entry);
        // Joining first means the entry point has returned in full, so a count of 0 shows that it
        // only queued the notification.
        host.join();
        EXPECT_EQ(counter->count, 0) << c.name << ": not within the entry point";
        for (int frame = 0; frame < 2; ++frame)
            stage::Director::getInstance().mainLoop(1.0f / 60);
        EXPECT_EQ(counter->count, 1) << c.name;
        EXPECT_TRUE(counter->onMainThread) << c.name;
    }
}

TEST_F(HostEntryPointsTest, ValidatePurchaseForwardsTheThreeMembers)
{
    struct Case {
        const char* json;
        const char* receipt;
        const char* signature;
        const char* item;
    };
    // The validation hook is called once whatever the input. Text that does not parse as an object
    // gives three empty strings, even when a member could be read before the break, as in the
    // fourth case. A member of the wrong type is emptied alone: 5 and null become empty while "x"
    // still gets through.
    const Case cases[] = {
        { R"({"receiptData":"r1","signatureData":"s1","purchaseItemID":"coins_120"})", "r1", "s1", "coins_120" },
        { "not json at all", "", "", "" },
        { "", "", "", "" },
        { R"({"receiptData":"r1")", "", "", "" },
        { R"({"receiptData":5,"signatureData":null,"purchaseItemID":"x"})", "", "", "x" },
        { R"(["receiptData"])", "", "", "" },
    };
    for (const Case& c : cases) {
        validation = {};
        logged.clear();
        HostEntryPoints::validatePurchase(c.json);
        EXPECT_EQ(validation.calls, 1) << c.json;
        EXPECT_EQ(validation.receipt, c.receipt) << c.json;
        EXPECT_EQ(validation.signature, c.signature) << c.json;
        EXPECT_EQ(validation.item, c.item) << c.json;
        // Builds the form in which receipt and signature may appear in the log: "r1" gives "(2
        // bytes)" and an empty text "(0 bytes)". The item id is logged in full.
        auto length = [](const char* secret) { return "(" + std::to_string(std::string(secret).size()) + " bytes)"; };
        EXPECT_EQ(logged,
                  (std::vector<std::string> { "validatePurchase", "receiptData: " + length(c.receipt),
                                              "signatureData: " + length(c.signature),
                                              std::string("purchaseItemID: ") + c.item }))
            << c.json;
    }
}

TEST_F(HostEntryPointsTest, DeviceTokenIsStoredInTheSavedProfileAndLoggedWithoutItsText)
{
    TempInstall install;
    // Drops the shared player, so that the next shareInstance() starts from the store and not from
    // what an earlier test left in memory.
    Player::resetForTests();
    HostEntryPoints::onGetGcmDeviceToken("tok-123");
    EXPECT_EQ(Player::shareInstance()->deviceToken, "tok-123");
    // "tok-123" has seven characters, and only that number may show up in the log.
    EXPECT_EQ(logged, std::vector<std::string> { "Device token: (7 bytes)" });
    // Saved: a fresh profile read from the store has it.
    Player::resetForTests();
    EXPECT_EQ(Player::shareInstance()->deviceToken, "tok-123");
    Player::resetForTests();
}
