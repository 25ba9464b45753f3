#pragma once

#include "api/APIBase.h"
#include "model/PurchaseItem.h"

#include <string>
#include <vector>

// Fetches the shop's products (kind 0), the chapter pack list (1) or the promotion state (2)
// ("game/retrieve_data"). Each of the three members present in the reply posts its own
// notification, in the order shop items, chapter packs, promotion.
class RetrieveDataAPI : public APIBase {
public:
    enum Kind : int32_t { Purchase = 0, QuestionPacks = 1, Promotion = 2 };

    static RetrieveDataAPI* create(int32_t kind);
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    std::vector<PurchaseItem> getPurchaseItemList() const { return purchaseItems; }
    // Pack paths, index 0 for chapter 1; an element without its numbered member gives an empty
    // path, so that every later chapter keeps its index.
    std::vector<std::string> getQuestionFileUrlList() const { return questionFileUrls; }
    bool hasPromotionActivity() const { return promotion; }
    std::string getPromotionFileUrl() const { return promotionFileUrl; }

private:
    explicit RetrieveDataAPI(int32_t kind);

    int32_t kind;
    std::vector<PurchaseItem> purchaseItems;
    std::vector<std::string> questionFileUrls;
    bool promotion = false;
    std::string promotionFileUrl;
};
