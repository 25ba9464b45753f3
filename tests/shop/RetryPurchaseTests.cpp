// The purchase retry as the store and the game server see it: which charges reach the server and
// with what, which purchases are consumed, what stays pending in the profile, and how often a
// refused charge is sent again, with the game's clock moved by the frame loop.
#include "../api/ApiTestSupport.h"

#include "api/ChargeAPI.h"
#include "frame/FrameConnections.h"
#include "frame/HostClasses.h"
#include "frame/HostEntryPoints.h"
#include "shop/PurchaseLayer.h"
#include "shop/RetryPurchaseUtils.h"

#include "host/NativeHost.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The store on the host's side: records every call; an inventory query answers with the
// purchases it holds (each handed to "validatePurchase", then the end), a consumption with the end.
struct StoreStandIn {
    // The query handler below pastes these three texts into a JSON string without escaping, so a
    // test must give values free of quotes and backslashes. Receipts that are JSON themselves go
    // straight to the retry's own validatePurchase instead.
    struct Held {
        std::string receipt, signature, item;
    };
    std::vector<std::vector<std::string>> consumed; // receipt, signature
    std::vector<std::vector<std::string>> queries; // product ids of each query
    std::vector<Held> held;
    // Set to false, a consumption is recorded but its end is held back, so a test can look at the
    // state in between and then report the end itself.
    bool answerConsumption = true;

    void install()
    {
        auto store = [](const char* name, const char* signature) {
            return HostClasses::utility("getPurchaseUtilsObject", HostClasses::purchaseUtils, name, signature);
        };
        host::NativeHost& registry = host::NativeHost::shared();
        // A store method is called on an object that the host hands out through a getter, so the
        // getter is offered together with each method.
        auto offer = [&registry](const host::HostMethod& method, host::NativeHost::Handler handler) {
            registry.offerObject(*method.objectGetter);
            registry.offer(method.method, std::move(handler));
        };
        offer(store("consumePurchase", "(Ljava/lang/String;Ljava/lang/String;)V"),
              [this](const host::Arguments& a) -> host::Result {
                  consumed.push_back({ std::get<std::string>(a[0]), std::get<std::string>(a[1]) });
                  // The end is reported from inside the consumption call, so the game gets it
                  // before its own call to the store has returned.
                  if (answerConsumption)
                      HostEntryPoints::queryInventoryFinish();
                  return std::monostate();
              });
        offer(store("queryInventory", "(Ljava/util/ArrayList;)V"), [this](const host::Arguments& a) -> host::Result {
            queries.push_back(std::get<std::vector<std::string>>(a[0]));
            // Each validatePurchase runs nested in the query call. The charges it starts are
            // answered only when the test settles, so the query's end below arrives while they are
            // still on the way.
            for (const Held& purchase : held) {
                HostEntryPoints::validatePurchase(R"({"receiptData":")" + purchase.receipt + R"(","signatureData":")"
                                                  + purchase.signature + R"(","purchaseItemID":")" + purchase.item
                                                  + R"("})");
            }
            HostEntryPoints::queryInventoryFinish();
            return std::monostate();
        });
    }
};

constexpr const char* kChargePath = "/api/account/charge";
constexpr const char* kRetrievePath = "/api/game/retrieve_data";

class RetryPurchaseTest : public ApiTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and taken down last. The retry state is reset before it
        // is connected to the frame, so no failures or waiting re-send of an earlier test carry
        // over.
        ApiTest::SetUp();
        RetryPurchaseUtils::resetForTests();
        RetryPurchaseUtils::connectToFrame();
        store.install();
    }
    void TearDown() override
    {
        // The connections are cut before the reset, so a host event can no longer reach the retry
        // through them while the state is being taken down.
        FrameConnections::validatePurchase = nullptr;
        FrameConnections::queryInventory = nullptr;
        FrameConnections::getQueryInventoryStatus = nullptr;
        FrameConnections::getInventoryData = nullptr;
        RetryPurchaseUtils::resetForTests();
        ApiTest::TearDown();
    }

    RetryPurchaseUtils* retry() { return RetryPurchaseUtils::shareInstance(); }

    // The exchanges in flight answered and delivered, with the game's clock standing still.
    void settleWithoutTime() { settle(0); }
    // `seconds` of game time in frames of 1/60 s, each after the exchanges in flight have settled.
    void advance(float seconds)
    {
        // Rounded rather than cut off, because a difference of floats such as 5.9f - 2.1f is not
        // exactly 3.8; it still has to give 228 frames.
        const int frames = static_cast<int>(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i) {
            // Replies are delivered before the clock moves, so a re-send delay starts at the game
            // time of the failure and not a frame later.
            settleWithoutTime();
            stage::Director::getInstance().mainLoop(1.0f / 60);
        }
        // A charge sent by the last frame is answered here, so its result already counts when the
        // test looks.
        settleWithoutTime();
    }

    std::vector<ScriptedPeer::Recorded> requestsTo(const std::string& path) const
    {
        std::vector<ScriptedPeer::Recorded> found;
        for (const auto& request : peer->requests()) {
            // The path has to match from the first character; whatever follows it, such as a query
            // string, is accepted.
            if (request.target.rfind(path, 0) == 0)
                found.push_back(request);
        }
        return found;
    }
    std::vector<std::string> pending() const
    {
        const Player* player = Player::shareInstance();
        return { player->purchaseData, player->signature, player->purchaseItemID };
    }
    // The profile as the settings file holds it, read back as a new process would.
    std::vector<std::string> storedPending() const
    {
        // Drops the profile in memory, so pending() has to load it again. Changes that were not
        // saved are lost by this, and a Player pointer taken earlier is stale afterwards.
        Player::resetForTests();
        return pending();
    }

    StoreStandIn store;
};

