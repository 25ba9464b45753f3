// The mailbox against the reference server: thirty requests of every kind, newest first; the
// ticked ones approved and the rest declined, each granted once; select-all; a long list
// scrolling on a handful of reused cells; the empty mailbox; the board's bite button brought up
// to date when the list closes.
#include "SocialTestSupport.h"

#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "scenes/game/GameButtonLayer.h"
#include "social/FriendListViewLayer.h"
#include "Utils/ButtonBaseLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/Scene.h"
#include "stage/Sprite.h"
#include "stage/TableView.h"
#include "stage/Texture2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

using namespace screenkit;
using namespace playtest;
using namespace socialtest;

namespace {

const std::vector<std::string> kFriends = { "ann", "bob", "cat", "dan", "eve", "fay" };
const std::vector<std::string> kKinds = { "bite", "open", "bite_help", "gift", "system_bite_help" };
constexpr int kRequests = 30;
constexpr int kGift = 30;

class FriendListScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(Seed {}, testContentServer()); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE(server->running()) << server->problem(); }
    void TearDown() override { game.reset(); }

    // Row i of the mailbox: kind i % 5, from friend i % 6 (the game itself for its notices),
    // i x 10 + 10 seconds old, so that the rows stand in the order of i.
    static std::string kindOf(int i) { return kKinds[static_cast<std::size_t>(i) % kKinds.size()]; }
    std::string senderOf(int i) const
    {
        return kindOf(i) == "system_bite_help" ? std::string() : prefix + "_" + kFriends[i % kFriends.size()];
    }

    // Me at question 5 with six friends standing before their unopened second chapter, and
    // `requests` requests waiting for Me; the game on Me's board, the top bar's list fetched.
    void open(const std::string& name, int requests)
    {
        prefix = name;
        Seed seed;
        std::vector<std::string> friends;
        for (const std::string& id : kFriends) {
            friends.push_back(prefix + "_" + id);
            seed.social(prefix + "_" + id).name(id).device(prefix + "-" + id).level(41).chapters(1);
        }
        Seed::Player& me = seed.social(prefix + "_me").name("Me").device(prefix + "-me").level(5).coins(500);
        me.friends(friends);
        for (int i = 0; i < requests; ++i)
            me.request(senderOf(i), kindOf(i), kindOf(i) == "open" ? 2 : 0, kindOf(i) == "gift" ? kGift : 0,
                       10 + 10 * i);
        ASSERT_TRUE(server->seed(seed)) << server->problem();
        GameRun::Options options;
        options.deviceUuid = prefix + "-me";
        ASSERT_TRUE(playQuestion(game, *server, options, 5));
        ASSERT_TRUE(game->untilNotification(REQUEST_LIST_API_NAME));
        ASSERT_TRUE(game->untilNotification(FREE_BITE_COUNT_API_NAME));
        ASSERT_TRUE(game->tap(by::name("mailButton")));
        ASSERT_TRUE(game->untilShown(by::name("friendListView")));
        list = friendList(*game);
        ASSERT_TRUE(list);
    }

    stage::TableView* table() const { return list->getTableView(); }

    // Drags the list until row `idx` stands whole in sight.
    ::testing::AssertionResult bringIntoView(unsigned idx)
    {
        const stage::Size view = table()->getViewSize();
        for (int attempt = 0; attempt < 60; ++attempt) {
            const stage::Vec2 low = table()->convertToWorldSpace({ 0, 0 });
            const stage::Vec2 high = table()->convertToWorldSpace({ view.width, view.height });
            bool below = false;
            if (stage::TableViewCell* cell = table()->cellAtIndex(idx)) {
                const stage::Vec2 bottom = cell->convertToWorldSpace({ 0, 0 });
                const stage::Vec2 top = cell->convertToWorldSpace({ 0, cell->getContentSize().height });
                if (bottom.y >= low.y - 0.5f && top.y <= high.y + 0.5f)
                    return ::testing::AssertionSuccess();
                below = bottom.y < low.y;
            } else {
                unsigned lastLive = 0;
                for (unsigned i = 0; i < list->getRequests().size(); ++i) {
                    if (table()->cellAtIndex(i))
                        lastLive = i;
                }
                below = idx > lastLive;
            }
            // A finger moving up shows the rows below.
            const float x = (low.x + high.x) / 2;
            const float middle = (low.y + high.y) / 2;
            const float reach = below ? 120 : -120;
            if (!game->drag({ x, middle - reach }, { x, middle + reach }, 0.4f))
                return ::testing::AssertionFailure() << "the list took no drag";
            // Let go where it is rather than waiting for it to slide to rest.
            table()->stopScrolling();
        }
        return ::testing::AssertionFailure() << "row " << idx << " never came whole into sight";
    }

    ::testing::AssertionResult tapRow(unsigned idx)
    {
        if (auto shown = bringIntoView(idx); !shown)
            return shown;
        stage::TableViewCell* cell = table()->cellAtIndex(idx);
        const stage::Vec2 centre
            = cell->convertToWorldSpace({ cell->getContentSize().width / 2, cell->getContentSize().height / 2 });
        if (!game->driver().tapAt(centre))
            return ::testing::AssertionFailure() << "no receiver took the tap on row " << idx;
        game->step();
        return ::testing::AssertionSuccess();
    }

    // What Me and the friends hold on the server, before and after an answer.
    struct Holdings {
        int coins = 0;
        std::map<std::string, int> friendBites;
        std::set<std::string> helpedFriends; // friends whose second chapter counts Me as a helper
        bool operator==(const Holdings&) const = default;
    };
    Holdings holdings()
    {
        Holdings now;
        now.coins = ServerView { *server, server->sessionOf(prefix + "-me") }.coins();
        for (const std::string& id : kFriends) {
            ServerView view { *server, server->sessionOf(prefix + "-" + id) };
            now.friendBites[prefix + "_" + id] = view.freeBiteCount();
            const std::vector<std::string> helpers = view.chapterHelpers();
            if (std::find(helpers.begin(), helpers.end(), "Me") != helpers.end())
                now.helpedFriends.insert(prefix + "_" + id);
        }
        return now;
    }
    // What approving the rows in `ticked` grants, over `before`.
    Holdings granted(Holdings expected, const std::set<int>& ticked) const
    {
        for (int i : ticked) {
            const std::string kind = kindOf(i);
            if (kind == "gift")
                expected.coins += kGift;
            else if (kind == "bite" || kind == "bite_help")
                expected.friendBites[senderOf(i)] += 1;
            else if (kind == "open")
                expected.helpedFriends.insert(senderOf(i));
        }
        return expected;
    }

    std::vector<ServerRequest> myRequests()
    {
        return ServerView { *server, server->sessionOf(prefix + "-me") }.requests();
    }

    static inline std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
    FriendListViewLayer* list = nullptr;
    std::string prefix;
};

