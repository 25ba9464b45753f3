/*
 * Keeps the social network's users, friendships, tokens and posts in the database and answers its
 * HTTP calls as JSON. The "Call" methods check the form fields, hand most of the work to the plain
 * methods such as createUser or signIn, and turn an empty optional or false into an error code.
 * Calls that act for a signed-in user first resolve the access token through userForToken, so
 * signIn has to come before them. Tokens are looked up by SHA-256 digest, and friendships are
 * stored once per direction, which lets a friend list be read from one column.
 */
#include "bbs/SocialSimulator.h"

#include "bbs/Crypto.h"

#include <array>
#include <set>

namespace bbs {

namespace {

// Accepts 1 to 64 ASCII letters, digits, "_" or "-". The id becomes part of the picture path in
// createUser, so "/" and "." must stay excluded: an id like "../x" would otherwise point outside
// "avatars/".
bool isValidId(const std::string& id)
{
    if (id.empty() || id.size() > 64) {
        return false;
    }
    for (const char c : id) {
        const bool ok
            = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The stored picture is turned into an address only here, on output, so rows keep the short form.
void writeUser(JsonWriter& w, const SocialUser& user, const ServerContext& ctx)
{
    w.StartObject();
    put(w, "id", user.id);
    put(w, "name", user.name);
    put(w, "picture", ctx.pictureUrl(user.picture));
    w.EndObject();
}

} // namespace

// Also serves as the existence check for makeFriends, signIn and seedDemo.
std::optional<SocialUser> SocialSimulator::user(const std::string& id)
{
    auto statement = ctx.db.prepare("SELECT id, name, picture FROM social_users WHERE id = ?");
    statement.bind(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return SocialUser { statement.text(0), statement.text(1), statement.text(2) };
}

// Takes two lookups: digest to user id, then id to user. A token whose user row is gone therefore
// gives nullopt as well.
std::optional<SocialUser> SocialSimulator::userForToken(const std::string& token)
{
    // The length limit keeps oversized input from being hashed.
    if (token.empty() || token.size() > 256) {
        return std::nullopt;
    }
    auto statement = ctx.db.prepare("SELECT user_id FROM social_tokens WHERE token_hash = ? AND revoked = 0");
    statement.bind(1, sha256Hex(token));
    if (!statement.step()) {
        return std::nullopt;
    }
    const std::string id = statement.text(0);
    return user(id);
}

std::optional<SocialUser> SocialSimulator::createUser(std::string id, const std::string& name)
{
    if (id.empty()) {
        // The result still passes through isValidId and the insert below, so a generated id that
        // is already taken fails like a chosen one; there is no second try.
        id = randomHex(6);
        id.insert(id.begin(), 'u');
    }
    // The name limit counts bytes, not characters: a name of three-byte UTF-8 characters can hold
    // 21 of them.
    if (!isValidId(id) || name.empty() || name.size() > 64 || !isValidUtf8(name)) {
        return std::nullopt;
    }
    SocialUser created { id, name, "avatars/" + id + ".png" };
    auto statement
        = ctx.db.prepare("INSERT INTO social_users (id, name, picture) VALUES (?, ?, ?) ON CONFLICT DO NOTHING");
    // With DO NOTHING a taken id still counts as a successful run, and only the change count of 0
    // tells it apart from a real insert. Nothing may write between run() and changes().
    if (!statement.bind(1, created.id).bind(2, created.name).bind(3, created.picture).run() || ctx.db.changes() != 1) {
        return std::nullopt;
    }
    return created;
}

// Returns true for a pair that is already befriended, since the conflicting rows are skipped.
// False means the same id twice, an unknown user or a failed statement.
bool SocialSimulator::makeFriends(const std::string& a, const std::string& b)
{
    if (a == b || !user(a) || !user(b)) {
        return false;
    }
    // Writes (a, b) and (b, a) in one statement, so a friendship can't end up one-sided; friendsOf
    // reads only the user_id side.
    auto statement = ctx.db.prepare(
        "INSERT INTO social_friends (user_id, friend_id) VALUES (?, ?), (?, ?) ON CONFLICT DO NOTHING");
    return statement.bind(1, a).bind(2, b).bind(3, b).bind(4, a).run();
}

std::vector<SocialUser> SocialSimulator::friendsOf(const std::string& id)
{
    std::vector<SocialUser> out;
    auto statement = ctx.db.prepare("SELECT u.id, u.name, u.picture FROM social_friends f "
                                    "JOIN social_users u ON u.id = f.friend_id WHERE f.user_id = ? ORDER BY u.id");
    statement.bind(1, id);
    while (statement.step()) {
        out.push_back(SocialUser { statement.text(0), statement.text(1), statement.text(2) });
    }
    return out;
}

// Each call adds another token and leaves earlier ones valid. The returned text is the only copy
// of the token, as the table can't give it back.
std::optional<std::string> SocialSimulator::signIn(const std::string& userId)
{
    if (!user(userId)) {
        return std::nullopt;
    }
    const std::string token = randomHex(20);
    auto statement = ctx.db.prepare("INSERT INTO social_tokens (token_hash, user_id) VALUES (?, ?)");
    if (!statement.bind(1, sha256Hex(token)).bind(2, userId).run()) {
        return std::nullopt;
    }
    return token;
}

// False for a token that was never issued. The row is kept and marked, and userForToken filters on
// that mark.
bool SocialSimulator::revoke(const std::string& token)
{
    auto statement = ctx.db.prepare("UPDATE social_tokens SET revoked = 1 WHERE token_hash = ?");
    return statement.bind(1, sha256Hex(token)).run() && ctx.db.changes() == 1;
}

void SocialSimulator::seedDemo()
{
    struct DemoUser {
        const char* id;
        const char* name;
        int level;
    };
    // Levels on both sides of chapter boundaries so the map and rankings have something to file.
    static constexpr std::array demo {
        DemoUser { "demo_amy", "Amy", 12 }, DemoUser { "demo_ben", "Ben", 40 }, DemoUser { "demo_cleo", "Cleo", 41 },
        DemoUser { "demo_dan", "Dan", 57 }, DemoUser { "demo_eve", "Eve", 85 },
    };
    for (const auto& entry : demo) {
        // User and game account are checked separately, so a run that finds only one of them adds
        // the other, and an existing account keeps the level it has reached.
        if (!user(entry.id)) {
            (void)createUser(entry.id, entry.name);
        }
        if (!accounts::bySocialId(ctx, entry.id)) {
            const auto id = accounts::create(ctx, entry.id, entry.name);
            // Limits the opened chapters to the released ones, but to no fewer than 1. The level
            // is then capped at one past the last opened chapter's 40 levels: with one released
            // chapter, Dan's 57 becomes min(57, 40 * 1 + 1) = 41, while Amy stays at 12.
            const int opened = std::max(1, std::min(chapterOfLevel(entry.level), ctx.catalog.releasedChapters()));
            const int level = std::min(entry.level, 40 * opened + 1);
            auto statement = ctx.db.prepare("UPDATE accounts SET level = ?, opened_chapters = ? WHERE id = ?");
            (void)statement.bind(1, level).bind(2, opened).bind(3, id).run();
        }
    }
    for (std::size_t i = 0; i < demo.size(); ++i) {
        // Starting at i + 1 visits each pair once, 10 pairs for five users; makeFriends adds the
        // opposite direction.
        for (std::size_t j = i + 1; j < demo.size(); ++j) {
            (void)makeFriends(demo[i].id, demo[j].id);
        }
    }
}

Reply SocialSimulator::usersPage()
{
    std::vector<SocialUser> users;
    auto statement = ctx.db.prepare("SELECT id, name, picture FROM social_users ORDER BY id");
    while (statement.step()) {
        users.push_back(SocialUser { statement.text(0), statement.text(1), statement.text(2) });
    }
    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("users");
        w.StartArray();
        for (const auto& entry : users) {
            writeUser(w, entry, ctx);
        }
        w.EndArray();
    });
}

Reply SocialSimulator::createUserCall(const Form& form)
{
    const auto id = form.find("id");
    const auto name = form.find("name");
    if (name == form.end()) {
        return fail(code::badField, "missing field: name");
    }
    // A missing id is passed on as an empty one, which makes createUser choose it.
    const auto created = createUser(id == form.end() ? std::string() : id->second, name->second);
    if (!created) {
        return fail(code::badField, "id taken or invalid, or bad name");
    }
    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("user");
        writeUser(w, *created, ctx);
    });
}