const std::vector<std::string> kNothingPending { "", "", "" };

} // namespace

TEST_F(RetryPurchaseTest, ACreditedChargeIsConsumedAndThePendingPurchaseClearedOnlyAtTheStoresEnd)
{
    peer->answer(kChargePath, R"({"status":1,"coins":300})");
    store.answerConsumption = false;

    // The space in the receipt and the signs in the signature are chosen because they must be
    // escaped in the request body checked below.
    retry()->validatePurchase(R"({"orderId":"A 1"})", "sig+/=", "gold_pack_x_100");
    EXPECT_TRUE(retry()->getQueryInventoryStatus()) << "a charge is under way";
    EXPECT_EQ(storedPending(), (std::vector<std::string> { R"({"orderId":"A 1"})", "sig+/=", "gold_pack_x_100" }))
        << "pending on disk before the server has answered";

    settleWithoutTime();
    auto charges = requestsTo(kChargePath);
    ASSERT_EQ(charges.size(), 1u);
    // Pins the order of the fields and the encoding: hex digits in lower case, a space as %20 and
    // not as a plus sign. The item id is kept in the profile but is not part of the request.
    EXPECT_EQ(charges[0].body,
              "sid=s%2f1&type=android&receipt=%7b%22orderId%22%3a%22A%201%22%7d&network=0"
              "&signature=sig%2b%2f%3d");
    EXPECT_EQ(store.consumed, (std::vector<std::vector<std::string>> { { R"({"orderId":"A 1"})", "sig+/=" } }));
    EXPECT_EQ(storedPending()[0], R"({"orderId":"A 1"})") << "still pending: the store has not reported the end";
    EXPECT_TRUE(retry()->getQueryInventoryStatus());

    // The held-back end is delivered by hand. Only this clears the stored purchase and the status;
    // the credited reply and the consumption before it left both in place.
    HostEntryPoints::queryInventoryFinish();
    settleWithoutTime();
    EXPECT_EQ(storedPending(), kNothingPending);
    EXPECT_FALSE(retry()->getQueryInventoryStatus());
}

TEST_F(RetryPurchaseTest, AlreadyCreditedCountsAsCreditedAndOtherRefusalsDoNot)
{
    struct Case {
        const char* name;
        std::string reply;
        bool consumed;
    };
    // Status 1, 0 and -2 all lead to a consumption. Status -2 has to, since a purchase credited
    // earlier would otherwise stay unconsumed and be charged again and again.
    const Case cases[] = {
        { "credited", R"({"status":1,"coins":300})", true },
        { "already credited", R"({"status":-2,"coins":300,"error_msg":"receipt already credited"})", true },
        { "status 0", R"({"status":0})", true },
        { "refused", R"({"status":-6,"error_msg":"purchase signature refused"})", false },
        { "bad field", R"({"status":-1})", false },
        { "unreadable", "<html>", false },
    };
    for (const Case& c : cases) {
        // A failed case leaves a failure count and a waiting re-send behind. Without the reset the
        // next case would not start with an immediate re-send, and the number of replies queued
        // below would no longer fit.
        RetryPurchaseUtils::resetForTests();
        store.consumed.clear();
        peer->answer(kChargePath, c.reply);
        if (!c.consumed)
            peer->answer(kChargePath, R"({"status":-6})"); // the immediate re-send of a failure
        retry()->validatePurchase(std::string("receipt ") + c.name, "sig", "item");
        settleWithoutTime();
        EXPECT_EQ(store.consumed.size(), c.consumed ? 1u : 0u) << c.name;
        if (c.consumed) {
            EXPECT_EQ(store.consumed[0][0], std::string("receipt ") + c.name) << c.name;
        }
        // Ends the round for the refused cases too, where no consumption has reported an end,
        // before the next receipt is handed in.
        HostEntryPoints::queryInventoryFinish();
        settleWithoutTime();
    }
}

