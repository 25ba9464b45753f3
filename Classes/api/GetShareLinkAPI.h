#pragma once

#include "api/APIBase.h"

#include <string>

// A share link for a chat platform ("event/im_link?user=...&id=...&im_type=...", GET, no header).
// A reply with a text "link" posts "GET_SHARE_LINK_API", one without "link" posts nothing, and one
// whose "link" is not text fails with -1 ("ERROR_DELEGATE_NAME").
class GetShareLinkAPI : public APIBase {
public:
    static GetShareLinkAPI* create(const std::string& platformName, const std::string& contentID);
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    std::string getShareLink() const { return shareLink; }
    std::string getPlatFormName() const { return platformName; }

private:
    GetShareLinkAPI(std::string platformName, std::string contentID);

    std::string platformName;
    std::string contentID;
    std::string shareLink;
};
