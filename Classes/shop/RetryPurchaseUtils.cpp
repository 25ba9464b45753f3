#include "shop/RetryPurchaseUtils.h"

#include "api/ChargeAPI.h"
#include "api/RetrieveDataAPI.h"
#include "frame/FrameConnections.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/PurchaseUtils.h"
#include "model/Player.h"
#include "Utils/StringUtils.h"

#include "stage/Director.h"
#include "stage/Log.h"
#include "stage/NotificationCenter.h"
#include "stage/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kResendKey = "RetryPurchaseUtils.resend";

stage::RefPtr<RetryPurchaseUtils>& instance()
{
    static stage::RefPtr<RetryPurchaseUtils> utils;
    return utils;
}

stage::Scheduler& scheduler()
{
    return *stage::Director::getInstance().getScheduler();
}

} // namespace

RetryPurchaseUtils* RetryPurchaseUtils::shareInstance()
{
    auto& utils = instance();
    if (!utils)
        utils = stage::RefPtr<RetryPurchaseUtils>::adopt(new RetryPurchaseUtils());
    return utils.get();
}

void RetryPurchaseUtils::resetForTests()
{
    if (auto& utils = instance())
        utils->cancelResend();
    instance().reset();
}

void RetryPurchaseUtils::connectToFrame()
{
    // Seams already connected (a test's own) are left as they are.
    if (!FrameConnections::validatePurchase) {
        FrameConnections::validatePurchase
            = [](const std::string& purchaseData, const std::string& signature, const std::string& purchaseItemID) {
                  shareInstance()->validatePurchase(purchaseData, signature, purchaseItemID);
              };
    }
    if (!FrameConnections::queryInventory)
        FrameConnections::queryInventory = [] { shareInstance()->queryInventory(); };
    if (!FrameConnections::getQueryInventoryStatus)
        FrameConnections::getQueryInventoryStatus = [] { return shareInstance()->getQueryInventoryStatus(); };
    if (!FrameConnections::getInventoryData)
        FrameConnections::getInventoryData = [] { return shareInstance()->getInventoryData(); };
}

RetryPurchaseUtils::RetryPurchaseUtils()
{
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &RetryPurchaseUtils::onErrorHandle, CHAREGE_ERROR_DELEGATE_NAME);
    centre->addObserver(this, &RetryPurchaseUtils::onChargeAPIComplete, CHARGE_API_NAME);
    centre->addObserver(this, &RetryPurchaseUtils::onRetrievePurchaseDataComplete, RETRIEVE_PURCHASE_DATA_NAME);
    centre->addObserver(this, &RetryPurchaseUtils::onQueryInventoryFinished, QUERY_INVENTORY_FINISH_EVENT_NAME);
}

RetryPurchaseUtils::~RetryPurchaseUtils()
{
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    for (const char* name : { CHAREGE_ERROR_DELEGATE_NAME, CHARGE_API_NAME, RETRIEVE_PURCHASE_DATA_NAME,
                              QUERY_INVENTORY_FINISH_EVENT_NAME })
        centre->removeObserver(this, name);
}

void RetryPurchaseUtils::queryInventory()
{
    if (!NetworkStatusCheckerUtils::isNetworkAvailable())
        return;
    RetrieveDataAPI::create(RetrieveDataAPI::Purchase)->start();
}

void RetryPurchaseUtils::onRetrievePurchaseDataComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<RetrieveDataAPI*>(object);
    if (!call)
        return;
    inventoryData = call->getPurchaseItemList();
    setQueryInventoryStatus(true);
    std::vector<std::string> productIds;
    productIds.reserve(inventoryData.size());
    for (const PurchaseItem& item : inventoryData)
        productIds.push_back(item.itemID);
    PurchaseUtils::queryInventory(productIds);
}

