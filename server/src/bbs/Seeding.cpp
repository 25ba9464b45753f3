/*
 * Turns a JSON description of players into rows of accounts, devices, payments, friendships and
 * requests. The entry point parses the text, opens one transaction, lets a seeder work through the
 * "players" list, and commits only when that whole list went through. The seeder makes two passes:
 * the first finds or creates each account and sets its state, the second adds what refers to other
 * players. Its steps return false on failure and leave the reason in one shared text, which
 * becomes the return value; an empty return value means success.
 */
#include "bbs/Seeding.h"

#include "bbs/SocialSimulator.h"

#include <rapidjson/document.h>

#include <array>
#include <cstdlib>
#include <optional>

namespace bbs {

namespace {

using Value = rapidjson::Value;

// Works inside a transaction the caller has already begun, and neither begins nor commits one
// itself. An instance serves one run: after a failure its `problem` stays set, and later number
// checks would read that as their own failure.
class Seeder {
public:
    explicit Seeder(ServerContext& context)
        : ctx(context)
    {
    }

    // Each returns false with `problem` set.
    bool players(const Value& list)
    {
        if (!list.IsArray()) {
            return failed("\"players\" is not a list");
        }
        // Every player first, so that links may name players listed after them.
        for (const auto& player : list.GetArray()) {
            if (!makePlayer(player)) {
                return false;
            }
        }
        for (const auto& player : list.GetArray()) {
            if (!linkPlayer(player)) {
                return false;
            }
        }
        return true;
    }

    // Empty as long as nothing has failed. It is more than a message: `numberMember` answers
    // nullopt both for an absent and for a wrong member, and its callers tell the two apart by
    // looking here.
    std::string problem;

private:
    bool failed(std::string text)
    {
        problem = std::move(text);
        return false;
    }

    // `object` must be a JSON object, which callers check first. A member of another type counts
    // as absent, so "social": 5 reads the same as no "social" at all.
    static std::string textMember(const Value& object, const char* key)
    {
        const auto found = object.FindMember(key);
        return found != object.MemberEnd() && found->value.IsString() ? found->value.GetString() : std::string();
    }

    // A whole number member in [low, high]: nullopt when absent; `problem` set when present but wrong.
    std::optional<std::int64_t> numberMember(const Value& object, const char* key, std::int64_t low, std::int64_t high)
    {
        const auto found = object.FindMember(key);
        if (found == object.MemberEnd()) {
            return std::nullopt;
        }
        // A number written with a fraction, such as 3.0, is parsed as a double and refused here
        // even though its value is whole. For "level" with bounds 1 and 100000, both 0 and "7" in
        // quotes end in the same message.
        if (!found->value.IsInt64() || found->value.GetInt64() < low || found->value.GetInt64() > high) {
            problem = std::string("\"") + key + "\" is not a whole number from " + std::to_string(low) + " to "
                + std::to_string(high);
            return std::nullopt;
        }
        return found->value.GetInt64();
    }

    // The account of a social id or, failing that, of a device uuid; 0 when neither is known.
    std::int64_t resolve(const std::string& ref)
    {
        // Social ids are tried first, so a text that is both a social id and a device uuid means
        // the social account.
        if (auto account = accounts::bySocialId(ctx, ref)) {
            return account->id;
        }
        auto statement = ctx.db.prepare("SELECT account_id FROM devices WHERE uuid = ?");
        statement.bind(1, ref);
        return statement.step() ? statement.integer(0) : 0;
    }

    // A reference that may also be the game itself ("" or absent): 0 then; -1 when unknown.
    std::int64_t resolveSender(const std::string& ref)
    {
        // The 0 for the game differs from the 0 of `resolve`, which means not found; that is why
        // an unknown id becomes -1 here. Callers that store the sender write 0 as NULL.
        if (ref.empty()) {
            return 0;
        }
        const auto id = resolve(ref);
        if (id == 0) {
            problem = "unknown player \"" + ref + "\"";
            return -1;
        }
        return id;
    }

