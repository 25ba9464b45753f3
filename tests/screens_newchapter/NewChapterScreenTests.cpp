// The new chapter scene as a player meets it at the end of a chapter: the closed box, paying 200
// coins, asking three friends, the opening animation, play, and the chapter tutorial at
// question 41, against the seeded reference server.
#include "PlayTestSupport.h"
#include "ScreenKit.h"

#include "frame/NotificationNames.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameScene.h"
#include "scenes/map/NewChapterBackgroundLayer.h"
#include "scenes/map/NewChapterButtonLayer.h"
#include "scenes/map/NewChapterScene.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/JsonTree.h"
#include "stage/Label.h"
#include "stage/Sprite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace screenkit;
using namespace playtest;

namespace {

// Plays the new chapter scene against a seeded server child and checks what the screen shows, what
// the client holds and what the server recorded. A test seeds a player and signs in through
// start(), then openScene() shows the scene and waits for the user status reply, because the
// buttons are judged by that reply. Taps follow, then waits for a notification or a named node,
// and only then the assertions. The server outlives a single test, so request counts are read
// before the action and compared as differences, and tests use device names of their own.
constexpr const char* kPayments = "POST /api/props/use";
// Counted apart from payments: the coins are taken when the box opens, while this request belongs
// to the play button, so a paid chapter may still be waiting for it.
constexpr const char* kOpenings = "POST /api/game/open_chapter";

// One server child per fixture: the kit's test content (four chapters of test answers), or the
// sample question set, whose packs bring the chapters' box and chapter pictures.
template <bool SampleContent>
class NewChapterFixture : public ::testing::Test {
protected:
    // Runs once per instantiation of the template, before its first test, so the sample content
    // tests and the plain ones talk to two different servers.
    static void SetUpTestSuite()
    {
        server = new TestServer(Seed {}, SampleContent ? sampleContentServer() : testContentServer(4));
    }
    // Resets the pointer as well as deleting, so the static never points at a server that is gone.
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // A player of the test's own at `level` with the chapters before it open, signed in, with the
    // packs of the chapters it has played.
    std::unique_ptr<GameRun> start(const std::string& device, int level, int coins, GameRun::Options options = {})
    {
        // A chapter is 40 questions and the division drops the remainder: level 81 gives 80 / 40 =
        // 2 finished chapters, level 41 gives 1. The same number goes to signIn(), so the pack of
        // the chapter about to be opened is not among those asked for.
        Seed seed;
        seed.device(device).level(level).coins(coins).chapters((level - 1) / 40);
        // EXPECT rather than ASSERT because GoogleTest's fatal assertions return without a value
        // and cannot stand in a function that returns a pointer. A failure here is recorded and
        // the method carries on.
        EXPECT_TRUE(server->seed(seed)) << server->problem();
        options.deviceUuid = device;
        auto game = std::make_unique<GameRun>(*server, options);
        EXPECT_TRUE(signIn(*game, (level - 1) / 40));
        // The index is the chapter number minus one, so chapter 3, which starts at question 81, is
        // entry 2. A test that wants a failing download replaces that entry after start() has
        // returned.
        GameData::shareInstance()->chapterFilesUrlList
            = { "packs/q1.zip", "packs/q2.zip", "packs/q3.zip", "packs/q4.zip", "packs/q5.zip" };
        return game;
    }

    // Opens the scene as the map's package does and waits for its first user status.
    static NewChapterButtonLayer* openScene(GameRun& game)
    {
        NewChapterScene* scene = NewChapterScene::create();
        // The failure is recorded here, but the test goes on until the caller checks the returned
        // pointer, so callers assert that it is not null before using the layer.
        if (!scene) {
            ADD_FAILURE() << "no new chapter scene";
            return nullptr;
        }
        // The order matters: the scene is shown, its button layer appears, the status notification
        // arrives, and two more frames pass before the layer is looked up. Reading the buttons
        // sooner could catch the state from before the reply.
        game.show(scene);
        EXPECT_TRUE(game.untilShown(by::name("newChapterButtonLayer")));
        EXPECT_TRUE(game.untilNotification(USER_STATUS_API_NAME));
        game.step(2);
        return buttons();
    }

    // Looks the layer up afresh in the running scene, so the result follows scene changes. It is
    // null when another scene is running, or when the tagged child is missing or of another type.
    static NewChapterButtonLayer* buttons()
    {
        stage::Scene* scene = stage::Director::getInstance().getRunningScene();
        auto* chapter = dynamic_cast<NewChapterScene*>(scene);
        return chapter ? dynamic_cast<NewChapterButtonLayer*>(chapter->getChildByTag(NewChapterScene::kButtonLayerTag))
                       : nullptr;
    }

