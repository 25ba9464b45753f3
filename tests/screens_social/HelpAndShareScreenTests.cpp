// The help button's request to friends and the share sheet against the reference server and its
// social simulator: the request reaches every friend (the first with the game's own help), a post
// reaches the feed with the typed message, the chat app's page opens with the server's link, and
// the social sign-in dialog appears exactly where a social-network account is needed.
#include "SocialTestSupport.h"

#include "frame/AppSettings.h"
#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameSocialPlay.h"
#include "scenes/map/MapScene.h"
#include "social/FbMessageBoxLayer.h"
#include "social/SharePlatformLayer.h"
#include "Utils/StringUtils.h"

#include "stage/Director.h"
#include "stage/Scene.h"

#include <gtest/gtest.h>

#include <memory>

using namespace screenkit;
using namespace playtest;
using namespace socialtest;

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

class HelpAndShareScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(Seed {}, testContentServer()); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE(server->running()) << server->problem(); }
    void TearDown() override { game.reset(); }

    // Me at question 5 with the friends Ann and Bob; the host's social user is Me. Signed in to
    // the social network when `social` is set.
    void play(const std::string& prefix, bool social)
    {
        ASSERT_TRUE(server->seed(meWithTwoFriends(prefix, 5))) << server->problem();
        GameRun::Options options;
        options.deviceUuid = prefix + "-me";
        options.socialUser = prefix + "_me";
        ASSERT_TRUE(
            playQuestion(game, *server, options, 5, social ? server->socialToken(prefix + "_me") : std::string()));
        ASSERT_TRUE(game->untilNotification(FREE_BITE_COUNT_API_NAME));
    }

    ServerView view(const std::string& device) { return { *server, server->sessionOf(device) }; }

    // The requests waiting for `device` from Me.
    int bitesAskedOf(const std::string& device, const std::string& action = "bite")
    {
        int count = 0;
        for (const ServerRequest& request : view(device).requests())
            count += request.action == action && request.name == "Me";
        return count;
    }

    // Closes the alert on screen and lets the board take touches again.
    void closeAlert()
    {
        ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
        ASSERT_TRUE(game->untilGone(by::name("alertDialog")));
    }

    static inline std::unique_ptr<TestServer> server;
    std::unique_ptr<GameRun> game;
};

TEST_F(HelpAndShareScreenTest, AHelpRequestReachesEveryFriendAndTheFirstBringsTheGamesOwnBite)
{
    play("hr", true);
    const std::string question = board()->getStoredAnswer();
    ASSERT_TRUE(game->tap(by::name("helpButton")));
    EXPECT_FALSE(board()->areButtonsEnabled()) << "the social network's dialog is up";
    ASSERT_TRUE(game->untilNotification(FREE_BITE_REQUEST_API_NAME));
    game->step();
    EXPECT_EQ(alertMessage(*game), GameSocialPlay::kFirstHelpSent);
    game->capture("game-help-request-first");
    EXPECT_FALSE(game->exists(by::name("fbLoginDialog")));
    EXPECT_EQ(bitesAskedOf("hr-ann"), 1);
    EXPECT_EQ(bitesAskedOf("hr-bob"), 1);
    // The game's own bite and its notice.
    const ServerView me = view("hr-me");
    EXPECT_EQ(me.freeBiteCount(), 1);
    int notices = 0;
    for (const ServerRequest& request : me.requests())
        notices += request.action == "system_bite_help";
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(lastEvent("sendBiteInviteEvent"), (Parameters { { "player_level", "5" }, { "question", question } }));
    const std::vector<std::string> tracked = trackerEvents(*game, "sendBiteInviteEvent");
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_NE(tracked[0].find("\"action\":\"" + question + "\",\"label\":\"" + question + "\",\"value\":1"),
              std::string::npos)
        << tracked[0];
    EXPECT_FALSE(board()->areButtonsEnabled()) << "until the alert is closed";
    closeAlert();
    EXPECT_TRUE(board()->areButtonsEnabled());

    // Asked again: sent, without a second bite from the game and without a second request.
    ASSERT_TRUE(game->tap(by::name("helpButton")));
    ASSERT_TRUE(game->untilNotification(FREE_BITE_REQUEST_API_NAME));
    game->step();
    EXPECT_EQ(alertMessage(*game), GameSocialPlay::kHelpSent);
    EXPECT_EQ(me.freeBiteCount(), 1);
    EXPECT_EQ(bitesAskedOf("hr-ann"), 1);
    EXPECT_EQ(eventCount("sendBiteInviteEvent"), 2);
    closeAlert();
    EXPECT_EQ(eventCount("sendBiteInviteCancelEvent"), 0);
}

