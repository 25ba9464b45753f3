#pragma once

#include "api/APIBase.h"

#include <string>

// Asks the chosen friends for help ("freebite/request"); `fbUids` is the ids text the host
// returned from the social network's request dialog.
class FreeBiteRequestAPI : public APIBase {
public:
    static FreeBiteRequestAPI* create(const std::string& fbUids);
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    // The game itself helped, instead of (or besides) the friends.
    bool getSystemHelp() const { return systemHelp; }

private:
    explicit FreeBiteRequestAPI(std::string fbUids);

    std::string fbUids;
    bool systemHelp = false;
};