    // Prefers the social id over the device, the same choice `makePlayer` makes, and is used in
    // the second pass, when the accounts exist.
    std::int64_t accountOf(const Value& player)
    {
        const std::string social = textMember(player, "social");
        return resolve(social.empty() ? textMember(player, "device") : social);
    }

    // Finds or creates the account, links the device to it, then applies the state. Existing
    // accounts are reused, so an entry can also adjust a player who is already there.
    bool makePlayer(const Value& player)
    {
        if (!player.IsObject()) {
            return failed("a player is not an object");
        }
        const std::string social = textMember(player, "social");
        const std::string device = textMember(player, "device");
        std::string name = textMember(player, "name");
        if (social.empty() && device.empty()) {
            return failed("a player has neither \"social\" nor \"device\"");
        }
        if (device.size() > 128) {
            return failed("a device uuid is longer than 128 bytes");
        }
        std::int64_t id = 0;
        if (!social.empty()) {
            SocialSimulator network(ctx);
            // The social network's user and the game's account are separate records, and either
            // may be missing. The user is ensured first because the account created below may take
            // its name from it. Without a "name", a new user is called by its social id.
            if (!network.user(social) && !network.createUser(social, name.empty() ? social : name)) {
                return failed("social id \"" + social + "\" is not letters, digits, _ and -, or the name is bad");
            }
            if (auto account = accounts::bySocialId(ctx, social)) {
                id = account->id;
            } else {
                id = accounts::create(ctx, social, name.empty() ? network.user(social)->name : name);
            }
        } else {
            // A device not linked yet gives 0 and leads to a new account with an empty social id;
            // the link itself is written further down.
            id = resolve(device);
            if (id == 0) {
                id = accounts::create(ctx, "", name);
            }
        }
        if (id == 0) {
            return failed("an account could not be made");
        }
        if (!device.empty()) {
            // A uuid that is already linked moves to this account: if "d1" belonged to account 4
            // and is listed for account 9, it belongs to 9 afterwards.
            auto link = ctx.db.prepare("INSERT INTO devices (uuid, account_id) VALUES (?, ?) "
                                       "ON CONFLICT(uuid) DO UPDATE SET account_id = excluded.account_id");
            if (!link.bind(1, device).bind(2, id).run()) {
                return failed("the device could not be linked");
            }
        }
        return setState(player, id, name);
    }

