// The achievement scene shown after question 5, as the reward flow opens it (with the user status
// call's ranking and helper lists), against the seeded server child: the rows' friends, the rows
// coming to rest, the same picture on every run, long rows, continue and post.
#include "ScreenKit.h"

#include "api/UserStatusAPI.h"
#include "download/ZuImageDownloader.h"
#include "frame/ScreenConnections.h"
#include "model/Player.h"
#include "scenes/game/GameScene.h"
#include "scenes/map/AchievementBackgroundLayer.h"
#include "scenes/map/AchievementButtonLayer.h"
#include "scenes/map/AchievementScene.h"
#include "Utils/ZuControlButton.h"

#include "host/AnalyticsRecorder.h"
#include "stage/Director.h"
#include "stage/JsonTree.h"
#include "stage/Label.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace screenkit;

namespace {

// Frames a row may take to come to rest (its body asleep): about 1.5 s of play.
constexpr long kRestFrames = 300;

std::vector<std::string> numbered(const std::string& stem, int count)
{
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(stem + std::to_string(i));
    return ids;
}

Seed achievementSeed()
{
    Seed seed;
    // After question 5: the player stands at question 6. Ann and Bob are ahead, Cat behind; Cat
    // and Dan helped open chapter 1.
    seed.social("ach_me")
        .name("Me")
        .level(6)
        .coins(300)
        .device("ach-device")
        .friends({ "ach_ann", "ach_bob", "ach_cat", "ach_dan" });
    seed.social("ach_me").helpers(1, { "ach_cat", "ach_dan" });
    seed.social("ach_ann").name("Ann").level(60);
    seed.social("ach_bob").name("Bob").level(30);
    seed.social("ach_cat").name("Cat").level(3);
    seed.social("ach_dan").name("Dan").level(4);
    // A player without friends.
    seed.social("ach_alone").name("Alone").level(11).device("alone-device");
    // Thirty friends ahead and thirty who helped.
    const std::vector<std::string> ahead = numbered("ach_up", 30);
    const std::vector<std::string> helping = numbered("ach_help", 30);
    std::vector<std::string> all = ahead;
    all.insert(all.end(), helping.begin(), helping.end());
    seed.social("ach_many").name("Many").level(46).device("many-device").friends(all).helpers(2, helping);
    for (int i = 0; i < 30; ++i) {
        seed.social(ahead[static_cast<std::size_t>(i)]).name("Up" + std::to_string(i)).level(50 + i);
        seed.social(helping[static_cast<std::size_t>(i)]).name("Help" + std::to_string(i)).level(1 + i);
    }
    return seed;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string getFrom(const TestServer& server, const std::string& path)
{
    httplib::Client client(server.origin());
    auto result = client.Get(path);
    return result ? result->body : std::string();
}

class AchievementScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TestServer::Options options;
        options.chapters = 2;
        server = new TestServer(achievementSeed(), options);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->running()) << server->problem(); }
    void TearDown() override { game.reset(); }

    // The game launched as `device`, through the title's Play to the map, then the achievement
    // scene as the reward flow opens it: with the lists of the user status call of the sign-in.
    ::testing::AssertionResult openAchievement(const std::string& device, std::filesystem::path folder = {})
    {
        GameRun::Options options;
        options.deviceUuid = device;
        options.dataFolder = std::move(folder);
        game = std::make_unique<GameRun>(serving ? *serving : *server, options);
        if (auto shown = game->untilShown(by::name("loginPlayButton")); !shown)
            return shown;
        if (auto played = game->tap(by::name("loginPlayButton")); !played)
            return played;
        if (auto status = game->untilNotification(USER_STATUS_API_NAME); !status)
            return status;
        auto* status = game->lastPosted<UserStatusAPI>(USER_STATUS_API_NAME);
        if (!status)
            return ::testing::AssertionFailure() << "no user status call";
        beaters = status->getRankingInfo();
        helpers = status->gethelperInfo();
        if (auto map = game->untilShown(by::name("mapScene")); !map)
            return map;
        host::AnalyticsRecorder::shared().clearRecords();
        if (!ScreenConnections::replaceWithAchievementScene(beaters, helpers))
            return ::testing::AssertionFailure() << "the achievement scene is not connected";
        return game->untilShown(by::name("achievementScene"), 2);
    }

    AchievementBackgroundLayer* background() const
    {
        auto* scene = dynamic_cast<AchievementScene*>(stage::Director::getInstance().getRunningScene());
        return scene ? scene->getBackgroundLayer() : nullptr;
    }
    AchievementButtonLayer* buttons() const
    {
        auto* scene = dynamic_cast<AchievementScene*>(stage::Director::getInstance().getRunningScene());
        return scene ? scene->getButtonLayer() : nullptr;
    }

    // Frames until every row that has a body is asleep; how many it took.
    long framesToRest()
    {
        long frames = 0;
        auto resting = [this] {
            for (int group : { 0, 1 })
                if (b2Body* body = background()->getRowBody(group); body && body->IsAwake())
                    return false;
            return true;
        };
        while (!resting() && frames < kRestFrames * 2) {
            game->step();
            ++frames;
        }
        return frames;
    }

    // Every friend's picture shows the downloaded file.
    bool picturesArrived() const
    {
        AchievementBackgroundLayer* layer = background();
        const auto& urls = layer->getPictureUrls();
        for (std::size_t i = 0; i < urls.size(); ++i) {
            const int group = i < layer->getShown(0).size() ? 0 : 1;
            const std::size_t index = group == 0 ? i : i - layer->getShown(0).size();
            auto* picture = dynamic_cast<stage::Sprite*>(
                game->find(by::name((group == 0 ? "beaterPicture" : "helperPicture") + std::to_string(index))));
            const std::string cached = ZuImageDownloader::getImageCacheFilePath(urls[i], "");
            if (!picture || cached.empty() || picture->getTexture() != stage::TextureCache::shared().addImage(cached))
                return false;
        }
        return true;
    }

    // Each row's first `cells` cells lie wholly within their panel (20 to 620 points), the rows
    // being at rest.
    void expectCellsWithinThePanels(int cells) const
    {
        for (const char* prefix : { "beaterCell", "helperCell" })
            for (int i = 0; i < cells; ++i) {
                stage::Node* cell = game->find(by::name(prefix + std::to_string(i)));
                ASSERT_NE(cell, nullptr) << prefix << i;
                const float centre = cell->convertToWorldSpace({ 33, 33 }).x;
                EXPECT_GE(centre - 33, 20) << prefix << i << " over the panel's left edge";
                EXPECT_LE(centre + 33, 620) << prefix << i << " over the panel's right edge";
            }
    }

    std::string levelShown(const std::string& prefix, std::size_t i) const
    {
        return game->text(by::name(prefix + "Level" + std::to_string(i))).value_or("?");
    }

    static inline TestServer* server = nullptr;
    // Another server for one test (none: the fixture's).
    TestServer* serving = nullptr;
    std::unique_ptr<GameRun> game;
    std::vector<User> beaters;
    std::vector<User> helpers;
};

