/*
 * Reads and creates player accounts and the person records shown to other players. Account reads
 * share one column list and end in readAccount; person reads share another and end in readPerson,
 * which adds the social user's name and picture. A call made for a player enters through
 * requireSession, and the account it returns supplies the id or social id that the other functions
 * take. Rules that change an account take its row lock first, inside the caller's write
 * transaction.
 */
#include "bbs/Accounts.h"

#include "bbs/Crypto.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace bbs {

std::string ServerContext::pictureUrl(const std::string& stored) const
{
    if (stored.empty() || stored.rfind("http://", 0) == 0 || stored.rfind("https://", 0) == 0) {
        return stored;
    }
    return contentBase() + stored;
}

namespace accounts {

namespace {

// readAccount reads these columns by position, 0 to 8, so a change here needs the same change
// there. Callers append their own WHERE clause.
constexpr const char* accountColumns
    = "SELECT id, feedback_id, COALESCE(social_id, ''), name, level, coins, opened_chapters, spent_cents, "
      "asked_help FROM accounts ";

Account readAccount(const Statement& row)
{
    Account account;
    account.id = row.integer(0);
    account.feedbackId = row.text(1);
    account.socialId = row.text(2);
    account.name = row.text(3);
    account.level = static_cast<int>(row.integer(4));
    account.coins = row.integer(5);
    account.openedChapters = static_cast<int>(row.integer(6));
    account.spentCents = row.integer(7);
    account.askedHelp = row.integer(8) != 0;
    return account;
}

template <typename Value>
std::optional<Account> lookup(ServerContext& ctx, const char* where, const Value& value, bool* unreadable)
{
    auto statement = ctx.db.prepare(std::string(accountColumns) + where);
    statement.bind(1, value);
    const bool found = statement.step();
    // A step without a row means either no match or a store error; failed() tells them apart.
    if (unreadable != nullptr) {
        *unreadable = !found && statement.failed();
    }
    if (!found) {
        return std::nullopt;
    }
    return readAccount(statement);
}

} // namespace

std::optional<Account> byId(ServerContext& ctx, std::int64_t id, bool* unreadable)
{
    return lookup(ctx, "WHERE id = ?", id, unreadable);
}

std::optional<Account> byFeedbackId(ServerContext& ctx, const std::string& feedbackId, bool* unreadable)
{
    return lookup(ctx, "WHERE feedback_id = ?", feedbackId, unreadable);
}

std::optional<Account> bySocialId(ServerContext& ctx, const std::string& socialId, bool* unreadable)
{
    return lookup(ctx, "WHERE social_id = ?", socialId, unreadable);
}

std::optional<Account> requireSession(ServerContext& ctx, const Form& form, Reply& failure, Lock lock)
{
    // Set in advance so that each early return carries a reply; only a store error replaces it. It
    // stays set on success too, so callers must test the returned account and not the reply.
    failure = fail(code::sessionExpired, "session expired");
    const auto found = form.find("sid");
    if (found == form.end() || found->second.empty() || found->second.size() > 128) {
        return std::nullopt;
    }
    // The session and its account in one statement: every call that takes a session starts here.
    static const std::string select = std::string(accountColumns)
        + "WHERE id = (SELECT account_id FROM sessions WHERE sid_hash = ? AND expires_at > ?)";
    auto statement = ctx.db.prepare(lock == Lock::account ? select + std::string(ctx.db.rowLock()) : select);
    // The table holds a hash of the session id, so the given id is hashed before the comparison.
    // Expiry is strict: a session with expires_at 1000 is already refused at second 1000.
    statement.bind(1, sha256Hex(found->second)).bind(2, ctx.clock.nowSeconds());
    if (!statement.step()) {
        if (statement.failed()) {
            failure = storageFailure();
        }
        return std::nullopt;
    }
    return readAccount(statement);
}

bool lock(ServerContext& ctx, std::int64_t accountId)
{
    if (ctx.db.rowLock().empty()) {
        return true; // the write transaction holds the whole store already
    }
    auto statement = ctx.db.prepare("SELECT id FROM accounts WHERE id = ?" + std::string(ctx.db.rowLock()));
    statement.bind(1, accountId);
    // An account that does not exist counts as success, since there is no row to hold; only a
    // store error gives false.
    return statement.step() || !statement.failed();
}

std::int64_t create(ServerContext& ctx, const std::string& socialId, const std::string& name)
{
    auto statement = ctx.db.prepare("INSERT INTO accounts (feedback_id, social_id, name, coins, created_at) "
                                    "VALUES (?, ?, ?, ?, ?) RETURNING id");
    statement.bind(1, randomHex(8));
    // Stored as NULL and not as empty text, so an account without a social user matches no social
    // id lookup or join, not even one for an empty id.
    if (socialId.empty()) {
        statement.bindNull(2);
    } else {
        statement.bind(2, socialId);
    }
    statement.bind(3, name).bind(4, ctx.settings.startCoins).bind(5, ctx.clock.nowSeconds());
    return statement.step() ? statement.integer(0) : 0;
}

// Returns the indexes 0 to 39 as comma-separated text. A change to the constants, the seed or the
// loop gives players a different order, even in a chapter they have begun.
std::string questionOrder(std::int64_t accountId, int chapter)
{
    // Fisher-Yates with a fixed generator (splitmix64) seeded by player and chapter: the same order on
    // every call and every build, without storing it.
    std::uint64_t state = static_cast<std::uint64_t>(accountId) * 0x9E3779B97F4A7C15ull
        ^ static_cast<std::uint64_t>(chapter) * 0xD1B54A32D192ED03ull;
    // Each call advances the state and mixes it into a new value; the unsigned arithmetic wraps at
    // 64 bits by design.
    auto next = [&state]() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::array<int, 40> indexes {};
    std::iota(indexes.begin(), indexes.end(), 0);
    // The first question of chapter 1 is the one the play tutorial walks through: it stays first.
    const std::size_t first = chapter == 1 ? 1 : 0;
    for (std::size_t i = indexes.size() - 1; i > first; --i) {
        // The partner is drawn from first to i. At i = 39 that is 0 to 39 in most chapters, but 1
        // + (0 to 38) in chapter 1, so index 0 never moves there.
        std::swap(indexes[i], indexes[first + next() % (i - first + 1)]);
    }
    std::string order;
    for (const int index : indexes) {
        if (!order.empty()) {
            order.push_back(',');
        }
        order += std::to_string(index);
    }
    return order;
}

namespace {

// The account's own name wins over the social one. The LEFT JOIN keeps accounts without a social
// user, whose picture is then empty. As with the account columns, readPerson depends on the order.
constexpr const char* personColumns
    = "SELECT a.id, COALESCE(a.social_id, ''), CASE WHEN a.name <> '' THEN a.name ELSE COALESCE(u.name, '') END, "
      "COALESCE(u.picture, ''), a.level FROM accounts a LEFT JOIN social_users u ON u.id = a.social_id ";

Person readPerson(const Statement& row)
{
    Person person;
    person.accountId = row.integer(0);
    person.socialId = row.text(1);
    person.name = row.text(2);
    person.headpic = row.text(3);
    person.level = static_cast<int>(row.integer(4));
    return person;
}

} // namespace

std::vector<Person> friends(ServerContext& ctx, const Account& account)
{
    std::vector<Person> out;
    if (account.socialId.empty()) {
        return out;
    }
    // The inner join drops friends who have no game account. Friendship is read in one direction,
    // from rows whose user_id is this account; equal levels are ordered by account id, which keeps
    // the list stable.
    auto statement = ctx.db.prepare(std::string(personColumns)
                                    + "JOIN social_friends f ON f.friend_id = a.social_id WHERE f.user_id = ? "
                                      "ORDER BY a.level DESC, a.id");
    statement.bind(1, account.socialId);
    while (statement.step()) {
        out.push_back(readPerson(statement));
    }
    return out;
}

std::optional<Person> person(ServerContext& ctx, std::int64_t accountId)
{
    auto statement = ctx.db.prepare(std::string(personColumns) + "WHERE a.id = ?");
    statement.bind(1, accountId);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readPerson(statement);
}

std::vector<Person> chapterHelpers(ServerContext& ctx, std::int64_t accountId, int chapter)
{
    std::vector<Person> out;
    auto statement = ctx.db.prepare(std::string(personColumns)
                                    + "JOIN chapter_helpers h ON h.helper_account = a.id "
                                      "WHERE h.account_id = ? AND h.chapter = ? ORDER BY h.helped_at, a.id");
    statement.bind(1, accountId).bind(2, chapter);
    while (statement.step()) {
        out.push_back(readPerson(statement));
    }
    return out;
}

bool chapterPaid(ServerContext& ctx, std::int64_t accountId, int chapter)
{
    // The row's existence is the answer, so no column is read.
    auto statement = ctx.db.prepare("SELECT 1 FROM chapter_payments WHERE account_id = ? AND chapter = ?");
    statement.bind(1, accountId).bind(2, chapter);
    return statement.step();
}

// The account id and social id stay out of the written record.
void writePerson(JsonWriter& w, const Person& person, const ServerContext& ctx)
{
    w.StartObject();
    put(w, "name", person.name);
    put(w, "headpic", ctx.pictureUrl(person.headpic));
    put(w, "level", std::to_string(person.level));
    w.EndObject();
}

} // namespace accounts

} // namespace bbs
