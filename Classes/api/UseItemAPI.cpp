/*
 * Buys an item on the server and announces the result under a notification that depends on the
 * kind of item. The kind is sent as the item's id and later looked up in a table for its display
 * name and notification. The label travels along purely for the analytics reports, which are made
 * before listeners hear of the purchase.
 */
#include "api/UseItemAPI.h"

#include "frame/GoogleAnalyticsUtils.h"
#include "frame/NotificationNames.h"
#include "model/RecordReading.h"

#include "host/AnalyticsRecorder.h"

namespace {

struct ItemKind {
    const char* kind;
    const char* itemName;
    const char* notification;
};

// Kinds "3" and "4" share a name and a notification, so a listener cannot tell them apart by the
// notification alone. Kinds must stay distinct, because the lookup in parse runs to the end and a
// later match would win.
const ItemKind kItemKinds[] = {
    { "1", "\xE7\x94\xA8\xE5\xA4\xBE\xE5\xAD\x90", USE_ITEM_BY_CLIP_API_NAME },
    { "2", "\xE5\x92\xAC\xE4\xB8\x89\xE5\x8F\xA3", USE_ITEM_BY_BITE_API_NAME },
    { "3", "\xE6\x89\x93\xE9\x96\x8B\xE9\x97\x9C\xE5\x8D\xA1", USE_ITEM_BY_OPEN_CHAPTER_API_NAME },
    { "4", "\xE6\x89\x93\xE9\x96\x8B\xE9\x97\x9C\xE5\x8D\xA1", USE_ITEM_BY_OPEN_CHAPTER_API_NAME },
};

} // namespace

UseItemAPI* UseItemAPI::create(const std::string& analyticsLabel, const std::string& itemKind)
{
    return adopt(new UseItemAPI(analyticsLabel, itemKind));
}

UseItemAPI::UseItemAPI(std::string analyticsLabel, std::string itemKind)
    : APIBase("props/use", Method::Post)
    , label(std::move(analyticsLabel))
    , kind(std::move(itemKind))
{
    setReplyHandler(this, &UseItemAPI::parse);
}

void UseItemAPI::start()
{
    std::string session = sid();
    if (session.empty() || kind.empty())
        return abandon();
    send(FormBody().add("sid", session).add("prop_id", kind).text());
}

void UseItemAPI::onSidErrorHandle()
{
    // The label goes along too, so that a purchase completed by the retry is reported with the
    // same question.
    retryAPI(create(label, kind));
}

void UseItemAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    record_reading::readInt(replyRoot(), "coins", coins);
    // A balance of 0 counts as a purchase, since the last coins may just have been spent. A
    // negative one is neither reported nor posted.
    if (coins >= 0) {
        const char* itemName = "";
        const char* notification = "";
        for (const ItemKind& entry : kItemKinds) {
            if (kind == entry.kind) {
                itemName = entry.itemName;
                notification = entry.notification;
            }
        }
        host::AnalyticsRecorder::shared().logEvent("useItemEvent",
                                                   { { "propName", std::string(itemName) }, { "question", label } });
        GoogleAnalyticsUtils::sendEvent("useItemEvent", itemName, label.c_str(), 1);
        post(notification);
    }
    release();
}
