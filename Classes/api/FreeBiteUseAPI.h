#pragma once

#include "api/APIBase.h"
#include "model/FacebookRequest.h"

// Uses one free bite ("freebite/use"). Judges its own envelope and keeps the server's codes:
// status 1 posts "FREE_BITE_USE_API_NAME"; -9 and -10 reach the error handlers together with the
// helper members, which the play screen tells apart.
class FreeBiteUseAPI : public APIBase {
public:
    static FreeBiteUseAPI* create();
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    FacebookRequest getHelper() const { return helper; }
    int32_t getHelperCount() const { return helperCount; }
    int32_t getDuplicatedHelper() const { return duplicatedHelper; }

private:
    FreeBiteUseAPI();

    FacebookRequest helper;
    int32_t helperCount = 0;
    int32_t duplicatedHelper = 0;
};