    // Finds the layer that holds the box, the light beams and the chapter entry. Only the child's
    // type is checked here, not the scene's, and the result is null without a running scene or a
    // matching child.
    static NewChapterBackgroundLayer* background()
    {
        stage::Scene* scene = stage::Director::getInstance().getRunningScene();
        return scene
            ? dynamic_cast<NewChapterBackgroundLayer*>(scene->getChildByTag(NewChapterScene::kBackgroundLayerTag))
            : nullptr;
    }

    // A static member of a template exists once per instantiation, so the two fixtures below each
    // have their own pointer and neither tears down the other's server.
    static inline TestServer* server = nullptr;
};

using NewChapterScreenTest = NewChapterFixture<false>;
using NewChapterSampleContentTest = NewChapterFixture<true>;

// Follows one payment from the closed box to the board of question 81. The steps add up on one
// clock that starts with the payment reply, at 60 frames a second: 24, 66, 105, 180 and 240 frames
// are 0.4, 1.1, 1.75, 3 and 4 seconds. Adding or removing a step in between shifts all the later
// checks.
TEST_F(NewChapterSampleContentTest, PayingAtQuestion81OpensTheBoxOnceAndPlayFetchesTheMissingPackBeforeTheBoard)
{
    // GTEST_FAIL returns from the test at once, so a missing question set is reported by this
    // message and not by the picture and text checks further down.
    if (!sampleContent())
        GTEST_FAIL() << "the sample question set is not built: run scripts/build-content (scripts/test does)";
    auto game = start("nc-pay", 81, 450);
    NewChapterButtonLayer* layer = openScene(*game);
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(game->exists(by::name("guideChapterLayer"))) << "no tutorial past the first chapter";
    // The size is asserted first because the next line reads element 2, which would be out of
    // range in a shorter entry.
    ASSERT_EQ(background()->getNextChapterEntry().size(), 4u) << "element 1 of q2's chapters";
    EXPECT_EQ(background()->getNextChapterEntry()[2], "chapter_box_3.png");
    EXPECT_EQ(game->text(by::name("newChapterMessageLabel")), "Ask 3 friends to open this stage");
    EXPECT_EQ(game->text(by::name("newChapterLevelLabel")), "81");
    auto entered = lastEvent("enterBoxPageEvent");
    ASSERT_TRUE(entered);
    EXPECT_EQ(*entered, (std::vector<std::pair<std::string, std::string>> { { "player_level", "81" } }));
    game->capture("newchapter-closed-box");

    // Taken before the first tap and kept to the end of the test, so the later checks cover the
    // double tap, the second visit to the scene and the play button together.
    const std::int64_t paymentsBefore = server->requestCount(kPayments);
    ASSERT_TRUE(game->tap(by::name("helpByCoinButton")));
    (void)game->tap(by::name("helpByCoinButton")); // the second tap of a double tap
    ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_OPEN_CHAPTER_API_NAME));
    // The animation started with the reply; 0.4 s on, the box is dipping.
    game->step(24);
    stage::Sprite* box = background()->getChapterBox();
    // The box rests at 0.8 * 960 = 768. With a dip of 72 it should be near 696, and the tolerance
    // of 3 accepts 693 to 699.
    const float boxStartY = 0.8f * 960;
    EXPECT_NEAR(box->getPositionY(), boxStartY - 72, 3) << "the box dips";
    game->capture("newchapter-open-1-box-dips");
    EXPECT_EQ(server->requestCount(kPayments) - paymentsBefore, 1) << "one charge for a double tap";
    // Asserted before the arrow is used on the next line. The balance is then compared in three
    // places, the server, the player object and the label, and each must show 450 - 200 = 250.
    ASSERT_TRUE(serverAccount(*server));
    EXPECT_EQ(serverAccount(*server)->coins, 250);
    EXPECT_EQ(Player::shareInstance()->coins, 250);
    EXPECT_EQ(game->text(by::name("coinLabel")), "x250");
    EXPECT_TRUE(GameData::shareInstance()->hasOpenChapterByCoinOrFBHelp);
    EXPECT_EQ(game->text(by::name("newChapterMessageLabel")), "New stage opened.");
    EXPECT_EQ(game->text(by::name("newChapterDetailLabel")), "Take on more quizzes!");
    EXPECT_FALSE(layer->getHelpByCoinButton()->isVisible());
    EXPECT_FALSE(layer->getHelpByFbButton()->isVisible());
    EXPECT_FALSE(layer->getRefreshButton()->isVisible());
    EXPECT_EQ(lastEvent("useItemEvent"),
              (std::vector<std::pair<std::string, std::string>> { { "propName", "打開關卡" },
                                                                  { "question", "NewChapterStage" } }));
    auto opened = lastEvent("openBoxEvent");
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, (std::vector<std::pair<std::string, std::string>> { { "player_level", "81" } }));

    // The rest of the animation, stage by stage on the frame clock.
    game->step(42); // 1.1 s
    // Larger y is higher on the screen, so a value above 768 means the box has left its dip and
    // passed its starting height.
    EXPECT_GT(box->getPositionY(), boxStartY) << "the box flies out at the top";
    EXPECT_FALSE(background()->getLeftLightBeams()->isVisible()) << "the beams wait 1.2 s";
    game->capture("newchapter-open-2-box-flies");
    game->step(39); // 1.75 s
    EXPECT_TRUE(background()->getLeftLightBeams()->isVisible());
    EXPECT_TRUE(game->find(by::name("newChapterCategory"))->isVisible());
    game->capture("newchapter-open-3-beams-picture");
    game->step(75); // 3 s
    EXPECT_NE(background()->getLeftLightBeams()->getRotation(), 10.0f) << "the beams swing";
    // The product is negative only when one angle is positive and the other negative. Beams
    // leaning the same way, or one standing at exactly zero, would fail.
    EXPECT_LT(background()->getLeftLightBeams()->getRotation() * background()->getRightLightBeams()->getRotation(),
              0.0f)
        << "in opposite directions";
    ZuControlButton* play = layer->getPlayButton();
    ASSERT_NE(play, nullptr);
    // Both bounds are strict: at 3 seconds the fade must have begun and must not have ended. The
    // full 255 is expected a second later.
    EXPECT_GT(play->getOpacity(), 0) << "fading in";
    EXPECT_LT(play->getOpacity(), 255);
    game->capture("newchapter-open-4-play-fading");
    game->step(60); // 4 s
    EXPECT_EQ(play->getOpacity(), 255);
    game->capture("newchapter-open-5-play-button");

    // Coming back shows the opened package at once, and nothing is charged again.
    ASSERT_TRUE(game->back());
    ASSERT_TRUE(game->untilShown(by::name("mapLayer")));
    // The earlier pointer belongs to the scene that was left, so it is replaced by the new scene's
    // layer before anything is read through it.
    layer = openScene(*game);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(layer->getPlayButton(), nullptr);
    EXPECT_FALSE(layer->getHelpByCoinButton()->isVisible());
    EXPECT_EQ(server->requestCount(kPayments) - paymentsBefore, 1);
    game->step(240);

    // Play: the interstitial, the chapter opened on the server, and the board of question 81 with
    // its question once the pack of chapter 3 (not downloaded yet) has arrived.
    const int adsBefore = game->driver().postedCount(AD_CLOSE_EVENT_NAME);
    ASSERT_TRUE(game->tap(by::name("playButton")));
    // The board replaces the scene only after the interstitial, the server call and the pack
    // download, hence the larger limit of 1800. From here on the old layer pointer is not used.
    ASSERT_TRUE(game->runUntil([] { return board() != nullptr; }, "the board of question 81", 1800));
    EXPECT_EQ(game->driver().postedCount(AD_CLOSE_EVENT_NAME) - adsBefore, 1) << "the interstitial was shown";
    EXPECT_EQ(board()->getQuestionNumber(), 81);
    EXPECT_FALSE(board()->getAnswer().empty()) << "the board has its question";
    EXPECT_TRUE(Player::shareInstance()->chapterOpened);
    // The payment set this flag, as checked after the tap. It must be cleared by the time the
    // board stands, while chapterOpened has taken over as true.
    EXPECT_FALSE(GameData::shareInstance()->hasOpenChapterByCoinOrFBHelp);
    // One chapter's worth of questions, the same 40 that start() divides by.
    EXPECT_EQ(Question::shareInstance()->questionOrder.size(), 40u);
    EXPECT_EQ(server->requestCount(kPayments) - paymentsBefore, 1);
}