TEST_F(AchievementScreenTest, TheRowsShowWhoBeatAndWhoHelpedAndComeToRestAgainstTheWall)
{
    ASSERT_TRUE(openAchievement("ach-device"));
    // The status call's lists: the friends ahead, and those who helped.
    ASSERT_EQ(beaters.size(), 2u);
    ASSERT_EQ(helpers.size(), 2u);
    std::set<std::string> ahead { beaters[0].name, beaters[1].name };
    EXPECT_EQ(ahead, (std::set<std::string> { "Ann", "Bob" }));
    std::set<std::string> helped { helpers[0].name, helpers[1].name };
    EXPECT_EQ(helped, (std::set<std::string> { "Cat", "Dan" }));

    // Each cell carries its friend's level, in the list's order; nobody else is on the rows.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(levelShown("beater", i), beaters[i].level) << i;
        EXPECT_EQ(levelShown("helper", i), helpers[i].level) << i;
    }
    EXPECT_FALSE(game->exists(by::name("beaterCell2")));
    EXPECT_FALSE(game->exists(by::name("helperCell2")));

    // The title, the plaque (question 6: five done) and the panels.
    EXPECT_EQ(game->text(by::name("achievementWonLabel")),
              AchievementBackgroundLayer::wonText(Player::shareInstance()->won));
    ASSERT_TRUE(game->exists(by::name("achievementDigit0")));
    EXPECT_EQ(game->find(by::name("achievementDigit0"))->getTag(), 5);
    EXPECT_FALSE(game->exists(by::name("achievementDigit1")));
    EXPECT_EQ(game->text(by::name("beatersPanelLabel")), "People who beat you : ");
    EXPECT_EQ(game->text(by::name("helpersPanelLabel")), "People who helped you :");

    // The rows start left of the screen and slide right.
    AchievementBackgroundLayer* layer = background();
    stage::Sprite* row = layer->getRow(0);
    EXPECT_LT(row->getPositionX(), 0);
    game->step(20);
    const float midway = row->getPositionX();
    EXPECT_GT(midway, -300);
    game->capture("achievement-mid-fall");

    const long frames = framesToRest();
    EXPECT_LT(frames, kRestFrames) << "the rows did not come to rest";
    // Two cells: the wall stands at 132 + 10 + 30 = 172 points; the body (26 points around)
    // rests against it, the first friend next to the wall.
    const auto wall = static_cast<float>(AchievementBackgroundLayer::wallX(2, 66));
    EXPECT_EQ(wall, 172);
    for (int group : { 0, 1 }) {
        const float x = layer->getRow(group)->getPositionX();
        EXPECT_NEAR(x, wall - 26, 1.5f) << "row " << group;
        EXPECT_GT(x, midway) << "row " << group;
    }
    // Nothing goes down or up: each row stays at its panel's height.
    EXPECT_NEAR(layer->getRow(0)->getPositionY(), 380, 0.5f);
    EXPECT_NEAR(layer->getRow(1)->getPositionY(), 180, 0.5f);
    expectCellsWithinThePanels(2);
    ASSERT_TRUE(game->runUntil([this] { return picturesArrived(); }, "the friends' pictures", 600));
    game->capture("achievement-at-rest");

    // Showing the scene logs nothing and shows no advertisement.
    for (const auto& record : host::AnalyticsRecorder::shared().records())
        EXPECT_NE(record.kind, host::AnalyticsRecorder::Kind::Event) << record.name;
    EXPECT_FALSE(game->host().isInterstitialShowing());
}

