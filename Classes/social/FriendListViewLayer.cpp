/*
 * Turns a copied vector of requests into a scrolling table, records which ones are ticked and
 * sends the result in a single approval call. initList sorts the copy, starts the picture
 * downloads and builds the table, which then asks the data source methods for row sizes and cells.
 * `requests` is the state they all share: fillCell draws from it, touches and the select-all
 * toggle write its flags, and the answer's two texts are joined from it. `answering` spans the
 * call from confirm to its completion or failure, and while it is set the back key and any
 * re-enabling of the controls are ignored. Completion dismisses the list, whereas a failure leaves
 * it open with its ticks as they were.
 */
#include "social/FriendListViewLayer.h"

#include "api/APIBase.h"
#include "api/ApproveRequestAPI.h"
#include "download/ZuImageDownloader.h"
#include "frame/Callbacks.h"
#include "frame/NotificationNames.h"
#include "Utils/FriendPicture.h"
#include "Utils/LabelFitting.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/Label.h"
#include "stage/NineSliceSprite.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"
#include "stage/Texture2D.h"
#include "stage/TextureCache.h"

#include <algorithm>

namespace {

constexpr const char* kRowNormal = "view_listview_normal.png";
constexpr const char* kRowPressed = "view_listview_pressed.png";
constexpr const char* kFrameNormal = "view_default_headpic_bg_normal.png";
constexpr const char* kFramePressed = "view_default_headpic_bg_pressed.png";
constexpr const char* kTickBoxNormal = "view_listview_checkbox_normal.png";
constexpr const char* kTickBoxPressed = "view_listview_checkbox_pressed.png";
constexpr const char* kTick = "icon_selected.png";
constexpr const char* kAllSelected = "button_all_selected_normal.png";
constexpr const char* kNoneSelected = "button_no_all_selected_normal.png";
constexpr const char* kBiteIcon = "icon_chocolate_bited.png";
// Horizontal places within a row, measured from its left edge to a child's centre; kIconInset
// alone counts back from the right edge of the row picture.
constexpr float kPictureX = 115;
constexpr float kPictureWidth = 55;
constexpr float kTickX = 50;
constexpr float kIconScale = 0.6f;
constexpr float kIconInset = 50;
// The texts' sizes; a text longer than its row's box takes a smaller one.
constexpr float kTitleFontSize = 28;
constexpr float kSubtitleFontSize = 24;

// What a row shows for one request action: the icon on the right, and whether the row gets a tick
// box.
struct Kind {
    const char* action;
    const char* icon;
    bool consent;
};
// An action without an entry here still gets a row, but one with no icon and no tick box.
constexpr Kind kKinds[] = {
    { "bite", kBiteIcon, true },        { "open", "icon_package.png", true },
    { "bite_help", kBiteIcon, true },   { "system_bite_help", kBiteIcon, false },
    { "gift", "view_coin.png", false },
};

// The result points into the constant table, so it stays valid and must not be deleted; null means
// an unlisted action.
const Kind* kindOf(const std::string& action)
{
    for (const Kind& kind : kKinds) {
        if (action == kind.action)
            return &kind;
    }
    return nullptr;
}

// Goes through the shared cache, so filling or highlighting rows again and again does not read the
// same picture file each time.
stage::Texture2D* texture(const std::string& file)
{
    return stage::TextureCache::shared().addImage(file);
}

// Gives `sprite` the picture `file`; false when it cannot be read.
bool showPicture(stage::Node* node, const std::string& file)
{
    // The cast also gives null for a null node, so callers may pass the result of getChildByTag
    // unchecked.
    auto* sprite = dynamic_cast<stage::Sprite*>(node);
    stage::Texture2D* picture = texture(file);
    if (!sprite || !picture)
        return false;
    sprite->setTexture(picture);
    return true;
}

// An unreadable picture counts as 550 x 80, which keeps the layout sums in fillCell usable without
// it.
stage::Size pictureSize(const char* file)
{
    stage::Texture2D* picture = texture(file);
    return picture ? picture->getContentSize()
                   : stage::Size { FriendListViewLayer::kRowWidth, FriendListViewLayer::kDefaultRowHeight };
}

// Lines a text may take in a row: one per `bytesPerLine` bytes begun.
float linesFor(const std::string& text, std::size_t bytesPerLine)
{
    // 24 bytes at 25 per line give one line, 25 give two. The division is the one rowHeight uses,
    // so a text's box grows at the same length as its row does.
    const std::size_t whole = text.size() / bytesPerLine; // lines filled to the end
    return static_cast<float>(whole + 1);
}

} // namespace