TEST_F(RetryPurchaseTest, ARefusedChargeIsSentAgainAtOnceThenAfterDoublingDelaysAndStaysPending)
{
    // More replies than the test can use up, so each re-send meets the same refusal and the count
    // of charges depends on the delays alone.
    for (int i = 0; i < 50; ++i)
        peer->answer(kChargePath, R"({"status":-6,"error_msg":"purchase signature refused"})");

    retry()->validatePurchase(R"({"orderId":"forged"})", "forged signature", "gold_pack_x_100");
    settleWithoutTime();
    EXPECT_EQ(requestsTo(kChargePath).size(), 2u) << "the first failure is sent again at once";
    EXPECT_TRUE(retry()->isResendWaiting());
    EXPECT_FALSE(retry()->getQueryInventoryStatus()) << "nobody should wait for an end while the re-send waits";

    // Charges at 0 s, 0 s, 2 s and 6 s: four in ten seconds of game time, the next at 14 s.
    struct Moment {
        float at;
        std::size_t charges;
    };
    // Each due time is looked at 0.1 s before and after, which leaves room for whole frames. The
    // second failure at 0 s waits 2 s, the third at 2 s waits 4 s, the fourth at 6 s waits 8 s,
    // which gives 14 s.
    const Moment moments[] = { { 1.9f, 2 }, { 2.1f, 3 }, { 5.9f, 3 }, { 6.1f, 4 }, { 10.0f, 4 }, { 14.1f, 5 } };
    float now = 0;
    for (const Moment& moment : moments) {
        // The table holds absolute times while advance() takes a span, so only the difference to
        // the previous moment is run.
        advance(moment.at - now);
        now = moment.at;
        EXPECT_EQ(requestsTo(kChargePath).size(), moment.charges) << "at " << moment.at << " s";
    }
    EXPECT_TRUE(store.consumed.empty()) << "never consumed";
    EXPECT_EQ(storedPending()[0], R"({"orderId":"forged"})") << "kept for the next start";
    EXPECT_EQ(retry()->getChargeFailures(), 5);
}

TEST_F(RetryPurchaseTest, TheResendDelayDoublesUpToFiveMinutes)
{
    // From the second failure on the delay is 2 to the power of failures - 1: 9 failures give 256
    // s, 10 would give 512 s and are held at 300 s. The row with 1000 checks that the limit also
    // holds where plain doubling would leave the range of numbers.
    const std::pair<int, float> table[]
        = { { 1, 0 }, { 2, 2 }, { 3, 4 }, { 4, 8 }, { 9, 256 }, { 10, 300 }, { 1000, 300 } };
    for (auto [failures, seconds] : table)
        EXPECT_EQ(RetryPurchaseUtils::resendDelay(failures), seconds) << failures << " failures";
}

TEST_F(RetryPurchaseTest, AFailedTransferIsSentAgainAtOnceAndCreditedThen)
{
    // A failed transfer goes the same way as a refusal: the first failure has no delay, so the
    // second reply is used up without any game time passing.
    peer->answer(kChargePath, ScriptedPeer::Answer { 500, R"({"status":-1})", 0 });
    peer->answer(kChargePath, R"({"status":1,"coins":300})");
    retry()->validatePurchase("receipt", "sig", "item");
    settleWithoutTime();
    EXPECT_EQ(requestsTo(kChargePath).size(), 2u);
    EXPECT_EQ(store.consumed.size(), 1u);
    EXPECT_EQ(retry()->getChargeFailures(), 0) << "a success ends the run of failures";
    EXPECT_FALSE(retry()->isResendWaiting());
}

TEST_F(RetryPurchaseTest, WithoutNetworkNothingIsSentNorRecordedAndAPendingPurchaseIsKept)
{
    // An earlier purchase is put on disk first, so the test can tell "nothing recorded" from
    // "recorded and cleared again".
    Player* player = Player::shareInstance();
    player->purchaseData = "earlier receipt";
    player->signature = "earlier sig";
    player->purchaseItemID = "earlier item";
    player->saveDataToLocal();

    networkUp = false;
    retry()->validatePurchase("receipt", "sig", "item");
    settleWithoutTime();
    // The network is back before the unreadable data arrives, so it is the data and not the
    // missing network that stops this second purchase.
    networkUp = true;
    // Data the host could not read: nothing to credit, and nothing pending is overwritten.
    HostEntryPoints::validatePurchase("not json");
    settleWithoutTime();

    EXPECT_TRUE(requestsTo(kChargePath).empty());
    EXPECT_EQ(storedPending(), (std::vector<std::string> { "earlier receipt", "earlier sig", "earlier item" }));
    EXPECT_FALSE(retry()->getQueryInventoryStatus());
}

