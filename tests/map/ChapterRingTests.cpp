#include "scenes/map/ChapterRing.h"

#include "stage/Director.h"
#include "stage/Ref.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace {

constexpr float kBand = 840;
constexpr float kHeight = 2200;

// Records what each picture shows: its picture file (by chapter) and, per button, the chapter
// whose number the button carries. A refresh writes the current tag into four buttons.
class ShownChapters : public ChapterRing::Listener {
public:
    explicit ShownChapters(ChapterRing& ring)
        : ring(&ring)
    {
    }
    void updateChapterMapBackground(stage::Sprite* picture) override
    {
        background[picture] = picture->getTag();
        ++backgroundUpdates;
    }
    void updateChapterMapButton() override
    {
        ASSERT_NE(ring->refreshingMap, nullptr);
        for (int i = ring->refreshIndex; i < ring->refreshIndex + ChapterRing::kButtonsPerRefresh; ++i)
            buttons[ring->refreshingMap].at(static_cast<std::size_t>(i)) = ring->refreshingMap->getTag();
    }
    void showChapter(stage::Sprite* picture)
    {
        background[picture] = picture->getTag();
        buttons[picture].fill(picture->getTag());
    }
    bool buttonsShow(stage::Sprite* picture, int chapter) const
    {
        for (int shown : buttons.at(picture))
            if (shown != chapter)
                return false;
        return true;
    }

    ChapterRing* ring;
    std::map<stage::Sprite*, int> background;
    std::map<stage::Sprite*, std::array<int, ChapterRing::kButtonCount>> buttons;
    int backgroundUpdates = 0;
};

class ChapterRingTest : public ::testing::Test {
protected:
    void SetUp() override { stage::Director::getInstance().resetForTests(); }

    // Three pictures for chapters c - 1, c, c + 1 with `c` at y, in a band whose last chapter is
    // `last`.
    void open(int chapter, float y, int last)
    {
        for (int i = 0; i < 3; ++i) {
            stage::Sprite* picture = stage::Sprite::create();
            picture->setContentSize({ 640, kHeight });
            picture->setAnchorPoint({ 0.5f, 0 });
            picture->setTag(chapter - 1 + i);
            pictures[i] = stage::RefPtr<stage::Sprite>(picture);
            shown.showChapter(picture);
        }
        ring.setBand(kBand, last);
        ring.place(pictures[0].get(), pictures[1].get(), pictures[2].get(), y);
    }

    // The ring's invariant: three distinct pictures of consecutive chapters, stacked edge to edge,
    // the middle one holding some of the band.
    void expectWellFormed(const std::string& when) const
    {
        ASSERT_NE(ring.previousMap, ring.currentMap) << when;
        ASSERT_NE(ring.nextMap, ring.currentMap) << when;
        ASSERT_NE(ring.nextMap, ring.previousMap) << when;
        const int c = ring.currentMap->getTag();
        EXPECT_EQ(ring.previousMap->getTag(), c - 1) << when;
        EXPECT_EQ(ring.nextMap->getTag(), c + 1) << when;
        const float y = ring.currentMap->getPositionY();
        EXPECT_FLOAT_EQ(ring.previousMap->getPositionY(), y - kHeight) << when;
        EXPECT_FLOAT_EQ(ring.nextMap->getPositionY(), y + kHeight) << when;
        EXPECT_LT(y, kBand) << when;
        EXPECT_GT(y + kHeight, 0) << when;
    }

    // The lowest and highest strip points that lie in the band: never outside chapters 1..last.
    void expectInsideStrip(int last, const std::string& when) const
    {
        const int c = ring.currentMap->getTag();
        const float y = ring.currentMap->getPositionY();
        // Strip coordinate of the band's bottom edge (0 = bottom of chapter 1).
        const float bandBottom = (c - 1) * kHeight - y;
        EXPECT_GE(bandBottom, -0.01f) << when << ": the view shows below chapter 1";
        EXPECT_LE(bandBottom + kBand, last * kHeight + 0.01f) << when << ": the view shows above chapter " << last;
    }