TEST_F(FriendListScreenTest, TheTickedRequestsAreGrantedOnceEachAndEveryShownOneLeavesTheList)
{
    open("mt", kRequests);
    // The list's own rows while it is open (it goes when it closes).
    const std::vector<FacebookRequest>& rows = list->getRequests();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRequests));
    // Newest first, and each row as the server sent it.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].action, kindOf(static_cast<int>(i))) << "row " << i;
        if (i > 0) {
            EXPECT_GE(rows[i - 1].time, rows[i].time) << "row " << i;
        }
    }
    // The rows in sight: kind icon, tick box only where consent is needed, ticked at first.
    for (unsigned i = 0; i < 4; ++i) {
        stage::TableViewCell* cell = table()->cellAtIndex(i);
        ASSERT_TRUE(cell) << i;
        const bool consent = FriendListViewLayer::needsConsent(rows[i].action);
        EXPECT_EQ(cell->getChildByTag(FriendListViewLayer::kTickBoxTag)->isVisible(), consent) << i;
        EXPECT_EQ(cell->getChildByTag(FriendListViewLayer::kTickTag)->isVisible(), consent) << i;
        EXPECT_EQ(dynamic_cast<stage::Label*>(cell->getChildByTag(FriendListViewLayer::kTitleTag))->getString(),
                  rows[i].title);
    }
    game->capture("mailbox-full");
    const Holdings before = holdings();

    // Everything cleared, then a few ticked, down to the end of the list.
    ASSERT_TRUE(game->tap(by::name("friendListSelectAll")));
    EXPECT_FALSE(list->getAllSelectedToggle()->getSelected());
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const FacebookRequest& r) { return r.selected; }));
    EXPECT_FALSE(table()->cellAtIndex(0)->getChildByTag(FriendListViewLayer::kTickTag)->isVisible());
    const std::set<int> ticked = { 0, 1, 3, 4, 7, 13, 21, 26, 27, 28 };
    for (int i : ticked)
        ASSERT_TRUE(tapRow(static_cast<unsigned>(i)));
    // A gift has no tick box, yet its flag follows the touch; a touch twice clears it again.
    ASSERT_TRUE(tapRow(8));
    ASSERT_TRUE(tapRow(8));
    for (int i = 0; i < kRequests; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].selected, ticked.count(i) == 1) << "row " << i;
    ASSERT_TRUE(bringIntoView(28));
    stage::TableViewCell* last = table()->cellAtIndex(28);
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->getChildByTag(FriendListViewLayer::kTickBoxTag)->isVisible()) << "a gift shows no tick box";
    game->capture("mailbox-some-ticked");

    std::string accept;
    for (int i : ticked)
        accept += (accept.empty() ? "" : ",") + rows[static_cast<std::size_t>(i)].id;
    EXPECT_EQ(FriendListViewLayer::acceptText(rows), accept);
    const std::string shown = FriendListViewLayer::listText(rows);

    ASSERT_TRUE(game->tap(by::name("friendListConfirm")));
    EXPECT_TRUE(game->exists(by::name("loadingLayer")));
    EXPECT_FALSE(list->getConfirmButton()->isEnabled()) << "the list takes nothing while the answer runs";
    EXPECT_FALSE(table()->isTouchEnabled());
    ASSERT_TRUE(game->untilNotification(APPROVE_REQUEST_API_NAME));
    ASSERT_TRUE(game->untilGone(by::name("friendListView")));
    EXPECT_TRUE(board()->areButtonsEnabled());
    // The board asks for its bites again once the list has closed.
    ASSERT_TRUE(game->untilNotification(FREE_BITE_COUNT_API_NAME));

    EXPECT_TRUE(myRequests().empty()) << "every shown request was answered";
    EXPECT_EQ(holdings(), granted(before, ticked)) << "exactly the ticked ones, once each";
    // Answering again changes nothing: the answered requests are gone.
    server->post("/api/game/approve_request",
                 { { "sid", server->sessionOf(prefix + "-me") }, { "list", shown }, { "accept", shown } });
    EXPECT_EQ(holdings(), granted(before, ticked));
}