TEST_F(AchievementScreenTest, TwoRunsGiveTheSamePictureFrameForFrame)
{
    // The pictures from a first run, so that both compared runs have them from their first frame.
    ASSERT_TRUE(openAchievement("ach-device"));
    ASSERT_TRUE(game->runUntil([this] { return picturesArrived(); }, "the friends' pictures", 600));
    std::vector<std::pair<std::string, std::string>> cached;
    for (const std::string& url : background()->getPictureUrls()) {
        const std::string file = ZuImageDownloader::getImageCacheFilePath(url, "");
        cached.emplace_back(std::filesystem::path(file).filename().string(), fileBytes(file));
    }
    game.reset();

    std::vector<std::string> pictures;
    for (const char* name : { "achievement-run-1", "achievement-run-2" }) {
        const std::filesystem::path folder = makeScratchFolder("achievement-run");
        for (const auto& [file, bytes] : cached)
            std::ofstream(folder / file, std::ios::binary) << bytes;
        ASSERT_TRUE(openAchievement("ach-device", folder));
        ASSERT_TRUE(picturesArrived()) << name;
        game->step(kRestFrames);
        for (int group : { 0, 1 })
            EXPECT_FALSE(background()->getRowBody(group)->IsAwake()) << name << ", row " << group;
        pictures.push_back(fileBytes(game->capture(name)));
        game.reset();
        std::filesystem::remove_all(folder);
        ASSERT_FALSE(pictures.back().empty()) << name;
    }
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the two runs drew different pictures";
}

