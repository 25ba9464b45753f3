#include "bbs/GameApi.h"

#include "bbs/Crypto.h"
#include "bbs/SocialSimulator.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace bbs {

namespace {

// Helpers needed to open a chapter without paying.
constexpr int helpersToOpen = 3;
// Sessions one account keeps (and so one device, which signs in to one account at a time); a login
// beyond them ends the oldest.
constexpr int sessionsPerAccount = 8;
// The level allowance of "account/update": a player is believed to have answered at most one
// question per `secondsPerQuestion` since the server last moved the level, and at most one chapter's
// worth at once (the most a player can play offline: the open chapter's pack is on the device).
constexpr std::int64_t secondsPerQuestion = 3;
constexpr std::int64_t questionsAtOnce = 40;

Reply tooLongOrMissing(bool tooLong, const char* key)
{
    return fail(code::badField, std::string(tooLong ? "field too long: " : "missing field: ") + key);
}

} // namespace

std::optional<std::int64_t> GameApi::coinsOf(std::int64_t accountId)
{
    auto statement = ctx.db.prepare("SELECT coins FROM accounts WHERE id = ?");
    statement.bind(1, accountId);
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.integer(0);
}

int GameApi::itemPrice(const std::string& kind)
{
    if (kind == "1") {
        return 60;
    }
    if (kind == "2") {
        return 100;
    }
    if (kind == "3") {
        return 200;
    }
    if (kind == "4") {
        return 360;
    }
    return 0;
}

Reply GameApi::login(const Form& form)
{
    bool tooLong = false;
    const auto uuid = field(form, "uuid", 128, tooLong);
    if (!uuid || uuid->empty()) {
        return tooLongOrMissing(tooLong, "uuid");
    }
    const auto token = field(form, "fb_at", maxTextField, tooLong);
    if (tooLong) {
        return tooLongOrMissing(true, "fb_at");
    }
    const auto deviceToken = field(form, "device_token", maxTextField, tooLong).value_or("");
    if (tooLong) {
        return tooLongOrMissing(true, "device_token");
    }
    const auto osType = field(form, "os_type", 32, tooLong).value_or("");
    if (tooLong) {
        return tooLongOrMissing(true, "os_type");
    }

    std::optional<SocialUser> socialUser;
    if (token && !token->empty()) {
        socialUser = SocialSimulator(ctx).userForToken(*token);
        if (!socialUser) {
            return fail(code::tokenRefused, "social sign-in refused");
        }
    }

    // SERIALIZABLE: the rule "one account per device, and a social user's account made once" rests on
    // rows that may not exist yet (the device, the social user's account), which no row lock holds.
    // Two first logins of one device at once: one of them fails to serialize and is run again, and
    // then finds the device's account.
    Transaction transaction(ctx.db, TransactionKind::serializableWrite);
    if (!transaction.began()) {
        return storageFailure();
    }
    std::int64_t deviceAccount = 0;
    {
        auto statement = ctx.db.prepare("SELECT account_id FROM devices WHERE uuid = ?");
        statement.bind(1, *uuid);
        if (statement.step()) {
            deviceAccount = statement.integer(0);
        } else if (statement.failed()) {
            return storageFailure();
        }
    }
    std::int64_t accountId = 0;
    bool firstLogin = false;
    if (socialUser) {
        if (auto linked = accounts::bySocialId(ctx, socialUser->id)) {
            accountId = linked->id;
        } else if (auto own = deviceAccount != 0 ? accounts::byId(ctx, deviceAccount) : std::nullopt;
                   own && own->socialId.empty()) {
            // The device's own progress becomes the social user's account.
            auto link = ctx.db.prepare("UPDATE accounts SET social_id = ? WHERE id = ?");
            if (!link.bind(1, socialUser->id).bind(2, own->id).run()) {
                return storageFailure();
            }
            accountId = own->id;
        } else {
            accountId = accounts::create(ctx, socialUser->id, socialUser->name);
            firstLogin = true;
        }
    } else if (deviceAccount != 0) {
        accountId = deviceAccount;
    } else {
        accountId = accounts::create(ctx, "", "");
        firstLogin = true;
    }
    if (accountId == 0) {
        return storageFailure();
    }
    auto device = ctx.db.prepare(
        "INSERT INTO devices (uuid, account_id, device_token, os_type) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(uuid) DO UPDATE SET account_id = excluded.account_id, device_token = excluded.device_token, "
        "os_type = excluded.os_type");
    const std::string sid = randomHex(16);
    const auto now = ctx.clock.nowSeconds();
    auto cleanup = ctx.db.prepare("DELETE FROM sessions WHERE account_id = ? AND expires_at <= ?");
    auto session = ctx.db.prepare("INSERT INTO sessions (sid_hash, account_id, expires_at) VALUES (?, ?, ?)");
    // rowid: the order in which sessions were made (PostgreSQL's table has a column of that name).
    auto oldest = ctx.db.prepare("DELETE FROM sessions WHERE account_id = ?1 AND rowid NOT IN "
                                 "(SELECT rowid FROM sessions WHERE account_id = ?1 ORDER BY rowid DESC LIMIT ?2)");
    if (!device.bind(1, *uuid).bind(2, accountId).bind(3, deviceToken).bind(4, osType).run()
        || !cleanup.bind(1, accountId).bind(2, now).run()
        || !session.bind(1, sha256Hex(sid)).bind(2, accountId).bind(3, now + ctx.settings.sessionLifetime).run()
        || !oldest.bind(1, accountId).bind(2, sessionsPerAccount).run()) {
        return storageFailure();
    }
    const auto account = accounts::byId(ctx, accountId);
    if (!account || !transaction.commit()) {
        return storageFailure();
    }
    return jsonReply(code::ok, [&](JsonWriter& w) {
        put(w, "sid", sid);
        put(w, "user_id", std::to_string(account->id));
        put(w, "feedback_id", account->feedbackId);
        put(w, "is_first_login", firstLogin ? 1 : 0);
    });
}

