/*
 * Runs the buttons that scenes share and keeps the coin count and the mail badge up to date.
 * initWithBonusButton() registers for the server calls' notifications, then builds the buttons
 * from a table. Mail, coin and bonus presses first disable all the buttons, then check the
 * network; a path that ends up opening nothing has to enable them again. Answers come back as
 * notifications, which refresh the titles or open the next layer. Two flags, inventoryQueried and
 * bonusRequested, tell this layer's own requests from those of other screens.
 */
#include "Utils/ButtonBaseLayer.h"

#include "api/GetBonusAPI.h"
#include "api/RequestListAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/Callbacks.h"
#include "frame/FrameConnections.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationNames.h"
#include "frame/ScreenConnections.h"
#include "model/Player.h"
#include "model/PurchaseItem.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/Log.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

std::string coinTitle(int coins)
{
    return "x" + std::to_string(coins);
}

constexpr const char* kNewerVersion = "Please install the latest version to ensure best game experience.";

} // namespace

ButtonBaseLayer* ButtonBaseLayer::create(bool withBonusButton)
{
    auto* layer = new ButtonBaseLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initWithBonusButton(withBonusButton));
}

ButtonBaseLayer::~ButtonBaseLayer()
{
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    // The inventory name is included because the layer can be destroyed while a coin press is
    // still waiting for its query. An observer left behind could be called on a destroyed layer.
    for (const char* name : { UPDATE_MAIL_EVENT_NAME, REQUEST_LIST_API_NAME, USER_STATUS_API_NAME, GET_BONUS_API_NAME,
                              QUERY_INVENTORY_FINISH_EVENT_NAME })
        centre->removeObserver(this, name);
}

bool ButtonBaseLayer::initWithBonusButton(bool withBonusButton)
{
    // An alpha of 0 makes the layer fully transparent, so what lies beneath it stays visible.
    if (!initWithColor(stage::Color4B { 255, 255, 255, 0 }))
        return false;
    setKeypadEnabled(true);

    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &ButtonBaseLayer::onUpdateMailNotification, UPDATE_MAIL_EVENT_NAME);
    centre->addObserver(this, &ButtonBaseLayer::onGetRequestAPIComplete, REQUEST_LIST_API_NAME);
    centre->addObserver(this, &ButtonBaseLayer::onUserStatusAPIComplete, USER_STATUS_API_NAME);
    centre->addObserver(this, &ButtonBaseLayer::onGetBonusAPIComplete, GET_BONUS_API_NAME);

    // The shared buttons, added in this order. Positions are centres in the layer, from the
    // visible size and the button's own size.
    struct ButtonRow {
        const char* name;
        const char* normalPicture;
        const char* pressedPicture;
        // The member that receives the finished button. It stays null for a row that is skipped,
        // which is why the code that uses these members tests them first.
        ZuControlButton* ButtonBaseLayer::*field;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        stage::Vec2 (*position)(stage::Size visible, stage::Size button);
        void (ButtonBaseLayer::*handler)(stage::Ref*, stage::ControlEvent);
        bool wanted;
    };
    // On a visible area of 640 x 960 the centres are (50, 890) for back, (150, 890) for mail and
    // (540, 890) for coins. A bonus button 100 wide sits at (590, 432), its right side on the
    // screen's edge.
    const ButtonRow rows[] = {
        { "backButton", "button_back_normal.png", "button_back_pressed.png", &ButtonBaseLayer::backButton,
          [](stage::Size v, stage::Size) {
              return stage::Vec2 { 50, v.height - 70 };
          },
          &ButtonBaseLayer::onBackButtonClicked, true },
        { "mailButton", "button_mail_normal.png", "button_mail_pressed.png", &ButtonBaseLayer::mailButton,
          [](stage::Size v, stage::Size) {
              return stage::Vec2 { 150, v.height - 70 };
          },
          &ButtonBaseLayer::onMailButtonClicked, true },
        { "coinButton", "button_coin_normal.png", "button_coin_pressed.png", &ButtonBaseLayer::coinButton,
          [](stage::Size v, stage::Size) {
              return stage::Vec2 { v.width - 100, v.height - 70 };
          },
          &ButtonBaseLayer::onCoinButtonClicked, true },
        { "bonusButton", "button_bonus_normal.png", "button_bonus_pressed.png", &ButtonBaseLayer::bonusButton,
          [](stage::Size v, stage::Size b) {
              return stage::Vec2 { v.width - b.width / 2, 9 * v.height / 20 };
          },
          &ButtonBaseLayer::onGetBonusButtonClicked, withBonusButton },
    };
    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    for (const ButtonRow& row : rows) {
        if (!row.wanted)
            continue;
        stage::Label* title = nullptr;
        // The title has to exist before the button, because the factory takes it as an argument;
        // its position waits until the button's size is known.
        if (row.field == &ButtonBaseLayer::coinButton) {
            title = stage::Label::create(coinTitle(Player::shareInstance()->coins), "Thonburi", 32);
            title->setName("coinLabel");
        }
        ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(title, row.normalPicture, nullptr,
                                                                                   row.pressedPicture, nullptr);
        if (!button)
            continue;
        stage::Size own = button->getPreferredSize();
        if (title)
            title->setPosition(own.width / 2 + 15, own.height - 30);
        button->setPosition(row.position(visible, own));
        button->setName(row.name);
        button->addTargetWithActionForControlEvents(this, row.handler, stage::ControlEvent::TouchUpInside);
        this->*row.field = button;
        addChild(button);
    }
    addMailBadge();
    // Comes last, so that the observer for the answer is registered and the badge that shows it
    // has been built.
    updateMailUI();
    return true;
}