// 199 is one coin below the price of 200, so this holds the boundary: a comparison that is off by
// one would let the payment through.
TEST_F(NewChapterScreenTest, TooFewCoinsShowTheGoldAlertAndChargeNothing)
{
    auto game = start("nc-poor", 81, 199);
    ASSERT_NE(openScene(*game), nullptr);
    const std::int64_t paymentsBefore = server->requestCount(kPayments);
    ASSERT_TRUE(game->tap(by::name("helpByCoinButton")));
    ASSERT_TRUE(game->untilShown(by::name("itemAlertDialog")));
    EXPECT_EQ(game->text(by::name("dialogMessage")), "Not enough gold");
    // Ten more frames give a wrongly sent payment time to reach the server before the count is
    // compared.
    game->step(10);
    EXPECT_EQ(server->requestCount(kPayments), paymentsBefore);
    EXPECT_EQ(serverAccount(*server)->coins, 199);
    game->capture("newchapter-not-enough-gold");
}

// Presses play twice on a chapter that is already paid: first with a pack address that does not
// exist, then with the right one. The first press must end in an alert and a usable button, the
// second on the board.
TEST_F(NewChapterScreenTest, PlayWhosePackCannotBeFetchedSaysSoAndAPressLaterStartsTheBoardWithoutReopening)
{
    Seed paid;
    paid.device("nc-nopack").paidChapter(3);
    auto game = start("nc-nopack", 81, 300);
    // Seeded after start(), so sign-in happened before the chapter was paid. The play button
    // checked below therefore comes from the status reply that openScene() waits for.
    ASSERT_TRUE(server->seed(paid)) << server->problem();
    NewChapterButtonLayer* layer = openScene(*game);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->getPlayButton(), nullptr) << "an opening paid earlier comes back as by_prop";
    game->step(240);
    // Entry 2 is the pack of chapter 3, the one question 81 needs and sign-in did not ask for.
    GameData::shareInstance()->chapterFilesUrlList[2] = "packs/missing.zip";
    const std::int64_t openingsBefore = server->requestCount(kOpenings);
    ASSERT_TRUE(game->tap(by::name("playButton")));
    ASSERT_TRUE(game->untilShown(by::name("alertDialog"), 1800));
    EXPECT_EQ(game->text(by::name("dialogMessage")), "Problem connecting.");
    EXPECT_EQ(board(), nullptr) << "never a board without its question";
    EXPECT_EQ(layer->getLoadingLayer(), nullptr);
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    game->step();
    EXPECT_TRUE(layer->getPlayButton()->isEnabled());

    GameData::shareInstance()->chapterFilesUrlList[2] = "packs/q3.zip";
    ASSERT_TRUE(game->tap(by::name("playButton")));
    ASSERT_TRUE(game->runUntil([] { return board() != nullptr; }, "the board of question 81", 1800));
    EXPECT_FALSE(board()->getAnswer().empty());
    // The baseline was read before the first press, so the difference of one covers both presses:
    // the retry fetches the pack without sending a second opening.
    EXPECT_EQ(server->requestCount(kOpenings) - openingsBefore, 1) << "the chapter was opened once";
    EXPECT_EQ(Player::shareInstance()->coins, 300) << "nothing charged";
}