FriendListViewLayer* FriendListViewLayer::create(const std::vector<FacebookRequest>& requests,
                                                 VoidCallbackBase* closeCallback)
{
    auto* layer = new FriendListViewLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initList(requests, closeCallback));
}

FriendListViewLayer::~FriendListViewLayer()
{
    // The table holds this layer as a raw pointer in both roles and, as a child of the panel, is
    // still there when this body runs, so it is detached before the layer goes. After a failed
    // initialisation `tableView` may be null, and `closeCallback` is null too, which makes the
    // delete harmless.
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->removeObserver(this, FRIEND_LIST_VIEW_LAYER_EVENT_NAME);
    centre->removeObserver(this, APPROVE_REQUEST_API_NAME);
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
    delete closeCallback;
}

bool FriendListViewLayer::isFacebookHeadPicValid(const std::string& url)
{
    // "/42/picture" passes because a "2" stands before the match, while "//picture" fails because
    // the user id between the slashes is empty. A match at position 0 is accepted before url[found
    // - 1] could read in front of the text, and an address without "/picture" passes as well.
    const std::size_t found = url.find("/picture");
    return found == std::string::npos || found == 0 || url[found - 1] != '/';
}

float FriendListViewLayer::rowHeight(const FacebookRequest& request)
{
    // Each division drops its remainder, so only full lines add height. A title of 60 bytes and a
    // subtitle of 45 give 2 + 1 = 3 extra lines, hence 3 x 40 + 80 = 200. Bytes are counted, not
    // characters, so text in a multi-byte encoding makes a taller row than its letter count
    // suggests.
    const std::size_t extraLines = request.title.size() / 25 + request.subtitle.size() / 30;
    return static_cast<float>(extraLines * 40 + 80);
}

std::string FriendListViewLayer::kindIcon(const std::string& action)
{
    const Kind* kind = kindOf(action);
    return kind ? kind->icon : "";
}

bool FriendListViewLayer::needsConsent(const std::string& action)
{
    const Kind* kind = kindOf(action);
    return kind && kind->consent;
}

namespace {

// Ids 7, 8 and 9 with 8 cleared give "7,8,9" for the whole list and "7,9" for the ticked part. An
// empty list, or one with nothing ticked, gives an empty text.
std::string joinIds(const std::vector<FacebookRequest>& requests, bool selectedOnly)
{
    std::string joined;
    for (const FacebookRequest& request : requests) {
        if (selectedOnly && !request.selected)
            continue;
        if (!joined.empty())
            joined += ",";
        joined += request.id;
    }
    return joined;
}

} // namespace

std::string FriendListViewLayer::listText(const std::vector<FacebookRequest>& list)
{
    return joinIds(list, false);
}

std::string FriendListViewLayer::acceptText(const std::vector<FacebookRequest>& list)
{
    return joinIds(list, true);
}