void RetryPurchaseUtils::validatePurchase(const std::string& purchaseData, const std::string& signature,
                                          const std::string& purchaseItemID)
{
    stage::log("execute validatePurchase");
    // The receipt and its signature are what credits coins: the log says only how long they are.
    stage::log("receiptData: %s", redacted(purchaseData).c_str());
    stage::log("signatureData: %s", redacted(signature).c_str());
    stage::log("purchaseItemID: %s", purchaseItemID.c_str());
    if (purchaseData.empty()) {
        // Nothing the server could credit; a purchase already pending must not be overwritten.
        stage::log("no purchase data: nothing to validate");
        return;
    }
    if (!NetworkStatusCheckerUtils::isNetworkAvailable())
        return;
    cancelResend();
    if (purchaseData != chargedReceipt) {
        chargedReceipt = purchaseData;
        chargeFailures = 0;
    }
    Player* player = Player::shareInstance();
    // Without a session the charge sends nothing and nothing would end the wait: the purchase is
    // only kept pending then.
    if (!player->sid.empty()) {
        setQueryInventoryStatus(true);
        ChargeAPI::create("android", purchaseData, signature, purchaseItemID, "0")->start();
    }
    player->purchaseData = purchaseData;
    player->signature = signature;
    player->purchaseItemID = purchaseItemID;
    player->saveDataToLocal();
}

void RetryPurchaseUtils::onChargeAPIComplete(stage::Ref* object)
{
    stage::log("RetryPurchaseUtils::onChargeAPIComplete");
    auto* call = dynamic_cast<ChargeAPI*>(object);
    if (!call)
        return;
    if (call->getReceipt() == chargedReceipt) {
        chargeFailures = 0;
        cancelResend();
    }
    // The balance after the credit: the shop's top bar shows it when the shop closes, and a screen
    // that sells for coins (the last chapter at the game over) takes the bought coins at once
    // instead of refusing them as too few until some later status call.
    if (call->getCoins() >= 0) {
        Player* player = Player::shareInstance();
        player->coins = call->getCoins();
        player->saveDataToLocal();
    }
    // The purchase this charge credited: the profile's pending values may already have been
    // cleared by an inventory query that ended while the charge was under way.
    PurchaseUtils::consumePurchase(call->getReceipt().c_str(), call->getSignature().c_str());
}

void RetryPurchaseUtils::onQueryInventoryFinished(stage::Ref*)
{
    stage::log("RetryPurchaseUtils::onQueryInventoryFinished");
    setQueryInventoryStatus(false);
    // The pending purchase is dropped here; a re-send still waiting would bring it back. A real
    // purchase that is still unconsumed stays in the store, where the next inventory query finds it.
    cancelResend();
    Player* player = Player::shareInstance();
    player->purchaseData.clear();
    player->signature.clear();
    player->purchaseItemID.clear();
    player->saveDataToLocal();
}

void RetryPurchaseUtils::onErrorHandle(stage::Ref* object)
{
    stage::log("onErrorHandle");
    auto* call = dynamic_cast<ChargeAPI*>(object);
    if (!call)
        return;
    stage::log("RetryPurchaseUtils::onErrorHandle");
    stage::log("getReceipt: %s", redacted(call->getReceipt()).c_str());
    stage::log("getSignature: %s", redacted(call->getSignature()).c_str());
    stage::log("getItemID: %s", call->getItemID().c_str());
    // No end report follows a failed charge: until it is sent again nobody should wait for one.
    setQueryInventoryStatus(false);
    if (call->getReceipt() != chargedReceipt) {
        chargedReceipt = call->getReceipt();
        chargeFailures = 0;
    }
    ++chargeFailures;
    float delay = resendDelay(chargeFailures);
    stage::log("charge failed (%d, %d in a row): sent again in %g s", call->getStatusCode(), chargeFailures,
               static_cast<double>(delay));
    if (delay <= 0) {
        validatePurchase(call->getReceipt(), call->getSignature(), call->getItemID());
        return;
    }
    scheduleResend(call->getReceipt(), call->getSignature(), call->getItemID());
}

float RetryPurchaseUtils::resendDelay(int failures)
{
    if (failures <= 1)
        return 0;
    // 2 s after the second failure, doubling; the exponent is bounded before the power is taken.
    int exponent = std::min(failures - 1, 16);
    return std::min(std::ldexp(1.0f, exponent), kLongestResendDelay);
}

void RetryPurchaseUtils::scheduleResend(const std::string& purchaseData, const std::string& signature,
                                        const std::string& purchaseItemID)
{
    resendWaiting = true;
    scheduler().schedule(
        [this, purchaseData, signature, purchaseItemID](float) {
            resendWaiting = false;
            validatePurchase(purchaseData, signature, purchaseItemID);
        },
        this, kResendKey, 0, 0, resendDelay(chargeFailures), false);
}

void RetryPurchaseUtils::cancelResend()
{
    if (!resendWaiting)
        return;
    resendWaiting = false;
    scheduler().unschedule(kResendKey, this);
}