void GameApi::writeChapterInfo(JsonWriter& w, const Account& account)
{
    const int chapter = chapterOfLevel(account.level);
    const bool opened = chapter <= account.openedChapters;
    const auto helpers = accounts::chapterHelpers(ctx, account.id, chapter);
    const bool paid = accounts::chapterPaid(ctx, account.id, chapter);
    const bool byFriends = static_cast<int>(helpers.size()) >= helpersToOpen;
    w.Key("chapter_info");
    w.StartObject();
    put(w, "chapter_id", chapter);
    put(w, "chapter_name", ctx.catalog.chapterName(chapter));
    putBool(w, "opened", opened);
    putBool(w, "open_by_friend", byFriends && !paid);
    w.Key("headpic");
    w.StartArray();
    for (const auto& helper : helpers) {
        accounts::writePerson(w, helper, ctx);
    }
    w.EndArray();
    w.Key("helpers");
    w.StartArray();
    for (const auto& helper : helpers) {
        w.StartObject();
        put(w, "name", helper.name);
        put(w, "headpic", ctx.pictureUrl(helper.headpic));
        put(w, "level", std::to_string(helper.level));
        putBool(w, "by_prop", false);
        w.EndObject();
    }
    if (paid) {
        w.StartObject();
        put(w, "name", "");
        put(w, "headpic", "");
        put(w, "level", "");
        putBool(w, "by_prop", true);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

Reply GameApi::status(const Form& form)
{
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure);
    if (!account) {
        return failure;
    }
    std::int64_t exceed = 0;
    std::int64_t players = 0;
    {
        auto statement
            = ctx.db.prepare("SELECT (SELECT COUNT(*) FROM accounts WHERE level < ?), (SELECT COUNT(*) FROM accounts)");
        statement.bind(1, account->level);
        if (statement.step()) {
            exceed = statement.integer(0);
            players = statement.integer(1);
        }
    }
    const double won = players > 1 ? static_cast<double>(exceed) / static_cast<double>(players - 1) : 0.0;
    const int released = std::max(ctx.catalog.releasedChapters(), 1);
    const int orderChapter = std::min(chapterOfLevel(account->level), released);
    const std::string order = accounts::questionOrder(account->id, orderChapter);
    const auto friends = accounts::friends(ctx, *account);

    std::vector<Person> helpers;
    {
        auto statement = ctx.db.prepare(
            "SELECT helper, MAX(helped) AS latest FROM ("
            " SELECT helper_account AS helper, given_at AS helped FROM free_bites WHERE account_id = ?1 AND helper_account IS NOT NULL"
            " UNION ALL SELECT helper_account, helped_at FROM chapter_helpers WHERE account_id = ?1"
            ") AS helps GROUP BY helper ORDER BY latest DESC, helper LIMIT 20");
        statement.bind(1, account->id);
        std::vector<std::int64_t> ids;
        while (statement.step()) {
            ids.push_back(statement.integer(0));
        }
        for (const auto id : ids) {
            if (auto helper = accounts::person(ctx, id)) {
                helpers.push_back(*helper);
            }
        }
    }

    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("info");
        w.StartObject();
        put(w, "newest_version", ctx.settings.newestVersion);
        put(w, "name", account->name);
        put(w, "level", std::to_string(account->level));
        put(w, "coins", std::to_string(account->coins));
        put(w, "question_order", order);
        writeChapterInfo(w, *account);
        put(w, "exceed", exceed);
        w.Key("won");
        w.Double(won);
        w.Key("ranking_info");
        w.StartArray();
        for (const auto& person : friends) {
            if (person.level > account->level) {
                accounts::writePerson(w, person, ctx);
            }
        }
        w.EndArray();
        w.Key("helper_info");
        w.StartArray();
        for (const auto& person : helpers) {
            accounts::writePerson(w, person, ctx);
        }
        w.EndArray();
        put(w, "max_level", ctx.catalog.maxLevel());
        put(w, "premium_user", account->spentCents > 300 ? 1 : 0);
        w.EndObject();
    });
}

