#pragma once

#include "api/APIBase.h"

// How many free bites from friends wait to be used ("freebite/count").
class FreeBiteCountAPI : public APIBase {
public:
    static FreeBiteCountAPI* create();
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    int32_t getFreeBiteCount() const { return freeBiteCount; }

private:
    FreeBiteCountAPI();

    int32_t freeBiteCount = 0;
};