TEST_F(FriendListScreenTest, SelectAllTwiceThenConfirmGrantsEveryRequest)
{
    open("ma", kRequests);
    const Holdings before = holdings();
    ASSERT_TRUE(game->tap(by::name("friendListSelectAll")));
    ASSERT_TRUE(game->tap(by::name("friendListSelectAll")));
    EXPECT_TRUE(list->getAllSelectedToggle()->getSelected());
    const std::vector<FacebookRequest>& rows = list->getRequests();
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const FacebookRequest& r) { return r.selected; }));
    EXPECT_EQ(FriendListViewLayer::acceptText(rows), FriendListViewLayer::listText(rows));
    ASSERT_TRUE(game->tap(by::name("friendListConfirm")));
    ASSERT_TRUE(game->untilGone(by::name("friendListView")));
    EXPECT_TRUE(myRequests().empty());
    std::set<int> every;
    for (int i = 0; i < kRequests; ++i)
        every.insert(i);
    EXPECT_EQ(holdings(), granted(before, every));
}

TEST_F(FriendListScreenTest, ScrollingTheLongListReusesAFewCells)
{
    open("ms", kRequests);
    const int inSight = list->getBuiltCellCount();
    EXPECT_GT(inSight, 2);
    EXPECT_LT(inSight, 10);
    // Down to the last row and back to the first.
    ASSERT_TRUE(bringIntoView(kRequests - 1));
    game->capture("mailbox-scrolled-to-the-end");
    ASSERT_TRUE(bringIntoView(0));
    ASSERT_TRUE(bringIntoView(kRequests - 1));
    // Each row that came into sight took a cell another row had left.
    RecordProperty("cellsInSight", inSight);
    RecordProperty("cellsBuilt", list->getBuiltCellCount());
    EXPECT_LE(list->getBuiltCellCount(), inSight + 2) << "cells built for " << kRequests << " rows";
    EXPECT_LE(table()->liveCellCount() + table()->reusableCellCount(), static_cast<std::size_t>(inSight + 2));
    // A reused cell shows its new row: its title and its tick box follow the request.
    for (unsigned i = 0; i < static_cast<unsigned>(kRequests); ++i) {
        stage::TableViewCell* cell = table()->cellAtIndex(i);
        if (!cell)
            continue;
        const FacebookRequest& request = list->getRequests()[i];
        EXPECT_EQ(dynamic_cast<stage::Label*>(cell->getChildByTag(FriendListViewLayer::kTitleTag))->getString(),
                  request.title)
            << i;
        EXPECT_EQ(cell->getChildByTag(FriendListViewLayer::kTickBoxTag)->isVisible(),
                  FriendListViewLayer::needsConsent(request.action))
            << i;
        EXPECT_FLOAT_EQ(cell->getContentSize().height, FriendListViewLayer::rowHeight(request)) << i;
    }
    // A finger down on a row shows it pressed, and lifting it shows it as before.
    stage::TableViewCell* pressed = table()->cellAtIndex(kRequests - 1);
    ASSERT_TRUE(pressed);
    auto pictureOf = [pressed](int tag) {
        auto* sprite = dynamic_cast<stage::Sprite*>(pressed->getChildByTag(tag));
        return sprite && sprite->getTexture() ? sprite->getTexture()->getPath() : std::string();
    };
    const stage::Vec2 centre
        = pressed->convertToWorldSpace({ pressed->getContentSize().width / 2, pressed->getContentSize().height / 2 });
    ASSERT_TRUE(game->driver().input().touchDown(centre));
    game->step();
    EXPECT_NE(pictureOf(FriendListViewLayer::kRowBackgroundTag).find("view_listview_pressed.png"), std::string::npos);
    EXPECT_NE(pictureOf(FriendListViewLayer::kPictureFrameTag).find("view_default_headpic_bg_pressed.png"),
              std::string::npos);
    game->capture("mailbox-row-pressed");
    ASSERT_TRUE(game->driver().input().touchUp(centre));
    game->step();
    EXPECT_NE(pictureOf(FriendListViewLayer::kRowBackgroundTag).find("view_listview_normal.png"), std::string::npos);
    // The back key closes the list without an answer.
    EXPECT_TRUE(game->back());
    ASSERT_TRUE(game->untilGone(by::name("friendListView")));
    EXPECT_EQ(myRequests().size(), static_cast<std::size_t>(kRequests));
    EXPECT_TRUE(board()->areButtonsEnabled());
}

