/*
 * Forwards offer wall calls to Java over two routes: requests go to the host's own utility object,
 * while pause and resume go straight to the SDK's connection instance. Null text is passed on as
 * an empty string.
 */
#include "frame/OfferWallUtils.h"

#include "frame/HostClasses.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"

namespace {

host::HostMethod offerWall(const char* name, const char* signature)
{
    return HostClasses::utility("getOfferWallUtilsObject", HostClasses::offerWallUtils, name, signature);
}

host::HostMethod connection(const char* name)
{
    // The first triple tells how the instance is obtained, the second which method runs on it; the
    // fixed "()V" means that method must take no arguments and return nothing.
    return host::HostMethod::onObject(
        { HostClasses::tapjoyConnect, "getTapjoyConnectInstance", "()Lcom/tapjoy/TapjoyConnect;" },
        { HostClasses::tapjoyConnect, name, "()V" });
}

} // namespace

void OfferWallUtils::requestTapjoyConnect(const char* applicationId, const char* secretKey)
{
    host::callVoid(offerWall("requestTapjoyConnect", "(Ljava/lang/String;Ljava/lang/String;)V"),
                   { std::string(applicationId ? applicationId : ""), std::string(secretKey ? secretKey : "") });
}

void OfferWallUtils::showTapjoyOfferWall(const char* userId)
{
    bool opened = host::callVoid(offerWall("showTapjoyOfferWall", "(Ljava/lang/String;)V"),
                                 { std::string(userId ? userId : "") });
    if (opened) {
        host::AnalyticsRecorder::shared().logEvent(
            "clickFreeGoldPurchasedEvent", { { "player_coins", std::int64_t(Player::shareInstance()->coins) } });
    }
}

void OfferWallUtils::resumeTapjoy()
{
    host::callVoid(connection("appResume"));
}

void OfferWallUtils::pauseTapjoy()
{
    host::callVoid(connection("appPause"));
}
