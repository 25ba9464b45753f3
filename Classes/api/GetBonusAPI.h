#pragma once

#include "api/APIBase.h"

// Claims the daily bonus ("event/coin30_ingame?user=" + the feedback id, GET). Judges its own
// envelope and keeps the server's codes: status 1 posts "GET_BONUS_API_NAME", everything else
// "ERROR_DELEGATE_NAME" with the code as the server sent it; -99 ends silently.
class GetBonusAPI : public APIBase {
public:
    static GetBonusAPI* create();
    void start() override;
    void onSidErrorHandle() override { }
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

private:
    GetBonusAPI();
};
