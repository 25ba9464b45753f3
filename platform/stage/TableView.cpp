/*
 * Keeps cells only for the rows in sight of a scrolling list. reloadData asks the data source for
 * the count and heights and stores running sums in rowTops, from which row rectangles, touch hits
 * and the visible range are worked out. Scrolling leads to layoutCells, which recycles rows that
 * left and asks for those that appeared. A cell moves between liveCells and freeCells, and the
 * data source takes it back through dequeueCell. Rows appear only after reloadData, which must be
 * called again when the data changes.
 */
#include "stage/TableView.h"

#include <algorithm>

namespace stage {

TableViewCell* TableViewCell::create()
{
    auto* cell = new TableViewCell();
    if (!cell->init()) {
        // Gives up the reference that came with new; on success the autorelease pool takes it over
        // instead.
        cell->release();
        return nullptr;
    }
    cell->autorelease();
    return cell;
}

TableView* TableView::create(TableViewDataSource* dataSource, Size viewSize)
{
    auto* table = new TableView();
    if (!table->initWithViewSize(viewSize, nullptr)) {
        table->release();
        return nullptr;
    }
    table->setDirection(ScrollViewDirection::Vertical);
    table->dataSource = dataSource;
    table->autorelease();
    return table;
}

TableView::~TableView() = default;

void TableView::setDelegate(TableViewDelegate* value)
{
    // The same object is kept twice: here for cell events, and in the base class for scroll
    // events.
    tableDelegate = value;
    ScrollView::setDelegate(value);
}

void TableView::setVerticalFillOrder(TableViewVerticalFillOrder order)
{
    if (fillOrder == order)
        return;
    fillOrder = order;
    // The cells in place were positioned for the old order, so they are laid out anew, which also
    // returns the list to its first row.
    if (cellCount > 0)
        reloadData();
}

Rect TableView::rectForCell(unsigned idx) const
{
    if (idx >= cellCount)
        return {};
    // rowTops holds one entry more than there are rows. Heights 40, 60 and 50 give 0, 40, 100,
    // 150; row 0 then has y = 150 - 40 = 110 in TopDown order and y = 0 in BottomUp order.
    const float total = rowTops.back();
    const float height = rowTops[idx + 1] - rowTops[idx];
    const float y = fillOrder == TableViewVerticalFillOrder::TopDown ? total - rowTops[idx + 1] : rowTops[idx];
    return { 0, y, rowWidth, height };
}

unsigned TableView::indexAtContainerPoint(Vec2 point) const
{
    // rowTops is empty before the first reload, so the count must be checked before back() is
    // called.
    if (cellCount == 0 || point.x < 0 || point.x > getViewSize().width)
        return TableViewCell::kInvalidIndex;
    const float total = rowTops.back();
    const float distance = fillOrder == TableViewVerticalFillOrder::TopDown ? total - point.y : point.y;
    if (distance < 0 || distance >= total)
        return TableViewCell::kInvalidIndex;
    // Searches the row ends for the first one beyond the distance, so a shared edge belongs to the
    // later row: with ends 40, 100, 150, distance 40 gives row 1. A row of zero height is never
    // hit.
    const auto row = std::upper_bound(rowTops.begin() + 1, rowTops.end(), distance) - (rowTops.begin() + 1);
    return row < static_cast<long>(cellCount) ? static_cast<unsigned>(row) : TableViewCell::kInvalidIndex;
}

bool TableView::visibleRange(unsigned& first, unsigned& last) const
{
    if (cellCount == 0)
        return false;
    const float total = rowTops.back();
    const float viewHeight = getViewSize().height;
    const float offsetY = getContentOffset().y / std::max(getContainer()->getScaleY(), 1e-6f);
    // The part of the container in sight, as distances from the list's start.
    float from = 0;
    float to = 0;
    if (fillOrder == TableViewVerticalFillOrder::TopDown) {
        // With total 150, view height 100 and offset -50 at scale 1, the part in sight runs from 0
        // to 100; at offset 0 it runs from 50 to 150.
        from = total + offsetY - viewHeight;
        to = total + offsetY;
    } else {
        from = -offsetY;
        to = -offsetY + viewHeight;
    }
    if (to <= 0 || from >= total)
        return false;
    // First row ending after `from`, last row starting before `to`.
    const auto begin = rowTops.begin();
    const long firstRow = std::upper_bound(begin + 1, rowTops.end(), from) - (begin + 1);
    // Searches the row starts. With starts 0, 40, 100 and `to` = 100, row 1 is the last: a row
    // that only touches the edge of the view is not in sight.
    const long lastRow = (std::lower_bound(begin, begin + cellCount, to) - begin) - 1;
    if (firstRow >= static_cast<long>(cellCount) || lastRow < firstRow)
        return false;
    first = static_cast<unsigned>(firstRow);
    last = static_cast<unsigned>(std::max(0L, lastRow));
    return true;
}

TableViewCell* TableView::cellAtIndex(unsigned idx) const
{
    auto found = liveCells.find(idx);
    return found == liveCells.end() ? nullptr : found->second.get();
}

TableViewCell* TableView::dequeueCell()
{
    if (freeCells.empty())
        return nullptr;
    RefPtr<TableViewCell> cell = freeCells.back();
    freeCells.pop_back();
    // The queue's hold passes to the autorelease pool until the caller places the cell.
    cell->retain();
    cell->autorelease();
    return cell.get();
}

void TableView::releaseTouchedCell()
{
    if (!touchedCell)
        return;
    // The member is emptied before the delegate is called, so a callback that comes back here
    // cannot unhighlight the cell twice; the local reference keeps the cell alive meanwhile.
    RefPtr<TableViewCell> cell = std::move(touchedCell);
    touchedCell.reset();
    if (tableDelegate)
        tableDelegate->tableCellUnhighlight(this, cell.get());
}

void TableView::recycle(unsigned idx)
{
    auto found = liveCells.find(idx);
    if (found == liveCells.end())
        return;
    // Holds the cell while the table and its parent let go of it.
    RefPtr<TableViewCell> cell = found->second;
    liveCells.erase(found);
    if (touchedCell == cell)
        releaseTouchedCell();
    if (tableDelegate)
        tableDelegate->tableCellWillRecycle(this, cell.get());
    if (cell->getParent())
        cell->removeFromParentAndCleanup(true);
    // The index is cleared only after the delegate calls, which can still read it, and the cell
    // joins the queue last, so those calls cannot dequeue it.
    cell->reset();
    freeCells.push_back(cell);
}

// Makes the cell the live one for the row, wherever it was before. A different cell already live
// for that row must be recycled first, or it would stay in the container with no entry in
// liveCells.
void TableView::placeCell(TableViewCell* cell, unsigned idx)
{
    RefPtr<TableViewCell> keep(cell);
    std::erase(freeCells, keep);
    // The data source may return a cell that is live for another row; its old entry goes, so that
    // one cell never stands for two rows.
    for (auto it = liveCells.begin(); it != liveCells.end();) {
        if (it->second == keep && it->first != idx)
            it = liveCells.erase(it);
        else
            ++it;
    }
    cell->setIdx(idx);
    cell->setAnchorPoint({ 0, 0 });
    cell->setPosition(rectForCell(idx).origin);
    if (cell->getParent() != getContainer()) {
        if (cell->getParent())
            cell->removeFromParentAndCleanup(false);
        getContainer()->addChild(cell);
    }
    liveCells[idx] = keep;
}

void TableView::layoutCells()
{
    // Recycling and the data source run outside code that may scroll the table; a nested pass
    // would change liveCells under this one.
    if (layingOut)
        return;
    layingOut = true;
    unsigned first = 0;
    unsigned last = 0;
    const bool any = visibleRange(first, last);
    // The indices are collected first because recycle erases from the map being walked.
    std::vector<unsigned> gone;
    for (const auto& [idx, cell] : liveCells) {
        if (!any || idx < first || idx > last)
            gone.push_back(idx);
    }
    // Done before new rows are requested, so the data source can reuse these cells in the same
    // pass.
    for (unsigned idx : gone)
        recycle(idx);
    if (any && dataSource) {
        // The count is tested again on each turn because a callback may have reloaded a shorter
        // list.
        for (unsigned idx = first; idx <= last && idx < cellCount; ++idx) {
            if (liveCells.count(idx))
                continue;
            if (TableViewCell* cell = dataSource->tableCellAtIndex(this, idx))
                placeCell(cell, idx);
        }
    }
    layingOut = false;
}

void TableView::didScroll()
{
    layoutCells();
    ScrollView::didScroll();
}

void TableView::reloadData()
{
    // Keeps the table alive if a callback drops the last other reference to it.
    RefPtr<TableView> protector(this);
    releaseTouchedCell();
    std::vector<unsigned> all;
    for (const auto& [idx, cell] : liveCells)
        all.push_back(idx);
    for (unsigned idx : all)
        recycle(idx);

    cellCount = dataSource ? dataSource->numberOfCellsInTableView(this) : 0;
    rowTops.assign(1, 0.0f);
    rowWidth = getViewSize().width;
    for (unsigned idx = 0; idx < cellCount; ++idx) {
        const Size size = dataSource->tableCellSizeForIndex(this, idx);
        // Negative heights count as zero, so rowTops never decreases, as the binary searches
        // require.
        rowTops.push_back(rowTops.back() + std::max(0.0f, size.height));
    }
    // Holds back layout while the container has its new size but still the old offset.
    layingOut = true;
    setContainerSize({ getViewSize().width, rowTops.back() });
    layingOut = false;
    setContentOffset(fillOrder == TableViewVerticalFillOrder::TopDown ? minContainerOffset() : maxContainerOffset());
    layoutCells();
}

void TableView::updateCellAtIndex(unsigned idx)
{
    unsigned first = 0;
    unsigned last = 0;
    // A row out of sight needs nothing now, since layoutCells asks for its cell when it scrolls
    // in.
    if (!dataSource || idx >= cellCount || !visibleRange(first, last) || idx < first || idx > last)
        return;
    RefPtr<TableView> protector(this);
    RefPtr<TableViewCell> old(cellAtIndex(idx));
    RefPtr<TableViewCell> cell(dataSource->tableCellAtIndex(this, idx));
    // The old cell is recycled only after the data source has answered, so it could not be
    // dequeued for its own replacement. A null answer leaves the row without a cell until a later
    // layout.
    if (old && old != cell)
        recycle(idx);
    if (cell)
        placeCell(cell.get(), idx);
}

bool TableView::onTouchBegan(Touch* touch)
{
    if (!ScrollView::onTouchBegan(touch))
        return false;
    const unsigned idx = indexAtContainerPoint(getContainer()->convertToNodeSpace(touch->getLocation()));
    if (TableViewCell* cell = cellAtIndex(idx)) {
        touchedCell = cell;
        if (tableDelegate) {
            RefPtr<TableView> protector(this);
            tableDelegate->tableCellHighlight(this, cell);
        }
    }
    return true;
}

void TableView::onTouchMoved(Touch* touch)
{
    RefPtr<TableView> protector(this);
    ScrollView::onTouchMoved(touch);
    if (isTouchMoved())
        releaseTouchedCell();
}

void TableView::onTouchEnded(Touch* touch)
{
    RefPtr<TableView> protector(this);
    // Both values are read before the base class ends the touch and releaseTouchedCell empties the
    // member. The delegate thus hears of the unhighlight first and the tap second.
    const bool scrolled = isTouchMoved();
    RefPtr<TableViewCell> cell = touchedCell;
    ScrollView::onTouchEnded(touch);
    releaseTouchedCell();
    // Touches switched off while the finger was down (a modal step began) touch no cell.
    if (cell && !scrolled && isTouchEnabled() && tableDelegate)
        tableDelegate->tableCellTouched(this, cell.get());
}

void TableView::onTouchCancelled(Touch* touch)
{
    RefPtr<TableView> protector(this);
    ScrollView::onTouchCancelled(touch);
    releaseTouchedCell();
}

} // namespace stage
