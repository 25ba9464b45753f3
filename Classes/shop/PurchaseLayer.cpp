/*
 * Shows the shop as a panel with a scrolling list of products and a last row for free coins, and
 * follows a purchase from the tap to its end. The layer is both data source and delegate of the
 * list, whose cells are reused and refilled by fillCell. A tap on a product switches the controls
 * off, puts up a processing overlay and asks the store. The store's data goes to
 * RetryPurchaseUtils for validation, and a notification later reports the end or an error. The
 * controls come back on each ending, either directly or through the not-credited alert.
 */
#include "shop/PurchaseLayer.h"

#include "frame/Callbacks.h"
#include "frame/GoogleAnalyticsUtils.h"
#include "frame/NotificationNames.h"
#include "frame/OfferWallUtils.h"
#include "frame/PurchaseUtils.h"
#include "host/AnalyticsRecorder.h"
#include "model/Player.h"
#include "model/Question.h"
#include "shop/RetryPurchaseUtils.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ProcessingLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/Log.h"
#include "stage/NotificationCenter.h"
#include "stage/SettingsStore.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr const char* kShopEvent = "clickShopEvent";
constexpr const char* kPurchasedEvent = "productPurchasedEvent";
constexpr const char* kHavePurchaseKey = "have_purchase";
// These tags are how fillCell finds the parts of a reused cell, so they must stay distinct within
// a cell.
constexpr int kPriceTag = 0;
constexpr int kTitleTag = 1;
constexpr int kDiscountTag = 2;
constexpr int kButtonTag = 3;
constexpr int kFirstRequestCode = 10000;

std::string indexed(const char* name, unsigned idx)
{
    return name + std::to_string(idx);
}

// The stored answer (the question object's second member) of the question numbered `level`;
// empty when the question cannot be read.
std::string storedAnswerOf(const std::string& level)
{
    // The question may be a JSON array or an object, so the second entry is fetched by index in
    // one case and by member position in the other.
    stage::JsonItem question = Question::shareInstance()->getQuestion(std::atoi(level.c_str()));
    stage::JsonItem answer = question.isArray() ? question.at(1) : question.memberValue(1);
    auto text = answer.getString();
    return text ? std::string(*text) : std::string();
}

// The first purchase of an installation made while the current chapter is open is reported once.
void reportFirstPurchase(const std::string& productId)
{
    stage::SettingsStore* settings = stage::SettingsStore::getInstance();
    Player* player = Player::shareInstance();
    // A purchase made while the chapter is closed leaves the stored flag at 0, so a later one can
    // still be reported as the first.
    if (settings->getIntegerForKey(kHavePurchaseKey) != 0 || !player->chapterOpened)
        return;
    const std::string product = "android_" + productId;
    const std::string answer = storedAnswerOf(player->level);
    host::AnalyticsRecorder::shared().logEvent(
        kPurchasedEvent, { { "productID", product }, { "question", answer }, { "level", player->level } });
    GoogleAnalyticsUtils::sendEvent(kPurchasedEvent, product.c_str(), answer.c_str(), 1);
    settings->setIntegerForKey(kHavePurchaseKey, 1);
}

} // namespace

PurchaseLayer* PurchaseLayer::create(BoolCallbackBase* statusCallback, BoolCallbackBase* enableCallback,
                                     const std::vector<PurchaseItem>& items)
{
    auto* layer = new PurchaseLayer();
    // The layer owns both callbacks from here on and deletes them in its destructor; the caller
    // must not delete them.
    return stage::autoreleaseIfInitialised(layer, layer->initWithItems(statusCallback, enableCallback, items));
}

PurchaseLayer::~PurchaseLayer()
{
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->removeObserver(this, QUERY_INVENTORY_FINISH_EVENT_NAME);
    centre->removeObserver(this, CHAREGE_ERROR_DELEGATE_NAME);
    // Detached so that the list cannot call back into this layer once it is destroyed.
    if (listView) {
        listView->setDataSource(nullptr);
        listView->setDelegate(nullptr);
    }
    delete statusCallback;
    delete enableCallback;
}

