// The play tutorial on the question board as a new player meets it, against the reference server:
// the walk through question 1 tapped copy by copy, the pages of questions 5, 10 and 39 over the real
// controls, each page shown once and remembered across restarts (the runner killed mid-page too),
// and nothing for a returning player past them.
#include "PlayTestSupport.h"
#include "RunnerBoard.h"

#include "frame/NotificationNames.h"
#include "host/AnalyticsRecorder.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameConnections.h"
#include "scenes/game/GuideLayer.h"
#include "Utils/AlertMessageBoxLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/NotificationCenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace screenkit;
using namespace playtest;

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Looks through the board's direct children by dynamic type, so it needs no node name. Null stands
// for two cases, no board up or a board without an overlay, and callers that must tell them apart
// also ask board().
GuideLayer* guide()
{
    GameButtonLayer* layer = board();
    if (!layer)
        return nullptr;
    for (stage::Node* child : layer->getChildren()) {
        if (auto* overlay = dynamic_cast<GuideLayer*>(child))
            return overlay;
    }
    return nullptr;
}

// A page is up: the overlay shows, with copies on it.
bool pageShown()
{
    // The overlay can outlive its page: after a page ends it may stay on the board, hidden and
    // with no children. Finding the node is therefore not enough, and visibility and child count
    // are both asked.
    GuideLayer* overlay = guide();
    return overlay && overlay->isVisible() && overlay->getChildrenCount() > 0;
}

// The copy stands exactly where the real control stands, at the same size.
::testing::AssertionResult sitsOver(GameRun& game, const std::string& copyName, const stage::Node* real)
{
    stage::Node* copy = game.driver().find(by::name(copyName));
    // With both nodes missing the message is "no copy shown"; "no real control" means that the
    // copy was found but the caller passed null.
    if (!copy || !real)
        return ::testing::AssertionFailure() << copyName << ": " << (copy ? "no real control" : "no copy shown");
    // Copy and control hang under different parents, so their own positions cannot be compared.
    // Mapping each node's local origin to world space puts both on one scale.
    const stage::Vec2 a = copy->convertToWorldSpace({ 0, 0 });
    const stage::Vec2 b = real->convertToWorldSpace({ 0, 0 });
    const stage::Size sa = copy->getContentSize();
    const stage::Size sb = real->getContentSize();
    // Half a unit of tolerance absorbs rounding in the transforms. Widths are compared after each
    // node's own horizontal scale: a copy 50 wide at scale 1 matches a control 100 wide at scale
    // 0.5. Heights are compared as they are.
    const bool same = std::abs(a.x - b.x) < 0.5f && std::abs(a.y - b.y) < 0.5f
        && std::abs(sa.width * copy->getScaleX() - sb.width * real->getScaleX()) < 0.5f
        && std::abs(sa.height - sb.height) < 0.5f;
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << copyName << " at (" << a.x << ", " << a.y << ") " << sa.width << "x"
                                         << sa.height << ", the real control at (" << b.x << ", " << b.y << ") "
                                         << sb.width << "x" << sb.height;
}

void setPreviousGuideLevel(int level)
{
    // Changes the live player and also writes the local data, so that a later run on the same data
    // folder starts from this value.
    Player::shareInstance()->previousGuideLevel = level;
    Player::shareInstance()->saveDataToLocal();
}

stage::Vec2 centreOf(const stage::Node* node)
{
    // Half the content size is a point in the node's own space, which is then mapped to the world:
    // an 80 by 40 node gives local (40, 20) before the mapping. The result can go straight to
    // tapAt.
    const stage::Size size = node->getContentSize();
    return node->convertToWorldSpace({ size.width / 2, size.height / 2 });
}

// What a tap outside the copies must leave alone.
struct BoardState {
    std::vector<std::string> slots;
    std::vector<int> eaten;
    // Child counts stand in for the node trees: a dialog added to the board or a page closed on
    // the overlay changes a number even when slots and pieces stay the same.
    std::size_t boardChildren = 0;
    std::size_t overlayChildren = 0;
    int previousGuideLevel = 0;
    bool buttonsEnabled = false;
    // The defaulted comparison covers all fields, so a field added here joins the outside-tap
    // check without further code, provided boardState() fills it.
    bool operator==(const BoardState&) const = default;
};