bool FriendListViewLayer::initList(const std::vector<FacebookRequest>& list, VoidCallbackBase* callback)
{
    requests = list;
    if (!initWithColor(stage::Color4B { 0, 0, 0, 200 }))
        return false;
    setName("friendListView");
    setKeypadEnabled(true);
    stage::NotificationCenter* centre = stage::NotificationCenter::getInstance();
    centre->addObserver(this, &FriendListViewLayer::onImageDownloaderCallback, FRIEND_LIST_VIEW_LAYER_EVENT_NAME);
    centre->addObserver(this, &FriendListViewLayer::onApproveRequestAPIComplete, APPROVE_REQUEST_API_NAME);

    // Row numbers are indexes into this order and nothing rearranges the vector afterwards, so an
    // index names the same request for the life of the list. The stable sort leaves requests with
    // equal timestamps in the order they were received.
    std::stable_sort(requests.begin(), requests.end(), facebookrequest_cmp_by_timestamp);
    for (const FacebookRequest& request : requests) {
        // One download per address, however many of the sender's requests wait.
        if (isFacebookHeadPicValid(request.headpic)
            && std::find(pictureUrls.begin(), pictureUrls.end(), request.headpic) == pictureUrls.end())
            pictureUrls.push_back(request.headpic);
    }
    downloadFolder = stage::FileUtils::getInstance()->getWritablePath();
    ZuImageDownloader::startMultiDownload(pictureUrls, downloadFolder, FRIEND_LIST_VIEW_LAYER_EVENT_NAME);

    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    panel = stage::Sprite::create("view_yellow_bottom_background.png");
    if (!panel)
        return false;
    panel->setPosition(visible.width / 2, visible.height / 2 - 100);
    panel->setName("friendListPanel");
    const stage::Size panelSize = panel->getContentSize();
    if (stage::Sprite* bar = stage::Sprite::create("view_top_bar.png")) {
        bar->setAnchorPoint({ 0, 0 });
        bar->setPosition(0, panelSize.height);
        if (stage::Sprite* heading = stage::Sprite::create("view_friend_list_view_title.png")) {
            heading->setPosition(bar->getContentSize().width / 2, bar->getContentSize().height / 2);
            heading->setName("friendListTitle");
            bar->addChild(heading);
        }
        panel->addChild(bar);
    }

    // The table stops 90 above the panel's lower edge; the two buttons are centred at height 45 in
    // the strip left free.
    tableView = stage::TableView::create(this, { panelSize.width, panelSize.height - 90 });
    if (!tableView)
        return false;
    tableView->setDirection(stage::ScrollViewDirection::Vertical);
    tableView->setVerticalFillOrder(stage::TableViewVerticalFillOrder::TopDown);
    tableView->setBounceable(false);
    tableView->setPosition(0, 90);
    tableView->setDelegate(this);
    tableView->setName("friendListTable");
    panel->addChild(tableView);
    // Loading asks this layer for row counts, sizes and cells, so `requests` must already be
    // filled and sorted here.
    tableView->reloadData();

    // One description per button; `field` is the member that receives the built button, so the
    // loop below can create and store both in the same way.
    struct ButtonRow {
        ZuControlButton* FriendListViewLayer::*field;
        const char* name;
        const char* normalPicture;
        const char* selectedPicture;
        const char* pressedPicture;
        float x;
        void (FriendListViewLayer::*handler)(stage::Ref*, stage::ControlEvent);
    };
    // The two x values mirror each other about the panel's middle: a panel 600 wide puts them at
    // 175 and 425. Only the toggle has a selected picture, and only confirm has a pressed one.
    const ButtonRow rows[] = {
        { &FriendListViewLayer::allSelectedToggle, "friendListSelectAll", kNoneSelected, kAllSelected, nullptr,
          panelSize.width / 3 - 25, &FriendListViewLayer::onAllSelectedToggleButtonClicked },
        { &FriendListViewLayer::confirmButton, "friendListConfirm", "button_list_view_confirm_normal.png", nullptr,
          "button_list_view_confirm_pressed.png", 2 * panelSize.width / 3 + 25,
          &FriendListViewLayer::onConfirmButtonClicked },
    };
    for (const ButtonRow& row : rows) {
        ZuControlButton* button = ZuControlButton::createControlButtonForNon9Patch(
            nullptr, row.normalPicture, row.selectedPicture, row.pressedPicture, nullptr);
        if (!button)
            return false;
        button->setPosition(row.x, 45);
        button->setName(row.name);
        button->addTargetWithActionForControlEvents(this, row.handler, stage::ControlEvent::TouchUpInside);
        panel->addChild(button);
        this->*row.field = button;
    }
    // Every request is ticked when it arrives.
    allSelectedToggle->setSelected(true);
    // Needs the toggle stored by the loop above and its selected state already set, because it
    // derives the disabled picture from that state.
    showToggleWhileDisabled();
    addChild(panel);
    // Ownership passes only here, after the last step that can fail. Every earlier `return false`
    // leaves the member null, so the destructor does not delete a callback that still belongs to
    // the caller.
    closeCallback = callback;
    return true;
}

// --- The table.

unsigned FriendListViewLayer::numberOfCellsInTableView(stage::TableView*)
{
    return static_cast<unsigned>(requests.size());
}

stage::Size FriendListViewLayer::cellSizeForTable(stage::TableView*)
{
    return { kRowWidth, kDefaultRowHeight };
}

stage::Size FriendListViewLayer::tableCellSizeForIndex(stage::TableView*, unsigned idx)
{
    // An index past the end gets the default size instead of reading outside the vector.
    if (idx >= requests.size())
        return cellSizeForTable(nullptr);
    return { kRowWidth, rowHeight(requests[idx]) };
}

