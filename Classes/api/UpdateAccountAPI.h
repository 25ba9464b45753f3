#pragma once

#include "api/APIBase.h"

#include <string>

// Pushes the player's level (and name) to the server ("account/update").
class UpdateAccountAPI : public APIBase {
public:
    static UpdateAccountAPI* create(const std::string& level, const std::string& name);
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    std::string getName() const { return replyName; }
    // -1 until a reply carries "coins" as a number.
    int32_t getCoins() const { return coins; }
    int32_t getLevel() const { return replyLevel; }

private:
    UpdateAccountAPI(std::string level, std::string name);

    std::string level;
    std::string name;
    std::string replyName;
    int32_t coins = -1;
    int32_t replyLevel = -1;
};