    ChapterRing ring { shown };
    ShownChapters shown { ring };
    std::array<stage::RefPtr<stage::Sprite>, 3> pictures;
};

TEST_F(ChapterRingTest, ChapterOneBottomNeverRisesAboveTheScreenBottom)
{
    open(1, -40, 20);
    ring.updateMapPosition(30);
    EXPECT_FLOAT_EQ(ring.currentMap->getPositionY(), -10);
    ring.updateMapPosition(30);
    EXPECT_FLOAT_EQ(ring.currentMap->getPositionY(), 0) << "held at the bound, not at 20";
    ring.updateMapPosition(500);
    EXPECT_FLOAT_EQ(ring.currentMap->getPositionY(), 0);
    EXPECT_EQ(ring.currentMap->getTag(), 1);
    ring.updateMapPosition(-25);
    EXPECT_FLOAT_EQ(ring.currentMap->getPositionY(), -25) << "dragging the other way moves again";
    expectWellFormed("after the bound");
}

TEST_F(ChapterRingTest, LastChapterTopNeverSinksBelowTheBandTop)
{
    open(5, kBand - kHeight + 40, 5);
    ring.updateMapPosition(-30);
    EXPECT_FLOAT_EQ(ring.currentMap->getPositionY(), kBand - kHeight + 10);
    ring.updateMapPosition(-30);
    EXPECT_FLOAT_EQ(ring.currentMap->getPositionY(), kBand - kHeight);
    ring.updateMapPosition(-3000);
    EXPECT_FLOAT_EQ(ring.currentMap->getPositionY(), kBand - kHeight);
    EXPECT_EQ(ring.currentMap->getTag(), 5) << "the chapter above the last one is never reached";
    EXPECT_EQ(shown.backgroundUpdates, 0);
}

TEST_F(ChapterRingTest, ProfilePastTheLastChapterStillMeetsAnEnd)
{
    // A profile whose chapter (7) lies past the last released one (5) is held at the top as well.
    open(7, -100, 5);
    ring.updateMapPosition(-3000);
    EXPECT_FLOAT_EQ(ring.currentMap->getPositionY(), kBand - kHeight);
    EXPECT_EQ(ring.currentMap->getTag(), 7);
}

// Scrolls chapter 1 to the last chapter and back in steps of `step` points, checking the ring at
// every update and that a re-used picture shows its new chapter's picture at once and its
// buttons within ten updates.
void scrollThroughAndBack(ChapterRingTest& test, ChapterRing& ring, ShownChapters& shown, float step, int last,
                          const std::function<void(const std::string&)>& checks)
{
    for (int direction : { -1, +1 }) {
        stage::Sprite* pending = nullptr;
        int updatesSinceReuse = 0;
        const int target = direction < 0 ? last : 1;
        int guard = 0;
        float previousY = 1e9f;
        for (;;) {
            int before = shown.backgroundUpdates;
            ring.updateMapPosition(direction * step);
            std::string when = "direction " + std::to_string(direction) + ", update " + std::to_string(guard)
                + ", chapter " + std::to_string(ring.currentMap->getTag());
            checks(when);
            if (shown.backgroundUpdates != before) {
                ASSERT_EQ(shown.backgroundUpdates, before + 1) << when << ": one re-use per update";
                ASSERT_EQ(pending, nullptr) << when << ": re-used again before the last refresh was finished";
                pending = ring.refreshingMap;
                ASSERT_NE(pending, nullptr) << when;
                EXPECT_EQ(shown.background[pending], pending->getTag()) << when << ": picture file not updated";
                updatesSinceReuse = 0;
            }
            if (pending) {
                ++updatesSinceReuse;
                if (shown.buttonsShow(pending, pending->getTag()))
                    pending = nullptr;
                else
                    ASSERT_LT(updatesSinceReuse, 10) << when << ": buttons still stale after ten updates";
            }
            const float y = ring.currentMap->getPositionY() - (ring.currentMap->getTag() - 1) * kHeight;
            if (ring.currentMap->getTag() == target && std::abs(y - previousY) < 0.001f)
                break; // pressing against the end
            previousY = y;
            ASSERT_LT(++guard, 20000) << "never reached the end";
        }
        (void)test;
    }
}

