#pragma once

#include "bbs/Clock.h"
#include "bbs/Content.h"
#include "bbs/Database.h"
#include "bbs/Envelope.h"
#include "bbs/Settings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bbs {

// Per account, where the clock of its level allowance stands (see "account/update"); kept in the
// process's memory, so a restart gives every account a full allowance. Any thread.
class LevelClocks {
public:
    std::int64_t get(std::int64_t account)
    {
        std::lock_guard hold(lock);
        const auto found = clocks.find(account);
        return found == clocks.end() ? 0 : found->second;
    }
    void set(std::int64_t account, std::int64_t clock)
    {
        std::lock_guard hold(lock);
        clocks[account] = clock;
    }

private:
    std::mutex lock;
    std::map<std::int64_t, std::int64_t> clocks;
};

// What every part of the server shares: storage, settings, the released content and the clock.
// `publicBase` ("http://HOST:PORT") is known once the listener is bound; pictures stored as paths
// below the content folder are turned into addresses with it. Each store connection has its own
// context; the contexts of one server share its level clocks.
struct ServerContext {
    Database& db;
    const Settings& settings;
    ContentCatalog catalog;
    const Clock& clock;
    std::string publicBase;
    std::shared_ptr<LevelClocks> levelClocks = std::make_shared<LevelClocks>();

    std::string pictureUrl(const std::string& stored) const;
    std::string contentBase() const { return publicBase + "/content/"; }
};

struct Account {
    std::int64_t id = 0;
    std::string feedbackId;
    std::string socialId;
    std::string name;
    int level = 1;
    std::int64_t coins = 0;
    int openedChapters = 1;
    std::int64_t spentCents = 0;
    bool askedHelp = false;
};

// A person as the client's records show one: name, picture address, level as decimal text.
struct Person {
    std::int64_t accountId = 0;
    std::string socialId;
    std::string name;
    std::string headpic;
    int level = 1;
};

// The chapter of question number `level` (40 questions a chapter).
inline int chapterOfLevel(int level)
{
    return level < 1 ? 1 : (level - 1) / 40 + 1;
}

namespace accounts {

// Each sets `*unreadable` (when given) to whether no account came back because the store failed.
std::optional<Account> byId(ServerContext& ctx, std::int64_t id, bool* unreadable = nullptr);
std::optional<Account> byFeedbackId(ServerContext& ctx, const std::string& feedbackId, bool* unreadable = nullptr);
std::optional<Account> bySocialId(ServerContext& ctx, const std::string& socialId, bool* unreadable = nullptr);

// The account of the form's "sid" when that session exists and has not expired; otherwise `failure`
// is set to the expired-session reply (-99), or to the storage failure (-1) when it could not be read.
// In a write transaction, `lock` keeps the account's row from other writers until the transaction
// ends: every rule that reads the account and then changes it asks for that.
enum class Lock { none, account };
std::optional<Account> requireSession(ServerContext& ctx, const Form& form, Reply& failure, Lock lock = Lock::none);

// Takes another account's row lock for the rest of the write transaction; false on a storage failure.
bool lock(ServerContext& ctx, std::int64_t accountId);

// Creates an account (optionally linked to a social user) and returns its id; 0 on failure.
std::int64_t create(ServerContext& ctx, const std::string& socialId, const std::string& name);

// The player's fixed shuffle of the 40 question indexes of `chapter`.
std::string questionOrder(std::int64_t accountId, int chapter);

// Friends (on the social network) of the account that have a game account, highest level first.
std::vector<Person> friends(ServerContext& ctx, const Account& account);

// The person record of an account (its own name, or its social user's name and picture).
std::optional<Person> person(ServerContext& ctx, std::int64_t accountId);

// Friends who helped open `chapter` for the account, in the order they helped.
std::vector<Person> chapterHelpers(ServerContext& ctx, std::int64_t accountId, int chapter);
bool chapterPaid(ServerContext& ctx, std::int64_t accountId, int chapter);

void writePerson(JsonWriter& w, const Person& person, const ServerContext& ctx);

} // namespace accounts

} // namespace bbs