bool PurchaseLayer::initWithItems(BoolCallbackBase* status, BoolCallbackBase* enable,
                                  const std::vector<PurchaseItem>& given)
{
    // Stored before the first step that can fail, so that the destructor frees the callbacks after
    // a failed initialisation too.
    statusCallback = status;
    enableCallback = enable;
    if (!initWithColor(stage::Color4B { 0, 0, 0, 200 }))
        return false;
    setName("purchaseLayer");
    setKeypadEnabled(true);
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &PurchaseLayer::onQueryInventoryNotification, QUERY_INVENTORY_FINISH_EVENT_NAME);
    centre->addObserver(this, &PurchaseLayer::onChargeErrorHandle, CHAREGE_ERROR_DELEGATE_NAME);

    items = given;
    // Whatever the caller set, the given items count as paid ones; the row appended below is the
    // single free one. An empty list therefore still shows one row.
    for (PurchaseItem& item : items)
        item.isFreeItem = 0;
    PurchaseItem freeGold;
    freeGold.title = "Free Gold";
    freeGold.price = "FREE";
    freeGold.isFreeItem = 1;
    items.push_back(freeGold);

    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    stage::Sprite* panel = stage::Sprite::create("view_purchase_background.png");
    // Without the panel picture there is neither a list nor a cancel button. The layer is still
    // created, which is why other methods test both pointers, and the back key can still close it.
    if (panel) {
        panel->setPosition(visible.width / 2, visible.height / 2);
        panel->setName("purchasePanel");
        const stage::Size board = panel->getContentSize();

        stage::Label* note = stage::Label::create("* Ads will be hidden \nif you spend more than $3.", "Thonburi", 28);
        note->setColor(stage::Color3B { 0, 0, 0 });
        note->setPosition(board.width / 2, board.height - 150);
        note->setName("purchaseAdsNote");
        panel->addChild(note);

        // `items` must be complete before this point, since the list asks this layer for its row
        // count and cells.
        listView = stage::TableView::create(this, stage::Size { board.width, board.height - 300 });
        listView->setDirection(stage::ScrollViewDirection::Vertical);
        listView->setVerticalFillOrder(stage::TableViewVerticalFillOrder::TopDown);
        listView->setBounceable(false);
        listView->setPosition((board.width - 460) / 2, 100);
        listView->setDelegate(this);
        listView->setName("purchaseList");
        panel->addChild(listView);
        listView->reloadData();

        cancelButton = ZuControlButton::createControlButtonForNon9Patch(
            nullptr, "button_purchase_cancel_normal.png", nullptr, "button_purchase_cancel_pressed.png", nullptr);
        if (cancelButton) {
            cancelButton->setPosition(board.width / 2, 45);
            cancelButton->setName("purchaseCancelButton");
            cancelButton->addTargetWithActionForControlEvents(this, &PurchaseLayer::onCancelButtonClicked,
                                                              stage::ControlEvent::TouchUpInside);
            panel->addChild(cancelButton, 10);
        }
        addChild(panel);
    }
    // Starts a timed event; closeShop ends it under the same name, so the time spent in the shop
    // is measured.
    host::AnalyticsRecorder::shared().logEvent(kShopEvent, true);
    return true;
}

unsigned PurchaseLayer::numberOfCellsInTableView(stage::TableView*)
{
    return static_cast<unsigned>(items.size());
}

stage::Size PurchaseLayer::cellSizeForTable(stage::TableView*)
{
    return { kCellWidth, kCellHeight };
}

stage::TableViewCell* PurchaseLayer::tableCellAtIndex(stage::TableView* table, unsigned idx)
{
    // A cell that scrolled out of view comes back with the children of its former row, and a new
    // one is empty; fillCell copes with both.
    stage::TableViewCell* cell = table->dequeueCell();
    if (!cell)
        cell = stage::TableViewCell::create();
    fillCell(cell, idx);
    return cell;
}