BoardState boardState()
{
    GameButtonLayer* layer = board();
    // The values follow the field order of BoardState, so the two must be changed together. A
    // missing board or overlay gives 0 and false instead of a crash in these expressions.
    return { slotLetters(),
             eatenPieces(),
             layer ? layer->getChildrenCount() : 0,
             guide() ? guide()->getChildrenCount() : 0,
             Player::shareInstance()->previousGuideLevel,
             layer && layer->areButtonsEnabled() };
}

// Taps the real controls that no copy covers and an empty spot of the screen; nothing may happen.
::testing::AssertionResult tapsOutsideDoNothing(GameRun& game, const std::vector<const stage::Node*>& uncovered)
{
    const BoardState before = boardState();
    // The recorder is shared and already holds records from the launch and the opened question, so
    // the check compares counts before and after instead of expecting none.
    const std::size_t records = host::AnalyticsRecorder::shared().records().size();
    // Two fixed points are tapped in any case; the centres of the controls passed in are added
    // after them. Callers leave out the controls that a copy covers, because tapping there would
    // hit the copy.
    std::vector<stage::Vec2> points { { 320, 500 }, { 20, 300 } };
    for (const stage::Node* node : uncovered) {
        if (node)
            points.push_back(centreOf(node));
    }
    for (stage::Vec2 point : points) {
        game.driver().tapAt(point);
        // Comparing after each tap names the point that caused a change. Checking once at the end
        // could not tell which of the taps did it.
        game.step(2);
        if (boardState() != before)
            return ::testing::AssertionFailure() << "a tap at (" << point.x << ", " << point.y << ") changed the board";
    }
    // Some effects take several frames, such as an animation or a delayed page, so the board gets
    // 30 more steps before the last comparison.
    game.step(30);
    if (boardState() != before)
        return ::testing::AssertionFailure() << "the board changed after the taps";
    if (host::AnalyticsRecorder::shared().records().size() != records)
        return ::testing::AssertionFailure() << "a tap outside the copies was reported";
    // Two snapshots taken without a board would be equal, so the board's presence is asked
    // separately.
    if (!board())
        return ::testing::AssertionFailure() << "the scene changed";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult untilPage(GameRun& game, const std::string& copy)
{
    // Copy names recur from page to page: the walk shows "guidePiece" several times in a row. The
    // wait finds the new page only because the tap before it has already taken the old one down,
    // which pageShown() helps to tell.
    return game.runUntil([&game, copy] { return pageShown() && game.exists(by::name(copy)); }, copy + " on the overlay",
                         240);
}

class GuideScreenTest : public ::testing::Test {
protected:
    // One server serves the whole suite, so its accounts outlive the single tests. The tests keep
    // apart by using different device names; a new test needs a name of its own.
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(Seed {}, testContentServer()); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE(server->running()) << server->problem(); }
    // The run was built on a reference to the server, so it goes first; the suite's server is
    // released after the last test.
    void TearDown() override { game.reset(); }

    // A player at `level` who never had a page: the title screen's first run leaves -1.
    void start(const std::string& device, int level, int coins = 500, int previousGuideLevel = -1)
    {
        startIn(player(*server, device, level, coins), previousGuideLevel);
    }
    void startIn(GameRun::Options options, int previousGuideLevel)
    {
        // The guide level is written after launch and sign-in, so it replaces whatever they left,
        // and before the caller opens a question, so the board meets this value.
        game = std::make_unique<GameRun>(*server, std::move(options));
        ASSERT_TRUE(signIn(*game, 1));
        setPreviousGuideLevel(previousGuideLevel);
    }

    static inline std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
};