TEST_F(AchievementScreenTest, WithoutFriendsTheRowsStayEmptyAndNothingFalls)
{
    ASSERT_TRUE(openAchievement("alone-device"));
    EXPECT_TRUE(beaters.empty());
    EXPECT_TRUE(helpers.empty());
    AchievementBackgroundLayer* layer = background();
    EXPECT_EQ(layer->getWorld()->GetBodyCount(), 0);
    EXPECT_FALSE(game->exists(by::name("beatersRow")));
    EXPECT_FALSE(game->exists(by::name("helpersRow")));
    EXPECT_TRUE(layer->getPictureUrls().empty());
    game->step(60);
    EXPECT_EQ(layer->getWorld()->GetBodyCount(), 0);
    // Question 11: ten done.
    EXPECT_EQ(game->find(by::name("achievementDigit0"))->getTag(), 1);
    EXPECT_EQ(game->find(by::name("achievementDigit1"))->getTag(), 0);
    game->capture("achievement-no-friends");
}

TEST_F(AchievementScreenTest, ThirtyFriendsInARowShowTheFirstSevenRestingWithinThePanel)
{
    ASSERT_TRUE(openAchievement("many-device"));
    ASSERT_EQ(beaters.size(), 30u);
    ASSERT_EQ(helpers.size(), 20u) << "the server lists the twenty most recent helpers";
    AchievementBackgroundLayer* layer = background();
    // Seven cells rest between 37 and 559 points, within the panel (20 to 620); an eighth would
    // put the wall at 628 and the first cell's right edge at 635, past the panel.
    for (int group : { 0, 1 }) {
        ASSERT_EQ(layer->getShown(group).size(), 7u) << group;
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(layer->getShown(group)[i].name, (group == 0 ? beaters : helpers)[i].name) << group << " " << i;
    }
    EXPECT_EQ(layer->getPictureUrls().size(), 14u);
    EXPECT_TRUE(game->exists(by::name("beaterCell6")));
    EXPECT_FALSE(game->exists(by::name("beaterCell7")));
    // Question 46: 45 done.
    EXPECT_EQ(game->find(by::name("achievementDigit0"))->getTag(), 4);
    EXPECT_EQ(game->find(by::name("achievementDigit1"))->getTag(), 5);

    // Half-way in: the first cells have crossed into the panel.
    game->step(28);
    game->capture("achievement-long-rows-mid-fall");
    EXPECT_LT(framesToRest(), kRestFrames);
    expectCellsWithinThePanels(7);
    game->runUntil([this] { return picturesArrived(); }, "the friends' pictures", 600);
    game->capture("achievement-long-rows-at-rest");
}

TEST_F(AchievementScreenTest, ContinueShowsTheInterstitialAndOpensTheNextQuestion)
{
    ASSERT_TRUE(openAchievement("ach-device"));
    game->step(10);
    ASSERT_TRUE(game->tap(by::name("achievementContinueButton")));
    EXPECT_TRUE(game->untilNotification(AD_CLOSE_EVENT_NAME, 5)) << "no interstitial";
    auto playing = [] { return dynamic_cast<GameScene*>(stage::Director::getInstance().getRunningScene()); };
    ASSERT_TRUE(game->runUntil([&] { return playing() != nullptr; }, "the game scene", 5));
    GameScene* scene = playing();
    EXPECT_EQ(scene->getQuestionNumber(), 6);
}