TEST_F(HelpAndShareScreenTest, CancellingTheRequestDialogGivesTheBoardBackAndSendsNothing)
{
    play("hc", true);
    game->host().setSocialDialogAnswer(desktop::DesktopHost::SocialDialogAnswer::Cancel);
    ASSERT_TRUE(game->tap(by::name("helpButton")));
    ASSERT_TRUE(game->runUntil([] { return board()->areButtonsEnabled(); }, "the board back", 120));
    EXPECT_EQ(alertMessage(*game), "(no alert)");
    EXPECT_EQ(lastEvent("sendBiteInviteCancelEvent"), (Parameters { { "player_level", "5" } }));
    EXPECT_EQ(eventCount("sendBiteInviteEvent"), 0);
    EXPECT_TRUE(trackerEvents(*game, "sendBiteInviteCancelEvent").empty()) << "logged to one service only";
    EXPECT_EQ(game->driver().postedCount(FREE_BITE_REQUEST_API_NAME), 0);
    EXPECT_EQ(bitesAskedOf("hc-ann"), 0);
    EXPECT_EQ(view("hc-me").freeBiteCount(), 0);
    ASSERT_TRUE(tapLetters(*game, "C")) << "the board is played on";
}

TEST_F(HelpAndShareScreenTest, APostCarriesTheTypedChineseMessageAndTheSheetStaysOpen)
{
    play("sp", true);
    const std::string question = board()->getStoredAnswer();
    ASSERT_TRUE(game->tap(by::name("shareButton")));
    ASSERT_TRUE(game->untilShown(by::name("shareSheet")));
    EXPECT_EQ(lastEvent("clickAskButtonEvent"), (Parameters { { "player_level", "5" } }));
    EXPECT_EQ(game->text(by::name("dialogTitle")), GameSocialPlay::kShareSheetTitle);
    EXPECT_FALSE(board()->areButtonsEnabled());
    game->capture("share-sheet");

    ASSERT_TRUE(game->tap(by::name("shareByFbButton")));
    EXPECT_EQ(lastEvent("clickAskFBButtonEvent"), (Parameters { { "player_level", "5" } }));
    ASSERT_TRUE(game->untilShown(by::name("editDialog")));
    EXPECT_FALSE(game->exists(by::name("fbLoginDialog"))) << "signed in: no sign-in dialog";
    const std::string message = "幫我猜這一題，拜託 thanks!";
    game->type(message);
    game->step();
    game->capture("share-sheet-typed-chinese");
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    ASSERT_TRUE(game->untilGone(by::name("editDialog")));
    ASSERT_TRUE(game->runUntil([&] { return eventCount("postFeedEvent") == 1; }, "the post's result", 120));

    const std::vector<FeedPost> posts = feed(*server);
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts[0].user, "sp_me");
    EXPECT_EQ(posts[0].message, message) << "the Chinese text arrives whole";
    const std::string picture = GameSocialPlay::sharePictureUrl(GameSocialPlay::pictureNumberOf(5));
    EXPECT_EQ(posts[0].picture, picture);
    EXPECT_EQ(picture.rfind(server->contentBaseUrl() + "fb_img/__", 0), 0u) << picture;
    EXPECT_EQ(lastEvent("postFeedEvent"), (Parameters { { "question", question } }));
    ASSERT_EQ(trackerEvents(*game, "postFeedEvent").size(), 1u);
    EXPECT_NE(trackerEvents(*game, "postFeedEvent")[0].find("\"label\":\"" + question + "\""), std::string::npos);

    // Posting leaves the sheet open with its buttons back; Cancel closes it and gives the board back.
    EXPECT_TRUE(game->exists(by::name("shareSheet")));
    EXPECT_TRUE(shareSheet(*game)->areButtonsEnabled());
    EXPECT_FALSE(board()->areButtonsEnabled());
    ASSERT_TRUE(game->tap(by::name("shareCancelButton")));
    ASSERT_TRUE(game->untilGone(by::name("shareSheet")));
    EXPECT_TRUE(board()->areButtonsEnabled());

    // A cancelled post logs nothing.
    game->host().setSocialDialogAnswer(desktop::DesktopHost::SocialDialogAnswer::Cancel);
    ASSERT_TRUE(game->tap(by::name("shareButton")));
    ASSERT_TRUE(game->tap(by::name("shareByFbButton")));
    game->type("not this");
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    game->step(30);
    EXPECT_EQ(eventCount("postFeedEvent"), 1);
    EXPECT_EQ(feed(*server).size(), posts.size());
    // The back key closes the sheet as Cancel does.
    EXPECT_TRUE(game->back());
    ASSERT_TRUE(game->untilGone(by::name("shareSheet")));
    EXPECT_TRUE(board()->areButtonsEnabled());
}

