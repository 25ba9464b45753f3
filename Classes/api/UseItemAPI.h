#pragma once

#include "api/APIBase.h"

#include <string>

// Pays for an item on the server ("props/use"): "1" the clip, "2" the bite, "3" the opening of
// the next chapter, "4" the opening of the last one. A known balance after the purchase posts the
// kind's notification and reports the purchase to both analytics services.
class UseItemAPI : public APIBase {
public:
    // `analyticsLabel` is only reported to analytics, never sent to the server.
    static UseItemAPI* create(const std::string& analyticsLabel, const std::string& itemKind);
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    int32_t getCoins() const { return coins; }

private:
    UseItemAPI(std::string label, std::string kind);

    std::string label;
    std::string kind;
    int32_t coins = -1;
};
