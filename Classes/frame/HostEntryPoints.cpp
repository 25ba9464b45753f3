/*
 * Receives the host's answers and passes them into the game. Answers to an earlier request carry a
 * callback address, which is turned back into an object, called and freed. Other events become
 * notifications posted for the main thread, go to a connected subsystem or update the profile.
 * Because the callback is freed after the call, the host may use an address for one answer only.
 */
#include "frame/HostEntryPoints.h"

#include "frame/Callbacks.h"
#include "frame/FrameConnections.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationHandler.h"
#include "frame/NotificationNames.h"
#include "host/HostChannel.h"
#include "model/Player.h"
#include "stage/JsonTree.h"
#include "stage/Log.h"
#include "Utils/StringUtils.h"

#include <memory>

namespace {

// Takes ownership of the callback behind `address`: it is deleted when the answer has been given.
template <typename Callback>
std::unique_ptr<Callback> adopt(std::int64_t address)
{
    return std::unique_ptr<Callback>(host::longToPointer<Callback>(address));
}

void answerString(std::int64_t callback, std::string value)
{
    // A zero address gives an empty pointer and skips the call. Otherwise the owner lives to the
    // end of the if statement, so the callback is deleted after it has returned, even if it
    // throws.
    if (auto answer = adopt<StringCallbackBase>(callback))
        (*answer)(std::move(value));
}

// Copies the text out, so the result does not depend on the tree staying alive. A value that is
// not text comes back as an empty string.
std::string memberText(const stage::JsonItem& root, const char* name)
{
    auto value = root.get(name).getString();
    return value ? std::string(*value) : std::string();
}

} // namespace

void HostEntryPoints::onGetLineInstalledResult(std::int64_t callback, bool installed)
{
    if (auto answer = adopt<BoolCallbackBase>(callback))
        (*answer)(installed);
}

void HostEntryPoints::onGetSDcardPath(std::int64_t callback, std::string path)
{
    answerString(callback, std::move(path));
}

void HostEntryPoints::onGetSDKVersion(std::int64_t callback, std::string version)
{
    answerString(callback, std::move(version));
}

void HostEntryPoints::onGetDeviceName(std::int64_t callback, std::string name)
{
    answerString(callback, std::move(name));
}

void HostEntryPoints::updateCoinCount()
{
    // Posts the same event as onGcmCallback(); no coin count is passed along or changed here.
    NotificationHandler::postNotificationOnMainThread(UPDATE_MAIL_EVENT_NAME);
}

void HostEntryPoints::onGetFacebookToken(std::int64_t callback, std::string token)
{
    answerString(callback, std::move(token));
}

void HostEntryPoints::onGetFacebookUserID(std::int64_t callback, std::string ids)
{
    answerString(callback, std::move(ids));
}

void HostEntryPoints::onFacebookResult(std::int64_t callback, std::int32_t result, std::int64_t userData)
{
    // Only the callback is owned and deleted. `userData` is handed over as a bare pointer, so
    // freeing what it points to remains the business of whoever supplied it.
    if (auto answer = adopt<FacebookCallbackBase>(callback))
        (*answer)(result, host::longToPointer<void>(userData));
}

void HostEntryPoints::onGetHelpConfirm(std::int64_t callback)
{
    if (auto answer = adopt<VoidCallbackBase>(callback))
        (*answer)();
}

void HostEntryPoints::onGetPurchaseData(std::int64_t callback, std::string purchaseData, std::string signature,
                                        std::string productId, std::int32_t code)
{
    if (auto answer = adopt<PurchaseDataCallbackBase>(callback))
        (*answer)(std::move(purchaseData), std::move(signature), std::move(productId), code);
}

void HostEntryPoints::validatePurchase(const std::string& json)
{
    stage::log("validatePurchase");
    std::string receiptData;
    std::string signatureData;
    std::string purchaseItemId;
    stage::JsonTree tree;
    // A failed parse does not end the method: the three texts stay empty and the connected
    // purchase retry is still called with them.
    if (tree.parse(json)) {
        receiptData = memberText(tree.root(), "receiptData");
        signatureData = memberText(tree.root(), "signatureData");
        purchaseItemId = memberText(tree.root(), "purchaseItemID");
    }
    // The receipt and its signature are what credits coins: the log says only how long they are.
    stage::log("receiptData: %s", redacted(receiptData).c_str());
    stage::log("signatureData: %s", redacted(signatureData).c_str());
    stage::log("purchaseItemID: %s", purchaseItemId.c_str());
    // The pointer is null until GameApplication::connectSubsystems() has run; a purchase reported
    // before that is logged but not passed on.
    if (FrameConnections::validatePurchase)
        FrameConnections::validatePurchase(receiptData, signatureData, purchaseItemId);
}

void HostEntryPoints::queryInventoryFinish()
{
    NotificationHandler::postNotificationOnMainThread(QUERY_INVENTORY_FINISH_EVENT_NAME);
}

void HostEntryPoints::onNetworkStatusChanged()
{
    (void)NetworkStatusCheckerUtils::isNetworkAvailable();
}

void HostEntryPoints::onInterstitialAdCloseCallback()
{
    NotificationHandler::postNotificationOnMainThread(AD_CLOSE_EVENT_NAME);
}

void HostEntryPoints::onGcmCallback()
{
    NotificationHandler::postNotificationOnMainThread(UPDATE_MAIL_EVENT_NAME);
}

void HostEntryPoints::onGetGcmDeviceToken(const std::string& token)
{
    Player* player = Player::shareInstance();
    // The token is replaced in memory and saved at once, so it does not depend on the save in
    // onEnterBackground(). The log gets a redacted form.
    player->deviceToken = token;
    player->saveDataToLocal();
    stage::log("Device token: %s", redacted(token).c_str());
}