Reply SocialSimulator::friendsCall(const Form& form)
{
    const auto a = form.find("user_id");
    const auto b = form.find("friend_id");
    // The end() tests must come first, because makeFriends dereferences both iterators.
    if (a == form.end() || b == form.end() || !makeFriends(a->second, b->second)) {
        return fail(code::badField, "unknown users");
    }
    return okReply();
}

Reply SocialSimulator::signInCall(const Form& form)
{
    const auto id = form.find("user_id");
    const auto token = id == form.end() ? std::nullopt : signIn(id->second);
    if (!token) {
        return fail(code::unknownUser, "unknown user");
    }
    return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "access_token", *token); });
}

Reply SocialSimulator::revokeCall(const Form& form)
{
    const auto token = form.find("access_token");
    if (token == form.end() || !revoke(token->second)) {
        return fail(code::tokenRefused, "unknown token");
    }
    return okReply();
}

Reply SocialSimulator::meCall(const Form& form)
{
    const auto token = form.find("access_token");
    // A missing token and a refused one both end as nullopt and get the same answer.
    const auto me = token == form.end() ? std::nullopt : userForToken(token->second);
    if (!me) {
        return fail(code::tokenRefused, "token refused");
    }
    const auto friends = friendsOf(me->id);
    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("user");
        writeUser(w, *me, ctx);
        w.Key("friends");
        w.StartArray();
        for (const auto& entry : friends) {
            writeUser(w, entry, ctx);
        }
        w.EndArray();
    });
}

