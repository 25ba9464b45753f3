#pragma once

// The offer wall, through the host's OfferWallUtils object and the offer wall SDK's own
// connection instance. Main thread only.
class OfferWallUtils {
public:
    static void requestTapjoyConnect(const char* applicationId, const char* secretKey);
    // Opens the offer wall for the player `userId` (callers pass the profile's "uid"); when the host
    // opened it, logs the analytics event "clickFreeGoldPurchasedEvent" with "player_coins", the
    // profile's coins. A host without an offer wall opens and logs nothing.
    static void showTapjoyOfferWall(const char* userId);
    static void resumeTapjoy();
    static void pauseTapjoy();
};
