#include "SocialTestSupport.h"

#include "scenes/game/GameButtonLayer.h"
#include "scenes/game/GameSocialPlay.h"
#include "social/FriendListViewLayer.h"
#include "social/SharePlatformLayer.h"
#include "Utils/AlertMessageBoxLayer.h"

#include "stage/Director.h"
#include "stage/InputDriver.h"
#include "stage/JsonTree.h"
#include "stage/Scene.h"

#include <fstream>

using namespace screenkit;

namespace socialtest {

namespace {

std::string text(const stage::JsonItem& item)
{
    return std::string(item.getString().value_or(""));
}

// The reply of a game call with the account's session, parsed; false when it is no envelope.
bool call(TestServer& server, const std::string& path, const std::string& sid, stage::JsonTree& tree)
{
    return tree.parse(server.post(path, { { "sid", sid } })) && tree.root().get("status").getInt() == 1;
}

} // namespace

int ServerView::coins() const
{
    stage::JsonTree tree;
    if (!call(server, "/api/game/status?ranking_infov2=1", sid, tree))
        return -1;
    return std::atoi(text(tree.root().get("info").get("coins")).c_str());
}

int ServerView::freeBiteCount() const
{
    stage::JsonTree tree;
    if (!call(server, "/api/freebite/count", sid, tree))
        return -1;
    return tree.root().get("freebite_count").getInt().value_or(-1);
}

std::vector<ServerRequest> ServerView::requests() const
{
    std::vector<ServerRequest> list;
    stage::JsonTree tree;
    if (!call(server, "/api/game/request_list", sid, tree))
        return list;
    stage::JsonItem rows = tree.root().get("requests");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        stage::JsonItem row = rows.at(i);
        list.push_back({ text(row.get("id")), text(row.get("action")), text(row.get("name")),
                         row.get("time").getInt64().value_or(0) });
    }
    return list;
}

std::vector<std::string> ServerView::chapterHelpers() const
{
    std::vector<std::string> names;
    stage::JsonTree tree;
    if (!call(server, "/api/game/status?ranking_infov2=1", sid, tree))
        return names;
    stage::JsonItem helpers = tree.root().get("info").get("chapter_info").get("helpers");
    for (std::size_t i = 0; i < helpers.size(); ++i)
        names.push_back(text(helpers.at(i).get("name")));
    return names;
}

Seed meWithTwoFriends(const std::string& prefix, int level)
{
    Seed seed;
    seed.social(prefix + "_me")
        .name("Me")
        .device(prefix + "-me")
        .level(level)
        .coins(500)
        .friends({ prefix + "_ann", prefix + "_bob" });
    seed.social(prefix + "_ann").name("Ann").device(prefix + "-ann").level(level);
    seed.social(prefix + "_bob").name("Bob").device(prefix + "-bob").level(level);
    return seed;
}

std::vector<FeedPost> feed(TestServer& server)
{
    std::vector<FeedPost> posts;
    stage::JsonTree tree;
    if (!tree.parse(server.get("/social/feed")))
        return posts;
    stage::JsonItem rows = tree.root().get("posts");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        stage::JsonItem row = rows.at(i);
        posts.push_back({ text(row.get("user_id")), text(row.get("message")), text(row.get("picture")) });
    }
    return posts;
}

GameSocialPlay* socialPlay()
{
    GameButtonLayer* layer = playtest::board();
    return layer ? GameSocialPlay::of(layer) : nullptr;
}

FriendListViewLayer* friendList(GameRun& game)
{
    return dynamic_cast<FriendListViewLayer*>(game.find(by::name("friendListView")));
}

SharePlatformLayer* shareSheet(GameRun& game)
{
    return dynamic_cast<SharePlatformLayer*>(game.find(by::name("shareSheet")));
}

std::string alertMessage(GameRun& game)
{
    // The topmost alert: the last in tree order.
    AlertMessageBoxLayer* last = nullptr;
    std::vector<stage::Node*> pending { stage::Director::getInstance().getRunningScene() };
    while (!pending.empty()) {
        stage::Node* node = pending.back();
        pending.pop_back();
        if (!node || !node->isVisible())
            continue;
        if (auto* alert = dynamic_cast<AlertMessageBoxLayer*>(node))
            last = alert;
        const auto& children = node->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(*it);
    }
    (void)game;
    return last ? last->getMessage() : std::string("(no alert)");
}

int alertCount(GameRun& game)
{
    (void)game;
    return static_cast<int>(stage::InputDriver::findAll<AlertMessageBoxLayer>().size());
}

std::vector<std::string> trackerEvents(GameRun& game, const std::string& category)
{
    std::vector<std::string> lines;
    std::ifstream file(game.host().trackerLogPath());
    for (std::string line; std::getline(file, line);) {
        if (line.find("\"category\":\"" + category + "\"") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

} // namespace socialtest
