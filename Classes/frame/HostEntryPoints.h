#pragma once

#include <cstdint>
#include <string>

// The host's answers, as plain C++ functions. The exported JNI entry points convert their Java
// values and call these; a native host calls them directly. A callback travels as its address
// widened to a long: the entry point turns it back, calls it once and deletes it. A zero callback
// is ignored (nothing to call).
//
// Threads: the entry points that only post a notification (updateCoinCount, queryInventoryFinish,
// onInterstitialAdCloseCallback, onGcmCallback) may be called on any thread; all the others run
// screen code or write the profile and must be called on the main thread.
class HostEntryPoints {
public:
    static void onGetLineInstalledResult(std::int64_t callback, bool installed);
    static void onGetSDcardPath(std::int64_t callback, std::string path);
    static void onGetSDKVersion(std::int64_t callback, std::string version);
    static void onGetDeviceName(std::int64_t callback, std::string name);
    static void updateCoinCount();

    static void onGetFacebookToken(std::int64_t callback, std::string token);
    static void onGetFacebookUserID(std::int64_t callback, std::string ids);
    // `userData` is handed back as the pointer that the social network call was given.
    static void onFacebookResult(std::int64_t callback, std::int32_t result, std::int64_t userData);
    static void onGetHelpConfirm(std::int64_t callback);

    static void onGetPurchaseData(std::int64_t callback, std::string purchaseData, std::string signature,
                                  std::string productId, std::int32_t code);
    // Reads "receiptData", "signatureData" and "purchaseItemID" from the JSON text (all three
    // empty when it is not JSON, a missing or non-text member empty) and hands them to the purchase
    // retry (FrameConnections::validatePurchase).
    static void validatePurchase(const std::string& json);
    static void queryInventoryFinish();

    // Runs the network test, which may start a session recovery; its answer is not used.
    static void onNetworkStatusChanged();
    static void onInterstitialAdCloseCallback();
    static void onGcmCallback();
    // Stores the push token as the profile's "deviceToken", saves the profile, logs "Device token: %s".
    static void onGetGcmDeviceToken(const std::string& token);
};