TEST_F(AchievementScreenTest, PostReachesTheFeedWithTheChapterBoxAndIsLogged)
{
    ASSERT_TRUE(openAchievement("ach-device"));
    // Signed in with the social network, as after the sign-in dialog.
    Player::shareInstance()->facebookToken = server->socialToken("demo_amy");
    ASSERT_FALSE(Player::shareInstance()->facebookToken.empty());

    ASSERT_TRUE(game->tap(by::name("achievementShareButton")));
    EXPECT_FALSE(buttons()->getContinueButton()->isEnabled()) << "the buttons wait for the host";
    ASSERT_TRUE(game->runUntil([this] { return buttons()->getShareButton()->isEnabled(); }, "the host's answer"));

    stage::JsonTree feed;
    ASSERT_TRUE(feed.parse(getFrom(*server, "/social/feed")));
    const stage::JsonItem post = feed.root().get("posts").at(0);
    EXPECT_EQ(post.get("message").getString(), AchievementButtonLayer::postMessage(Player::shareInstance()->won));
    // The test packs name the next chapter's box by the pack tool's name for it.
    EXPECT_EQ(post.get("picture").getString(),
              server->contentBaseUrl() + "img/new_stage/chocolate_box/chapter_box_2.png");
    EXPECT_EQ(post.get("link").getString(), "https://social.bonbrix.example/apps/bonbrix");

    bool logged = false;
    for (const auto& record : host::AnalyticsRecorder::shared().records())
        if (record.name == "postFeedEvent") {
            logged = true;
            EXPECT_FALSE(record.timed);
            EXPECT_EQ(record.parameters,
                      (host::AnalyticsRecorder::Parameters { { "question", std::string("AchievementStage") } }));
        }
    EXPECT_TRUE(logged);
    // The tracker's event: category "postFeedEvent", action "question", label the user data, 1.
    const std::string tracker = fileBytes(game->host().trackerLogPath());
    EXPECT_NE(tracker.find(R"("kind":"event","category":"postFeedEvent","action":"question",)"
                           R"("label":"AchievementStage","value":1})"),
              std::string::npos)
        << tracker;
    // Posting and continuing stays on the scene until continue.
    EXPECT_TRUE(game->exists(by::name("achievementScene")));
}

TEST_F(AchievementScreenTest, ThePostedPictureIsTheChapterBoxThatTheSampleContentServes)
{
    const std::filesystem::path sample = std::filesystem::path(BONBRIX_SOURCE_DIR) / "content" / "build";
    if (!std::filesystem::exists(sample / "packs.json"))
        GTEST_FAIL() << "the sample question set is not built: run scripts/build-content (scripts/test does)";
    Seed seed;
    seed.device("sample-device").level(6).coins(100);
    TestServer::Options options;
    options.flags["--content"] = sample.string();
    TestServer sampleServer(seed, options);
    ASSERT_TRUE(sampleServer.running()) << sampleServer.problem();
    serving = &sampleServer;
    ASSERT_TRUE(openAchievement("sample-device"));
    Player::shareInstance()->facebookToken = "signed-in";
    ASSERT_TRUE(game->tap(by::name("achievementShareButton")));
    ASSERT_TRUE(game->runUntil([this] { return buttons()->getShareButton()->isEnabled(); }, "the host's answer"));
    stage::JsonTree feed;
    ASSERT_TRUE(feed.parse(getFrom(sampleServer, "/social/feed")));
    const std::string picture(feed.root().get("posts").at(0).get("picture").getString().value_or(""));
    // Chapter 1's file names chapter 2's box.
    EXPECT_EQ(picture, sampleServer.contentBaseUrl() + "img/new_stage/chocolate_box/chapter_box_2.png");
    const std::string served = getFrom(sampleServer, picture.substr(sampleServer.origin().size()));
    EXPECT_EQ(served, fileBytes((sample / "img" / "new_stage" / "chocolate_box" / "chapter_box_2.png").string()));
    EXPECT_EQ(served.substr(1, 3), "PNG");
    game.reset();
}

TEST_F(AchievementScreenTest, PostWithoutASocialSignInOpensTheSignInDialog)
{
    ASSERT_TRUE(openAchievement("ach-device"));
    Player::shareInstance()->facebookToken.clear();
    ASSERT_TRUE(game->tap(by::name("achievementShareButton")));
    ASSERT_TRUE(game->untilShown(by::name("fbLoginDialog"), 5));
    EXPECT_FALSE(buttons()->getShareButton()->isEnabled());
    game->capture("achievement-sign-in-dialog");
    // Cancel gives the scene its buttons back; nothing was posted or logged.
    ASSERT_TRUE(game->tap(by::name("fbLoginCancelButton")));
    ASSERT_TRUE(game->untilGone(by::name("fbLoginDialog")));
    EXPECT_TRUE(buttons()->getShareButton()->isEnabled());
    for (const auto& record : host::AnalyticsRecorder::shared().records())
        EXPECT_NE(record.name, "postFeedEvent");
}

} // namespace