stage::TableViewCell* FriendListViewLayer::tableCellAtIndex(stage::TableView* table, unsigned idx)
{
    // The row's own cell when it is in sight (a refresh), else one another row left, else new.
    stage::TableViewCell* cell = table->cellAtIndex(idx);
    if (!cell)
        cell = table->dequeueCell();
    if (!cell)
        cell = buildCell();
    // Runs for reused cells too, which still carry the texts, pictures and tick of the row they
    // showed before. Whatever depends on the request must therefore be set in fillCell, not in
    // buildCell.
    if (cell && idx < requests.size())
        fillCell(cell, idx);
    return cell;
}

// Creates only the fixed set of children and their tags; sizes, positions and contents wait for
// fillCell, which finds each child by its tag.
stage::TableViewCell* FriendListViewLayer::buildCell()
{
    stage::TableViewCell* cell = stage::TableViewCell::create();
    if (!cell)
        return nullptr;
    ++builtCells;
    cell->setName("friendListRow");
    struct Part {
        int tag;
        const char* picture;
        const char* name;
    };
    const Part sprites[] = {
        { kRowBackgroundTag, kRowNormal, "rowBackground" },   { kPictureFrameTag, kFrameNormal, "rowPictureFrame" },
        { kPictureTag, kDefaultFriendPicture, "rowPicture" }, { kKindIconTag, kBiteIcon, "rowKindIcon" },
        { kTickBoxTag, kTickBoxNormal, "rowTickBox" },        { kTickTag, kTick, "rowTick" },
    };
    for (const Part& part : sprites) {
        stage::Sprite* sprite = stage::Sprite::create(part.picture);
        // A picture that cannot be loaded is replaced by an empty sprite, so the tag still leads
        // to a child and showPicture can give it a texture later.
        if (!sprite)
            sprite = stage::Sprite::create();
        sprite->setTag(part.tag);
        sprite->setName(part.name);
        cell->addChild(sprite);
    }
    struct Text {
        int tag;
        float size;
        stage::Color3B colour;
        const char* name;
    };
    const Text labels[] = {
        { kSubtitleTag, kSubtitleFontSize, { 153, 153, 153 }, "rowSubtitle" },
        { kTitleTag, kTitleFontSize, { 180, 26, 37 }, "rowTitle" },
    };
    for (const Text& text : labels) {
        stage::Label* label = stage::Label::create("", "Thonburi", text.size, {}, stage::TextHAlignment::Center,
                                                   stage::TextVAlignment::Center);
        label->setColor(text.colour);
        label->setTag(text.tag);
        label->setName(text.name);
        cell->addChild(label);
    }
    return cell;
}

