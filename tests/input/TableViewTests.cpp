/*
 * Tests a table that creates cells for the rows in sight, reuses them while scrolling and tells
 * taps from scrolls. Rows is both data source and delegate: it hands out counted cells and logs
 * each highlight, unhighlight and touch, so the tests can compare the table's requests and events
 * with its offset. Content is placed from the bottom, which makes the top of a long list its most
 * negative offset, and scrolling down raises y towards 0. Cells count themselves in their Rows
 * object, so that object has to outlive the scene.
 */
#include "InputTestSupport.h"

#include "stage/TableView.h"

#include <map>
#include <memory>

using namespace stage;
using inputtest::InputTest;

namespace {

// A cell that counts how many of its kind are alive.
class CountedCell : public TableViewCell {
public:
    static CountedCell* create(int* alive)
    {
        auto* cell = new CountedCell(alive);
        cell->init();
        cell->autorelease();
        return cell;
    }
    // Writes through the counter pointer, so the counter must still exist when the last cell goes.
    ~CountedCell() override { --*alive; }
    // The row the data source last filled this cell for. Comparing it with the cell's index shows
    // whether a reused cell still carries an old row's content.
    int shownRow = -1;
    int refreshes = 0;

private:
    explicit CountedCell(int* counter)
        : alive(counter)
    {
        ++*alive;
    }
    int* alive;
};

// A list of `rows` rows of 100 x `rowHeight` that reuses cells as the game's lists do.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(unsigned rows, float rowHeight = 50)
        : rows(rows)
        , rowHeight(rowHeight)
    {
    }
    unsigned numberOfCellsInTableView(TableView*) override { return rows; }
    Size tableCellSizeForIndex(TableView*, unsigned) override { return { 100, rowHeight }; }
    // Tries the cell already shown for this row first, so an update refreshes it in place, then a
    // cell waiting for reuse, and makes a new one last. The casts hold because this source hands
    // out no other kind of cell. A reused cell keeps its old state, so size and row are set again
    // on every path.
    TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) override
    {
        ++asked[idx];
        auto* cell = static_cast<CountedCell*>(table->cellAtIndex(idx));
        if (!cell)
            cell = static_cast<CountedCell*>(table->dequeueCell());
        if (!cell) {
            cell = CountedCell::create(&alive);
            ++created;
        }
        cell->setContentSize({ 100, rowHeight });
        cell->shownRow = static_cast<int>(idx);
        ++cell->refreshes;
        return cell;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override
    {
        events.push_back("touch " + std::to_string(cell->getIdx()));
    }
    void tableCellHighlight(TableView*, TableViewCell* cell) override
    {
        events.push_back("light " + std::to_string(cell->getIdx()));
    }
    void tableCellUnhighlight(TableView*, TableViewCell* cell) override
    {
        events.push_back("unlight " + std::to_string(cell->getIdx()));
    }
    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }

    unsigned rows;
    float rowHeight;
    int alive = 0;
    int created = 0;
    int scrolls = 0;
    // How often each row was asked for; a row the table never requested has no entry.
    std::map<unsigned, int> asked;
    std::vector<std::string> events;
};

class TableViewTests : public InputTest {
protected:
    // Lists live until the scene (and the cells counting into them) are gone.
    Rows& makeRows(unsigned count, float rowHeight = 50)
    {
        // Each list has its own allocation, so the references and pointers handed to tables stay
        // valid when the vector grows.
        lists.push_back(std::make_unique<Rows>(count, rowHeight));
        return *lists.back();
    }
    void TearDown() override
    {
        // The scene goes first: its dying cells still count down in the Rows objects, which are
        // released afterwards.
        InputTest::TearDown();
        lists.clear();
    }
    std::vector<std::unique_ptr<Rows>> lists;