TEST_F(HelpAndShareScreenTest, TheHelpLinkOpensTheChatAppsPageWithTheServersLink)
{
    play("sl", false);
    ASSERT_TRUE(game->tap(by::name("shareButton")));
    ASSERT_TRUE(game->untilShown(by::name("shareSheet")));
    const std::size_t pagesBefore = game->host().openedPages().size();
    ASSERT_TRUE(game->tap(by::name("shareByLineButton")));
    EXPECT_EQ(lastEvent("clickAskLineButtonEvent"), (Parameters { { "player_level", "5" } }));
    ASSERT_TRUE(game->untilNotification(GET_SHARE_LINK_API));
    game->step();
    EXPECT_FALSE(game->exists(by::name("fbLoginDialog"))) << "the chat app needs no social sign-in";
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    ASSERT_EQ(game->host().openedPages().size(), pagesBefore + 1);
    const std::string page = game->host().openedPages().back();
    const std::string id = SharePlatformLayer::contentId(GameSocialPlay::pictureNumberOf(5));
    const std::string link
        = server->apiBaseUrl() + "event/share?id=" + id + "&im_type=line&from=" + Player::shareInstance()->feedbackID;
    EXPECT_EQ(page, AppSettings::current().lineSharePageUrl + zuURLEncode(SharePlatformLayer::kLineMessage) + link);
    EXPECT_NE(page.find("R/msg/text/?I%20can%27t%20solve"), std::string::npos) << page;
    EXPECT_NE(page.find("help%21%0a" + link), std::string::npos) << "the link follows the encoded message unchanged";
    EXPECT_TRUE(shareSheet(*game)->areButtonsEnabled()) << "the sheet stays open";

    // The chat app missing: "App not found." over the sheet, undimmed.
    game->host().setChatAppInstalled(false);
    ASSERT_TRUE(game->tap(by::name("shareByLineButton")));
    ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
    EXPECT_EQ(alertMessage(*game), SharePlatformLayer::kAppNotFound);
    EXPECT_EQ(dynamic_cast<stage::LayerColor*>(game->find(by::name("alertDialog")))->getOpacity(), 0);
    EXPECT_FALSE(shareSheet(*game)->areButtonsEnabled());
    game->capture("share-sheet-app-not-found");
    EXPECT_EQ(game->host().openedPages().size(), pagesBefore + 1);
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    ASSERT_TRUE(game->untilGone(by::name("alertDialog")));
    EXPECT_TRUE(shareSheet(*game)->areButtonsEnabled());

    // Installed but without network: "Problem connecting.".
    game->host().setChatAppInstalled(true);
    game->setNetwork(false);
    ASSERT_TRUE(game->tap(by::name("shareByLineButton")));
    ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
    EXPECT_EQ(alertMessage(*game), "Problem connecting.");
    EXPECT_EQ(game->driver().postedCount(GET_SHARE_LINK_API), 1);
}

TEST_F(HelpAndShareScreenTest, AFailedShareLinkShowsTheAlertAndTheSheetIsThenUsedAsBefore)
{
    play("sf", false);
    ASSERT_TRUE(game->tap(by::name("shareButton")));
    ASSERT_TRUE(game->untilShown(by::name("shareSheet")));
    server->stop();
    ASSERT_TRUE(game->tap(by::name("shareByLineButton")));
    ASSERT_TRUE(game->untilNotification(ERROR_DELEGATE_NAME));
    game->step();
    EXPECT_FALSE(game->exists(by::name("loadingLayer")));
    EXPECT_EQ(alertCount(*game), 1) << "one alert, on the sheet";
    EXPECT_EQ(game->find(by::name("alertDialog"))->getParent(), shareSheet(*game));
    EXPECT_FALSE(shareSheet(*game)->areButtonsEnabled()) << "until the alert is closed";
    game->capture("share-sheet-link-failed");
    const std::size_t pages = game->host().openedPages().size();
    ASSERT_TRUE(server->restart());
    // The alert on the sheet closes, and the sheet's buttons answer the next tap.
    ASSERT_TRUE(game->tap(by::name("dialogOkButton")));
    game->step();
    EXPECT_TRUE(shareSheet(*game)->areButtonsEnabled());
    game->capture("share-sheet-link-failed-closed");
    ASSERT_TRUE(game->tap(by::name("shareByLineButton")));
    ASSERT_TRUE(game->untilNotification(GET_SHARE_LINK_API));
    game->step();
    EXPECT_EQ(game->host().openedPages().size(), pages + 1);
    ASSERT_TRUE(game->tap(by::name("shareCancelButton")));
    ASSERT_TRUE(game->untilGone(by::name("shareSheet")));
    // The failure was the sheet's to show: the board beneath shows it no second time.
    EXPECT_EQ(alertMessage(*game), "(no alert)");
    EXPECT_TRUE(board()->areButtonsEnabled());
}