void PurchaseLayer::fillCell(stage::TableViewCell* cell, unsigned idx)
{
    if (idx >= items.size())
        return;
    const PurchaseItem& item = items[idx];
    cell->setName(indexed("purchaseCell", idx));

    // The row's button, made again for a reused cell: the row it showed before may have had other
    // pictures (the free row's, or another product's).
    if (stage::Node* old = cell->getChildByTag(kButtonTag))
        cell->removeChild(old);
    const bool free = item.isFreeItem == 1;
    ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(
        nullptr, free ? "button_purchase_free_item_normal.png" : item.button_item_normal.c_str(), nullptr,
        free ? "button_purchase_free_item_pressed.png" : item.button_item_pressed.c_str(), nullptr);
    // Stands in when the button pictures are missing, so that price and title still have a width
    // and height to be placed by.
    stage::Size size { 460, 90 };
    if (button) {
        size = button->getPreferredSize();
        button->setPosition(size.width / 2 + 10, size.height / 2);
        button->setTag(kButtonTag);
        button->setName(indexed("purchaseItemButton", idx));
        // A row that scrolls into view or is refilled while the controls are off gets a disabled
        // button like the others.
        button->setEnabled(controlsEnabled);
        cell->addChild(button);
    }

    // Null both for a new cell without such a child and for a child of another type; either way a
    // label is made.
    auto* price = dynamic_cast<stage::Label*>(cell->getChildByTag(kPriceTag));
    if (!price) {
        price = stage::Label::create(item.price, "Arial", 30);
        price->setAnchorPoint({ 0, 0.5f });
        price->setTag(kPriceTag);
        cell->addChild(price, 1);
    }
    // Needed for a reused label, which still shows the price of its former row.
    price->setString(item.price);
    // For a button 460 wide the price starts at about 113 and the title ends at 440, growing to
    // the left from there.
    price->setPosition(size.width / 3 - 40, size.height / 2);
    price->setName(indexed("purchasePrice", idx));

    auto* title = dynamic_cast<stage::Label*>(cell->getChildByTag(kTitleTag));
    if (!title) {
        title = stage::Label::create(item.title, "Arial", 30);
        title->setColor(stage::Color3B { 144, 99, 57 });
        title->setAnchorPoint({ 1, 0.5f });
        title->setTag(kTitleTag);
        cell->addChild(title, 1);
    }
    title->setString(item.title);
    title->setPosition(size.width - 20, size.height / 2);
    title->setName(indexed("purchaseTitle", idx));

    // The badge; a reused cell of a row that had one hides it when this row has none.
    auto* badge = dynamic_cast<stage::Sprite*>(cell->getChildByTag(kDiscountTag));
    // An empty path is not looked up, and a picture that fails to load is treated the same way:
    // the row has no badge.
    stage::Texture2D* picture
        = item.view_discount.empty() ? nullptr : stage::TextureCache::shared().addImage(item.view_discount);
    if (picture) {
        if (!badge) {
            badge = stage::Sprite::create(picture);
            badge->setTag(kDiscountTag);
            cell->addChild(badge, 2);
        } else {
            badge->setTexture(picture);
        }
        badge->setPosition(badge->getContentSize().width / 2, size.height / 2);
        badge->setName(indexed("purchaseDiscount", idx));
        badge->setVisible(true);
    } else if (badge) {
        badge->setVisible(false);
    }
}

void PurchaseLayer::tableCellTouched(stage::TableView*, stage::TableViewCell* cell)
{
    // The index is checked against `items` because it is used as a subscript below; the flag turns
    // away taps while a purchase is under way.
    if (!controlsEnabled || !cell || cell->getIdx() >= items.size())
        return;
    // A copy, so the purchase does not depend on the list's storage.
    const PurchaseItem item = items[cell->getIdx()];
    if (item.isFreeItem == 1) {
        OfferWallUtils::showTapjoyOfferWall(Player::shareInstance()->uid.c_str());
        return;
    }
    buy(item);
}

// Turns the item's ID into a number from 10000 upwards for ordinary IDs: "25" gives 10025. Text
// without a leading number counts as 0 and gives 10000, so such IDs share one code.
int PurchaseLayer::requestCodeFor(const std::string& itemID)
{
    errno = 0;
    long number = std::strtol(itemID.c_str(), nullptr, 10);
    if (errno == ERANGE)
        number = number < 0 ? LONG_MIN : LONG_MAX;
    // The upper bound leaves room for the addition: 2147473647 + 10000 is exactly INT_MAX.
    // Clamping happens in long, before the narrowing cast, so a huge ID cannot wrap round.
    const long lowest = static_cast<long>(INT_MIN);
    const long highest = static_cast<long>(INT_MAX) - kFirstRequestCode;
    return static_cast<int>(std::clamp(number, lowest, highest)) + kFirstRequestCode;
}

void PurchaseLayer::buy(const PurchaseItem& item)
{
    // Comes before the store is asked, so that no second purchase can start and the back key
    // cannot close the shop meanwhile.
    setAllButtonEnabled(false);
    // An overlay already in place is kept instead of stacking a second one. If none can be made
    // the purchase goes on without it.
    if (!processingLayer) {
        if (ProcessingLayer* overlay = ProcessingLayer::create()) {
            addChild(overlay, kProcessingZOrder);
            processingLayer = overlay;
        }
    }
    PurchaseUtils::purchaseInventory(new PurchaseDataCallback<PurchaseLayer>(this, &PurchaseLayer::onGetPurchaseData),
                                     item.itemID.c_str(), requestCodeFor(item.itemID));
}