Reply SocialSimulator::requestDialogCall(const Form& form)
{
    const auto token = form.find("access_token");
    const auto me = token == form.end() ? std::nullopt : userForToken(token->second);
    if (!me) {
        return fail(code::tokenRefused, "token refused");
    }
    // The set answers "is this a friend?" for the filter below; the vector keeps friendsOf's id
    // order for the default choice.
    std::set<std::string> friendIds;
    std::vector<std::string> everyFriend;
    for (const auto& entry : friendsOf(me->id)) {
        friendIds.insert(entry.id);
        everyFriend.push_back(entry.id);
    }
    // Without a choice the dialog picks every friend.
    const auto chosen = form.find("friend_ids");
    const auto ids = chosen == form.end() ? std::optional(everyFriend) : parseIdList(chosen->second);
    if (!ids) {
        return fail(code::badField, "bad friend list");
    }
    // The dialog only lets a user pick friends; it answers the ids joined by ",".
    std::string answer;
    // Ids that aren't friends are dropped silently instead of failing the call: if the user picks
    // demo_cleo and a stranger, the answer is "demo_cleo". When nobody remains, the call still
    // succeeds with an empty string.
    for (const auto& id : *ids) {
        if (friendIds.count(id) != 0) {
            if (!answer.empty()) {
                answer.push_back(',');
            }
            answer += id;
        }
    }
    return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "ids", answer); });
}

Reply SocialSimulator::postCall(const Form& form)
{
    const auto token = form.find("access_token");
    const auto me = token == form.end() ? std::nullopt : userForToken(token->second);
    if (!me) {
        return fail(code::tokenRefused, "token refused");
    }
    // One flag is shared by the three field() calls and tested once after them.
    bool tooLong = false;
    const auto message = field(form, "message", maxTextField, tooLong).value_or("");
    const auto picture = field(form, "picture", maxTextField, tooLong).value_or("");
    const auto link = field(form, "link", maxTextField, tooLong).value_or("");
    // A post needs at least one of message, picture and link; absent fields have become empty
    // strings by now.
    if (tooLong || (message.empty() && picture.empty() && link.empty()) || !isValidUtf8(message)) {
        return fail(code::badField, "empty or oversized post");
    }
    auto statement = ctx.db.prepare(
        "INSERT INTO social_posts (user_id, message, picture, link, posted_at) VALUES (?, ?, ?, ?, ?) RETURNING id");
    // RETURNING makes the insert yield a row, so step() is used instead of run(): true means the
    // post was stored and its id can be read from column 0.
    if (!statement.bind(1, me->id)
             .bind(2, message)
             .bind(3, picture)
             .bind(4, link)
             .bind(5, ctx.clock.nowSeconds())
             .step()) {
        return fail(code::badField, "storage failure");
    }
    const auto id = statement.integer(0);
    return jsonReply(code::ok, [&](JsonWriter& w) { put(w, "id", id); });
}

Reply SocialSimulator::feedCall()
{
    struct Post {
        std::int64_t id;
        std::string user, message, picture, link;
        std::int64_t at;
    };
    std::vector<Post> posts;
    // Ordering by descending id puts the latest posts first, and the limit bounds the reply
    // however large the table grows.
    auto statement = ctx.db.prepare(
        "SELECT id, user_id, message, picture, link, posted_at FROM social_posts ORDER BY id DESC LIMIT 100");
    while (statement.step()) {
        posts.push_back(Post { statement.integer(0), statement.text(1), statement.text(2), statement.text(3),
                               statement.text(4), statement.integer(5) });
    }
    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("posts");
        w.StartArray();
        for (const auto& post : posts) {
            w.StartObject();
            put(w, "id", post.id);
            put(w, "user_id", post.user);
            put(w, "message", post.message);
            put(w, "picture", post.picture);
            put(w, "link", post.link);
            put(w, "time", post.at);
            w.EndObject();
        }
        w.EndArray();
    });
}

} // namespace bbs