TEST_F(HelpAndShareScreenTest, WithoutASocialAccountTheSignInDialogComesOnlyWhereTheAccountIsNeeded)
{
    play("ns", false);
    ASSERT_TRUE(Player::shareInstance()->facebookToken.empty());

    // The help request asks for the social sign-in first.
    ASSERT_TRUE(game->tap(by::name("helpButton")));
    ASSERT_TRUE(game->untilShown(by::name("fbLoginDialog")));
    auto* dialog = dynamic_cast<FbMessageBoxLayer*>(game->find(by::name("fbLoginDialog")));
    EXPECT_EQ(dialog->getPosition(), "GameStage");
    EXPECT_EQ(dialog->getParent(), board());
    game->capture("game-help-sign-in");
    EXPECT_EQ(game->driver().postedCount(FREE_BITE_REQUEST_API_NAME), 0);
    ASSERT_TRUE(game->tap(by::name("fbLoginCancelButton")));
    ASSERT_TRUE(game->untilGone(by::name("fbLoginDialog")));
    EXPECT_TRUE(board()->areButtonsEnabled());

    // The mailbox needs none.
    ASSERT_TRUE(game->tap(by::name("mailButton")));
    ASSERT_TRUE(game->untilShown(by::name("friendListView")));
    EXPECT_FALSE(game->exists(by::name("fbLoginDialog")));
    EXPECT_TRUE(game->back());
    ASSERT_TRUE(game->untilGone(by::name("friendListView")));

    // The sheet's social-network choice asks, on the sheet, undimmed; its chat-app choice does not.
    ASSERT_TRUE(game->tap(by::name("shareButton")));
    ASSERT_TRUE(game->untilShown(by::name("shareSheet")));
    EXPECT_FALSE(game->exists(by::name("fbLoginDialog")));
    ASSERT_TRUE(game->tap(by::name("shareByFbButton")));
    ASSERT_TRUE(game->untilShown(by::name("fbLoginDialog")));
    dialog = dynamic_cast<FbMessageBoxLayer*>(game->find(by::name("fbLoginDialog")));
    EXPECT_EQ(dialog->getParent(), shareSheet(*game));
    EXPECT_EQ(dialog->getPosition(), "GameStage");
    EXPECT_EQ(dialog->getOpacity(), 0);
    EXPECT_FALSE(game->exists(by::name("editDialog"))) << "the sign-in instead of the text entry";
    game->capture("share-sheet-sign-in");
    ASSERT_TRUE(game->tap(by::name("fbLoginCancelButton")));
    ASSERT_TRUE(game->untilGone(by::name("fbLoginDialog")));
    EXPECT_TRUE(shareSheet(*game)->areButtonsEnabled());
    ASSERT_TRUE(game->tap(by::name("shareByLineButton")));
    ASSERT_TRUE(game->untilNotification(GET_SHARE_LINK_API));
    EXPECT_FALSE(game->exists(by::name("fbLoginDialog")));
}

TEST_F(HelpAndShareScreenTest, SigningInFromTheHelpButtonRunsTheSignInAndOpensTheMap)
{
    play("si", false);
    ASSERT_TRUE(game->tap(by::name("helpButton")));
    ASSERT_TRUE(game->untilShown(by::name("fbLoginDialog")));
    ASSERT_TRUE(game->tap(by::name("fbLoginOkButton")));
    ASSERT_TRUE(game->runUntil([] { return dynamic_cast<MapScene*>(stage::Director::getInstance().getRunningScene()); },
                               "the map after the sign-in", 1200));
    EXPECT_FALSE(Player::shareInstance()->facebookToken.empty());
    EXPECT_EQ(lastEvent("bindFacebook"), (Parameters { { "position", "GameStage" } }));
    EXPECT_EQ(game->driver().postedCount(FREE_BITE_REQUEST_API_NAME), 0) << "the request waits for the player";
}

TEST_F(HelpAndShareScreenTest, WithoutNetworkHelpAndShareSayProblemConnecting)
{
    play("nn", true);
    game->setNetwork(false);
    for (const char* button : { "helpButton", "shareButton" }) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(game->tap(by::name(button)));
        ASSERT_TRUE(game->untilShown(by::name("alertDialog")));
        EXPECT_EQ(alertMessage(*game), "Problem connecting.");
        EXPECT_FALSE(game->exists(by::name("shareSheet")));
        closeAlert();
        EXPECT_TRUE(board()->areButtonsEnabled());
    }
    EXPECT_EQ(game->driver().postedCount(FREE_BITE_REQUEST_API_NAME), 0);
}

} // namespace
