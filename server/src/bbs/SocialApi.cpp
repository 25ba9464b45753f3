#include "bbs/SocialApi.h"

#include <set>

namespace bbs {

namespace {

constexpr int helpersToOpen = 3;
// The game itself, as the sender of the help it gives.
constexpr const char* systemName = "BonBrix";
constexpr const char* systemPicture = "avatars/bonbrix.png";

struct RequestRow {
    std::int64_t id = 0;
    std::string action;
    int chapter = 0;
    int amount = 0;
    std::int64_t createdAt = 0;
    std::int64_t from = 0; // 0: the game itself
};

std::pair<std::string, std::string> texts(const RequestRow& row, const std::string& sender)
{
    if (row.action == "bite") {
        return { sender + " asks you for a bite", "Approve to give a free bite." };
    }
    if (row.action == "open") {
        return { sender + " asks you to open a chocolate box",
                 "Approve to help open chapter " + std::to_string(row.chapter) + "." };
    }
    if (row.action == "bite_help") {
        return { sender + " gave you a bite", "Approve to give one back." };
    }
    if (row.action == "system_bite_help") {
        return { "BonBrix gave you a free bite", "Use it on any question." };
    }
    if (row.from == 0) {
        return { "Your friends opened chapter " + std::to_string(row.chapter) + " for you",
                 "You receive " + std::to_string(row.amount) + " gold." };
    }
    return { sender + " thanks you for helping", "You receive " + std::to_string(row.amount) + " gold." };
}

} // namespace

bool SocialApi::addRequest(std::int64_t to, std::int64_t from, const char* action, int chapter, int amount)
{
    // One waiting request of a kind per sender is enough; asking again does not pile up rows.
    auto existing
        = ctx.db.prepare("SELECT 1 FROM requests WHERE to_account = ? AND from_account IS NOT DISTINCT FROM ? "
                         "AND action = ? "
                         "AND chapter = ? AND state = 0 AND action <> 'gift'");
    existing.bind(1, to).bind(3, action).bind(4, chapter);
    if (from == 0) {
        existing.bindNull(2);
    } else {
        existing.bind(2, from);
    }
    if (existing.step()) {
        return true;
    }
    if (existing.failed()) {
        return false;
    }
    auto statement
        = ctx.db.prepare("INSERT INTO requests (to_account, from_account, action, chapter, amount, created_at) "
                         "VALUES (?, ?, ?, ?, ?, ?)");
    statement.bind(1, to).bind(3, action).bind(4, chapter).bind(5, amount).bind(6, ctx.clock.nowSeconds());
    if (from == 0) {
        statement.bindNull(2);
    } else {
        statement.bind(2, from);
    }
    return statement.run();
}

Reply SocialApi::requestList(const Form& form)
{
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure);
    if (!account) {
        return failure;
    }
    std::vector<RequestRow> rows;
    auto statement
        = ctx.db.prepare("SELECT id, action, chapter, amount, created_at, COALESCE(from_account, 0) "
                         "FROM requests WHERE to_account = ? AND state = 0 ORDER BY created_at DESC, id DESC "
                         "LIMIT 200");
    statement.bind(1, account->id);
    while (statement.step()) {
        rows.push_back(RequestRow { statement.integer(0), statement.text(1), static_cast<int>(statement.integer(2)),
                                    static_cast<int>(statement.integer(3)), statement.integer(4),
                                    statement.integer(5) });
    }
    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("requests");
        w.StartArray();
        for (const auto& row : rows) {
            std::string name = systemName;
            std::string picture = systemPicture;
            if (row.from != 0) {
                if (const auto sender = accounts::person(ctx, row.from)) {
                    name = sender->name;
                    picture = sender->headpic;
                }
            }
            const auto [title, subtitle] = texts(row, name);
            w.StartObject();
            put(w, "id", std::to_string(row.id));
            put(w, "action", row.action);
            put(w, "type", row.action);
            put(w, "amount", row.amount);
            put(w, "name", name);
            put(w, "headpic", ctx.pictureUrl(picture));
            put(w, "time", row.createdAt);
            put(w, "title", title);
            put(w, "subtitle", subtitle);
            w.EndObject();
        }
        w.EndArray();
    });
}

