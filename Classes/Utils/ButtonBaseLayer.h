#pragma once

#include "Utils/ZuLayerColor.h"

#include "model/FacebookRequest.h"

#include "stage/ControlButton.h"

#include <vector>

namespace stage {
class Label;
class Layer;
class Sprite;
} // namespace stage
class ZuControlButton;

// The shared buttons of a scene's button layer, over the background's top bar: back
// ("backButton"), mail with the count of waiting requests on its badge ("mailButton", "mailBadge",
// "mailBadgeLabel"), coins showing the balance ("coinButton", "coinLabel") and, on some screens,
// the daily bonus ("bonusButton"). It keeps the coin count and the badge current from the server
// calls' notifications, opens the coin shop, the friend list and the bonus announcement, and shows
// the version dialog. Main thread only.
//
// Observed from initialisation to destruction: "UPDATE_MAIL_EVENT_NAME" (-> updateMailUI),
// "REQUEST_LIST_API_NAME", "USER_STATUS_API_NAME", "GET_BONUS_API_NAME"; and
// "QUERY_INVENTORY_FINISH_EVENT_NAME" from a coin-button press until its own query has finished.
class ButtonBaseLayer : public ZuLayerColor {
public:
    // `withBonusButton`: the game, new-chapter and game-over screens want one. Autoreleased; null
    // when initialisation fails.
    static ButtonBaseLayer* create(bool withBonusButton);

    virtual void onMailButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    virtual void onCoinButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    virtual void onGetBonusButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    // The coin title: "x" followed by `coins`.
    virtual void setCoin(int coins);
    // The coin shop's status: false when it has closed (the title shows the profile's coins again).
    virtual void setPurchaseLayerStatus(bool open);
    // Asks for the waiting requests (with network).
    virtual void updateMailUI();
    // Asks for the user status, which brings the coins (with network).
    virtual void updateCoin();
    // The friend list with a copy of the requests, at z-order 10.
    virtual void addFriendListViewLayer();
    virtual void onGetRequestAPIComplete(stage::Ref* object);
    virtual void onUserStatusAPIComplete(stage::Ref* object);
    virtual void onGetBonusAPIComplete(stage::Ref* object);
    virtual void onQueryInventoryFinished();

    // The back key and the buttons together.
    void setAllButtonEnabled(bool enabled) override;
    // True when the network is there. Without it a press that needs the server ends: the alert
    // "System" / "Problem connecting." comes up, `alertZOrder` among this layer's children (its
    // closing gives the buttons back), and the answer is false.
    bool networkOrAlert(int alertZOrder = 0);
    // A failed bonus claim that shows no alert gives the buttons back.
    void onErrorHandle(stage::Ref* object) override;
    // The version dialog, over disabled buttons.
    void onVersionErrorHandle() override;
    // Back to the map scene.
    void keyBackClicked() override;

    ZuControlButton* getBackButton() const { return backButton; }
    ZuControlButton* getMailButton() const { return mailButton; }
    ZuControlButton* getCoinButton() const { return coinButton; }
    ZuControlButton* getBonusButton() const { return bonusButton; }
    stage::Sprite* getMailBadge() const { return mailBadge; }
    stage::Label* getMailBadgeLabel() const { return mailBadgeLabel; }
    const std::vector<FacebookRequest>& getRequests() const { return requests; }
    stage::Layer* getPurchaseLayer() const { return purchaseLayer.get(); }

    static constexpr int kFriendListZOrder = 10;
    static constexpr const char* kProblemConnecting = "Problem connecting.";

protected:
    ButtonBaseLayer() = default;
    ~ButtonBaseLayer() override;
    bool initWithBonusButton(bool withBonusButton);

    // Children of the layer (the badge a child of the mail button); none when the picture is
    // missing, the bonus button none on screens without it.
    ZuControlButton* backButton = nullptr;
    ZuControlButton* mailButton = nullptr;
    ZuControlButton* coinButton = nullptr;
    ZuControlButton* bonusButton = nullptr;
    std::vector<FacebookRequest> requests;
    stage::Sprite* mailBadge = nullptr;
    stage::Label* mailBadgeLabel = nullptr;
    stage::WeakPtr<stage::Layer> purchaseLayer;
    bool inventoryQueried = false;

private:
    void onBackButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onUpdateMailNotification(stage::Ref* object);
    void onQueryInventoryNotification(stage::Ref* object);
    void addMailBadge();
    // Starts the purchase retry's inventory query; false when it is not connected.
    bool startInventoryQuery();
    void stopWaitingForInventory();

    // This layer's own bonus claim is under way.
    bool bonusRequested = false;
};
