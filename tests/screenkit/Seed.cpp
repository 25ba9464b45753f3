/*
 * Builds the server's test data as JSON text from chained calls. device() and social() find or add
 * a player in one vector; the setters store values on that player and return it, so calls can
 * follow each other. json() then walks the players in the order they were added and writes what
 * was set, leaving out empty texts and lists. Values are not checked here.
 */
#include "Seed.h"

#include <algorithm>
#include <cstdio>

namespace screenkit {

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The items must be JSON already, as they are joined unquoted; no items give "[]".
std::string list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]";
}

std::vector<std::string> quotedAll(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    for (const std::string& text : texts)
        out.push_back(quoted(text));
    return out;
}

} // namespace

Seed::Player& Seed::Player::name(std::string value)
{
    displayName = std::move(value);
    return *this;
}

// Numbers share one map keyed by their JSON member name, so a second call replaces the first
// value, and a number never set is left out of the JSON.
Seed::Player& Seed::Player::level(int value)
{
    numbers["level"] = value;
    return *this;
}

Seed::Player& Seed::Player::coins(std::int64_t value)
{
    numbers["coins"] = value;
    return *this;
}

Seed::Player& Seed::Player::chapters(int value)
{
    numbers["chapters"] = value;
    return *this;
}

Seed::Player& Seed::Player::spentCents(std::int64_t value)
{
    numbers["spent_cents"] = value;
    return *this;
}

Seed::Player& Seed::Player::device(std::string uuid)
{
    deviceUuid = std::move(uuid);
    return *this;
}

Seed::Player& Seed::Player::paidChapter(int chapter)
{
    paid.push_back(chapter);
    return *this;
}

Seed::Player& Seed::Player::bonusTakenToday()
{
    bonus = true;
    return *this;
}

Seed::Player& Seed::Player::friends(const std::vector<std::string>& socialIds)
{
    friendIds.insert(friendIds.end(), socialIds.begin(), socialIds.end());
    return *this;
}

// Adds to the chapter's earlier helpers instead of replacing them. An empty list still creates the
// chapter's entry, written as "2":[].
Seed::Player& Seed::Player::helpers(int chapter, const std::vector<std::string>& socialIds)
{
    auto& ids = helperIds[chapter];
    ids.insert(ids.end(), socialIds.begin(), socialIds.end());
    return *this;
}

Seed::Player& Seed::Player::freeBite(const std::string& from)
{
    bites.push_back(from);
    return *this;
}

// Turned into JSON at once, so json() must not quote it again: request("", "gift", 2, 30) is kept
// as {"from":"","action":"gift","chapter":2,"amount":30,"age":0}.
Seed::Player& Seed::Player::request(const std::string& from, const std::string& action, int chapter, int amount,
                                    std::int64_t age)
{
    requests.push_back("{\"from\":" + quoted(from) + ",\"action\":" + quoted(action)
                       + ",\"chapter\":" + std::to_string(chapter) + ",\"amount\":" + std::to_string(amount)
                       + ",\"age\":" + std::to_string(age) + "}");
    return *this;
}

// Matches only players without a social id. A social player linked to the same uuid is not found,
// and a separate device player is added.
Seed::Player& Seed::device(const std::string& uuid)
{
    auto found = std::find_if(players.begin(), players.end(),
                              [&](const Player& player) { return player.social.empty() && player.deviceUuid == uuid; });
    if (found != players.end())
        return *found;
    // Adding a player may move the vector's elements, so a reference returned earlier must not be
    // used after this.
    players.emplace_back().deviceUuid = uuid;
    return players.back();
}

Seed::Player& Seed::social(const std::string& id)
{
    auto found
        = std::find_if(players.begin(), players.end(), [&](const Player& player) { return player.social == id; });
    if (found != players.end())
        return *found;
    players.emplace_back().social = id;
    return players.back();
}

std::string Seed::json() const
{
    std::vector<std::string> entries;
    for (const Player& player : players) {
        std::vector<std::string> members;
        if (!player.social.empty())
            members.push_back("\"social\":" + quoted(player.social));
        if (!player.deviceUuid.empty())
            members.push_back("\"device\":" + quoted(player.deviceUuid));
        if (!player.displayName.empty())
            members.push_back("\"name\":" + quoted(player.displayName));
        for (const auto& [key, value] : player.numbers)
            members.push_back(quoted(key) + ":" + std::to_string(value));
        if (!player.paid.empty()) {
            std::vector<std::string> chapters;
            for (int chapter : player.paid)
                chapters.push_back(std::to_string(chapter));
            members.push_back("\"paid_chapters\":" + list(chapters));
        }
        if (player.bonus)
            members.push_back("\"bonus_taken\":true");
        if (!player.friendIds.empty())
            members.push_back("\"friends\":" + list(quotedAll(player.friendIds)));
        if (!player.helperIds.empty()) {
            std::vector<std::string> chapters;
            // JSON member names must be strings, so the chapter number is quoted, as in
            // "2":["kit_ann"].
            for (const auto& [chapter, ids] : player.helperIds)
                chapters.push_back(quoted(std::to_string(chapter)) + ":" + list(quotedAll(ids)));
            std::string object = list(chapters);
            object.front() = '{';
            object.back() = '}';
            members.push_back("\"helpers\":" + object);
        }
        if (!player.bites.empty())
            members.push_back("\"free_bites\":" + list(quotedAll(player.bites)));
        if (!player.requests.empty())
            members.push_back("\"requests\":" + list(player.requests));
        // An object is a list with its outer brackets swapped; even an empty list has both
        // characters to replace.
        std::string object = list(members);
        object.front() = '{';
        object.back() = '}';
        entries.push_back(object);
    }
    return "{\"players\":" + list(entries) + "}";
}

} // namespace screenkit
