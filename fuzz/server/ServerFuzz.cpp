// Feeds arbitrary request text to the game API: the first byte picks the call, the rest is decoded
// as a form body, with a valid session added so the calls get past the session check. Every reply
// must be a JSON object with an integer "status".

#include "bbs/GameApi.h"
#include "bbs/SocialApi.h"
#include "bbs/WebPages.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <memory>

namespace {

// Holds the database, settings, clock and login that the inputs share. Members are destroyed in
// reverse order, so ctx goes before the db, settings and clock it is built from; keep it declared
// after them.
struct World {
    World()
    {
        std::string error;
        db = bbs::openDatabase(":memory:", error);
        if (!db) {
            std::abort();
        }
        std::vector<std::string> warnings;
        ctx = std::make_unique<bbs::ServerContext>(bbs::ServerContext {
            *db, settings, bbs::loadContentCatalog("/nonexistent", warnings), clock, "http://fuzz" });
        // Needs ctx, so it runs last; the sid in this reply is what later inputs send as their
        // session.
        const auto reply = bbs::GameApi(*ctx).login({ { "uuid", "fuzz-device" } });
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        sid = document["sid"].GetString();
    }
    std::unique_ptr<bbs::Database> db;
    bbs::Settings settings;
    bbs::ManualClock clock;
    std::unique_ptr<bbs::ServerContext> ctx;
    std::string sid;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first input and kept for the whole process, so whatever one call stores is
    // still there for later inputs, and a failure can depend on the inputs before it.
    static World world;
    // An empty input has no first byte to read, and size - 1 would wrap round.
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    bbs::Form form = bbs::parseFormText(text);
    (void)bbs::parseIdList(text);
    (void)bbs::isSafeRelativePath(text);
    // The top bit decides whether the session is added: 0x03 calls retrieveData with it, 0x83
    // makes the same call without it.
    if ((data[0] & 0x80) == 0) {
        form.emplace("sid", world.sid);
    }
    bbs::GameApi game(*world.ctx);
    bbs::SocialApi social(*world.ctx);
    bbs::Reply reply;
    // Only the low four bits count, so 0x02 and 0x12 both reach updateAccount. Value 15 takes the
    // default branch, which returns before the JSON check.
    switch (data[0] % 16) {
    case 0: reply = game.login(form); break;
    case 1: reply = game.status(form); break;
    case 2: reply = game.updateAccount(form); break;
    case 3: reply = game.retrieveData(form); break;
    case 4: reply = game.useItem(form); break;
    case 5: reply = game.openChapter(form); break;
    case 6: reply = game.bonus(form); break;
    case 7: reply = game.charge(form); break;
    case 8: reply = social.requestList(form); break;
    case 9: reply = social.approveRequest(form); break;
    case 10: reply = social.freeBiteUse(form); break;
    case 11: reply = social.freeBiteRequest(form); break;
    case 12: reply = social.shareLink(form); break;
    case 13: reply = social.mapChapterInfo(form); break;
    case 14: reply = social.mapRanking(form); break;
    default: (void)bbs::WebPages(*world.ctx).feedbackForm(form); return 0;
    }
    rapidjson::Document document;
    document.Parse(reply.body.c_str(), reply.body.size());
    // The order matters: members may only be looked up once the document is known to be an object,
    // and "status" only read once it exists.
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("status")
        || !document["status"].IsInt()) {
        std::abort();
    }
    return 0;
}
