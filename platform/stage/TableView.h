#pragma once

#include "stage/ScrollView.h"

#include <map>
#include <vector>

namespace stage {

class TableView;

// One row of a table view. Cells leave the table when they scroll out of sight and wait to be
// dequeued for another row.
class TableViewCell : public Node {
public:
    static constexpr unsigned kInvalidIndex = ~0u;

    static TableViewCell* create();
    unsigned getIdx() const { return idx; }
    void setIdx(unsigned value) { idx = value; }
    // Forgets the row (the cell waits for reuse).
    void reset() { idx = kInvalidIndex; }

protected:
    TableViewCell() = default;

private:
    unsigned idx = kInvalidIndex;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual unsigned numberOfCellsInTableView(TableView* table) = 0;
    // The cell for the row: a dequeued cell made current, or a new (autoreleased) one.
    virtual TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) = 0;
    // The row's size; by default every row has cellSizeForTable's size.
    virtual Size tableCellSizeForIndex(TableView* table, unsigned idx) { return cellSizeForTable(table); }
    virtual Size cellSizeForTable(TableView* table) { return {}; }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // A tap on the cell (a touch that began and ended on it without scrolling the table).
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) { }
    // A touch went down on the cell / the cell is no longer under a tap in progress.
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) { }
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) { }
    // The cell scrolled out of sight and waits for reuse.
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) { }
};

enum class TableViewVerticalFillOrder { TopDown, BottomUp };

// A vertical list on a scroll view. Only the rows in sight have cells: a cell that scrolls out of
// sight is taken off the table and kept for reuse (dequeueCell), so the number of live cells
// stays about the number of rows that fit in the view, however long the list.
//
// Rows are filled from the top by default (row 0 at the top, and reloadData shows the top). A
// touch that scrolls the list is not a cell touch: the cell under the finger is highlighted when
// the touch begins and unhighlighted as soon as the list scrolls.
//
// The data source and delegate are not owned; they must outlive the table or be cleared.
class TableView : public ScrollView {
public:
    static TableView* create(TableViewDataSource* dataSource, Size viewSize);

    void setDataSource(TableViewDataSource* value) { dataSource = value; }
    TableViewDataSource* getDataSource() const { return dataSource; }
    void setDelegate(TableViewDelegate* value);
    TableViewDelegate* getTableDelegate() const { return tableDelegate; }
    void setVerticalFillOrder(TableViewVerticalFillOrder order);
    TableViewVerticalFillOrder getVerticalFillOrder() const { return fillOrder; }

    // Asks the data source for the rows again, from scratch: every cell goes back for reuse and
    // the list shows its first row.
    void reloadData();
    // Asks the data source for this one row's cell again, when the row is in sight. While it is
    // asked, cellAtIndex still returns the row's current cell, so it may refresh that cell in
    // place and return it.
    void updateCellAtIndex(unsigned idx);
    // The live cell of the row, or null when the row is out of sight.
    TableViewCell* cellAtIndex(unsigned idx) const;
    // A cell waiting for reuse (autoreleased), or null.
    TableViewCell* dequeueCell();

    unsigned numberOfCells() const { return cellCount; }
    std::size_t liveCellCount() const { return liveCells.size(); }
    std::size_t reusableCellCount() const { return freeCells.size(); }
    // The row's rectangle in the container's space.
    Rect rectForCell(unsigned idx) const;

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

protected:
    TableView() = default;
    ~TableView() override;
    void didScroll() override;

private:
    // The rows at least partly in sight, as [first, last]; false when none.
    bool visibleRange(unsigned& first, unsigned& last) const;
    void layoutCells();
    void placeCell(TableViewCell* cell, unsigned idx);
    void recycle(unsigned idx);
    void releaseTouchedCell();
    // The row under a point of the container's space, or kInvalidIndex.
    unsigned indexAtContainerPoint(Vec2 point) const;

    TableViewDataSource* dataSource = nullptr;
    TableViewDelegate* tableDelegate = nullptr;
    TableViewVerticalFillOrder fillOrder = TableViewVerticalFillOrder::TopDown;

    unsigned cellCount = 0;
    std::vector<float> rowTops; // distance of each row's top (and, last, the end) from the start
    float rowWidth = 0;
    std::map<unsigned, RefPtr<TableViewCell>> liveCells;
    std::vector<RefPtr<TableViewCell>> freeCells;
    RefPtr<TableViewCell> touchedCell;
    bool layingOut = false;
};

} // namespace stage
