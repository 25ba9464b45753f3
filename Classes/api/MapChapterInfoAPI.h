#pragma once

#include "api/APIBase.h"

#include <map>
#include <string>
#include <vector>

// Which chapters friends opened for the player, with their pictures ("map/chapter_info").
class MapChapterInfoAPI : public APIBase {
public:
    static MapChapterInfoAPI* create();
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    // Chapter number -> picture addresses of the friends who opened it; chapters not opened by
    // friends (or without a picture list) have no entry.
    std::map<int32_t, std::vector<std::string>> getHelperInfoMap() const { return helperInfo; }

private:
    MapChapterInfoAPI();

    std::map<int32_t, std::vector<std::string>> helperInfo;
};