// Hangs a hidden badge on the mail button; onGetRequestAPIComplete() shows it when requests are
// waiting. If the button or the picture is missing, both badge members stay null.
void ButtonBaseLayer::addMailBadge()
{
    if (!mailButton)
        return;
    mailBadge = stage::Sprite::create("button_level_normal.png");
    if (!mailBadge)
        return;
    stage::Size mail = mailButton->getPreferredSize();
    stage::Size badge = mailBadge->getContentSize();
    // Makes the badge 85% as wide as the mail button: for a button 100 wide and a picture 170 wide
    // the scale is 0.5. A width of zero would be divided by, so it is skipped.
    if (badge.width > 0)
        mailBadge->setScale(0.85f * mail.width / badge.width);
    mailBadge->setPosition(mail.width, 0.8f * mail.height);
    mailBadge->setVisible(false);
    mailBadge->setName("mailBadge");
    mailBadgeLabel = stage::Label::create("", "Thonburi", 40);
    // Uses the picture's unscaled size, because the label is a child of the badge and is scaled
    // along with it.
    mailBadgeLabel->setPosition(badge.width / 2, badge.height / 2 + 5);
    mailBadgeLabel->setName("mailBadgeLabel");
    mailBadge->addChild(mailBadgeLabel);
    mailButton->addChild(mailBadge);
}

void ButtonBaseLayer::setAllButtonEnabled(bool enabled)
{
    setKeypadEnabled(enabled);
    for (ZuControlButton* button : { backButton, mailButton, coinButton, bonusButton }) {
        if (button)
            button->setEnabled(enabled);
    }
}

// Callers disable the buttons before asking. On false they just return, and closing the alert is
// what enables the buttons again.
bool ButtonBaseLayer::networkOrAlert(int alertZOrder)
{
    if (NetworkStatusCheckerUtils::isNetworkAvailable())
        return true;
    showSystemAlert(kProblemConnecting, alertZOrder);
    return false;
}

void ButtonBaseLayer::keyBackClicked()
{
    ScreenConnections::replaceWithMapScene();
}

void ButtonBaseLayer::onBackButtonClicked(stage::Ref*, stage::ControlEvent)
{
    keyBackClicked();
}

void ButtonBaseLayer::onMailButtonClicked(stage::Ref*, stage::ControlEvent)
{
    setAllButtonEnabled(false);
    if (!networkOrAlert())
        return;
    if (mailBadge)
        mailBadge->setVisible(false);
    addFriendListViewLayer();
    // The list has to be handed over before it is cleared. Until the next request answer refills
    // it, another press opens the friend list with no requests.
    requests.clear();
}