Reply GameApi::updateAccount(const Form& form)
{
    // READ COMMITTED with the account's row locked: the level is read and moved under the lock, so
    // two updates at once (from two server processes) never move it back nor pay a question twice.
    Transaction transaction(ctx.db);
    if (!transaction.began()) {
        return storageFailure();
    }
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure, accounts::Lock::account);
    if (!account) {
        return failure;
    }
    bool tooLong = false;
    const auto levelText = field(form, "level", 16, tooLong);
    if (!levelText) {
        return tooLongOrMissing(tooLong, "level");
    }
    const auto requested = parseNumber(*levelText, 1, 1'000'000);
    if (!requested) {
        return fail(code::badField, "level is not a question number");
    }
    const auto name = field(form, "name", 64, tooLong);
    if (tooLong) {
        return tooLongOrMissing(true, "name");
    }
    if (name && !isValidUtf8(*name)) {
        return fail(code::badField, "name is not UTF-8 text");
    }
    // The level never goes back, and never past the first question of the next unopened chapter
    // (or one past the last released question, which marks a finished game), nor past what the
    // allowance believes: the allowance refills by one question every `secondsPerQuestion` up to
    // one chapter. The account's level clock is the time from which the allowance has refilled.
    const auto now = ctx.clock.nowSeconds();
    const std::int64_t heldClock = ctx.levelClocks->get(account->id);
    const std::int64_t clockFrom = std::max(heldClock, now - questionsAtOnce * secondsPerQuestion);
    const auto allowance = static_cast<int>((now - clockFrom) / secondsPerQuestion);
    const int cap = std::min({ 40 * account->openedChapters + 1, ctx.catalog.maxLevel(), account->level + allowance });
    const int target = std::max(account->level, std::min(static_cast<int>(*requested), cap));
    const int advanced = target - account->level;
    const std::string newName = name && !name->empty() ? *name : account->name;

    auto update = ctx.db.prepare("UPDATE accounts SET level = ?, coins = coins + ?, name = ? WHERE id = ?");
    if (!update.bind(1, target).bind(2, 3 * advanced).bind(3, newName).bind(4, account->id).run()) {
        return storageFailure();
    }
    // Moved while the account's row is still locked, so that the next update of this process reads
    // it; put back when the level did not move after all.
    ctx.levelClocks->set(account->id, clockFrom + advanced * secondsPerQuestion);
    if (!transaction.commit()) {
        ctx.levelClocks->set(account->id, heldClock);
        return storageFailure();
    }
    return jsonReply(code::ok, [&](JsonWriter& w) {
        put(w, "coins", account->coins + 3 * advanced);
        put(w, "name", newName);
        put(w, "level", target);
    });
}

