#pragma once

#include "bbs/Accounts.h"

namespace bbs {

// The game-server calls of the session and play side: login, user status, account update, data
// retrieval, items, chapter opening, daily bonus and purchases. Each call that writes runs in one
// transaction of its own (callers on SQLite hold the database lock).
class GameApi {
public:
    explicit GameApi(ServerContext& context)
        : ctx(context)
    {
    }

    Reply login(const Form& form);
    Reply status(const Form& form);
    Reply updateAccount(const Form& form);
    Reply retrieveData(const Form& form);
    Reply useItem(const Form& form);
    Reply openChapter(const Form& form);
    Reply bonus(const Form& query);
    Reply charge(const Form& form);

    // Coins of the items "1" to "4"; 0 for any other kind.
    static int itemPrice(const std::string& kind);

private:
    void writeChapterInfo(JsonWriter& w, const Account& account);
    // The account's balance as stored now; nullopt on a storage failure.
    std::optional<std::int64_t> coinsOf(std::int64_t accountId);

    ServerContext& ctx;
};

} // namespace bbs