    // A 100 x 300 table at (100, 100) in the scene.
    TableView* makeTable(Rows& rows, bool bounce = true)
    {
        // The table covers world x 100..200 and y 100..400, which the touch points in these tests
        // rely on. Cells are asked for by reloadData, so it comes last, once the delegate, bounce
        // and position are set.
        TableView* table = TableView::create(&rows, { 100, 300 });
        table->setDelegate(&rows);
        table->setBounceable(bounce);
        table->setPosition(100, 100);
        scene->addChild(table);
        table->reloadData();
        return table;
    }
    // Which rows have a cell, checking each cell sits where its row is.
    static std::vector<unsigned> liveRows(TableView* table)
    {
        std::vector<unsigned> result;
        for (unsigned idx = 0; idx < table->numberOfCells(); ++idx) {
            // Rows without a cell give null and are left out, so the result holds the live rows in
            // ascending order.
            if (TableViewCell* cell = table->cellAtIndex(idx)) {
                EXPECT_EQ(cell->getIdx(), idx);
                EXPECT_EQ(static_cast<CountedCell*>(cell)->shownRow, static_cast<int>(idx));
                EXPECT_EQ(cell->getPosition(), table->rectForCell(idx).origin);
                EXPECT_EQ(cell->getParent(), table->getContainer());
                result.push_back(idx);
            }
        }
        return result;
    }
};

TEST_F(TableViewTests, RowsFillFromTheTopAndOnlyRowsInSightHaveCells)
{
    Rows& rows = makeRows(20);
    TableView* table = makeTable(rows);
    // Six rows of 50 fill the 300 high view exactly, so row 6 needs no cell yet.
    EXPECT_EQ(liveRows(table), (std::vector<unsigned> { 0, 1, 2, 3, 4, 5 }));
    // Row 0's top edge is the view's top edge: 100 + 300 in the world.
    const Vec2 rowZeroTop = table->getContainer()->convertToWorldSpace(table->rectForCell(0).origin + Vec2 { 0, 50 });
    EXPECT_FLOAT_EQ(rowZeroTop.y, 400);
}

TEST_F(TableViewTests, AShortListSitsAtTheTopAndCannotBeScrolledAway)
{
    Rows& rows = makeRows(2);
    TableView* table = makeTable(rows, false);
    // Two rows are 100 high, and 300 - 100 = 200 lifts them to the top of the view. The drag below
    // must leave that offset alone.
    EXPECT_EQ(table->getContentOffset(), (Vec2 { 0, 200 }));
    driver.drag({ 150, 300 }, { 150, 100 }, 0.2f);
    driver.stepFor(1);
    EXPECT_EQ(table->getContentOffset(), (Vec2 { 0, 200 }));
}

TEST_F(TableViewTests, ScrollingAThousandRowsKeepsTheLiveCellsBoundedAndReusesThem)
{
    Rows& rows = makeRows(1000);
    TableView* table = makeTable(rows);
    const int visibleRows = 300 / 50;
    size_t maxLive = 0;
    int maxAlive = 0;
    float lastOffset = table->getContentOffset().y;
    for (int drag = 0; drag < 40; ++drag) {
        // Flick upwards and let the list slow down; content moves up, later rows come in.
        driver.drag({ 150, 130 }, { 150, 370 }, 0.1f);
        for (int frame = 0; frame < 60; ++frame) {
            driver.step(1.0f / 60);
            // Measured on every frame, since a surplus of cells in the middle of a scroll would be
            // gone once the list rests.
            maxLive = std::max(maxLive, table->liveCellCount());
            maxAlive = std::max(maxAlive, rows.alive);
        }
        ASSERT_GT(table->getContentOffset().y, lastOffset) << "each flick moves the list on";
        lastOffset = table->getContentOffset().y;
    }
    const std::vector<unsigned> live = liveRows(table);
    ASSERT_FALSE(live.empty());
    // The finger alone travels 40 x 240 = 9600 points, or 192 rows, so row 100 is passed even
    // without counting the coasting.
    EXPECT_GT(live.front(), 100u) << "the flicks travelled well down the list";
    // Between two row edges the view cuts a row at both ends, so seven rows can show at once. The
    // limit for living cells allows one more, as a spare for reuse.
    EXPECT_LE(maxLive, static_cast<size_t>(visibleRows + 1));
    EXPECT_LE(maxAlive, visibleRows + 2) << "cells are reused, not made per row";
    EXPECT_LE(rows.created, visibleRows + 2);
    EXPECT_GT(rows.scrolls, 0);
}

