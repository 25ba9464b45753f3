#pragma once

#include "api/APIBase.h"
#include "model/ChapterInfo.h"
#include "model/User.h"

#include <string>
#include <vector>

// Fetches the player's account, chapter, rankings and helpers ("game/status?ranking_infov2=1")
// and checks the client version: a newer version on the server posts
// "VERSION_ERROR_DELEGATE_NAME" instead of "USER_STATUS_API_NAME".
class UserStatusAPI : public APIBase {
public:
    static UserStatusAPI* create();
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    // True when `version` is newer than the client's (kClientVersion): components compared as integers, missing
    // components of `version` read as 0, extra components ignored.
    static bool isNeedUpdate(const std::string& version);

    // The player's display name as the server knows it.
    std::string getName() const { return name; }
    std::string getLevel() const { return level; }
    int32_t getMaxLevel() const { return maxLevel; }
    std::string getCoins() const { return coins; }
    std::vector<std::string> getQuestionOrder() const { return questionOrder; }
    int32_t getExceed() const { return exceed; }
    float getWonPercent() const { return won; }
    ChapterInfo getChapterInfo() const { return chapterInfo; }
    bool isPremiumUser() const { return premiumUser; }
    std::vector<User> getRankingInfo() const { return rankingInfo; }
    std::vector<User> gethelperInfo() const { return helperInfo; }

private:
    UserStatusAPI();

    std::string name;
    std::string level = "-1";
    std::string coins = "-1";
    std::vector<std::string> questionOrder;
    ChapterInfo chapterInfo;
    int32_t exceed = 0;
    float won = 0.0f;
    std::vector<User> rankingInfo;
    std::vector<User> helperInfo;
    int32_t maxLevel = 0;
    bool premiumUser = false;
};
