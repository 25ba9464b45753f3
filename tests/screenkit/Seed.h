#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace screenkit {

// The server's test data in a few lines (written as the JSON that bonbrix-server's --seed-file
// and "/test/seed" read; see server/README.md "Test data"):
//
//   Seed seed;
//   seed.device("kit-device").level(45).coins(500).chapters(2);
//   seed.social("kit_me").name("Me").level(45).friends({ "kit_ann", "kit_bob" }).helpers(2, { "kit_ann" });
//   seed.social("kit_ann").level(60);
//   seed.social("kit_me").request("kit_ann", "bite").request("", "gift", 2, 30);
//
// Asking for the same device or social id again gives the same player.
class Seed {
public:
    class Player {
    public:
        Player& name(std::string value);
        Player& level(int value);
        Player& coins(std::int64_t value);
        // Chapters opened (the first is always open).
        Player& chapters(int value);
        Player& spentCents(std::int64_t value);
        // Links a device to the social player (the game logs in with that device and no token).
        Player& device(std::string uuid);
        Player& paidChapter(int chapter);
        Player& bonusTakenToday();
        Player& friends(const std::vector<std::string>& socialIds);
        // Friends who helped open `chapter` for this player.
        Player& helpers(int chapter, const std::vector<std::string>& socialIds);
        // A free bite waiting, given by a friend ("" is the game itself).
        Player& freeBite(const std::string& from = "");
        // A waiting request from a friend ("" is the game itself): "bite", "open", "bite_help",
        // "system_bite_help" or "gift"; `age` seconds old.
        Player& request(const std::string& from, const std::string& action, int chapter = 0, int amount = 0,
                        std::int64_t age = 0);

    private:
        friend class Seed;
        std::string social;
        std::string deviceUuid;
        std::string displayName;
        std::map<std::string, std::int64_t> numbers;
        std::vector<int> paid;
        bool bonus = false;
        std::vector<std::string> friendIds;
        std::map<int, std::vector<std::string>> helperIds;
        std::vector<std::string> bites;
        std::vector<std::string> requests; // JSON objects
    };

    // A player known by its device only, or a social user (with a game account).
    Player& device(const std::string& uuid);
    Player& social(const std::string& id);

    bool empty() const { return players.empty(); }
    std::string json() const;

private:
    std::vector<Player> players;
};

} // namespace screenkit