TEST_F(RetryPurchaseTest, AChargeFailingWithoutNetworkStopsUntilTheNextStart)
{
    peer->answer(kChargePath, ScriptedPeer::Answer { 500, R"({"status":-1})", 0 });
    retry()->validatePurchase("receipt", "sig", "item");
    // The charge was started with the network up; only the handling of its failure finds it gone,
    // and so no re-send is scheduled.
    networkUp = false; // lost while the charge was on its way
    settleWithoutTime();
    // With the usual delays, charges would have gone out at 0, 2, 6 and 14 s by now. A count that
    // stays at one shows that none is waiting.
    advance(30);
    EXPECT_EQ(requestsTo(kChargePath).size(), 1u);
    EXPECT_EQ(storedPending()[0], "receipt");
    EXPECT_FALSE(retry()->getQueryInventoryStatus());
}

TEST_F(RetryPurchaseTest, TheInventoryQueryFetchesTheProductsThenAsksTheStoreWhichHandsOverWhatItHolds)
{
    peer->answer(kRetrievePath,
                 R"({"status":1,"shop_items":[{"itemID":"gold_pack_x_100","title":"100 Gold","price":"$0.99"},)"
                 R"({"itemID":"gold_pack_x_550","title":"550 Gold","price":"$4.99"}]})");
    peer->answer(kChargePath, R"({"status":1,"coins":300})");
    store.held.push_back({ "held receipt", "held sig", "gold_pack_x_550" });

    networkUp = false;
    retry()->queryInventory();
    settleWithoutTime();
    EXPECT_TRUE(peer->requests().empty()) << "without network nothing";

    networkUp = true;
    retry()->queryInventory();
    settleWithoutTime();
    auto fetches = requestsTo(kRetrievePath);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].body, "sid=s%2f1&type=purchaseEvent");
    // The store is asked for exactly the item ids the server listed, in the server's order.
    EXPECT_EQ(store.queries, (std::vector<std::vector<std::string>> { { "gold_pack_x_100", "gold_pack_x_550" } }));
    auto items = retry()->getInventoryData();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].title, "550 Gold");

    // The held purchase was charged and consumed, although the query's end cleared the pending
    // values while its charge was still on the way.
    ASSERT_EQ(requestsTo(kChargePath).size(), 1u);
    // Receipt and signature handed to the store have to come from the charge itself, since the
    // profile is already empty when the reply arrives.
    EXPECT_EQ(store.consumed, (std::vector<std::vector<std::string>> { { "held receipt", "held sig" } }));
    EXPECT_EQ(storedPending(), kNothingPending);
    EXPECT_FALSE(retry()->getQueryInventoryStatus());
}

TEST_F(RetryPurchaseTest, WithoutASessionTheChargeWaitsPendingAndNobodyWaitsForIt)
{
    // The purchase is recorded before the session is looked at, so it is stored although no
    // request can be made. The status stays false because no end would ever come.
    Player::shareInstance()->sid.clear();
    retry()->validatePurchase("receipt", "sig", "item");
    settleWithoutTime();
    EXPECT_TRUE(requestsTo(kChargePath).empty());
    EXPECT_EQ(storedPending()[0], "receipt");
    EXPECT_FALSE(retry()->getQueryInventoryStatus());
}

TEST_F(RetryPurchaseTest, TheRequestCodeIsTheIdentifierReadAsANumberPlusTenThousand)
{
    // Leading digits count and reading stops at the first other character, so an id that starts
    // with a letter gives 0 + 10000. Numbers beyond the int range are held at its ends, and so is
    // the sum: the largest int stays as it is, while the smallest, -2147483648, becomes
    // -2147473648.
    const std::pair<const char*, int> table[] = {
        { "100", 10100 },
        { "bonbrix_gold_pack_100", 10000 },
        { "", 10000 },
        { "42abc", 10042 },
        { "-3", 9997 },
        { "99999999999999999999", 2147483647 },
        { "-99999999999999999999", -2147473648 },
    };
    for (auto [id, code] : table)
        EXPECT_EQ(PurchaseLayer::requestCodeFor(id), code) << id;
}