TEST_F(ChapterRingTest, DragFromFirstToLastChapterAndBackKeepsThreeConsecutivePictures)
{
    const int last = 6;
    open(1, 0, last);
    for (float step : { 37.0f, 91.0f }) {
        scrollThroughAndBack(*this, ring, shown, step, last, [&](const std::string& when) {
            expectWellFormed(when);
            expectInsideStrip(last, when);
        });
        EXPECT_EQ(ring.currentMap->getTag(), 1);
        EXPECT_FLOAT_EQ(ring.currentMap->getPositionY(), 0);
    }
    for (const auto& picture : pictures)
        EXPECT_TRUE(shown.buttonsShow(picture.get(), picture->getTag())) << "chapter " << picture->getTag();
}

TEST_F(ChapterRingTest, ReuseLeavesNoPictureHalfRefreshed)
{
    // Jumps of more than a chapter per update re-use a picture while the last one re-used still
    // has stale buttons; that one is finished first.
    open(3, -100, 20);
    ring.updateMapPosition(-2300); // chapter 3 leaves through the bottom
    ASSERT_EQ(ring.currentMap->getTag(), 4);
    stage::Sprite* first = ring.nextMap;
    ASSERT_EQ(first->getTag(), 5);
    EXPECT_FALSE(shown.buttonsShow(first, 5)) << "only four buttons after one update";
    ring.updateMapPosition(-2200); // chapter 4 leaves as well
    ASSERT_EQ(ring.currentMap->getTag(), 5);
    EXPECT_TRUE(shown.buttonsShow(first, 5)) << "the earlier re-used picture was left half refreshed";
    expectWellFormed("after two quick re-uses");
}

TEST_F(ChapterRingTest, PictureReusedBackBeforeItsRefreshEndsStartsAgain)
{
    open(3, -100, 20);
    ring.updateMapPosition(-2150); // y = -2250: chapter 3 has left through the bottom
    stage::Sprite* reused = ring.refreshingMap;
    ASSERT_EQ(reused->getTag(), 5);
    ring.updateMapPosition(2250); // back up: chapter 4 leaves through the top, the same picture goes below
    EXPECT_EQ(ring.refreshingMap, reused);
    EXPECT_EQ(ring.currentMap->getTag(), 3);
    EXPECT_EQ(reused->getTag(), 2);
    for (int i = 0; i < 9; ++i)
        ring.updateMapPosition(0);
    EXPECT_TRUE(shown.buttonsShow(reused, 2));
    EXPECT_EQ(ring.refreshingMap, nullptr);
    expectWellFormed("after going back");
}

} // namespace

namespace {

TEST_F(ChapterRingTest, StripFollowsTheFingerExactlyAcrossChapterBoundaries)
{
    open(2, -1990, 20);
    auto stripBottom = [&] { return ring.currentMap->getPositionY() - (ring.currentMap->getTag() - 1) * kHeight; };
    const float start = stripBottom();
    float moved = 0;
    for (int i = 0; i < 200; ++i) {
        ring.updateMapPosition(-23.5f);
        moved -= 23.5f;
        ASSERT_NEAR(stripBottom(), start + moved, 0.01f) << "update " << i;
    }
    EXPECT_GE(ring.currentMap->getTag(), 3);
    for (int i = 0; i < 200; ++i) {
        ring.updateMapPosition(23.5f);
        moved += 23.5f;
        ASSERT_NEAR(stripBottom(), start + moved, 0.01f) << "back, update " << i;
    }
}

} // namespace