    // Writes only what the entry gives. Absent members and an empty name leave the account's
    // present values alone, which matters when the account existed before.
    bool setState(const Value& player, std::int64_t id, const std::string& name)
    {
        struct Column {
            const char* key;
            const char* sql;
            std::int64_t low;
            std::int64_t high;
        };
        // Each column has its complete statement because a column name cannot be a bound
        // parameter. The JSON key need not match the column: "chapters" sets `opened_chapters`.
        static constexpr std::array columns {
            Column { "level", "UPDATE accounts SET level = ? WHERE id = ?", 1, 100000 },
            Column { "coins", "UPDATE accounts SET coins = ? WHERE id = ?", 0, 1'000'000'000 },
            Column { "chapters", "UPDATE accounts SET opened_chapters = ? WHERE id = ?", 1, 2500 },
            Column { "spent_cents", "UPDATE accounts SET spent_cents = ? WHERE id = ?", 0, 1'000'000'000 },
        };
        for (const auto& column : columns) {
            const auto value = numberMember(player, column.key, column.low, column.high);
            // Must come before `value` is used: a wrong number is nullopt too, and would otherwise
            // be skipped as if it were absent.
            if (!problem.empty()) {
                return false;
            }
            if (value && !ctx.db.prepare(column.sql).bind(1, *value).bind(2, id).run()) {
                return failed("storage failure");
            }
        }
        if (!name.empty()
            && !ctx.db.prepare("UPDATE accounts SET name = ? WHERE id = ?").bind(1, name).bind(2, id).run()) {
            return failed("storage failure");
        }
        const auto now = ctx.clock.nowSeconds();
        if (const auto paid = player.FindMember("paid_chapters"); paid != player.MemberEnd()) {
            if (!paid->value.IsArray()) {
                return failed("\"paid_chapters\" is not a list");
            }
            for (const auto& chapter : paid->value.GetArray()) {
                if (!chapter.IsInt() || chapter.GetInt() < 1) {
                    return failed("a paid chapter is not a chapter number");
                }
                // A payment that conflicts with a stored one is skipped, so the earlier row keeps
                // its `paid_at` and a chapter listed twice does no harm.
                auto pay = ctx.db.prepare("INSERT INTO chapter_payments (account_id, chapter, prop_id, paid_at) "
                                          "VALUES (?, ?, '3', ?) ON CONFLICT DO NOTHING");
                if (!pay.bind(1, id).bind(2, chapter.GetInt()).bind(3, now).run()) {
                    return failed("storage failure");
                }
            }
        }
        // Only the JSON literal true counts; false, 1 or "true" are passed over without an error.
        if (const auto bonus = player.FindMember("bonus_taken"); bonus != player.MemberEnd() && bonus->value.IsTrue()) {
            auto claim
                = ctx.db.prepare("INSERT INTO bonus_claims (account_id, day) VALUES (?, ?) ON CONFLICT DO NOTHING");
            // Whole division turns seconds into a day number: 172,900 / 86400 is 2, and each
            // second from 172,800 to 259,199 gives that same day.
            if (!claim.bind(1, id).bind(2, now / 86400).run()) {
                return failed("storage failure");
            }
        }
        return true;
    }

    // Expects an entry that `makePlayer` accepted, so it is an object and names a social id or a
    // device.
    bool linkPlayer(const Value& player)
    {
        const std::int64_t id = accountOf(player);
        const std::string social = textMember(player, "social");
        if (const auto friends = player.FindMember("friends"); friends != player.MemberEnd()) {
            // Friendships are made between social ids, so a player known only by device is refused
            // here even when the list is empty.
            if (!friends->value.IsArray() || social.empty()) {
                return failed("\"friends\" needs a social player and a list of social ids");
            }
            for (const auto& other : friends->value.GetArray()) {
                if (!other.IsString() || !SocialSimulator(ctx).makeFriends(social, other.GetString())) {
                    return failed("\"" + social + "\" cannot be made friends with a listed id");
                }
            }
        }
        // Stops at the first step that fails, which keeps that step's reason in `problem`.
        return helpers(player, id) && freeBites(player, id) && requests(player, id);
    }

    bool helpers(const Value& player, std::int64_t id)
    {
        const auto found = player.FindMember("helpers");
        if (found == player.MemberEnd()) {
            return true;
        }
        if (!found->value.IsObject()) {
            return failed("\"helpers\" is not an object of chapter number to ids");
        }
        for (const auto& [key, list] : found->value.GetObject()) {
            // JSON object keys are text, hence the conversion: "12" gives 12, while "abc" gives 0
            // and is refused below.
            const int chapter = std::atoi(key.GetString());
            if (chapter < 1 || !list.IsArray()) {
                return failed("\"helpers\" is not an object of chapter number to ids");
            }
            for (const auto& helper : list.GetArray()) {
                const std::int64_t helperId = helper.IsString() ? resolveSender(helper.GetString()) : -1;
                // Refuses 0 as well as -1: a helper has to be a player, so the empty id that
                // stands for the game elsewhere is an error here.
                if (helperId <= 0) {
                    return failed(problem.empty() ? "a helper is not a player" : problem);
                }
                auto help = ctx.db.prepare("INSERT INTO chapter_helpers (account_id, chapter, helper_account, "
                                           "helped_at) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING");
                if (!help.bind(1, id).bind(2, chapter).bind(3, helperId).bind(4, ctx.clock.nowSeconds()).run()) {
                    return failed("storage failure");
                }
            }
        }
        return true;
    }

    bool freeBites(const Value& player, std::int64_t id)
    {
        const auto found = player.FindMember("free_bites");
        if (found == player.MemberEnd()) {
            return true;
        }
        if (!found->value.IsArray()) {
            return failed("\"free_bites\" is not a list of ids");
        }
        for (const auto& giver : found->value.GetArray()) {
            const std::int64_t from = giver.IsString() ? resolveSender(giver.GetString()) : -1;
            if (from < 0) {
                return failed(problem.empty() ? "a free bite's giver is not an id" : problem);
            }
            // Has no conflict clause, unlike the helpers: each listed giver is an insert of its
            // own, and a row the table refuses fails the seed.
            auto give
                = ctx.db.prepare("INSERT INTO free_bites (account_id, helper_account, given_at) VALUES (?, ?, ?)");
            give.bind(1, id).bind(3, ctx.clock.nowSeconds());
            // The game as giver is stored as NULL. Parameters are bound by position, so filling
            // the second after the third is fine.
            if (from == 0) {
                give.bindNull(2);
            } else {
                give.bind(2, from);
            }
            if (!give.run()) {
                return failed("storage failure");
            }
        }
        return true;
    }

    bool requests(const Value& player, std::int64_t id)
    {
        const auto found = player.FindMember("requests");
        if (found == player.MemberEnd()) {
            return true;
        }
        if (!found->value.IsArray()) {
            return failed("\"requests\" is not a list");
        }
        static constexpr std::array actions { "bite", "open", "bite_help", "system_bite_help", "gift" };
        for (const auto& request : found->value.GetArray()) {
            if (!request.IsObject()) {
                return failed("a request is not an object");
            }
            const std::string action = textMember(request, "action");
            bool known = false;
            for (const char* name : actions) {
                known = known || action == name;
            }
            if (!known) {
                return failed("unknown request action \"" + action + "\"");
            }
            const std::int64_t from = resolveSender(textMember(request, "from"));
            // The fallback 0 covers absent and wrong numbers alike; the check of `problem` after
            // the three reads separates them. When several members are wrong, the message of the
            // last one read remains.
            const auto chapter = numberMember(request, "chapter", 0, 2500).value_or(0);
            const auto amount = numberMember(request, "amount", 0, 1'000'000).value_or(0);
            // The upper bound is 3,153,600,000 seconds, more than a 32-bit int holds, so the
            // product is computed as long long.
            const auto age = numberMember(request, "age", 0, 100LL * 365 * 86400).value_or(0);
            if (from < 0 || !problem.empty()) {
                return false;
            }
            auto add = ctx.db.prepare("INSERT INTO requests (to_account, from_account, action, chapter, amount, "
                                      "created_at) VALUES (?, ?, ?, ?, ?, ?)");
            // "age" counts back from now: 3600 dates the request one hour ago, and an absent age
            // dates it now.
            add.bind(1, id).bind(3, action).bind(4, chapter).bind(5, amount).bind(6, ctx.clock.nowSeconds() - age);
            if (from == 0) {
                add.bindNull(2);
            } else {
                add.bind(2, from);
            }
            if (!add.run()) {
                return failed("storage failure");
            }
        }
        return true;
    }

    ServerContext& ctx;
};

} // namespace

// Returns an empty string on success and otherwise the reason. An object without "players" changes
// nothing and still succeeds.
std::string applySeed(ServerContext& ctx, std::string_view json)
{
    rapidjson::Document document;
    // The length is passed because a string_view need not end in a NUL byte. Parsing comes before
    // the transaction, so malformed or empty input is turned away without touching the database.
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject()) {
        return "the test data is not a JSON object";
    }
    Transaction transaction(ctx.db);
    if (!transaction.began()) {
        return "storage busy";
    }
    Seeder seeder(ctx);
    if (const auto players = document.FindMember("players"); players != document.MemberEnd()) {
        if (!seeder.players(players->value)) {
            // Leaves before the commit below, so a list that failed midway is not committed in
            // part.
            return seeder.problem;
        }
    }
    if (!transaction.commit()) {
        return "storage failure";
    }
    return {};
}

} // namespace bbs