// Follows one page through its whole life: shown over disabled buttons, deaf to outside taps,
// ended by the tap on its copy, remembered as level 5, and absent when the question is opened
// again.
TEST_F(GuideScreenTest, QuestionFiveSharingPageSitsOverTheShareButtonAndEndsWithTheShareHandler)
{
    start("guide-five", 5);
    openQuestion(*game, 5);
    GameButtonLayer* layer = board();
    ASSERT_TRUE(pageShown());
    EXPECT_FALSE(layer->areButtonsEnabled()) << "only the copies can be touched";
    EXPECT_TRUE(sitsOver(*game, "guideShareButton", layer->getShareButton()));
    EXPECT_TRUE(game->exists(by::picture("view_intro_fb_share.png")));
    game->capture("guide-q5-share");
    // The share button is left out of the list because its copy lies exactly over it. The other
    // controls are in view but must not react.
    EXPECT_TRUE(tapsOutsideDoNothing(*game,
                                     { layer->getPiece(50), layer->getClipButton(), layer->getBiteButton(),
                                       layer->getHelpButton(), layer->getCoinButton(), layer->getBackButton(),
                                       layer->getAnswerSlots()[0] }));

    ASSERT_TRUE(game->tap(by::name("guideShareButton")));
    game->step();
    // Fetched afresh after the tap to show that ending a page hides and empties the overlay
    // without removing it from the board.
    GuideLayer* overlay = guide();
    ASSERT_TRUE(overlay) << "the overlay stays on the board";
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(overlay->getChildrenCount(), 0u);
    EXPECT_EQ(Player::shareInstance()->previousGuideLevel, 5);
    // The board's share handler ran at once: the share sheet, over the board's buttons.
    EXPECT_TRUE(game->exists(by::name("shareSheet")));
    EXPECT_EQ(lastEvent("clickAskButtonEvent"), (Parameters { { "player_level", "5" } }));
    game->capture("guide-q5-share-sheet");

    // Played again, the question has no page.
    openQuestion(*game, 5);
    // This is stricter than a hidden page: on the reopened question no overlay is created at all,
    // so guide() itself is null.
    EXPECT_FALSE(guide()) << "a finished page is not shown again";
    EXPECT_TRUE(board()->areButtonsEnabled());
}

TEST_F(GuideScreenTest, QuestionTenPageCopiesTheMailBiteAndHelpButtonsAndTheBiteCopyShowsTheFreeCount)
{
    // Three free bites wait on the server.
    Seed seed;
    // Three waiting bites are what the "X3" labels show. One touch then uses one of them, and that
    // single bite eats three pieces.
    seed.social("guide_ten_me").device("guide-ten").level(10).coins(500).freeBite("").freeBite("").freeBite("");
    ASSERT_TRUE(server->seed(seed)) << server->problem();
    GameRun::Options options;
    options.deviceUuid = "guide-ten";
    startIn(options, -1);
    openQuestion(*game, 10);
    // The free count comes with a server reply after the board has opened. The labels are read
    // only after that notification and one more step; read earlier, they might not show the count
    // yet.
    ASSERT_TRUE(game->untilNotification(FREE_BITE_COUNT_API_NAME));
    game->step();
    GameButtonLayer* layer = board();
    ASSERT_TRUE(pageShown());
    EXPECT_TRUE(sitsOver(*game, "guideMailButton", layer->getMailButton()));
    EXPECT_TRUE(sitsOver(*game, "guideBiteButton", layer->getBiteButton()));
    EXPECT_TRUE(sitsOver(*game, "guideHelpButton", layer->getHelpButton()));
    for (const char* hint : { "view_intro_mail.png", "view_intro_bite.png", "view_intro_help.png" })
        EXPECT_TRUE(game->exists(by::picture(hint))) << hint;
    // The copy shows the count as the real button does.
    EXPECT_EQ(game->text(by::name("freeBiteCountLabel")), "X3");
    EXPECT_EQ(game->text(by::name("guideFreeBiteCountLabel")), "X3");
    // The bite copy shows either the free count or the price with its coin icon, so the price
    // parts must be gone here. The test without network checks the opposite case.
    EXPECT_FALSE(game->exists(by::name("guideBitePriceLabel")));
    EXPECT_FALSE(game->exists(by::name("guideBiteCoinIcon")));
    game->capture("guide-q10-mail-bite-help");
    EXPECT_TRUE(tapsOutsideDoNothing(*game,
                                     { layer->getPiece(55), layer->getClipButton(), layer->getShareButton(),
                                       layer->getCoinButton(), layer->getBackButton() }));

    // A touch ends the page and takes a free bite: three pieces eaten, no coins.
    ASSERT_TRUE(game->tap(by::name("guideBiteButton")));
    EXPECT_FALSE(pageShown());
    EXPECT_EQ(Player::shareInstance()->previousGuideLevel, 10);
    // The bite goes through the server, so the pieces are counted only after its answer has
    // arrived and one step has run.
    ASSERT_TRUE(game->untilNotification(FREE_BITE_USE_API_NAME));
    game->step();
    EXPECT_EQ(eatenPieces().size(), 3u);
    EXPECT_EQ(GameData::shareInstance()->biteByFreeIndexList.size(), 3u);
    // Coins are read from the server's account, where a charge would be booked, and must still be
    // the 500 the player was seeded with.
    EXPECT_EQ(serverAccount(*server)->coins, 500);
    EXPECT_EQ(eventCount("useItemEvent"), 0);
}