void ButtonBaseLayer::addFriendListViewLayer()
{
    stage::Layer* friendList = ScreenConnections::createFriendListViewLayer(requests, nullptr);
    if (!friendList) {
        // Nothing opened: the buttons must not stay disabled.
        setAllButtonEnabled(true);
        return;
    }
    addChild(friendList, kFriendListZOrder);
}

void ButtonBaseLayer::onCoinButtonClicked(stage::Ref*, stage::ControlEvent)
{
    // Reset on each press, so that onQueryInventoryFinished() can tell the end of another screen's
    // query from the end of this layer's own.
    inventoryQueried = false;
    setAllButtonEnabled(false);
    if (!networkOrAlert())
        return;
    // Registered before any query is started, so that one finishing at once is still heard.
    stage::NotificationCenter::getInstance()->addObserver(this, &ButtonBaseLayer::onQueryInventoryNotification,
                                                          QUERY_INVENTORY_FINISH_EVENT_NAME);
    if (FrameConnections::getQueryInventoryStatus && FrameConnections::getQueryInventoryStatus()) {
        // Another screen's query is under way: wait for it, then run this layer's own.
        addLoadingLayer();
        return;
    }
    if (!startInventoryQuery())
        stopWaitingForInventory();
}

// Starts this layer's own query through the connected function and reports whether there was one
// to call.
bool ButtonBaseLayer::startInventoryQuery()
{
    if (!FrameConnections::queryInventory) {
        stage::log("layer not connected: purchase retry");
        return false;
    }
    // Set before the call: should the query finish inside it, onQueryInventoryFinished() already
    // sees the flag and opens the shop instead of querying again.
    inventoryQueried = true;
    FrameConnections::queryInventory();
    return true;
}

// Takes back what a coin press set up when no query can be started: the observer, the loading
// layer and the disabled buttons.
void ButtonBaseLayer::stopWaitingForInventory()
{
    stage::NotificationCenter::getInstance()->removeObserver(this, QUERY_INVENTORY_FINISH_EVENT_NAME);
    removeLoadingLayer();
    setAllButtonEnabled(true);
}

void ButtonBaseLayer::onQueryInventoryNotification(stage::Ref*)
{
    onQueryInventoryFinished();
}

// Runs once or twice for each press. If another screen's query was under way, the first
// notification finds inventoryQueried false and starts this layer's own query, and the second
// opens the shop. If none was, the flag is already true at the first notification and the shop
// opens then.
void ButtonBaseLayer::onQueryInventoryFinished()
{
    if (!inventoryQueried) {
        if (!startInventoryQuery())
            stopWaitingForInventory();
        return;
    }
    // Stops listening before the shop opens, so that a later query's end doesn't open a second
    // one.
    stage::NotificationCenter::getInstance()->removeObserver(this, QUERY_INVENTORY_FINISH_EVENT_NAME);
    removeLoadingLayer();
    std::vector<PurchaseItem> items;
    // With no data function connected the shop is still opened, with an empty item list.
    if (FrameConnections::getInventoryData)
        items = FrameConnections::getInventoryData();
    // The buttons are still disabled from the press. The second callback is the shop's means of
    // enabling them; the first reports its closing.
    stage::Layer* shop = ScreenConnections::createPurchaseLayer(
        new BoolCallback<ButtonBaseLayer>(this, &ButtonBaseLayer::setPurchaseLayerStatus),
        new BoolCallback<ButtonBaseLayer>(this, &ButtonBaseLayer::setAllButtonEnabled), items);
    if (!shop) {
        setAllButtonEnabled(true);
        return;
    }
    // Held weakly: adding the shop as a child is what keeps it alive, and this member doesn't
    // prolong its life.
    purchaseLayer = shop;
    addChild(shop);
}

void ButtonBaseLayer::setPurchaseLayerStatus(bool open)
{
    // Opening needs no work here, since onQueryInventoryFinished() records the shop itself. On
    // closing, the coins are read from the profile without a server call.
    if (open)
        return;
    purchaseLayer = nullptr;
    setCoin(Player::shareInstance()->coins);
}

