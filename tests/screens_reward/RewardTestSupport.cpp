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
    if (auto* game = dynamic_cast<GameScene*>(scene))
        return "game " + std::to_string(game->getQuestionNumber());
    return scene->getName();
}

std::vector<TrackerEvent> trackerEvents(GameRun& game, const std::string& category)
{
    std::vector<TrackerEvent> events;
    for (const std::string& line : trackerLines(game)) {
        stage::JsonTree tree;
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

PlayerSpec deviceAccount(const std::string& device, int level, int coins, int chapters)
{
    PlayerSpec spec;
    spec.device = device;
    spec.level = level;
    spec.coins = coins;
    spec.chapters = chapters;
    return spec;
}

std::unique_ptr<GameRun> startPlayer(TestServer& server, const PlayerSpec& spec, GameRun::Options options)
{
    Seed seed;
    Seed::Player& player
        = spec.social.empty() ? seed.device(spec.device) : seed.social(spec.social).device(spec.device);
    player.level(spec.level).coins(spec.coins).chapters(spec.chapters);
    if (spec.spentCents > 0)
        player.spentCents(spec.spentCents);
    if (!spec.friends.empty())
        player.friends(spec.friends);
    for (const auto& [chapter, ids] : spec.helpers)
        player.helpers(chapter, ids);
    EXPECT_TRUE(server.seed(seed)) << server.problem();

    options.deviceUuid = spec.device;
    auto game = std::make_unique<GameRun>(server, options);
    SceneSeams::connect();
    // Every released chapter's pack, as the sign-in downloads the missing ones.
    EXPECT_TRUE(playtest::signIn(*game, spec.packs));
    playtest::tutorialSeen();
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

std::optional<playtest::Account> accountOfDevice(TestServer& server, const std::string& device)
{
    stage::JsonTree login;
    if (!login.parse(server.post("/api/account/login", { { "uuid", device } })))
        return std::nullopt;
    const std::string sid(login.root().get("sid").getString().value_or(""));
    stage::JsonTree status;
    if (sid.empty() || !status.parse(server.post("/api/game/status?ranking_infov2=1", { { "sid", sid } })))
        return std::nullopt;
    stage::JsonItem info = status.root().get("info");
    if (!info)
        return std::nullopt;
    playtest::Account account;
    account.level = std::atoi(std::string(info.get("level").getString().value_or("0")).c_str());
    account.coins = std::atoi(std::string(info.get("coins").getString().value_or("0")).c_str());
    return account;
}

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

void ServerScreenTest::SetUp()
{
    ASSERT_TRUE(server->running()) << server->problem();
}

void ServerScreenTest::TearDown()
{
    game.reset();
    SceneSeams::disconnect();
    if (!server->running()) {
        ASSERT_TRUE(server->restart());
    }
}

void ServerScreenTest::start(const PlayerSpec& spec, GameRun::Options options)
{
    game = startPlayer(*server, spec, std::move(options));
    // The server believes one question per 3 seconds: the player has thought about this one.
    game->passTime(60);
}

::testing::AssertionResult ServerScreenTest::untilScene(const std::string& name)
{
    return game->runUntil([name] { return runningScene() == name; }, "the scene " + name);
}

} // namespace rewardtest