TEST_F(GuideScreenTest, QuestionTenWithoutNetworkTheBiteCopyShowsThePriceAndBuysWithCoinsAsTheButtonDoes)
{
    start("guide-ten-offline", 10);
    // The network goes off before the question opens, so no free count can arrive and the bite
    // copy stays on its price.
    game->setNetwork(false);
    game->step();
    openQuestion(*game, 10);
    ASSERT_TRUE(pageShown());
    EXPECT_EQ(game->text(by::name("guideBitePriceLabel")), "100");
    EXPECT_TRUE(game->exists(by::name("guideBiteCoinIcon")));
    EXPECT_FALSE(game->exists(by::name("guideFreeBiteCountLabel")));
    EXPECT_FALSE(game->exists(by::name("freeBiteCountLabel")));
    game->capture("guide-q10-bite-price");
    // The tap ends the page at once, even though the purchase behind it cannot go through. The
    // alert about the connection follows later and has to be waited for.
    ASSERT_TRUE(game->tap(by::name("guideBiteButton")));
    EXPECT_FALSE(pageShown());
    ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
    auto* alert = dynamic_cast<AlertMessageBoxLayer*>(game->find(by::name("alertDialog")));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->getMessage(), "Problem connecting.");
}

TEST_F(GuideScreenTest, QuestionTenMailCopyEndsThePageAndOpensTheMailbox)
{
    start("guide-ten-mail", 10);
    openQuestion(*game, 10);
    ASSERT_TRUE(pageShown());
    ASSERT_TRUE(game->tap(by::name("guideMailButton")));
    game->step();
    EXPECT_FALSE(pageShown());
    EXPECT_EQ(Player::shareInstance()->previousGuideLevel, 10);
    EXPECT_FALSE(game->exists(by::name("guideBiteButton"))) << "the other copies go with the page";
    // The top bar's handler ran: the mailbox opens.
    ASSERT_TRUE(game->untilShown(by::name("friendListView")));
    game->capture("guide-q10-mailbox");
    // Imitates a late server reply by hand: the count changes and the board's update event is
    // posted when the page has already ended. Handling that event must not bring copies back onto
    // the overlay.
    Player::shareInstance()->freeBiteCount = 2;
    stage::NotificationCenter::getInstance()->postNotification(UPDATE_BITE_BUTTON_EVENT_NAME);
    game->step();
    EXPECT_FALSE(pageShown()) << "a count arriving after the page has ended shows nothing";
}

TEST_F(GuideScreenTest, QuestionThirtyNineCoinCopyShowsTheCoinsAndOpensTheShop)
{
    // 260 coins instead of the helper's default 500, so the label on the copy can only match if it
    // shows this account's coins.
    start("guide-thirty-nine", 39, 260);
    openQuestion(*game, 39);
    GameButtonLayer* layer = board();
    ASSERT_TRUE(pageShown());
    EXPECT_TRUE(sitsOver(*game, "guideCoinButton", layer->getCoinButton()));
    EXPECT_EQ(game->text(by::name("guideCoinLabel")), "260");
    EXPECT_TRUE(game->exists(by::picture("view_intro_coin.png")));
    game->capture("guide-q39-coin");
    EXPECT_TRUE(tapsOutsideDoNothing(
        *game, { layer->getPiece(60), layer->getClipButton(), layer->getMailButton(), layer->getBackButton() }));

    ASSERT_TRUE(game->tap(by::name("guideCoinButton")));
    ASSERT_TRUE(game->untilShown(by::name("purchaseLayer")));
    EXPECT_FALSE(pageShown());
    EXPECT_EQ(Player::shareInstance()->previousGuideLevel, 39);
    bool shopTimed = false;
    // The records are searched directly because the check needs the kind and the timed flag as
    // well as the name; comparing an event's parameters would not show that it was timed.
    for (const auto& record : host::AnalyticsRecorder::shared().records())
        shopTimed
            |= record.kind == host::AnalyticsRecorder::Kind::Event && record.name == "clickShopEvent" && record.timed;
    EXPECT_TRUE(shopTimed) << "the shop's own timed event";
}

