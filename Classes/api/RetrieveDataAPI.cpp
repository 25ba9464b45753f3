/*
 * Fetches one of three sorts of game data, chosen by the kind given at creation. The kind decides
 * just what is asked for; parse goes by the members it finds, so one reply can fill several
 * results and post several notifications. The call is released once, after the last of them.
 */
#include "api/RetrieveDataAPI.h"

#include "frame/NotificationNames.h"
#include "model/RecordReading.h"

#include <string>

RetrieveDataAPI* RetrieveDataAPI::create(int32_t kind)
{
    return adopt(new RetrieveDataAPI(kind));
}

RetrieveDataAPI::RetrieveDataAPI(int32_t dataKind)
    : APIBase("game/retrieve_data", Method::Post)
    , kind(dataKind)
{
    setReplyHandler(this, &RetrieveDataAPI::parse);
}

void RetrieveDataAPI::start()
{
    std::string session = sid();
    if (session.empty())
        return abandon();
    const char* type = "";
    // The number is turned into the server's word for it; a kind outside the three sends an empty
    // type.
    switch (kind) {
    case Purchase: type = "purchaseEvent"; break;
    case QuestionPacks: type = "questionEvent"; break;
    case Promotion: type = "promotionEvent"; break;
    default: break;
    }
    send(FormBody().add("sid", session).add("type", type).text());
}

void RetrieveDataAPI::onSidErrorHandle()
{
    // The fresh call needs the same kind, or it would ask for other data.
    retryAPI(create(kind));
}

void RetrieveDataAPI::parse(stage::HttpClient* client, stage::HttpResponse* response)
{
    if (!APIBase::parse(client, response))
        return;
    stage::JsonItem root = replyRoot();

    if (root.hasMember("shop_items")) {
        purchaseItems = record_reading::parseEach<PurchaseItem>(root.get("shop_items"));
        post(RETRIEVE_PURCHASE_DATA_NAME);
    }

    if (root.hasMember("chapter")) {
        questionFileUrls.clear();
        stage::JsonItem chapters = root.get("chapter");
        std::size_t count = chapters.isArray() ? chapters.size() : 0;
        for (std::size_t j = 0; j < count; ++j) {
            std::string path;
            // Each element names its path by its own chapter number: [{"1": "a"}, {"2": "b"}]
            // gives "a" at index 0 and "b" at index 1. The push below runs even when no text was
            // found, which keeps the later indexes right.
            auto text = chapters.at(j).get(std::to_string(j + 1)).getString();
            if (text)
                path.assign(text->data(), text->size());
            questionFileUrls.push_back(std::move(path));
        }
        post(RETRIEVE_QUESTION_DATA_NAME);
    }

    if (root.hasMember("hasPromotion")) {
        auto flag = root.get("hasPromotion").getDouble();
        // A value that yields no number counts as no promotion, as 0 does. The notification is
        // posted either way, so listeners also learn that none is running.
        promotion = flag && *flag != 0.0;
        if (promotion) {
            if (auto path = root.get("promotionEvent").getString())
                promotionFileUrl.assign(path->data(), path->size());
        }
        post(RETRIEVE_PROMOTION_DATA_NAME);
    }

    release();
}