Reply GameApi::retrieveData(const Form& form)
{
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure);
    if (!account) {
        return failure;
    }
    const auto type = form.find("type");
    const std::string kind = type == form.end() ? std::string() : type->second;
    if (kind == "purchaseEvent") {
        return jsonReply(code::ok, [&](JsonWriter& w) {
            w.Key("shop_items");
            w.StartArray();
            for (const auto& product : ctx.settings.products) {
                w.StartObject();
                put(w, "itemID", product.id);
                put(w, "title", product.title);
                char price[32];
                std::snprintf(price, sizeof price, "$%d.%02d", product.cents / 100, product.cents % 100);
                put(w, "price", price);
                put(w, "button_item_normal", "button_purchase_item_normal.png");
                put(w, "button_item_pressed", "button_purchase_item_pressed.png");
                put(w, "view_discount", "");
                w.EndObject();
            }
            w.EndArray();
        });
    }
    if (kind == "questionEvent") {
        return jsonReply(code::ok, [&](JsonWriter& w) {
            w.Key("chapter");
            w.StartArray();
            for (std::size_t i = 0; i < ctx.catalog.chapters.size(); ++i) {
                w.StartObject();
                put(w, std::to_string(i + 1).c_str(), ctx.catalog.chapters[i].pack);
                w.EndObject();
            }
            w.EndArray();
        });
    }
    if (kind == "promotionEvent") {
        return jsonReply(code::ok, [&](JsonWriter& w) {
            const bool running = !ctx.catalog.promotionPack.empty();
            put(w, "hasPromotion", running ? 1 : 0);
            if (running) {
                put(w, "promotionEvent", ctx.catalog.promotionPack);
            }
        });
    }
    return fail(code::badField, "unknown data type");
}

Reply GameApi::useItem(const Form& form)
{
    // READ COMMITTED with the account's row locked: the balance and whether the chapter is paid or
    // helped open are read under the lock, so uses at once take coins one after the other and a
    // chapter is paid once.
    Transaction transaction(ctx.db);
    if (!transaction.began()) {
        return storageFailure();
    }
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure, accounts::Lock::account);
    if (!account) {
        return failure;
    }
    const auto kind = form.find("prop_id");
    const int price = kind == form.end() ? 0 : itemPrice(kind->second);
    if (price == 0) {
        return fail(code::badField, "unknown item");
    }
    const bool opensChapter = kind->second == "3" || kind->second == "4";
    const int chapter = chapterOfLevel(account->level);
    if (opensChapter) {
        // "3" pays for the next chapter, "4" for the last released one; each only while the player
        // stands before that chapter and it is neither paid nor helped open yet.
        const bool isLast = chapter == ctx.catalog.releasedChapters();
        const bool pending = chapter == account->openedChapters + 1 && chapter <= ctx.catalog.releasedChapters();
        if (!pending || isLast != (kind->second == "4")) {
            return fail(code::notPossible, "no chapter to open with this item");
        }
        if (accounts::chapterPaid(ctx, account->id, chapter)
            || static_cast<int>(accounts::chapterHelpers(ctx, account->id, chapter).size()) >= helpersToOpen) {
            return fail(code::notPossible, "chapter already paid or helped open");
        }
    }
    if (account->coins < price) {
        return fail(code::notEnoughCoins, "not enough coins");
    }
    auto debit = ctx.db.prepare("UPDATE accounts SET coins = coins - ? WHERE id = ? AND coins >= ?");
    if (!debit.bind(1, price).bind(2, account->id).bind(3, price).run()) {
        return storageFailure();
    }
    if (ctx.db.changes() != 1) {
        return fail(code::notEnoughCoins, "not enough coins");
    }
    if (opensChapter) {
        auto pay = ctx.db.prepare(
            "INSERT INTO chapter_payments (account_id, chapter, prop_id, paid_at) VALUES (?, ?, ?, ?)");
        if (!pay.bind(1, account->id).bind(2, chapter).bind(3, kind->second).bind(4, ctx.clock.nowSeconds()).run()) {
            return fail(code::notPossible, "chapter already paid");
        }
    }
    if (!transaction.commit()) {
        return storageFailure();
    }
    return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "coins", account->coins - price); });
}

