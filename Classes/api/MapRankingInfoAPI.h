#pragma once

#include "api/APIBase.h"
#include "model/User.h"

#include <map>
#include <vector>

// Where the player's friends stand on the map ("map/ranking_info"), filed by question number and
// by chapter (question L lies in chapter (L - 1) / 40 + 1, truncating toward zero).
class MapRankingInfoAPI : public APIBase {
public:
    static MapRankingInfoAPI* create();
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    std::map<int32_t, std::vector<User>> getRankingInfoMapByLevel() const { return byLevel; }
    std::map<int32_t, std::vector<User>> getRankingInfoMapByChapter() const { return byChapter; }

private:
    MapRankingInfoAPI();

    std::map<int32_t, std::vector<User>> byLevel;
    std::map<int32_t, std::vector<User>> byChapter;
};