void ButtonBaseLayer::setCoin(int coins)
{
    if (coinButton)
        coinButton->setTitleString(coinTitle(coins));
}

void ButtonBaseLayer::onGetBonusButtonClicked(stage::Ref*, stage::ControlEvent)
{
    setAllButtonEnabled(false);
    if (!networkOrAlert())
        return;
    // Set before the call starts, so that a failure reported straight away is still recognised in
    // onErrorHandle().
    bonusRequested = true;
    GetBonusAPI::create()->start();
}

void ButtonBaseLayer::onGetBonusAPIComplete(stage::Ref*)
{
    bonusRequested = false;
    updateMailUI();
    // The server has credited the bonus: the coin title shows the balance it now holds.
    updateCoin();
    stage::Layer* bonus = ScreenConnections::createGetBonusLayer();
    // With no announcement to show, nothing else would enable the buttons that the press disabled.
    if (!bonus) {
        setAllButtonEnabled(true);
        return;
    }
    addChild(bonus);
}

// The common handling comes first; what follows concerns a failed bonus claim made by this layer.
// The cast drops errors from other calls, and bonusRequested drops claims made elsewhere. If the
// common handler has no message for the code, no alert will close and enable the buttons, so that
// is done here.
void ButtonBaseLayer::onErrorHandle(stage::Ref* object)
{
    ZuLayerColor::onErrorHandle(object);
    auto* bonusCall = dynamic_cast<GetBonusAPI*>(object);
    if (!bonusCall || !bonusRequested)
        return;
    bonusRequested = false;
    int code = bonusCall->getStatusCode();
    // The common handler showed an alert, whose closing enables the buttons, or left the scene.
    if (code == APIBase::kTokenRefused || !errorMessageFor(code, bonusCall->getErrorMessage()).empty())
        return;
    setAllButtonEnabled(true);
}

void ButtonBaseLayer::updateMailUI()
{
    if (NetworkStatusCheckerUtils::isNetworkAvailable())
        RequestListAPI::create()->start();
}

void ButtonBaseLayer::onUpdateMailNotification(stage::Ref*)
{
    updateMailUI();
}

void ButtonBaseLayer::updateCoin()
{
    if (NetworkStatusCheckerUtils::isNetworkAvailable())
        UserStatusAPI::create()->start();
}

// Replaces the stored requests with those of the answer. If there are any, it shows their count on
// the badge and goes on to ask for the coins. An object that isn't a RequestListAPI is ignored.
void ButtonBaseLayer::onGetRequestAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<RequestListAPI*>(object);
    if (!call)
        return;
    requests = call->getRequestList();
    if (requests.empty())
        return;
    if (mailBadge) {
        mailBadge->setVisible(true);
        // The label needs no test of its own: addMailBadge() creates it together with the badge.
        mailBadgeLabel->setString(std::to_string(requests.size()));
    }
    updateCoin();
}

// Copies the balance and the premium state into the shared profile, saves it locally, and then
// shows the new count on the coin button.
void ButtonBaseLayer::onUserStatusAPIComplete(stage::Ref* object)
{
    auto* call = dynamic_cast<UserStatusAPI*>(object);
    if (!call)
        return;
    Player* player = Player::shareInstance();
    // The balance arrives as text. strtol gives 0 for text that doesn't start with a number, and
    // the clamp keeps the result within 32 bits: where long has 64 bits, "3000000000" becomes
    // 2147483647 instead of wrapping to a negative balance.
    long coins = std::strtol(call->getCoins().c_str(), nullptr, 10);
    player->coins = static_cast<int32_t>(
        std::clamp<long>(coins, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    player->isPremiumUser = call->isPremiumUser();
    player->saveDataToLocal();
    setCoin(player->coins);
}

void ButtonBaseLayer::onVersionErrorHandle()
{
    ZuLayerColor::onVersionErrorHandle();
    // Disabled before the alert goes up, in the same order as for a press without network; closing
    // the alert enables them.
    setAllButtonEnabled(false);
    showSystemAlert(kNewerVersion);
}
