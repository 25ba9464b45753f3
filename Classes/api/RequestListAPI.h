/*
 * Declares a call that holds the parsed requests until a listener copies them out.
 */
#pragma once

#include "api/APIBase.h"
#include "model/FacebookRequest.h"

#include <vector>

// The requests friends sent to the player ("game/request_list").
class RequestListAPI : public APIBase {
public:
    static RequestListAPI* create();
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    // Empty until a reply has been parsed; the returned copy is independent of the call.
    std::vector<FacebookRequest> getRequestList() const { return requests; }

private:
    RequestListAPI();

    std::vector<FacebookRequest> requests;
};