TEST_F(GuideScreenTest, AReturningPlayerAtLevelTwelveSeesNoPage)
{
    struct Row {
        const char* device;
        int previousGuideLevel;
    };
    // Both rows differ from the -1 of a player who never had a page. With 0, questions 1, 5 and 10
    // all lie above the stored level and still show nothing, so the stored number alone does not
    // decide it.
    for (const Row row : { Row { "guide-twelve-new-device", 0 }, Row { "guide-twelve", 11 } }) {
        SCOPED_TRACE(row.device);
        start(row.device, 12, 500, row.previousGuideLevel);
        // Questions 1, 5 and 10 have pages for a new player; 12 is the player's own level.
        for (int n : { 1, 5, 10, 12 }) {
            SCOPED_TRACE(n);
            openQuestion(*game, n);
            EXPECT_FALSE(guide());
            EXPECT_TRUE(board()->areButtonsEnabled());
        }
        // Ends the first run before the next row starts. Without this, the assignment in startIn
        // would build the second run while the first still exists, since the old object is
        // destroyed only after the new one is made.
        game.reset();
    }
}

TEST_F(GuideScreenTest, AnUnfinishedPageShowsAgainAfterARestartAndAFinishedOneNever)
{
    GameRun::Options options = player(*server, "guide-restart", 10, 500);
    // A fixed data folder lets the three runs share their saved player data, as restarts of one
    // installation would.
    options.dataFolder = server->folder() / "guide-restart";
    startIn(options, -1);
    openQuestion(*game, 10);
    ASSERT_TRUE(pageShown());
    game.reset(); // left with the page up

    // Built directly and not through startIn, which would write the guide level again and hide
    // what the first run had saved.
    game = std::make_unique<GameRun>(*server, options);
    openQuestion(*game, 10);
    ASSERT_TRUE(pageShown()) << "an unfinished page shows again";
    ASSERT_TRUE(game->tap(by::name("guideHelpButton")));
    EXPECT_FALSE(pageShown());
    game.reset();

    game = std::make_unique<GameRun>(*server, options);
    // The new process state has to come from the data folder: the 10 was stored when the help copy
    // ended the page in the run before.
    EXPECT_EQ(Player::shareInstance()->previousGuideLevel, 10);
    openQuestion(*game, 10);
    EXPECT_FALSE(guide()) << "a finished page never shows again";
}

// The real runner, through the title screen and the map: killed while the page of question 5
// shows, it shows the page again; killed after the page, never again.
TEST_F(GuideScreenTest, TheRunnerKilledMidPageShowsThePageAgainAndKilledAfterItNever)
{
    (void)player(*server, "guide-runner", 5, 500);
    // All three runner processes use this folder, so the saved guide level is what links them.
    const std::filesystem::path folder = server->folder() / "guide-runner";
    RunnerProcess::Options options;
    options.deviceUuid = "guide-runner";
    // False means either that the node is absent or that the command failed, so a negative answer
    // alone does not prove that the runner replied.
    auto shown = [](RunnerProcess& runner, const std::string& name) {
        std::string answer;
        return runner.ok("exists name:" + name, &answer) && answer == "1";
    };
    {
        RunnerProcess runner(*server, folder, options);
        ASSERT_TRUE(runner.running());
        ASSERT_TRUE(RunnerBoard(runner).open(5));
        ASSERT_TRUE(shown(runner, "guideShareButton")) << "a new player's page of question 5";
        // A kill gives the runner no orderly shutdown, so only what it had saved by this moment
        // reaches the next process. The block's end then destroys the object before another runner
        // uses the folder.
        runner.kill();
    }
    {
        RunnerProcess runner(*server, folder, options);
        ASSERT_TRUE(runner.running());
        ASSERT_TRUE(RunnerBoard(runner).open(5));
        ASSERT_TRUE(shown(runner, "guideShareButton")) << "the unfinished page shows again";
        // Tapping the copy ends the page. The level must be saved within the two steps that
        // follow, because the kill comes right after them.
        ASSERT_TRUE(runner.ok("tap name:guideShareButton"));
        ASSERT_TRUE(runner.ok("step 2"));
        EXPECT_FALSE(shown(runner, "guideShareButton"));
        runner.kill();
    }
    RunnerProcess runner(*server, folder, options);
    ASSERT_TRUE(runner.running());
    ASSERT_TRUE(RunnerBoard(runner).open(5));
    EXPECT_FALSE(shown(runner, "guideShareButton")) << "a finished page never shows again";
    std::string guide;
    // Asserts the command itself and then its answer, so "0" means that the runner replied and has
    // no overlay, which shown() could not tell from a failed command.
    ASSERT_TRUE(runner.ok("exists name:guideLayer", &guide));
    EXPECT_EQ(guide, "0");
}

