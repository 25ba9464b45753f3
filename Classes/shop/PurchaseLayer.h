#pragma once

#include "model/PurchaseItem.h"
#include "Utils/ZuLayerColor.h"

#include "stage/ControlButton.h"
#include "stage/TableView.h"

#include <string>
#include <vector>

namespace stage {
class Sprite;
}
class BoolCallbackBase;
class ZuControlButton;

// The coin shop, over black at alpha 200: the panel ("purchasePanel") with the ads note
// ("purchaseAdsNote"), the list ("purchaseList") of the server's products in its order followed by
// the shop's own "Free Gold" row, and the close button ("purchaseCancelButton"). Row i is the cell
// "purchaseCell<i>" holding the button "purchaseItemButton<i>", the labels "purchasePrice<i>" and
// "purchaseTitle<i>" and, for a product with a badge, "purchaseDiscount<i>".
//
// Touching a product buys it in the store under the processing overlay ("processingLayer") with
// the shop's controls disabled; the overlay stays until the store reports the end of the
// purchase's crediting ("QUERY_INVENTORY_FINISH_EVENT_NAME"). When the purchase cannot be
// credited now (no network, or the server did not take the charge and its re-send waits), the
// overlay gives way to the alert "purchaseNotCreditedAlert" saying the purchase is kept. The free
// row opens the offer wall and leaves the shop open. Closing (close button or back key) tells the
// opener through its two callbacks and removes the shop.
//
// Observes "QUERY_INVENTORY_FINISH_EVENT_NAME" and "CHAREGE_ERROR_DELEGATE_NAME" for its whole
// life. Main thread only.
class PurchaseLayer : public ZuLayerColor, public stage::TableViewDataSource, public stage::TableViewDelegate {
public:
    // Takes ownership of both callbacks (either may be null): `statusCallback` is told false and
    // `enableCallback` true when the shop closes. Autoreleased; null when initialisation fails.
    static PurchaseLayer* create(BoolCallbackBase* statusCallback, BoolCallbackBase* enableCallback,
                                 const std::vector<PurchaseItem>& items);

    unsigned numberOfCellsInTableView(stage::TableView* table) override;
    stage::TableViewCell* tableCellAtIndex(stage::TableView* table, unsigned idx) override;
    stage::Size cellSizeForTable(stage::TableView* table) override;
    void tableCellTouched(stage::TableView* table, stage::TableViewCell* cell) override;

    void onCancelButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void keyBackClicked() override;
    // The store's answer to a purchase; all three texts empty when it failed or was cancelled.
    // The code is not read.
    void onGetPurchaseData(std::string purchaseData, std::string signature, std::string productId, std::int32_t code);
    void onQueryInventoryFinished(stage::Ref* object);
    // A charge failed; when its re-send is not under way at once, the player is told.
    void onChargeErrorHandle(stage::Ref* object);
    // The back key, the close button and the list's touches (and its row buttons) together.
    void setAllButtonEnabled(bool enabled) override;

    // The request code the store is given for a product: its identifier read as a decimal
    // number, plus 10000 (10000 for an identifier that is not a number).
    static int requestCodeFor(const std::string& itemID);

    const std::vector<PurchaseItem>& getItems() const { return items; }
    stage::TableView* getListView() const { return listView; }
    ZuControlButton* getCancelButton() const { return cancelButton; }
    stage::Node* getProcessingLayer() const { return processingLayer.get(); }

    static constexpr float kCellWidth = 500;
    static constexpr float kCellHeight = 100;
    static constexpr int kProcessingZOrder = 100;
    static constexpr int kAlertZOrder = 110;
    static constexpr const char* kNotCreditedMessage
        = "Your purchase could not be credited yet. It is kept and will be credited later.";

protected:
    PurchaseLayer() = default;
    ~PurchaseLayer() override;

private:
    bool initWithItems(BoolCallbackBase* statusCallback, BoolCallbackBase* enableCallback,
                       const std::vector<PurchaseItem>& items);
    void closeShop();
    void buy(const PurchaseItem& item);
    void removeProcessingLayer();
    // The purchase runs no more and its crediting waits: the overlay goes, the alert comes.
    void showNotCredited();
    // Fills a row's cell (new or reused) with the item at `idx`.
    void fillCell(stage::TableViewCell* cell, unsigned idx);
    void onQueryInventoryNotification(stage::Ref* object);

    BoolCallbackBase* statusCallback = nullptr; // owned
    BoolCallbackBase* enableCallback = nullptr; // owned
    std::vector<PurchaseItem> items;
    stage::WeakPtr<stage::Node> processingLayer;
    stage::WeakPtr<stage::Node> notCreditedAlert;
    stage::TableView* listView = nullptr; // a child of the panel
    ZuControlButton* cancelButton = nullptr; // a child of the panel
    bool controlsEnabled = true;
    bool closed = false;
};
