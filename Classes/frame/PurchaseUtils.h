#pragma once

#include "frame/Callbacks.h"

#include <string>
#include <vector>

// The store, through the host's PurchaseUtils object. Main thread only.
class PurchaseUtils {
public:
    // Buys `productId`; the answer comes through "onGetPurchaseData". A callback handed to a host
    // without a store is deleted at once without being called.
    static void purchaseInventory(PurchaseDataCallbackBase* callback, const char* productId, int requestCode);
    // "queryInventoryFinish" follows when the store has consumed the purchase.
    static void consumePurchase(const char* purchaseData, const char* signature);
    // "queryInventoryFinish" follows when the query has finished; a purchase the store still holds
    // unconsumed is handed to "validatePurchase".
    static void queryInventory(const std::vector<std::string>& productIds);
};