void FriendListViewLayer::fillCell(stage::TableViewCell* cell, unsigned idx)
{
    const FacebookRequest& request = requests[idx];
    const float height = rowHeight(request);
    // The picture's own size, not kRowWidth, sets the icon's place and the height of a text line
    // below.
    const stage::Size row = pictureSize(kRowNormal);
    const bool consent = needsConsent(request.action);
    cell->setContentSize({ kRowWidth, height });
    // Remembers the consent answer on the cell so that showTick need not look the action up again.
    // It must be set before the showTick call at the end, since a reused cell still holds the
    // value of its former row.
    cell->setUserData(consent ? 1 : 0);
    // A reused cell may have been left with its pressed pictures.
    showRowPressed(cell, false);

    if (stage::Node* background = cell->getChildByTag(kRowBackgroundTag)) {
        background->setAnchorPoint({ 0, 0 });
        background->setPosition(0, 0);
        // Stretches the background to the row's height: a picture 80 high in a row of 200 is
        // scaled by 2.5. A picture without height keeps scale 1 rather than dividing by zero.
        background->setScaleY(row.height > 0 ? height / row.height : 1);
    }
    if (stage::Node* frame = cell->getChildByTag(kPictureFrameTag))
        frame->setPosition(kPictureX, height / 2);

    float pictureRight = kPictureX;
    if (auto* picture = dynamic_cast<stage::Sprite*>(cell->getChildByTag(kPictureTag))) {
        fitFriendPicture(picture, request.headpic, kPictureWidth);
        picture->setPosition(kPictureX, height / 2);
        // Right edge of the picture as drawn, so the scale is read after the fitting. A picture
        // 100 wide at scale 0.55 ends at 115 + 27.5 = 142.5.
        pictureRight = kPictureX + picture->getContentSize().width * picture->getScaleX() / 2;
    }

    const float iconX = row.width - kIconInset;
    float iconHalf = 0;
    if (stage::Node* icon = cell->getChildByTag(kKindIconTag)) {
        const std::string file = kindIcon(request.action);
        // An action without an icon skips the load and hides the sprite, which in a reused cell
        // may still show another kind's icon. `iconHalf` then stays 0 and the texts may run up to
        // the icon's centre line.
        const bool shown = !file.empty() && showPicture(icon, file);
        icon->setVisible(shown);
        icon->setScale(kIconScale);
        icon->setPosition(iconX, height / 2);
        if (shown)
            iconHalf = icon->getContentSize().width * kIconScale / 2;
    }
    // The texts stand centred in the free width between the picture and the icon.
    const float free = iconX - iconHalf - pictureRight;
    // With the picture ending at 142.5, the icon centred at 500 and half an icon of 18, 339.5 is
    // free and the texts centre at 142.5 + 169.75 = 312.25. Their boxes are 10 narrower than the
    // free width, which leaves 5 on each side.
    const float textX = pictureRight + free / 2;
    if (auto* subtitle = dynamic_cast<stage::Label*>(cell->getChildByTag(kSubtitleTag))) {
        subtitle->setString(request.subtitle);
        // Each line is allowed half the row picture's height. With a picture 80 high, a title of
        // 60 bytes gets 3 x 40 and a subtitle of 45 gets 2 x 40, together the 200 that rowHeight
        // gives that row. The subtitle is then placed up from the bottom and the title down from
        // the top, both after fitting because the places depend on the fitted height.
        fitLabelInBox(subtitle, { free - 10, row.height / 2 * linesFor(request.subtitle, 30) }, kSubtitleFontSize);
        subtitle->setPosition(textX, subtitle->getContentSize().height / 2 + 5);
    }
    if (auto* title = dynamic_cast<stage::Label*>(cell->getChildByTag(kTitleTag))) {
        title->setString(request.title);
        fitLabelInBox(title, { free - 10, row.height / 2 * linesFor(request.title, 25) }, kTitleFontSize);
        title->setPosition(textX, height - title->getContentSize().height / 2);
    }
    for (int tag : { kTickBoxTag, kTickTag }) {
        if (stage::Node* node = cell->getChildByTag(tag))
            node->setPosition(kTickX, height / 2);
    }
    if (stage::Node* box = cell->getChildByTag(kTickBoxTag))
        box->setVisible(consent);
    showTick(cell, idx);
}

void FriendListViewLayer::showTick(stage::TableViewCell* cell, unsigned idx)
{
    stage::Node* tick = cell->getChildByTag(kTickTag);
    if (!tick || idx >= requests.size())
        return;
    // Relies on the consent value fillCell stored on the cell, so it may only be used on cells
    // that have been filled.
    tick->setVisible(cell->getUserData() != 0 && requests[idx].selected);
}

// Swaps textures only; the places and scales set by fillCell stay as they are. The tick box is
// changed even in rows where it is hidden.
void FriendListViewLayer::showRowPressed(stage::TableViewCell* cell, bool pressed)
{
    showPicture(cell->getChildByTag(kRowBackgroundTag), pressed ? kRowPressed : kRowNormal);
    showPicture(cell->getChildByTag(kPictureFrameTag), pressed ? kFramePressed : kFrameNormal);
    showPicture(cell->getChildByTag(kTickBoxTag), pressed ? kTickBoxPressed : kTickBoxNormal);
}

void FriendListViewLayer::tableCellHighlight(stage::TableView*, stage::TableViewCell* cell)
{
    showRowPressed(cell, true);
}

void FriendListViewLayer::tableCellUnhighlight(stage::TableView*, stage::TableViewCell* cell)
{
    showRowPressed(cell, false);
}

void FriendListViewLayer::tableCellTouched(stage::TableView*, stage::TableViewCell* cell)
{
    const unsigned idx = cell->getIdx();
    if (idx >= requests.size())
        return;
    // Every row keeps the flag, also those without a tick box; only these show it.
    requests[idx].selected = !requests[idx].selected;
    showTick(cell, idx);
}

void FriendListViewLayer::onAllSelectedToggleButtonClicked(stage::Ref*, stage::ControlEvent)
{
    // The new state is the reverse of the toggle's current one and is set here by hand, then
    // copied to every request, whatever the single rows held before.
    const bool selected = !allSelectedToggle->getSelected();
    allSelectedToggle->setSelected(selected);
    showToggleWhileDisabled();
    for (FacebookRequest& request : requests)
        request.selected = selected;
    // Rows out of sight have no cell and are skipped; they show the new flag when fillCell next
    // draws them.
    for (unsigned idx = 0; idx < requests.size(); ++idx) {
        if (stage::TableViewCell* cell = tableView->cellAtIndex(idx))
            showTick(cell, idx);
    }
}

