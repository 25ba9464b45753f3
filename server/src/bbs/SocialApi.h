#pragma once

#include "bbs/Accounts.h"

namespace bbs {

// The game-server calls of the social side: friends' requests and their approval, free bites, help
// requests, share links and the map's friend information. Each call that writes runs in one
// transaction of its own (callers on SQLite hold the database lock).
class SocialApi {
public:
    explicit SocialApi(ServerContext& context)
        : ctx(context)
    {
    }

    Reply requestList(const Form& form);
    Reply approveRequest(const Form& form);
    Reply freeBiteCount(const Form& form);
    Reply freeBiteUse(const Form& form);
    Reply freeBiteRequest(const Form& form);
    Reply shareLink(const Form& query);
    Reply mapRanking(const Form& form);
    Reply mapChapterInfo(const Form& form);

    static constexpr int maxFreeBitesPerQuestion = 5;
    static constexpr int giftForHelping = 30;

private:
    bool approve(const Account& approver, std::int64_t requestId, bool accepted);
    bool addRequest(std::int64_t to, std::int64_t from, const char* action, int chapter, int amount);

    ServerContext& ctx;
};

} // namespace bbs