// With 100 coins the player could not pay the 200, so the box can only open through the helpers.
// The friends' help is seeded on the server, and the scene learns of it when the refresh button is
// tapped.
TEST_F(NewChapterSampleContentTest, AskingFriendsSendsTheRequestAndTheThirdHelperOpensTheBoxWithoutCoins)
{
    if (!sampleContent())
        GTEST_FAIL() << "the sample question set is not built: run scripts/build-content (scripts/test does)";
    Seed seed;
    seed.social("nc_me")
        .device("nc-social")
        .name("Me")
        .level(81)
        .coins(100)
        .chapters(2)
        .friends({ "nc_ann", "nc_bob", "nc_cat" });
    for (const char* id : { "nc_ann", "nc_bob", "nc_cat" })
        seed.social(id).level(90).chapters(3);
    ASSERT_TRUE(server->seed(seed)) << server->problem();
    GameRun::Options options;
    options.socialUser = "nc_me";
    auto game = start("nc-social", 81, 100, options);
    // Set before the scene is used, because with an empty token the friends button shows the
    // sign-in dialog instead of sending the request.
    Player::shareInstance()->facebookToken = server->socialToken("nc_me");
    ASSERT_FALSE(Player::shareInstance()->facebookToken.empty());
    NewChapterButtonLayer* layer = openScene(*game);
    ASSERT_NE(layer, nullptr);

    ASSERT_TRUE(game->tap(by::name("helpByFbButton")));
    ASSERT_TRUE(game->untilNotification(FREE_BITE_REQUEST_API_NAME, 1200));
    ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
    EXPECT_EQ(game->text(by::name("dialogMessage")), "Sent. With the help of 3 friends, you can open the next stage.");
    game->capture("newchapter-request-sent");
    // The alert has to be closed first: while it is open the scene's buttons are disabled, and the
    // loop below taps the refresh button.
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    game->step();

    const std::vector<std::string> friends = { "nc_ann", "nc_bob", "nc_cat" };
    for (std::size_t helped = 1; helped <= friends.size(); ++helped) {
        SCOPED_TRACE("helpers: " + std::to_string(helped));
        Seed help;
        // The seed carries the whole list of helpers so far, not just the new one: round 1 sends
        // nc_ann, round 2 nc_ann and nc_bob, round 3 all three. The 3 is the chapter being opened.
        help.social("nc_me").helpers(3, std::vector<std::string>(friends.begin(), friends.begin() + helped));
        ASSERT_TRUE(server->seed(help)) << server->problem();
        ASSERT_TRUE(game->tap(by::name("refreshButton")));
        ASSERT_TRUE(game->untilNotification(USER_STATUS_API_NAME));
        game->step(2);
        EXPECT_EQ(layer->getHelperPictureUrls().size(), helped);
        // Helper nodes are numbered from zero, so the first helper is newChapterHelper0 and the
        // third newChapterHelper2.
        EXPECT_TRUE(game->exists(by::name("newChapterHelper" + std::to_string(helped - 1))));
        EXPECT_EQ(layer->getLoadingLayer(), nullptr);
        if (helped < friends.size()) {
            EXPECT_EQ(layer->getPlayButton(), nullptr) << "still closed";
            game->capture("newchapter-helpers-" + std::to_string(helped));
        }
    }
    // Checked outside the loop, after the third round. Rounds one and two required the same
    // pointer to be null, so together they fix the threshold at exactly three.
    ASSERT_NE(layer->getPlayButton(), nullptr) << "three helpers open it";
    EXPECT_EQ(game->text(by::name("newChapterMessageLabel")), "They opened the stage for you!");
    EXPECT_EQ(game->text(by::name("newChapterDetailLabel")), "Everyone will be rewarded.");
    EXPECT_TRUE(game->find(by::name("newChapterRewardCoin"))->isVisible());
    EXPECT_EQ(serverAccount(*server)->coins, 100) << "no coins taken";
    game->step(250);
    game->capture("newchapter-opened-by-friends");
}