Reply GameApi::openChapter(const Form& form)
{
    // READ COMMITTED with the account's row locked: the opened chapters, the payment and the helpers
    // are read under the lock (payments and helpers are written under the same account's lock).
    Transaction transaction(ctx.db);
    if (!transaction.began()) {
        return storageFailure();
    }
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure, accounts::Lock::account);
    if (!account) {
        return failure;
    }
    const int chapter = chapterOfLevel(account->level);
    if (chapter <= account->openedChapters) {
        // Already open (for example a repeated call after a lost reply): the same order again.
        const int orderChapter = std::min(chapter, std::max(ctx.catalog.releasedChapters(), 1));
        const auto order = accounts::questionOrder(account->id, orderChapter);
        return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "question_order", order); });
    }
    if (chapter > ctx.catalog.releasedChapters()) {
        return fail(code::notPossible, "no such chapter released");
    }
    const bool helped = static_cast<int>(accounts::chapterHelpers(ctx, account->id, chapter).size()) >= helpersToOpen;
    if (!helped && !accounts::chapterPaid(ctx, account->id, chapter)) {
        return fail(code::notPossible, "chapter neither paid nor helped open");
    }
    auto open = ctx.db.prepare("UPDATE accounts SET opened_chapters = ? WHERE id = ? AND opened_chapters = ?");
    if (!open.bind(1, chapter).bind(2, account->id).bind(3, chapter - 1).run()) {
        return storageFailure();
    }
    const auto order = accounts::questionOrder(account->id, chapter);
    if (!transaction.commit()) {
        return storageFailure();
    }
    return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "question_order", order); });
}

Reply GameApi::bonus(const Form& query)
{
    bool tooLong = false;
    const auto user = field(query, "user", 64, tooLong);
    // READ COMMITTED, no row lock: the claim's key (account, day) makes it once. A second claim at the
    // same time waits for the first to commit and then inserts nothing; the credit adds in place.
    Transaction transaction(ctx.db);
    if (!transaction.began()) {
        return storageFailure();
    }
    bool unreadable = false;
    const auto account = user ? accounts::byFeedbackId(ctx, *user, &unreadable) : std::nullopt;
    if (!account) {
        return unreadable ? storageFailure() : fail(code::unknownUser, "unknown user");
    }
    // One bonus per calendar day in UTC.
    const std::int64_t day = ctx.clock.nowSeconds() / 86400;
    auto claim = ctx.db.prepare("INSERT INTO bonus_claims (account_id, day) VALUES (?, ?) ON CONFLICT DO NOTHING");
    if (!claim.bind(1, account->id).bind(2, day).run()) {
        return storageFailure();
    }
    if (ctx.db.changes() == 0) {
        const auto balance = coinsOf(account->id);
        if (!balance) {
            return storageFailure();
        }
        return jsonReply(code::bonusTaken, [&](JsonWriter& w) {
            put(w, "error_msg", "bonus already taken today");
            put(w, "coins", *balance);
        });
    }
    std::int64_t coins = 0;
    {
        // Done before the commit, which SQLite refuses while a statement is still stepping.
        auto credit = ctx.db.prepare("UPDATE accounts SET coins = coins + ? WHERE id = ? RETURNING coins");
        if (!credit.bind(1, ctx.settings.bonusCoins).bind(2, account->id).step()) {
            return storageFailure();
        }
        coins = credit.integer(0);
    }
    if (!transaction.commit()) {
        return storageFailure();
    }
    return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "coins", coins); });
}