void PurchaseLayer::onGetPurchaseData(std::string purchaseData, std::string signature, std::string productId,
                                      std::int32_t)
{
    if (purchaseData.empty() || signature.empty() || productId.empty()) {
        // Failed or cancelled in the store: nothing was bought.
        removeProcessingLayer();
        setAllButtonEnabled(true);
        return;
    }
    // Reported once the store has returned complete data, without waiting for the validation
    // started below.
    reportFirstPurchase(productId);
    RetryPurchaseUtils* retry = RetryPurchaseUtils::shareInstance();
    retry->validatePurchase(purchaseData, signature, productId);
    // The overlay stays until the store reports the end; when nothing is under way (no network,
    // no session) that report will not come.
    if (!retry->getQueryInventoryStatus())
        showNotCredited();
}

// The registered observer; it passes the notification on, so the finishing step can also be called
// directly.
void PurchaseLayer::onQueryInventoryNotification(stage::Ref* object)
{
    onQueryInventoryFinished(object);
}

void PurchaseLayer::onQueryInventoryFinished(stage::Ref*)
{
    stage::log("PurchaseLayer::onQueryInventoryFinished");
    removeProcessingLayer();
    // Behind the not-credited alert the controls stay off; the alert gives them back.
    if (!notCreditedAlert)
        setAllButtonEnabled(true);
}

void PurchaseLayer::onChargeErrorHandle(stage::Ref*)
{
    // The purchase retry has already handled the failure (it observes from before any shop
    // existed): a re-send under way at once keeps the status true.
    if (!processingLayer || RetryPurchaseUtils::shareInstance()->getQueryInventoryStatus())
        return;
    showNotCredited();
}

// Ends the waiting with a message. The controls are left off on purpose while the alert is up, and
// a repeated call adds no second alert.
void PurchaseLayer::showNotCredited()
{
    // Done before the early return, so the overlay goes even when an alert is already showing.
    removeProcessingLayer();
    if (notCreditedAlert)
        return;
    AlertMessageBoxLayer* alert = AlertMessageBoxLayer::create("System", kNotCreditedMessage);
    if (!alert) {
        // With no alert there is nothing to give the controls back later, so it happens here.
        setAllButtonEnabled(true);
        return;
    }
    alert->setName("purchaseNotCreditedAlert");
    addChild(alert, kAlertZOrder);
    notCreditedAlert = alert;
}

// May be called when no overlay is up: the pointer is tested first and then cleared, so the next
// purchase makes a new one.
void PurchaseLayer::removeProcessingLayer()
{
    if (stage::Node* overlay = processingLayer.get())
        overlay->removeFromParent();
    processingLayer = nullptr;
}

// Covers the back key, the cancel button, scrolling and the row buttons, and records the state
// that tableCellTouched and fillCell read.
void PurchaseLayer::setAllButtonEnabled(bool enabled)
{
    controlsEnabled = enabled;
    setKeypadEnabled(enabled);
    if (cancelButton)
        cancelButton->setEnabled(enabled);
    if (listView) {
        listView->setTouchEnabled(enabled);
        for (unsigned idx = 0; idx < items.size(); ++idx) {
            // Rows without a cell at the moment give null and are skipped; fillCell applies
            // `controlsEnabled` when they are shown.
            stage::TableViewCell* cell = listView->cellAtIndex(idx);
            if (auto* button = cell ? dynamic_cast<ZuControlButton*>(cell->getChildByTag(kButtonTag)) : nullptr)
                button->setEnabled(enabled);
        }
    }
}

void PurchaseLayer::onCancelButtonClicked(stage::Ref*, stage::ControlEvent)
{
    closeShop();
}

void PurchaseLayer::keyBackClicked()
{
    closeShop();
}

void PurchaseLayer::closeShop()
{
    // Cancel and the back key both lead here. The flag makes the callbacks and the end of the
    // timed event happen once, even if a callback leads back into this method.
    if (closed)
        return;
    closed = true;
    // The callbacks may let the opener drop its hold on this layer.
    stage::RefPtr<PurchaseLayer> protector(this);
    host::AnalyticsRecorder::shared().endTimedEvent(kShopEvent);
    if (statusCallback)
        (*statusCallback)(false);
    if (enableCallback)
        (*enableCallback)(true);
    // Last, because the callbacks used above belong to this layer and are deleted with it.
    removeFromParent();
}