void FriendListViewLayer::onImageDownloaderCallback(stage::Ref* object)
{
    auto* data = dynamic_cast<ImageNotificationData*>(object);
    if (!data)
        return;
    // The loop does not stop at the first match, because an address is downloaded once but may
    // belong to several rows when one sender has several requests waiting.
    for (unsigned idx = 0; idx < requests.size(); ++idx) {
        if (requests[idx].headpic == data->url)
            tableView->updateCellAtIndex(idx);
    }
}

// The disabled picture does not follow the selected state by itself, so this must be called after
// each setSelected. If the picture cannot be created, the previous disabled one remains.
void FriendListViewLayer::showToggleWhileDisabled()
{
    // While the answer runs the toggle keeps showing whether everything is ticked.
    const char* file = allSelectedToggle->getSelected() ? kAllSelected : kNoneSelected;
    if (stage::NineSliceSprite* picture = stage::NineSliceSprite::create(file)) {
        const stage::Size size = picture->getOriginalSize();
        picture->setCapInsets({ 0, 0, size.width, size.height });
        allSelectedToggle->setBackgroundForState(picture, stage::ControlState::Disabled);
    }
}

// --- Answering and closing.

void FriendListViewLayer::onConfirmButtonClicked(stage::Ref*, stage::ControlEvent)
{
    addLoadingLayer();
    setAllButtonEnabled(false);
    // Set before the call starts, because onApproveRequestAPIComplete drops any completion that
    // arrives while the flag is clear.
    answering = true;
    ApproveRequestAPI::create(listText(requests), acceptText(requests))->start();
}

void FriendListViewLayer::onApproveRequestAPIComplete(stage::Ref*)
{
    // Ignores a completion this list is not waiting for, including a second one after the first
    // has cleared the flag.
    if (!answering)
        return;
    answering = false;
    removeLoadingLayer();
    dismissListViewLayer();
}

void FriendListViewLayer::dismissListViewLayer()
{
    // The callback or the removal may release the last other reference to this layer, so it holds
    // itself until the function ends.
    stage::RefPtr<FriendListViewLayer> protector(this);
    // The creator hears of the closing while the list is still on its parent. The callback may
    // take the list off itself, which is why getParent is asked afresh in both steps that follow.
    if (closeCallback)
        (*closeCallback)();
    if (auto* parentLayer = dynamic_cast<ZuLayerColor*>(getParent()))
        parentLayer->setAllButtonEnabled(true);
    if (getParent())
        removeFromParent();
}

void FriendListViewLayer::keyBackClicked()
{
    if (!answering)
        dismissListViewLayer();
}

void FriendListViewLayer::setAllButtonEnabled(bool enabled)
{
    // Nothing is handed back while the answer is on its way.
    if (enabled && answering)
        return;
    // Disabling always gets this far, even during an answer. The null checks below allow a call
    // before the table and buttons have been built.
    setKeypadEnabled(enabled);
    if (tableView)
        tableView->setTouchEnabled(enabled);
    for (ZuControlButton* button : { allSelectedToggle, confirmButton }) {
        if (button)
            button->setEnabled(enabled);
    }
}

void FriendListViewLayer::onErrorHandle(stage::Ref* object)
{
    ZuLayerColor::onErrorHandle(object);
    auto* call = dynamic_cast<ApproveRequestAPI*>(object);
    // A failure of some other call, or one that arrives when no answer is awaited, changes nothing
    // in the list's own state.
    if (!call || !answering)
        return;
    // Must be cleared before the controls are enabled, since setAllButtonEnabled(true) returns at
    // once while an answer is under way. The player can then confirm again with the same ticks.
    answering = false;
    // The alert's closing hands the list back; a failure that shows none hands it back at once.
    if (errorMessageFor(call->getStatusCode(), call->getErrorMessage()).empty())
        setAllButtonEnabled(true);
}

bool FriendListViewLayer::claimsFailure(stage::Ref* object) const
{
    // The claim lasts only as long as the answer is pending; once onErrorHandle has cleared the
    // flag, the same call is no longer claimed.
    return answering && dynamic_cast<ApproveRequestAPI*>(object);
}