Reply GameApi::charge(const Form& form)
{
    Reply failure;
    const auto account = accounts::requireSession(ctx, form, failure);
    if (!account) {
        return failure;
    }
    bool tooLong = false;
    const auto type = field(form, "type", 32, tooLong);
    if (!type || type->empty()) {
        return tooLongOrMissing(tooLong, "type");
    }
    const auto receipt = field(form, "receipt", maxReceiptField, tooLong);
    if (!receipt || receipt->empty()) {
        return tooLongOrMissing(tooLong, "receipt");
    }
    const auto signature = field(form, "signature", maxReceiptField, tooLong);
    if (tooLong) {
        return tooLongOrMissing(true, "signature");
    }
    if (!signature || !constantTimeEquals(hmacSha256Base64(ctx.settings.storeKey, *receipt), *signature)) {
        return fail(code::purchaseRefused, "purchase signature refused");
    }
    rapidjson::Document purchase;
    purchase.Parse(receipt->c_str(), receipt->size());
    if (purchase.HasParseError() || !purchase.IsObject() || !purchase.HasMember("orderId")
        || !purchase["orderId"].IsString() || !purchase.HasMember("productId") || !purchase["productId"].IsString()) {
        return fail(code::purchaseRefused, "purchase data unreadable");
    }
    const std::string orderId = purchase["orderId"].GetString();
    const Product* product = ctx.settings.findProduct(purchase["productId"].GetString());
    if (orderId.empty() || product == nullptr) {
        return fail(code::purchaseRefused, "unknown product");
    }

    // READ COMMITTED, no row lock: the order id's key makes the credit once. The same receipt sent
    // at once waits for the first to commit and then inserts nothing; the credit adds in place.
    Transaction transaction(ctx.db);
    if (!transaction.began()) {
        return storageFailure();
    }
    auto record = ctx.db.prepare("INSERT INTO charges (order_id, account_id, product_id, coins, charged_at) "
                                 "VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
    if (!record.bind(1, orderId)
             .bind(2, account->id)
             .bind(3, product->id)
             .bind(4, product->coins)
             .bind(5, ctx.clock.nowSeconds())
             .run()) {
        return storageFailure();
    }
    if (ctx.db.changes() == 0) {
        auto owner = ctx.db.prepare("SELECT account_id FROM charges WHERE order_id = ?");
        if (!owner.bind(1, orderId).step()) {
            return storageFailure();
        }
        if (owner.integer(0) != account->id) {
            return fail(code::receiptOfAnotherAccount, "receipt credited to another account");
        }
        const auto balance = coinsOf(account->id);
        if (!balance) {
            return storageFailure();
        }
        return jsonReply(code::receiptCredited, [&](JsonWriter& w) {
            put(w, "error_msg", "receipt already credited");
            put(w, "coins", *balance);
        });
    }
    std::int64_t coins = 0;
    {
        // Done before the commit, which SQLite refuses while a statement is still stepping.
        auto credit = ctx.db.prepare(
            "UPDATE accounts SET coins = coins + ?, spent_cents = spent_cents + ? WHERE id = ? RETURNING coins");
        if (!credit.bind(1, product->coins).bind(2, product->cents).bind(3, account->id).step()) {
            return storageFailure();
        }
        coins = credit.integer(0);
    }
    if (!transaction.commit()) {
        return storageFailure();
    }
    return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "coins", coins); });
}

} // namespace bbs
