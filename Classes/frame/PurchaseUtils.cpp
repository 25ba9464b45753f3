/*
 * Passes purchases, consumption and inventory queries to the host's store object; the answers
 * arrive later through the native entry points, not from these calls.
 */
#include "frame/PurchaseUtils.h"

#include "frame/HostClasses.h"

namespace {

host::HostMethod store(const char* name, const char* signature)
{
    return HostClasses::utility("getPurchaseUtilsObject", HostClasses::purchaseUtils, name, signature);
}

} // namespace

void PurchaseUtils::purchaseInventory(PurchaseDataCallbackBase* callback, const char* productId, int requestCode)
{
    bool reached = host::callVoid(
        store("purchaseInventory", "(JLjava/lang/String;I)V"),
        { host::pointerToLong(callback), std::string(productId ? productId : ""), std::int32_t(requestCode) });
    // The callback travels to Java as a plain number. If the call never got there, nothing would
    // ever bring that number back, and the callback would leak.
    if (!reached)
        delete callback;
}

void PurchaseUtils::consumePurchase(const char* purchaseData, const char* signature)
{
    host::callVoid(store("consumePurchase", "(Ljava/lang/String;Ljava/lang/String;)V"),
                   { std::string(purchaseData ? purchaseData : ""), std::string(signature ? signature : "") });
}

void PurchaseUtils::queryInventory(const std::vector<std::string>& productIds)
{
    host::callVoid(store("queryInventory", "(Ljava/util/ArrayList;)V"), { productIds });
}