TEST_F(TableViewTests, UpdateCellAtIndexRefreshesOnlyThatRowInPlace)
{
    Rows& rows = makeRows(20);
    TableView* table = makeTable(rows);
    // A copy, because the update below changes the counts. Comparing whole maps also catches a
    // request for a wrong row.
    const std::map<unsigned, int> before = rows.asked;
    auto* third = static_cast<CountedCell*>(table->cellAtIndex(2));
    const int refreshes = third->refreshes;

    table->updateCellAtIndex(2);
    table->updateCellAtIndex(15); // out of sight: nothing to refresh
    std::map<unsigned, int> expected = before;
    ++expected[2];
    EXPECT_EQ(rows.asked, expected);
    EXPECT_EQ(table->cellAtIndex(2), third) << "the data source refreshed the shown cell itself";
    EXPECT_EQ(third->refreshes, refreshes + 1);
    EXPECT_EQ(liveRows(table).size(), 6u);
}

TEST_F(TableViewTests, ATapTouchesTheCellAndAScrollDoesNot)
{
    Rows& rows = makeRows(20);
    TableView* table = makeTable(rows);
    // Row 1 spans world y 300..350.
    driver.touch({ 150, 325 });
    EXPECT_EQ(rows.events, (std::vector<std::string> { "light 1", "unlight 1", "touch 1" }));

    rows.events.clear();
    const Vec2 before = table->getContentOffset();
    // Moving 20 points makes this a scroll: the cell lights up when touched and goes dark again,
    // but no touch is reported.
    driver.drag({ 150, 325 }, { 150, 345 }, 0.1f);
    EXPECT_NE(table->getContentOffset(), before);
    EXPECT_EQ(rows.events, (std::vector<std::string> { "light 1", "unlight 1" }));

    rows.events.clear();
    // The drag before moved the list, and row 1 must be under y = 325 again for the next check.
    // With 1000 points of rows in a 300 view the top is 300 - 1000 = -700.
    table->setContentOffset({ 0, -700 }); // back to the top
    driver.drag({ 150, 325 }, { 150, 330 }, 0.1f); // within the scroll threshold: still a tap
    EXPECT_EQ(rows.events, (std::vector<std::string> { "light 1", "unlight 1", "touch 1" }));
}

TEST_F(TableViewTests, WithTouchesOffTheTableIgnoresTouches)
{
    Rows& rows = makeRows(20);
    TableView* table = makeTable(rows);
    table->setTouchEnabled(false);
    EXPECT_FALSE(driver.touch({ 150, 325 }));
    EXPECT_TRUE(rows.events.empty());
}

TEST_F(TableViewTests, WithoutBounceTheListStopsAtItsEndsAndWithBounceItSpringsBack)
{
    for (bool bounce : { false, true }) {
        SCOPED_TRACE(bounce ? "bounce" : "no bounce");
        Rows& rows = makeRows(20); // 1000 high in a 300 view: offsets from -700 (top) to 0 (bottom)
        TableView* table = makeTable(rows, bounce);
        ASSERT_EQ(table->getContentOffset(), (Vec2 { 0, -700 }));
        driver.drag({ 150, 350 }, { 150, 150 }, 0.2f); // pull down past the top
        if (bounce)
            EXPECT_LT(table->getContentOffset().y, -700);
        else
            EXPECT_EQ(table->getContentOffset().y, -700);
        // Waits for the spring-back to finish, for at most 5 seconds; without bounce there is
        // nothing to undo.
        ASSERT_TRUE(driver.stepUntil([&] { return !table->isScrolling(); }, 5));
        EXPECT_EQ(table->getContentOffset().y, -700);
        // Both rounds put their table in the same place, so the first must go or it would share
        // the second one's touches.
        table->removeFromParent();
    }
}

TEST_F(TableViewTests, AFlickKeepsTheListMovingAfterTheFingerLiftsThenItStops)
{
    Rows& rows = makeRows(100);
    TableView* table = makeTable(rows);
    // A fast upward flick of 100 points from the top of a long list, so there is plenty of room to
    // coast before the end.
    driver.drag({ 150, 150 }, { 150, 250 }, 0.1f);
    const float released = table->getContentOffset().y;
    driver.step(1.0f / 60);
    EXPECT_GT(table->getContentOffset().y, released);
    ASSERT_TRUE(driver.stepUntil([&] { return !table->isScrolling(); }, 5));
    const float stopped = table->getContentOffset().y;
    driver.stepFor(0.5f);
    // Compared exactly: once the table says it is no longer scrolling, it must not drift at all.
    EXPECT_EQ(table->getContentOffset().y, stopped);

    // A finger that rests before lifting throws nothing.
    driver.touchDown({ 150, 150 });
    for (int i = 1; i <= 6; ++i) {
        driver.step(1.0f / 60);
        // Six moves of 10 points bring the finger from 150 to 210. It then rests for 0.3 seconds
        // and lifts at the same point, so the speed of the earlier moves must no longer count.
        driver.touchMove({ 150, 150 + 10.0f * i });
    }
    driver.stepFor(0.3f);
    const float rested = table->getContentOffset().y;
    driver.touchUp({ 150, 210 });
    driver.stepFor(0.5f);
    EXPECT_EQ(table->getContentOffset().y, rested);
}

