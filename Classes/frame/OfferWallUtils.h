#pragma once

// The offer wall, through the host's OfferWallUtils object and the offer wall SDK's own
// connection instance. Main thread only.
class OfferWallUtils {
public:
    static void requestTapjoyConnect(const char* applicationId, const char* secretKey);
    // Opens the offer wall for the player `userId`. When the host opened it, the hook set with
    // setOfferWallOpenedHook runs afterwards (the analytics event of the opening is sent there).
    static void showTapjoyOfferWall(const char* userId);
    static void resumeTapjoy();
    static void pauseTapjoy();

    using OfferWallOpenedHook = void (*)();
    static void setOfferWallOpenedHook(OfferWallOpenedHook hook);
};