bool SocialApi::approve(const Account& approver, std::int64_t requestId, bool accepted)
{
    RequestRow row;
    {
        auto statement = ctx.db.prepare("SELECT id, action, chapter, amount, created_at, COALESCE(from_account, 0) "
                                        "FROM requests WHERE id = ? AND to_account = ? AND state = 0");
        statement.bind(1, requestId).bind(2, approver.id);
        if (!statement.step()) {
            return !statement.failed(); // someone else's, unknown or already answered: nothing to do
        }
        row = RequestRow { statement.integer(0),
                           statement.text(1),
                           static_cast<int>(statement.integer(2)),
                           static_cast<int>(statement.integer(3)),
                           statement.integer(4),
                           statement.integer(5) };
    }
    auto mark = ctx.db.prepare("UPDATE requests SET state = ? WHERE id = ?");
    if (!mark.bind(1, accepted ? 1 : 2).bind(2, row.id).run()) {
        return false;
    }
    if (!accepted) {
        return true;
    }
    const auto now = ctx.clock.nowSeconds();
    if ((row.action == "bite" || row.action == "bite_help") && row.from != 0) {
        auto give = ctx.db.prepare("INSERT INTO free_bites (account_id, helper_account, given_at) VALUES (?, ?, ?)");
        if (!give.bind(1, row.from).bind(2, approver.id).bind(3, now).run()) {
            return false;
        }
        // The friend who got the bite may give one back; a returned bite asks for nothing more.
        return row.action == "bite_help" || addRequest(row.from, approver.id, "bite_help", 0, 0);
    }
    if (row.action == "open" && row.from != 0 && row.chapter <= ctx.catalog.releasedChapters()) {
        // The friend's helpers are counted after this one is added: with the friend's row locked, of
        // helpers approving at once exactly one sees the third and makes the gifts.
        if (!accounts::lock(ctx, row.from)) {
            return false;
        }
        auto help = ctx.db.prepare("INSERT INTO chapter_helpers (account_id, chapter, helper_account, helped_at) "
                                   "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING");
        if (!help.bind(1, row.from).bind(2, row.chapter).bind(3, approver.id).bind(4, now).run()) {
            return false;
        }
        const bool added = ctx.db.changes() == 1;
        const auto helpers = accounts::chapterHelpers(ctx, row.from, row.chapter);
        // The helper whose approval opens the chapter makes every helper's gift.
        // "Everyone will be rewarded": the three helpers and the player they helped.
        if (added && static_cast<int>(helpers.size()) == helpersToOpen) {
            for (const auto& helper : helpers) {
                if (!addRequest(helper.accountId, row.from, "gift", row.chapter, giftForHelping)) {
                    return false;
                }
            }
            return addRequest(row.from, 0, "gift", row.chapter, giftForHelping);
        }
        return true;
    }
    if (row.action == "gift" && row.amount > 0) {
        auto credit = ctx.db.prepare("UPDATE accounts SET coins = coins + ? WHERE id = ?");
        return credit.bind(1, row.amount).bind(2, approver.id).run();
    }
    return true;
}

Reply SocialApi::approveRequest(const Form& form)
{
    const auto listField = form.find("list");
    const auto acceptField = form.find("accept");
    const auto list = parseIdList(listField == form.end() ? std::string_view() : std::string_view(listField->second));
    const auto accept
        = parseIdList(acceptField == form.end() ? std::string_view() : std::string_view(acceptField->second));
    if (!list || !accept) {
        return fail(code::badField, "bad id list");
    }
    std::set<std::int64_t> accepted;
    std::set<std::int64_t> answered;
    for (const auto* ids : { &*list, &*accept }) {
        for (const auto& id : *ids) {
            const auto number = parseNumber(id, 1, INT64_MAX);
            if (!number) {
                return fail(code::badField, "request ids are numbers");
            }
            answered.insert(*number);
            if (ids == &*accept) {
                accepted.insert(*number);
            }
        }
    }
    // READ COMMITTED with the approver's row locked, so that one player's answers (a request answered
    // twice at once) take effect one after the other; `approve` locks the asking friend's row too
    // where the rule counts that friend's rows. Two players answering each other's requests at once
    // may deadlock; the database then fails one of them, which is run again.
    Transaction transaction(ctx.db);
    if (!transaction.began()) {
        return storageFailure();
    }
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure, accounts::Lock::account);
    if (!account) {
        return failure;
    }
    for (const auto id : answered) {
        if (!approve(*account, id, accepted.count(id) != 0)) {
            return storageFailure();
        }
    }
    if (!transaction.commit()) {
        return storageFailure();
    }
    return okReply();
}

