#pragma once

#include "model/PurchaseItem.h"

#include "stage/Node.h"

#include <string>
#include <vector>

// The second half of a store purchase, made to survive interruptions: the purchase is kept
// pending in the profile ("purchaseData", "signature", "purchaseItemID") from the moment it is
// handed to the game server until the store reports that it has been consumed, so that a crash or
// a lost network at any step is resumed at the next start (the pending purchase is re-sent, or
// the store's inventory query finds the one never consumed). It also fetches the shop's product
// list.
//
// Life of a purchase: paid in the store -> validatePurchase (pending, charge sent) -> the server
// credits it ("CHARGE_API_NAME"; "already credited" counts as credited) -> consumePurchase in the
// store -> "QUERY_INVENTORY_FINISH_EVENT_NAME" -> pending cleared.
//
// A charge that fails is sent again: the first time at once, then after a delay that doubles with
// each further failure in a row (2 s, 4 s, 8 s ... up to 5 minutes, in game time), so that a
// receipt the server refuses for good does not loop against it; the purchase stays pending, and
// the next start sends it again. Without network the re-sending stops until the next start.
//
// The inventory-query status is true while a product-list fetch, a store query or a charge is
// under way and the store's end report is still to come; while a failed charge waits for its
// re-send it is false, so that nobody waits for an end that will not come.
//
// One instance for the whole run, created on first use; it observes "CHAREGE_ERROR_DELEGATE_NAME",
// "CHARGE_API_NAME", "RETRIEVE_PURCHASE_DATA_NAME" and "QUERY_INVENTORY_FINISH_EVENT_NAME" from
// its creation, ahead of any shop or top bar made later. Main thread only.
class RetryPurchaseUtils : public stage::Node {
public:
    static RetryPurchaseUtils* shareInstance();

    // Fetches the product list (with network), then asks the store for purchases never consumed.
    void queryInventory();
    // Hands a purchase to the game server and keeps it pending in the profile. Without network
    // nothing is sent and nothing recorded. An empty purchase data (no purchase to speak of) is
    // ignored, and leaves whatever is pending as it is.
    void validatePurchase(const std::string& purchaseData, const std::string& signature,
                          const std::string& purchaseItemID);

    std::vector<PurchaseItem> getInventoryData() const { return inventoryData; }
    bool getQueryInventoryStatus() const { return queryInventoryStatus; }
    void setQueryInventoryStatus(bool status) { queryInventoryStatus = status; }

    void onErrorHandle(stage::Ref* object);
    void onChargeAPIComplete(stage::Ref* object);
    void onRetrievePurchaseDataComplete(stage::Ref* object);
    void onQueryInventoryFinished(stage::Ref* object);

    // Charges that failed in a row for the purchase being charged (0 after a success), and whether
    // a re-send is waiting for its delay.
    int getChargeFailures() const { return chargeFailures; }
    bool isResendWaiting() const { return resendWaiting; }
    // The wait before the re-send that follows the `failures`-th failure in a row; 0 is at once.
    static float resendDelay(int failures);
    static constexpr float kLongestResendDelay = 300;

    // Connects the frame's purchase seams (start-up rule, top bar) to this instance; a seam that is
    // already connected is left as it is.
    static void connectToFrame();
    // Forgets the instance and its registrations, as a new process would start (tests).
    static void resetForTests();

protected:
    RetryPurchaseUtils();
    ~RetryPurchaseUtils() override;

private:
    void scheduleResend(const std::string& purchaseData, const std::string& signature,
                        const std::string& purchaseItemID);
    void cancelResend();

    std::vector<PurchaseItem> inventoryData;
    bool queryInventoryStatus = false;
    int chargeFailures = 0;
    bool resendWaiting = false;
    // The receipt whose charges `chargeFailures` counts.
    std::string chargedReceipt;
};
