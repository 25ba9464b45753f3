#pragma once

#include "model/FacebookRequest.h"
#include "Utils/ZuLayerColor.h"

#include "stage/ControlButton.h"
#include "stage/TableView.h"

#include <string>
#include <vector>

namespace stage {
class Sprite;
}
class VoidCallbackBase;
class ZuControlButton;

// The mailbox behind the top bar's mail button: the requests friends (and the game) sent the
// player, newest first, one row each ("friendListRow" cells of "friendListTable") with the
// sender's picture, a title, a subtitle and the icon of its kind. Requests that need consent
// ("bite", "open", "bite_help") carry a tick box; a touch on a row ticks or clears it, and the
// select-all toggle ("friendListSelectAll") ticks or clears them all. Confirm
// ("friendListConfirm") answers the whole list to the server, approving the ticked part; the
// server then grants what the approvals bring, the list closes and tells its creator. The back
// key closes it without answering.
//
// A long list keeps cells only for the rows in sight: a row scrolling into sight takes a cell
// another row left (tableCellAtIndex builds a new one only when none waits).
//
// Observed from initialisation to destruction: "FriendListViewLayerEventName" (a sender's
// picture arrived) and "APPROVE_REQUEST_API_NAME" (the answer went through). While the answer is
// under way the list takes no touch and no back key; a failed answer shows the common alert,
// whose closing hands the list back to the player. Main thread only.
class FriendListViewLayer : public ZuLayerColor, public stage::TableViewDataSource, public stage::TableViewDelegate {
public:
    // Children of each row (cell), by tag.
    enum RowTag {
        kRowBackgroundTag = 1,
        kPictureFrameTag = 2,
        kPictureTag = 3,
        kKindIconTag = 4,
        kSubtitleTag = 5,
        kTitleTag = 6,
        kTickBoxTag = 7,
        kTickTag = 8,
    };
    static constexpr float kRowWidth = 550;
    static constexpr float kDefaultRowHeight = 80;

    // A copy of `requests`; `closeCallback` (owned; may be null) is called when the list closes
    // after the answer or by the back key. Autoreleased; null when initialisation fails (the
    // callback then stays the caller's).
    static FriendListViewLayer* create(const std::vector<FacebookRequest>& requests, VoidCallbackBase* closeCallback);

    // False exactly for a social-network picture address with an empty user id: "/picture" whose
    // first occurrence directly follows a "/".
    static bool isFacebookHeadPicValid(const std::string& url);
    // The row's height for its texts: (bytes(title)/25 + bytes(subtitle)/30) x 40 + 80.
    static float rowHeight(const FacebookRequest& request);
    // The kind's icon picture (empty for a kind without one) and whether it needs consent.
    static std::string kindIcon(const std::string& action);
    static bool needsConsent(const std::string& action);
    // The answer's two texts: every id in row order, and the ticked ones; each joined by ",".
    static std::string listText(const std::vector<FacebookRequest>& requests);
    static std::string acceptText(const std::vector<FacebookRequest>& requests);

    // Closes the list: the creator's callback, the parent's buttons back, off the parent.
    void dismissListViewLayer();
    void onImageDownloaderCallback(stage::Ref* object);
    void onApproveRequestAPIComplete(stage::Ref* object);
    void onConfirmButtonClicked(stage::Ref* sender, stage::ControlEvent event);
    void onAllSelectedToggleButtonClicked(stage::Ref* sender, stage::ControlEvent event);

    unsigned numberOfCellsInTableView(stage::TableView* table) override;
    stage::TableViewCell* tableCellAtIndex(stage::TableView* table, unsigned idx) override;
    stage::Size tableCellSizeForIndex(stage::TableView* table, unsigned idx) override;
    stage::Size cellSizeForTable(stage::TableView* table) override;
    void tableCellTouched(stage::TableView* table, stage::TableViewCell* cell) override;
    void tableCellHighlight(stage::TableView* table, stage::TableViewCell* cell) override;
    void tableCellUnhighlight(stage::TableView* table, stage::TableViewCell* cell) override;

    void keyBackClicked() override;
    // The table's touches, the toggle, confirm and the back key together (an alert on the list
    // gives them back when it closes).
    void setAllButtonEnabled(bool enabled) override;
    void onErrorHandle(stage::Ref* object) override;
    // The answer it sent: the screen beneath leaves its failure to the list.
    bool claimsFailure(stage::Ref* object) const override;

    const std::vector<FacebookRequest>& getRequests() const { return requests; }
    const std::vector<std::string>& getPictureUrls() const { return pictureUrls; }
    stage::TableView* getTableView() const { return tableView; }
    ZuControlButton* getAllSelectedToggle() const { return allSelectedToggle; }
    ZuControlButton* getConfirmButton() const { return confirmButton; }
    stage::Sprite* getPanel() const { return panel; }
    // Cells this list has built since it opened (each row in sight takes one, reused after).
    int getBuiltCellCount() const { return builtCells; }

protected:
    FriendListViewLayer() = default;
    ~FriendListViewLayer() override;

private:
    bool initList(const std::vector<FacebookRequest>& list, VoidCallbackBase* callback);
    stage::TableViewCell* buildCell();
    // Lays the cell's children out for the request of row `idx`.
    void fillCell(stage::TableViewCell* cell, unsigned idx);
    void showRowPressed(stage::TableViewCell* cell, bool pressed);
    void showToggleWhileDisabled();
    // The tick of row `idx` shown exactly when the row needs consent and its request is ticked.
    void showTick(stage::TableViewCell* cell, unsigned idx);

    VoidCallbackBase* closeCallback = nullptr; // owned
    std::string downloadFolder;
    std::vector<FacebookRequest> requests;
    std::vector<std::string> pictureUrls;
    stage::TableView* tableView = nullptr; // a child of the panel
    ZuControlButton* allSelectedToggle = nullptr; // children of the panel
    ZuControlButton* confirmButton = nullptr;
    stage::Sprite* panel = nullptr; // a child
    bool answering = false;
    int builtCells = 0;
};