Reply SocialApi::freeBiteCount(const Form& form)
{
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure);
    if (!account) {
        return failure;
    }
    auto statement = ctx.db.prepare("SELECT COUNT(*) FROM free_bites WHERE account_id = ? AND used_level IS NULL");
    statement.bind(1, account->id);
    const auto count = statement.step() ? statement.integer(0) : 0;
    return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "freebite_count", count); });
}

Reply SocialApi::freeBiteUse(const Form& form)
{
    // READ COMMITTED with the player's row locked: the bites used on this question and those waiting
    // are read under the lock, so uses at once keep the five-a-question and one-per-helper limits.
    Transaction transaction(ctx.db);
    if (!transaction.began()) {
        return storageFailure();
    }
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure, accounts::Lock::account);
    if (!account) {
        return failure;
    }
    // Helpers already used on this question (0 stands for the game's own bite).
    std::set<std::int64_t> usedHelpers;
    int usedHere = 0;
    {
        auto statement = ctx.db.prepare(
            "SELECT COALESCE(helper_account, 0) FROM free_bites WHERE account_id = ? AND used_level = ?");
        statement.bind(1, account->id).bind(2, account->level);
        while (statement.step()) {
            usedHelpers.insert(statement.integer(0));
            ++usedHere;
        }
        if (statement.failed()) {
            return storageFailure();
        }
    }
    auto refuse = [&](int status, const char* message, std::int64_t duplicated) {
        return jsonReply(status, [&](JsonWriter& w) {
            put(w, "error_msg", message);
            put(w, "helper_count", static_cast<int>(usedHelpers.size()));
            put(w, "duplicated_helper", duplicated);
        });
    };
    if (usedHere >= maxFreeBitesPerQuestion) {
        return refuse(code::freeBiteLimit, "five free bites already used on this question", 0);
    }
    std::int64_t chosen = 0;
    std::int64_t chosenHelper = 0;
    std::set<std::int64_t> waitingHelpers;
    {
        auto statement = ctx.db.prepare("SELECT id, COALESCE(helper_account, 0) FROM free_bites "
                                        "WHERE account_id = ? AND used_level IS NULL ORDER BY given_at, id");
        statement.bind(1, account->id);
        while (statement.step()) {
            const auto helper = statement.integer(1);
            waitingHelpers.insert(helper);
            if (chosen == 0 && usedHelpers.count(helper) == 0) {
                chosen = statement.integer(0);
                chosenHelper = helper;
            }
        }
        if (statement.failed()) {
            return storageFailure();
        }
    }
    if (waitingHelpers.empty()) {
        return refuse(code::noFreeBite, "no free bite waiting", 0);
    }
    if (chosen == 0) {
        return refuse(code::duplicatedHelpers, "these friends' bites were already used here",
                      static_cast<std::int64_t>(waitingHelpers.size()));
    }
    auto use = ctx.db.prepare("UPDATE free_bites SET used_level = ? WHERE id = ? AND used_level IS NULL");
    if (!use.bind(1, account->level).bind(2, chosen).run() || ctx.db.changes() != 1) {
        return storageFailure();
    }
    usedHelpers.insert(chosenHelper);
    Person helper;
    helper.name = systemName;
    helper.headpic = systemPicture;
    if (chosenHelper != 0) {
        if (const auto found = accounts::person(ctx, chosenHelper)) {
            helper = *found;
        }
    }
    if (!transaction.commit()) {
        return storageFailure();
    }
    return jsonReply(code::ok, [&](JsonWriter& w) {
        put(w, "helper_count", static_cast<int>(usedHelpers.size()));
        put(w, "duplicated_helper", 0);
        w.Key("helper");
        w.StartObject();
        put(w, "id", std::to_string(chosen));
        put(w, "action", "bite");
        put(w, "name", helper.name);
        put(w, "headpic", ctx.pictureUrl(helper.headpic));
        w.EndObject();
    });
}