// Question 1 on the sample set (CAT), walked through by tapping only what the tutorial shows.
class GuideWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SAMPLE_CONTENT();
        server = std::make_unique<TestServer>(Seed {}, sampleContentServer());
        ASSERT_TRUE(server->running()) << server->problem();
        // The counter is static and would carry over from an earlier test; the walk waits for it
        // to be exactly 1.
        RewardSeam::opened = 0;
    }
    void TearDown() override
    {
        // The run goes before the server it refers to. The reward hook is a global pointer and is
        // cleared last, so it does not reach into later tests.
        game.reset();
        server.reset();
        GameConnections::rewardLayer = nullptr;
    }

    void start(GameRun::Options options)
    {
        game = std::make_unique<GameRun>(*server, std::move(options));
        // After the launch, which connects the real reward layer.
        GameConnections::rewardLayer = &RewardSeam::open;
        ASSERT_TRUE(signIn(*game, 1));
        setPreviousGuideLevel(-1);
        // The title screen begins the tutorial's timed event for a player who never played.
        host::AnalyticsRecorder::shared().logEvent("startTeachEvent", true);
        openQuestion(*game, 1);
        ASSERT_TRUE(board());
        // The piece tags, letters and slot numbers used in the walks hold for this answer only, so
        // another question stops the test here.
        ASSERT_EQ(board()->getAnswer(), "CAT");
    }

    // The tutorial piece stands on the board's piece `tag` and shows its letter.
    ::testing::AssertionResult pieceCopyOn(int tag)
    {
        GameButtonLayer* layer = board();
        // Reuses the position check and passes its failure on unchanged, so the message keeps both
        // sets of coordinates.
        if (auto over = sitsOver(*game, "guidePiece", layer->getPiece(tag)); !over)
            return over;
        auto letter = game->text(by::name("guidePieceLetter"));
        // The text is optional: if the letter label is missing, the comparison with the board's
        // letter fails too, and the message says "nothing".
        if (letter != layer->getBoard().pieceCharacter(tag))
            return ::testing::AssertionFailure() << "the tutorial piece shows " << letter.value_or("nothing");
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
};