// The player has 450 coins, more than the price, so the coin button cannot stop at the gold alert
// and has to reach the network check.
TEST_F(NewChapterScreenTest, WithoutNetworkEachActionSaysProblemConnectingAndCallsNothing)
{
    auto game = start("nc-offline", 81, 450);
    NewChapterButtonLayer* layer = openScene(*game);
    ASSERT_NE(layer, nullptr);
    // Any text that is not empty will do: it takes the friends button past the sign-in dialog, and
    // with the network off the token is never sent.
    Player::shareInstance()->facebookToken = "a token";
    // Switched off only after openScene(), which needs the server's status reply to finish.
    game->setNetwork(false);
    game->step(2);
    const std::int64_t paymentsBefore = server->requestCount(kPayments);
    const std::int64_t statusBefore = server->requestCount("POST /api/game/status");
    for (const char* button : { "refreshButton", "helpByFbButton", "helpByCoinButton" }) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(game->tap(by::name(button)));
        ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
        EXPECT_EQ(game->text(by::name("dialogMessage")), "Problem connecting.");
        EXPECT_EQ(game->find(by::name("alertDialog"))->getZOrder(), NewChapterButtonLayer::kDialogZOrder)
            << "over the screen's panels";
        EXPECT_FALSE(layer->getHelpByCoinButton()->isEnabled()) << "the alert is modal";
        EXPECT_EQ(layer->getLoadingLayer(), nullptr);
        // Wrapped in std::string because button is a const char*, and comparing two of those with
        // == would compare addresses instead of text.
        if (std::string(button) == "helpByCoinButton")
            game->capture("newchapter-problem-connecting");
        ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
        game->step();
        EXPECT_TRUE(layer->getHelpByCoinButton()->isEnabled()) << "closing the alert gives the buttons back";
    }
    EXPECT_EQ(server->requestCount(kPayments), paymentsBefore);
    EXPECT_EQ(server->requestCount("POST /api/game/status"), statusBefore);
    // Compared with zero and not with an earlier count: the driver belongs to this test's own
    // GameRun, unlike the server, whose counters run on across tests.
    EXPECT_EQ(game->driver().postedCount(FREE_BITE_REQUEST_API_NAME), 0);
    game->capture("newchapter-no-network");
}

