/*
 * Fills the six texts of a shop row from a JSON object, each from the member of the same name;
 * isFreeItem keeps its value.
 */
#include "model/PurchaseItem.h"

#include "model/RecordReading.h"

void PurchaseItem::parse(const stage::JsonItem& object)
{
    using namespace record_reading;
    readText(object, "itemID", itemID);
    readText(object, "title", title);
    readText(object, "price", price);
    readText(object, "button_item_normal", button_item_normal);
    readText(object, "button_item_pressed", button_item_pressed);
    readText(object, "view_discount", view_discount);
}
