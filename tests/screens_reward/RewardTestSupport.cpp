#include "RewardTestSupport.h"

#include "StoredState.h"

#include "api/UserStatusAPI.h"
#include "frame/ScreenConnections.h"
#include "model/Player.h"
#include "model/User.h"
#include "scenes/game/GameScene.h"
#include "Utils/AlertMessageBoxLayer.h"

#include "stage/Director.h"
#include "stage/InputDriver.h"
#include "stage/JsonTree.h"
#include "stage/Scene.h"

#include <cstdlib>

using namespace screenkit;

namespace rewardtest {

namespace {

std::vector<std::string> namesOf(const std::vector<User>& users)
{
    std::vector<std::string> names;
    for (const User& user : users)
        names.push_back(user.name);
    return names;
}

stage::Scene* namedScene(const char* name)
{
    stage::Scene* scene = stage::Scene::create();
    scene->setName(name);
    return scene;
}

} // namespace

// Clears the records before hooking in, so the counts start from 0 for each player. The records
// are static members, so the hooks need no capture and refer to no object that could be gone when
// they run.
void SceneSeams::connect()
{
    achievements = 0;
    newChapters = 0;
    beaters.clear();
    helpers.clear();
    ScreenConnections::achievementScene = [](const std::vector<User>& beaterList, const std::vector<User>& helperList) {
        ++achievements;
        beaters = namesOf(beaterList);
        helpers = namesOf(helperList);
        return namedScene("achievementSeam");
    };
    ScreenConnections::newChapterScene = [] {
        ++newChapters;
        return namedScene("newChapterSeam");
    };
}

// Only the hooks are dropped; the counts and names stay readable until the next connect().
void SceneSeams::disconnect()
{
    ScreenConnections::achievementScene = nullptr;
    ScreenConnections::newChapterScene = nullptr;
}

std::string runningScene()
{
    stage::Scene* scene = stage::Director::getInstance().getRunningScene();
    if (!scene)
        return {};
    // Game scenes are told apart by question number, so a test can wait for the change from "game
    // 7" to "game 8", which are scenes of the same type.
    if (auto* game = dynamic_cast<GameScene*>(scene))
        return "game " + std::to_string(game->getQuestionNumber());
    return scene->getName();
}

std::vector<TrackerEvent> trackerEvents(GameRun& game, const std::string& category)
{
    std::vector<TrackerEvent> events;
    for (const std::string& line : trackerLines(game)) {
        stage::JsonTree tree;
        // A line that is not valid JSON is skipped without failing the test, and below a missing
        // field reads as "" or 0.
        if (!tree.parse(line))
            continue;
        stage::JsonItem root = tree.root();
        if (root.get("kind").getString().value_or("") != "event"
            || root.get("category").getString().value_or("") != category)
            continue;
        TrackerEvent event;
        event.category = category;
        event.action = std::string(root.get("action").getString().value_or(""));
        event.label = std::string(root.get("label").getString().value_or(""));
        event.value = root.get("value").getInt().value_or(0);
        events.push_back(event);
    }
    return events;
}

PlayerSeed deviceAccount(const std::string& device, int level, int coins, int chapters)
{
    PlayerSeed playerSeed;
    playerSeed.device = device;
    playerSeed.level = level;
    playerSeed.coins = coins;
    playerSeed.chapters = chapters;
    return playerSeed;
}

std::unique_ptr<GameRun> startPlayer(TestServer& server, const PlayerSeed& playerSeed, GameRun::Options options)
{
    Seed seed;
    // The reference points into the seed, so the seed has to live until it is sent. A social
    // player gets the device as well, because the game launches with that device id.
    Seed::Player& player = playerSeed.social.empty() ? seed.device(playerSeed.device)
                                                     : seed.social(playerSeed.social).device(playerSeed.device);
    player.level(playerSeed.level).coins(playerSeed.coins).chapters(playerSeed.chapters);
    // Unset values are not passed on, which leaves the seed's own defaults in place.
    if (playerSeed.spentCents > 0)
        player.spentCents(playerSeed.spentCents);
    if (!playerSeed.friends.empty())
        player.friends(playerSeed.friends);
    for (const auto& [chapter, ids] : playerSeed.helpers)
        player.helpers(chapter, ids);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the game.
    EXPECT_TRUE(server.seed(seed)) << server.problem();

    options.deviceUuid = playerSeed.device;
    auto game = std::make_unique<GameRun>(server, options);
    // Placed between the launch and the sign-in, so the hooks are in place before a scene can be
    // asked for.
    SceneSeams::connect();
    // Every released chapter's pack, as the sign-in downloads the missing ones.
    EXPECT_TRUE(playtest::signIn(*game, playerSeed.packs));
    playtest::tutorialSeen();
    // When no status has been delivered yet the profile is left as the sign-in made it.
    if (auto* status = game->lastPosted<UserStatusAPI>(USER_STATUS_API_NAME)) {
        Player* profile = Player::shareInstance();
        profile->exceed = status->getExceed();
        profile->won = status->getWonPercent();
        profile->isPremiumUser = status->isPremiumUser();
        profile->saveDataToLocal();
    }
    return game;
}

int alertsShown()
{
    return static_cast<int>(stage::InputDriver::findAll<AlertMessageBoxLayer>().size());
}

// Asks the server directly with the session id from the profile, so the player must be signed in.
// An unreadable reply or a missing field also gives false.
bool serverChapterOpened(TestServer& server)
{
    const std::string reply
        = server.post("/api/game/status?ranking_infov2=1", { { "sid", Player::shareInstance()->sid } });
    stage::JsonTree tree;
    if (!tree.parse(reply))
        return false;
    return tree.root().get("info").get("chapter_info").get("opened").getBool().value_or(false);
}

void ServerScreenTest::SetUpTestSuite()
{
    server = std::make_unique<TestServer>(Seed {}, playtest::testContentServer(3));
}

void ServerScreenTest::TearDownTestSuite()
{
    server.reset();
}

// A fatal failure here keeps the test body from running against a server that is down.
void ServerScreenTest::SetUp()
{
    ASSERT_TRUE(server->running()) << server->problem();
}

void ServerScreenTest::TearDown()
{
    // The game goes first, while the hooks it may call are still connected. The restart comes last
    // and serves the next test, which shares this server.
    game.reset();
    SceneSeams::disconnect();
    if (!server->running()) {
        ASSERT_TRUE(server->restart());
    }
}

void ServerScreenTest::start(const PlayerSeed& playerSeed, GameRun::Options options)
{
    // The new game is built before the old one is released, so a test that starts more than one
    // player resets the game in between.
    game = startPlayer(*server, playerSeed, std::move(options));
    // The server believes one question per 3 seconds: the player has thought about this one.
    game->passTime(60);
}

::testing::AssertionResult ServerScreenTest::untilScene(const std::string& name)
{
    return game->runUntil([name] { return runningScene() == name; }, "the scene " + name);
}

} // namespace rewardtest