TEST_F(FriendListScreenTest, AnotherScreensMailButtonOpensTheSameListWhichGivesTheScreenBackWhenItCloses)
{
    open("mm", 3);
    EXPECT_TRUE(game->back());
    ASSERT_TRUE(game->untilGone(by::name("friendListView")));
    // A screen with the top bar and no board: its list has no bite button to bring up to date.
    stage::Scene* scene = stage::Scene::create();
    ButtonBaseLayer* screen = ButtonBaseLayer::create(false);
    ASSERT_TRUE(scene && screen);
    scene->addChild(screen);
    game->show(scene);
    ASSERT_TRUE(
        game->runUntil([scene] { return stage::Director::getInstance().getRunningScene() == scene; }, "the screen"));
    ASSERT_TRUE(game->untilNotification(REQUEST_LIST_API_NAME));
    game->step(2);
    ASSERT_TRUE(game->tap(by::name("mailButton")));
    ASSERT_TRUE(game->untilShown(by::name("friendListRow")));
    list = friendList(*game);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getParent(), screen);
    EXPECT_EQ(list->getRequests().size(), 3u);
    EXPECT_FALSE(screen->getBackButton()->isEnabled()) << "the screen waits under the list";
    const int counts = game->driver().postedCount(FREE_BITE_COUNT_API_NAME);
    ASSERT_TRUE(game->tap(by::name("friendListConfirm")));
    ASSERT_TRUE(game->untilGone(by::name("friendListView")));
    EXPECT_TRUE(screen->getBackButton()->isEnabled());
    EXPECT_TRUE(myRequests().empty());
    game->step(10);
    EXPECT_EQ(game->driver().postedCount(FREE_BITE_COUNT_API_NAME), counts) << "no bite button to update";
}

TEST_F(FriendListScreenTest, TheEmptyMailboxConfirmsAndCloses)
{
    open("me", 0);
    EXPECT_EQ(table()->numberOfCells(), 0u);
    EXPECT_FALSE(game->exists(by::name("friendListRow")));
    game->capture("mailbox-empty");
    ASSERT_TRUE(game->tap(by::name("friendListConfirm")));
    ASSERT_TRUE(game->untilGone(by::name("friendListView")));
    EXPECT_TRUE(board()->areButtonsEnabled());
}

TEST_F(FriendListScreenTest, AFailedAnswerShowsTheAlertAndHandsTheListBack)
{
    open("mf", 3);
    server->stop();
    ASSERT_TRUE(game->tap(by::name("friendListConfirm")));
    ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
    game->step();
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    EXPECT_TRUE(game->exists(by::name("friendListView"))) << "the list stays";
    ASSERT_TRUE(game->exists(by::name("alertDialog")));
    EXPECT_EQ(alertCount(*game), 1) << "one alert, on the list: the board beneath leaves it to the list";
    EXPECT_EQ(game->find(by::name("alertDialog"))->getParent(), list);
    EXPECT_FALSE(list->getConfirmButton()->isEnabled());
    game->capture("mailbox-answer-failed");
    // The alert closed, the list takes touches again and answers once the server is back.
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    game->step();
    EXPECT_EQ(alertCount(*game), 0);
    EXPECT_TRUE(list->getConfirmButton()->isEnabled());
    EXPECT_TRUE(table()->isTouchEnabled());
    ASSERT_TRUE(server->restart());
    ASSERT_TRUE(game->tap(by::name("friendListConfirm")));
    ASSERT_TRUE(game->untilGone(by::name("friendListView"), 1200));
    EXPECT_TRUE(myRequests().empty());
}

} // namespace