// The counterpart of the offline test: the network is up but the token is empty, so the press must
// end at the sign-in dialog with no request posted.
TEST_F(NewChapterScreenTest, AskingFriendsWithoutSigningInShowsTheSignInDialogFirst)
{
    auto game = start("nc-nosocial", 81, 100);
    Player::shareInstance()->facebookToken.clear();
    NewChapterButtonLayer* layer = openScene(*game);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(game->tap(by::name("helpByFbButton")));
    ASSERT_TRUE(game->untilShown(by::name("fbLoginOkButton")));
    EXPECT_FALSE(layer->getHelpByCoinButton()->isEnabled());
    EXPECT_EQ(game->driver().postedCount(FREE_BITE_REQUEST_API_NAME), 0);
    game->capture("newchapter-sign-in-first");
}

// Starts the game three times on one data folder: left without a press, pressed, and started
// again. It builds its runs itself instead of calling start(), because the folder has to be kept
// and the player seeded only once; a new seed could overwrite the payment made in the second run.
TEST_F(NewChapterSampleContentTest, TheTutorialShowsAt41UntilACopyIsPressedAndNeverAgainAcrossRestarts)
{
    if (!sampleContent())
        GTEST_FAIL() << "the sample question set is not built: run scripts/build-content (scripts/test does)";
    Seed seed;
    seed.device("nc-guide").level(41).coins(500).chapters(1);
    ASSERT_TRUE(server->seed(seed)) << server->problem();
    const std::filesystem::path folder = makeScratchFolder("nc-guide");
    GameRun::Options options;
    options.deviceUuid = "nc-guide";
    options.dataFolder = folder;
    // Captures by reference, so the runs share the same options, device and folder. Each is
    // created in a block of its own and destroyed at the block's end, before the next one opens
    // the folder.
    auto run = [&] {
        auto game = std::make_unique<GameRun>(*server, options);
        EXPECT_TRUE(signIn(*game, 1));
        return game;
    };
    {
        // Left before any press (as a killed runner leaves it): nothing is recorded.
        auto game = run();
        ASSERT_NE(openScene(*game), nullptr);
        ASSERT_TRUE(game->exists(by::name("guideChapterLayer")));
        EXPECT_FALSE(buttons()->getHelpByCoinButton()->isEnabled()) << "the real buttons wait under the veil";
        game->capture("newchapter-tutorial");
    }
    {
        auto game = run();
        NewChapterButtonLayer* layer = openScene(*game);
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(game->exists(by::name("guideChapterLayer"))) << "shown again after leaving without a press";
        const std::int64_t paymentsBefore = server->requestCount(kPayments);
        ASSERT_TRUE(game->tap(by::name("guideHelpByCoinButton")));
        // Checked straight after the tap, with no frame stepped by the test in between: pressing
        // the copy closes the tutorial at once, without waiting for the server.
        EXPECT_FALSE(game->exists(by::name("guideChapterLayer")));
        EXPECT_TRUE(layer->getHelpByCoinButton()->isEnabled()) << "the real buttons are back while the call runs";
        (void)game->tap(by::name("helpByCoinButton")); // pressed again while the payment runs
        ASSERT_TRUE(game->untilNotification(USE_ITEM_BY_OPEN_CHAPTER_API_NAME));
        game->step(2);
        EXPECT_EQ(server->requestCount(kPayments) - paymentsBefore, 1) << "one payment";
        // 500 - 200 = 300, which would be 100 if the second press had been charged too.
        EXPECT_EQ(serverAccount(*server)->coins, 300);
        // The level at which the tutorial was closed. The next block starts from the same folder
        // and expects the tutorial to stay away.
        EXPECT_EQ(Player::shareInstance()->previousGuideLevel, 41);
    }
    {
        auto game = run();
        ASSERT_NE(openScene(*game), nullptr);
        EXPECT_FALSE(game->exists(by::name("guideChapterLayer"))) << "closed for good";
        // The tutorial stays closed through the stored data, while the opened package comes from
        // the payment the server recorded in the second run.
        EXPECT_NE(buttons()->getPlayButton(), nullptr) << "the paid chapter shows its opened package";
    }
    // Placed after the last block, so the final run has been destroyed before its folder is
    // deleted.
    std::filesystem::remove_all(folder);
}

} // namespace
