#pragma once

#include "stage/JsonTree.h"

#include <cstdint>
#include <string>

// One row of the coin shop: a store product, or the shop's own free-coins row.
class PurchaseItem {
public:
    PurchaseItem() = default;
    PurchaseItem(const PurchaseItem&) = default;
    PurchaseItem& operator=(const PurchaseItem&) = default;
    virtual ~PurchaseItem() = default;

    void parse(const stage::JsonItem& object);

    std::string itemID;
    std::string title;
    std::string price;
    std::string button_item_normal;
    std::string button_item_pressed;
    std::string view_discount;
    // 1 for the shop's own free-coins row, 0 for a store product; never read from a reply.
    int32_t isFreeItem = 0;
};