// Goes through the pages in their fixed order: question, two right letters, free bite, wrong
// letter, taking it back, free clip. Each step relies on the slots and pieces the one before it
// left, so the steps cannot be reordered.
TEST_F(GuideWalkTest, QuestionOneIsSolvedWithAFreeBiteAndAFreeClipTappingOnlyTheCopies)
{
    start(player(*server, "guide-walk", 1, 200));
    GameButtonLayer* layer = board();

    // The question panel copied over the dimming, with its hint, and the continue button.
    ASSERT_TRUE(pageShown());
    EXPECT_FALSE(layer->areButtonsEnabled());
    EXPECT_TRUE(sitsOver(*game, "guideQuestionPanel", game->driver().find(by::name("questionPanel"))));
    EXPECT_TRUE(sitsOver(*game, "guideQuestionPicture", game->driver().find(by::name("questionPicture"))));
    EXPECT_TRUE(game->exists(by::picture("view_intro_question.png")));
    game->capture("guide-q1-question");
    EXPECT_TRUE(
        tapsOutsideDoNothing(*game,
                             { layer->getPiece(50), layer->getPiece(62), layer->getClipButton(), layer->getBiteButton(),
                               layer->getShareButton(), layer->getHelpButton(), layer->getCoinButton() }));
    ASSERT_TRUE(game->tap(by::name("guideContinueButton")));

    // The answer's letters now stand in the upper row; the copy of the first sits on piece 59.
    for (auto [tag, letter] : { std::pair { 59, "C" }, { 60, "A" }, { 61, "T" } })
        EXPECT_EQ(layer->getBoard().pieceCharacter(tag), letter) << tag;
    EXPECT_EQ(game->text(by::name("pieceLetter59")), "C");
    EXPECT_FALSE(layer->getBoard().isWrongPiece(59));
    // A new board has the C on piece 50, as the restart test below shows. After the continue
    // button it stands on 59, so right and wrong must have moved along with the letters.
    EXPECT_TRUE(layer->getBoard().isWrongPiece(50));
    EXPECT_TRUE(pieceCopyOn(59));
    game->capture("guide-q1-first-letter");
    // Piece 60 holds the next right letter, but its page has not come yet, so tapping it now must
    // not fill a slot early.
    EXPECT_TRUE(tapsOutsideDoNothing(*game, { layer->getPiece(50), layer->getPiece(60), layer->getBiteButton() }));
    ASSERT_TRUE(game->tap(by::name("guidePiece")));
    EXPECT_EQ(slotLetters(), slotsHolding({ "C" }));
    EXPECT_FALSE(pageShown());

    ASSERT_TRUE(untilPage(*game, "guidePiece"));
    EXPECT_TRUE(pieceCopyOn(60));
    game->capture("guide-q1-second-letter");
    ASSERT_TRUE(game->tap(by::name("guidePiece")));
    EXPECT_EQ(slotLetters(), slotsHolding({ "C", "A" }));

    // The bite, free: three wrong pieces eaten, none of them the one the walk needs next.
    ASSERT_TRUE(untilPage(*game, "guideBiteButton"));
    EXPECT_TRUE(sitsOver(*game, "guideBiteButton", layer->getBiteButton()));
    // The copy still shows the price of 100, yet this bite is not charged: the account ends the
    // walk with the same 200 coins.
    EXPECT_EQ(game->text(by::name("guideBitePriceLabel")), "100");
    game->capture("guide-q1-bite");
    EXPECT_TRUE(tapsOutsideDoNothing(*game, { layer->getPiece(61), layer->getClipButton() }));
    ASSERT_TRUE(game->tap(by::name("guideBiteButton")));
    std::vector<int> eaten = eatenPieces();
    ASSERT_EQ(eaten.size(), 3u);
    for (int tag : eaten) {
        EXPECT_TRUE(layer->getBoard().isWrongPiece(tag)) << tag;
        // Piece 58 is a wrong piece too, but the next page puts its letter into the third slot.
        // Eaten here, it would leave the walk without its wrong letter.
        EXPECT_NE(tag, 58);
    }
    EXPECT_EQ(eventCount("teachTakeABiteEvent"), 1);
    EXPECT_EQ(lastEvent("teachTakeABiteEvent"), Parameters {});

    // A wrong letter into the third slot: the full board flashes red.
    ASSERT_TRUE(untilPage(*game, "guidePiece"));
    EXPECT_TRUE(pieceCopyOn(58));
    game->capture("guide-q1-wrong-letter");
    // The wrong letter is read from the board, not written into the test. If it were X, the slots
    // would hold C, A, X and the reported answer would be "CAX".
    const std::string wrong = layer->getBoard().pieceCharacter(58);
    ASSERT_TRUE(game->tap(by::name("guidePiece")));
    EXPECT_EQ(slotLetters(), slotsHolding({ "C", "A", wrong }));
    EXPECT_EQ(lastEvent("guessErrorAnswerEvent"),
              (Parameters { { "question", "CAT" }, { "player_answer", "CA" + wrong } }));
    // A few steps bring the flash under way, so the colours are read while it runs. Red at 255
    // also fits plain white; green below 255 is what shows the turn to red.
    game->step(6);
    for (int slot = 0; slot < 3; ++slot) {
        const stage::Color3B colour = layer->getAnswerSlots()[slot]->getTitle()->getColor();
        EXPECT_EQ(colour.r, 255) << slot;
        EXPECT_LT(colour.g, 255) << slot << ": the letter turns red";
    }
    EXPECT_FALSE(layer->areButtonsEnabled());

    // The copied slot takes the wrong letter back.
    ASSERT_TRUE(untilPage(*game, "guideAnswerSlot"));
    // Slot index 2 is the third slot, where the wrong letter stands; the two right letters before
    // it are not offered for taking back.
    EXPECT_TRUE(sitsOver(*game, "guideAnswerSlot", layer->getAnswerSlots()[2]));
    EXPECT_EQ(game->text(by::name("guideAnswerSlotLetter")), wrong);
    game->capture("guide-q1-take-back");
    ASSERT_TRUE(game->tap(by::name("guideAnswerSlot")));
    EXPECT_EQ(slotLetters(), slotsHolding({ "C", "A" }));
    EXPECT_TRUE(layer->getPiece(58)->isVisible());

    // The clip, free: the claw brings the T and the reward opens.
    ASSERT_TRUE(untilPage(*game, "guideClipButton"));
    EXPECT_TRUE(sitsOver(*game, "guideClipButton", layer->getClipButton()));
    game->capture("guide-q1-clip");
    // Piece 61 holds the T that would complete CAT, so a tap on it must not solve the question
    // ahead of the clip.
    EXPECT_TRUE(tapsOutsideDoNothing(*game, { layer->getPiece(61), layer->getBiteButton() }));
    ASSERT_TRUE(game->tap(by::name("guideClipButton")));
    EXPECT_FALSE(pageShown());
    // The level is stored at the tap on the clip copy, before the claw has brought the letter and
    // before the reward opens.
    EXPECT_EQ(Player::shareInstance()->previousGuideLevel, 1);
    EXPECT_EQ(lastEvent("teachUsePickerEvent"), Parameters {});
    bool teachEnded = false;
    // Looks for the end of the timed event that start() began by hand; without that beginning
    // there would be no timed event for the walk to close.
    for (const auto& record : host::AnalyticsRecorder::shared().records())
        teachEnded |= record.kind == host::AnalyticsRecorder::Kind::TimedEventEnd && record.name == "startTeachEvent";
    EXPECT_TRUE(teachEnded);
    // The claw needs many frames to bring its letter, so the reward is waited for. The replaced
    // hook counts the opening in place of the real reward layer.
    ASSERT_TRUE(game->runUntil([] { return RewardSeam::opened == 1; }, "the reward", 60 * 8));
    // The reward hides the slots; the board holds the answer, its last letter clipped.
    EXPECT_EQ(layer->getBoard().playerAnswer(), "CAT");
    EXPECT_TRUE(layer->getBoard().isClipped(2));
    EXPECT_TRUE(GameData::shareInstance()->isAnswerCorrect);
    EXPECT_TRUE(game->exists(by::name("rewardSeam")));
    game->capture("guide-q1-solved");

    // Neither the bite nor the clip was bought.
    EXPECT_EQ(serverAccount(*server)->coins, 200);
    EXPECT_EQ(Player::shareInstance()->coins, 200);
    EXPECT_EQ(eventCount("useItemEvent"), 0);
    EXPECT_EQ(eventCount("teachTakeABiteEvent"), 1);
    EXPECT_EQ(eventCount("teachUsePickerEvent"), 1);
}

