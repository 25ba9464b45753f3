/*
 * Gives each layer of the family its reaction to failed server calls. The constructor subscribes
 * to two notifications and the destructor unsubscribes. An ordinary failure first goes through
 * claimedAbove: if a descendant claims it, this layer just drops its loading overlay, otherwise
 * onErrorHandle returns to the login scene, shows an alert or joins the one already shown. A
 * version failure goes straight to its own handler.
 */
#include "Utils/ZuLayerColor.h"

#include "api/APIBase.h"
#include "frame/FacebookUtils.h"
#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "model/Player.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/LoadingLayer.h"

#include "stage/NotificationCenter.h"

#include <vector>

ZuLayerColor::ZuLayerColor()
{
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &ZuLayerColor::onErrorNotification, ERROR_DELEGATE_NAME);
    centre->addObserver(this, &ZuLayerColor::onVersionErrorNotification, VERSION_ERROR_DELEGATE_NAME);
}

ZuLayerColor::~ZuLayerColor()
{
    // Undoes the constructor's subscriptions, so a later posting does not reach a destroyed layer.
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->removeObserver(this, ERROR_DELEGATE_NAME);
    centre->removeObserver(this, VERSION_ERROR_DELEGATE_NAME);
}

void ZuLayerColor::setAllButtonEnabled(bool)
{
}

std::string ZuLayerColor::errorMessageFor(int statusCode, const std::string& errorText)
{
    const char* sentence = nullptr;
    switch (statusCode) {
    case APIBase::kTransferFailedWithNetwork: sentence = "Server is now busy. Try again later."; break;
    case APIBase::kNoNetwork: sentence = "Problem connecting."; break;
    case APIBase::kFailure: sentence = "Oops! There is a problem with the server."; break;
    // Empty text tells onErrorHandle to show no alert for this code.
    default: return {};
    }
    return "Error message: " + errorText + "(" + std::to_string(statusCode) + ")\n" + sentence;
}

void ZuLayerColor::onErrorHandle(stage::Ref* object)
{
    // Kept alive while the handler may replace the scene (which can release this layer).
    stage::RefPtr<ZuLayerColor> protector(this);
    // An object that is not a server call gets no alert and no scene change; only the loading
    // overlay goes.
    if (auto* call = dynamic_cast<APIBase*>(object)) {
        int code = call->getStatusCode();
        if (code == APIBase::kTokenRefused) {
            Player* player = Player::shareInstance();
            // The refused token is cleared and saved, and the session cleared, before the login
            // scene is asked for, so that scene does not start from the old token.
            player->facebookToken.clear();
            player->saveDataToLocal();
            FacebookUtils::clearSession();
            ScreenConnections::replaceWithLoginScene();
        } else if (std::string message = errorMessageFor(code, call->getErrorMessage()); !message.empty()) {
            // Any error alert in the same tree is reused, even one with a different message; this
            // layer is then only added to those it hands back to. The new message is not shown.
            if (AlertMessageBoxLayer* shown = errorAlertOnScreen()) {
                shown->alsoHandBackTo(this);
            } else if (AlertMessageBoxLayer* alert = AlertMessageBoxLayer::create("System", message)) {
                // The mark is what lets errorAlertOnScreen find this alert when the next layer
                // handles the same failure.
                alert->markAsErrorAlert();
                addChild(alert);
            }
        }
    }
    // Reached on every path, also after the scene was replaced, which is why the protector must
    // last until here.
    removeLoadingLayer();
}

namespace {

AlertMessageBoxLayer* findErrorAlert(stage::Node& node)
{
    if (auto* alert = dynamic_cast<AlertMessageBoxLayer*>(&node); alert && alert->isErrorAlert())
        return alert;
    // Searches depth first, a node before its children, and stops at the first marked alert.
    for (stage::Node* child : node.getChildren()) {
        if (AlertMessageBoxLayer* found = findErrorAlert(*child))
            return found;
    }
    return nullptr;
}

} // namespace

AlertMessageBoxLayer* ZuLayerColor::errorAlertOnScreen()
{
    stage::Node* root = this;
    // Climbs to the topmost parent. A layer without a parent is its own root, so only its own
    // subtree is searched.
    while (root->getParent())
        root = root->getParent();
    return findErrorAlert(*root);
}

bool ZuLayerColor::claimsFailure(stage::Ref*) const
{
    return false;
}

bool ZuLayerColor::claimedAbove(stage::Ref* object) const
{
    // Starts from the children, so a claim by this layer itself does not count. The order of the
    // walk does not matter, since one claim is enough.
    std::vector<const stage::Node*> pending(getChildren().begin(), getChildren().end());
    while (!pending.empty()) {
        const stage::Node* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        if (const auto* layer = dynamic_cast<const ZuLayerColor*>(node); layer && layer->claimsFailure(object))
            return true;
        pending.insert(pending.end(), node->getChildren().begin(), node->getChildren().end());
    }
    return false;
}

void ZuLayerColor::onErrorNotification(stage::Ref* object)
{
    if (claimedAbove(object)) {
        removeLoadingLayer();
        return;
    }
    onErrorHandle(object);
}

void ZuLayerColor::onVersionErrorNotification(stage::Ref*)
{
    onVersionErrorHandle();
}

void ZuLayerColor::onVersionErrorHandle()
{
    removeLoadingLayer();
    Player* player = Player::shareInstance();
    player->isNewestVersion = false;
    player->saveDataToLocal();
}

void ZuLayerColor::showSystemAlert(const std::string& message, int zOrder)
{
    if (AlertMessageBoxLayer* alert = AlertMessageBoxLayer::create("System", message))
        addChild(alert, zOrder);
}

void ZuLayerColor::addLoadingLayer()
{
    // Calls do not add up: after two adds a single remove takes the overlay away.
    if (loadingLayer)
        return;
    if (LoadingLayer* overlay = LoadingLayer::create()) {
        // The child list keeps the overlay alive; the weak pointer stored next does not.
        addChild(overlay, kLoadingLayerZOrder);
        loadingLayer = overlay;
    }
}

void ZuLayerColor::removeLoadingLayer()
{
    // The weak pointer gives null once the overlay is destroyed, and the parent check covers one
    // already detached but still alive.
    if (stage::Node* overlay = loadingLayer.get()) {
        if (overlay->getParent())
            overlay->removeFromParent();
    }
    loadingLayer = nullptr;
}
