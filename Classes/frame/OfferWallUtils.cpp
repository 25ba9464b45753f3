#include "frame/OfferWallUtils.h"

#include "frame/HostClasses.h"

namespace {

OfferWallUtils::OfferWallOpenedHook offerWallOpened = nullptr;

host::HostMethod offerWall(const char* name, const char* signature)
{
    return HostClasses::utility("getOfferWallUtilsObject", HostClasses::offerWallUtils, name, signature);
}

host::HostMethod connection(const char* name)
{
    return host::HostMethod::onObject(
        {HostClasses::tapjoyConnect, "getTapjoyConnectInstance", "()Lcom/tapjoy/TapjoyConnect;"},
        {HostClasses::tapjoyConnect, name, "()V"});
}

} // namespace

void OfferWallUtils::requestTapjoyConnect(const char* applicationId, const char* secretKey)
{
    host::callVoid(offerWall("requestTapjoyConnect", "(Ljava/lang/String;Ljava/lang/String;)V"),
                   {std::string(applicationId ? applicationId : ""), std::string(secretKey ? secretKey : "")});
}

void OfferWallUtils::showTapjoyOfferWall(const char* userId)
{
    bool opened = host::callVoid(offerWall("showTapjoyOfferWall", "(Ljava/lang/String;)V"),
                                 {std::string(userId ? userId : "")});
    if (opened && offerWallOpened)
        offerWallOpened();
}

void OfferWallUtils::resumeTapjoy()
{
    host::callVoid(connection("appResume"));
}

void OfferWallUtils::pauseTapjoy()
{
    host::callVoid(connection("appPause"));
}

void OfferWallUtils::setOfferWallOpenedHook(OfferWallOpenedHook hook)
{
    offerWallOpened = hook;
}