TEST_F(GuideWalkTest, AWalkLeftHalfWayStartsAgainOnANewBoardAfterARestart)
{
    GameRun::Options options = player(*server, "guide-walk-restart", 1, 200);
    options.dataFolder = server->folder() / "guide-walk-restart";
    // The options are passed as a copy, because the second run needs the same device and data
    // folder.
    start(options);
    ASSERT_TRUE(game->tap(by::name("guideContinueButton")));
    ASSERT_TRUE(game->tap(by::name("guidePiece")));
    // At this point one letter is placed and the second page is up, so the walk is under way but
    // its level has not been stored.
    ASSERT_TRUE(untilPage(*game, "guidePiece"));
    game.reset();

    // Launched without start(), which would set the level to -1 itself and make the next check
    // meaningless. The reward hook is not needed, as this walk stops at the first letter.
    game = std::make_unique<GameRun>(*server, options);
    EXPECT_EQ(Player::shareInstance()->previousGuideLevel, -1) << "left half-way: unchanged";
    openQuestion(*game, 1);
    GameButtonLayer* layer = board();
    ASSERT_TRUE(pageShown());
    EXPECT_TRUE(game->exists(by::name("guideContinueButton"))) << "from its first page";
    EXPECT_EQ(slotLetters(), slotsHolding({}));
    EXPECT_EQ(layer->getBoard().pieceCharacter(50), "C") << "a new, unshuffled board";
    // The letters move to the upper row again on the new board: the C goes from piece 50 to 59,
    // just as in a first walk.
    ASSERT_TRUE(game->tap(by::name("guideContinueButton")));
    EXPECT_TRUE(pieceCopyOn(59));
    EXPECT_EQ(layer->getBoard().pieceCharacter(59), "C");
}

} // namespace