TEST_F(TableViewTests, TheTableClipsItsDrawingToTheView)
{
    Rows& rows = makeRows(20);
    makeTable(rows);
    driver.step(1.0f / 60);
    const auto& commands = Director::getInstance().getNullRenderer().frameCommands();
    // Takes the first clip of the frame; the table is the only thing the test put in the scene.
    auto clip = std::find_if(commands.begin(), commands.end(),
                             [](const NullRenderer::Command& c) { return c.kind == NullRenderer::Kind::PushClip; });
    ASSERT_NE(clip, commands.end());
    EXPECT_EQ(clip->worldBounds, (Rect { 100, 100, 100, 300 }));
}

TEST_F(TableViewTests, ControlsScrolledOutOfTheClippedViewCannotBeTouched)
{
    Rows& rows = makeRows(20);
    TableView* table = makeTable(rows);
    // A button in row 0 (world y 350..400), then the list moved up by 40: the button's upper
    // part now lies above the view's top edge at y = 400.
    ControlButton* inCell = button(50, 25, 100, 50);
    table->cellAtIndex(0)->addChild(inCell);
    table->setContentOffset({ 0, -660 });
    int clicks = 0;
    inCell->addHandler(ControlEvent::TouchUpInside, [&](Ref*, ControlEvent) { ++clicks; });
    // After the move the button spans world y 390..440, but the view ends at 400. So 420 hits the
    // button's hidden part and 395 the part still showing.
    driver.touch({ 150, 420 }); // on the button, outside the view
    EXPECT_EQ(clicks, 0);
    driver.touch({ 150, 395 }); // on the button, inside the view
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(rows.events.back(), "touch 0") << "the table, served first, does not swallow";
}

TEST_F(TableViewTests, ACellTouchDoesNotCountOnceTheTableIsSwitchedOffMidTouch)
{
    Rows& rows = makeRows(20);
    TableView* table = makeTable(rows);
    driver.touchDown({ 150, 325 });
    // The cell is already lit at this point. It must still go dark, but lifting the finger on the
    // same spot no longer counts as a touch.
    table->setTouchEnabled(false);
    driver.touchUp({ 150, 325 });
    EXPECT_EQ(rows.events, (std::vector<std::string> { "light 1", "unlight 1" }));
}

TEST_F(TableViewTests, AButtonInACellClicksOnATapAndIsCancelledWhenTheListScrolls)
{
    Rows& rows = makeRows(20);
    TableView* table = makeTable(rows);
    ControlButton* inCell = button(50, 25, 100, 50); // row 1: world y 300..350
    table->cellAtIndex(1)->addChild(inCell);
    std::vector<std::string> log;
    inCell->addHandler(ControlEvent::TouchUpInside | ControlEvent::TouchCancel, [&](Ref*, ControlEvent event) {
        log.push_back(event == ControlEvent::TouchUpInside ? "click" : "cancel");
    });
    driver.touch({ 150, 325 });
    EXPECT_EQ(log, (std::vector<std::string> { "click" }));
    EXPECT_EQ(rows.events.back(), "touch 1");

    // The finger moves the row (and the button) along with it: still over the button at the end.
    log.clear();
    driver.drag({ 150, 310 }, { 150, 340 }, 0.1f);
    // The position of the release alone would make this a click, as the button followed the
    // finger. The scroll has to cancel the button's touch instead.
    EXPECT_EQ(log, (std::vector<std::string> { "cancel" }));
    // The event log was not cleared after the tap, whose last entry was "touch 1", so this also
    // shows that the drag added entries of its own.
    EXPECT_NE(rows.events.back(), "touch 1");
}

} // namespace
