#pragma once

#include "api/APIBase.h"

#include <string>

// Answers the shown requests ("game/approve_request"): `list` holds the ids of all shown
// requests, `accept` those the player ticked, each joined by ",".
class ApproveRequestAPI : public APIBase {
public:
    static ApproveRequestAPI* create(const std::string& list, const std::string& accept);
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

private:
    ApproveRequestAPI(std::string list, std::string accept);

    std::string list;
    std::string accept;
};