Reply SocialApi::freeBiteRequest(const Form& form)
{
    // READ COMMITTED with the player's row locked: whether the game's own bite was given already
    // (asked_help) and which requests wait are read under the lock, so asking twice at once gives
    // one system bite and adds no second request of a kind.
    Transaction transaction(ctx.db);
    if (!transaction.began()) {
        return storageFailure();
    }
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure, accounts::Lock::account);
    if (!account) {
        return failure;
    }
    const auto idsField = form.find("fb_uids");
    const auto ids = parseIdList(idsField == form.end() ? std::string_view() : std::string_view(idsField->second));
    if (!ids) {
        return fail(code::badField, "bad friend id list");
    }
    // Standing before an unopened chapter the player asks to open it; otherwise for a bite.
    const int chapter = chapterOfLevel(account->level);
    const bool opening = chapter > account->openedChapters;
    if (opening && chapter > ctx.catalog.releasedChapters()) {
        // A player past the last released chapter has nothing friends could open.
        return fail(code::notPossible, "chapter not released");
    }
    const char* action = opening ? "open" : "bite";
    std::set<std::string> wanted(ids->begin(), ids->end());

    for (const auto& person : accounts::friends(ctx, *account)) {
        if (wanted.count(person.socialId) != 0
            && !addRequest(person.accountId, account->id, action, opening ? chapter : 0, 0)) {
            return storageFailure();
        }
    }
    // The first request for a bite brings one from the game itself.
    const bool systemHelp = !opening && !account->askedHelp;
    if (systemHelp) {
        auto give = ctx.db.prepare("INSERT INTO free_bites (account_id, helper_account, given_at) VALUES (?, NULL, ?)");
        auto mark = ctx.db.prepare("UPDATE accounts SET asked_help = 1 WHERE id = ?");
        if (!give.bind(1, account->id).bind(2, ctx.clock.nowSeconds()).run() || !mark.bind(1, account->id).run()
            || !addRequest(account->id, 0, "system_bite_help", 0, 0)) {
            return storageFailure();
        }
    }
    if (!transaction.commit()) {
        return storageFailure();
    }
    return jsonReply(code::ok, [&](JsonWriter& w) { putBool(w, "system_help", systemHelp); });
}

Reply SocialApi::shareLink(const Form& query)
{
    bool tooLong = false;
    const auto user = field(query, "user", 64, tooLong);
    const auto account = user ? accounts::byFeedbackId(ctx, *user) : std::nullopt;
    if (!account) {
        return fail(code::unknownUser, "unknown user");
    }
    const auto content = parseIdList(query.count("id") != 0 ? std::string_view(query.find("id")->second) : "", 1);
    const auto platform
        = parseIdList(query.count("im_type") != 0 ? std::string_view(query.find("im_type")->second) : "", 1);
    if (!content || content->size() != 1 || !platform || platform->size() != 1) {
        return fail(code::badField, "bad content id or platform");
    }
    const std::string link = ctx.publicBase + "/" + ctx.settings.apiPrefix + "/event/share?id=" + content->front()
        + "&im_type=" + platform->front() + "&from=" + account->feedbackId;
    return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "link", link); });
}

Reply SocialApi::mapRanking(const Form& form)
{
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure);
    if (!account) {
        return failure;
    }
    const auto friends = accounts::friends(ctx, *account);
    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("ranking_info");
        w.StartArray();
        for (const auto& person : friends) {
            accounts::writePerson(w, person, ctx);
        }
        w.EndArray();
    });
}

Reply SocialApi::mapChapterInfo(const Form& form)
{
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure);
    if (!account) {
        return failure;
    }
    const int released = ctx.catalog.releasedChapters();
    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("open_chapter_user");
        w.StartArray();
        for (int chapter = 1; chapter <= released; ++chapter) {
            const auto helpers = accounts::chapterHelpers(ctx, account->id, chapter);
            const bool byFriends = static_cast<int>(helpers.size()) >= helpersToOpen
                && !accounts::chapterPaid(ctx, account->id, chapter);
            w.StartObject();
            putBool(w, "open_by_friend", byFriends);
            w.Key("headpic");
            w.StartArray();
            if (byFriends) {
                for (const auto& helper : helpers) {
                    w.StartObject();
                    put(w, "headpic", ctx.pictureUrl(helper.headpic));
                    w.EndObject();
                }
            }
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
    });
}

} // namespace bbs
