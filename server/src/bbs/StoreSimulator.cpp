/*
 * Sells products from the settings without a real store: a purchase becomes a piece of JSON text
 * with an HMAC over exactly that text, kept as a row of store_purchases. That text is both the
 * receipt and the key to the row, so the host sends it back unchanged to consume the purchase. A
 * row starts out open, purchasesCall lists it to its buyer while its consumed column is 0, and
 * consumeCall sets the column once. The calls share only the database row and take the buyer from
 * the request through buyerOf.
 */
#include "bbs/StoreSimulator.h"

#include "bbs/Crypto.h"

namespace bbs {

namespace {

// The "buyer" field: letters, digits, "_", "-", "." and "@", at most 64 bytes; empty when absent.
std::optional<std::string> buyerOf(const Form& form)
{
    const auto found = form.find("buyer");
    if (found == form.end()) {
        return std::string();
    }
    // The limit counts bytes. An empty value passes both checks, so "buyer=" and no buyer at all
    // give the same result, while nullopt is kept for malformed input.
    if (found->second.size() > 64
        || found->second.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.@")
            != std::string::npos) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace

std::optional<StoreSimulator::Purchase> StoreSimulator::purchase(const std::string& productId, const std::string& buyer)
{
    // Looked up before anything is written, so an unknown product leaves no row.
    const Product* product = ctx.settings.findProduct(productId);
    if (product == nullptr) {
        return std::nullopt;
    }
    const std::string orderId = "SIM." + randomHex(10);
    const auto now = ctx.clock.nowSeconds();
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    put(w, "orderId", orderId);
    put(w, "productId", product->id);
    // The receipt carries milliseconds and bought_at whole seconds: 1700000000 becomes
    // 1700000000000 here.
    put(w, "purchaseTime", now * 1000);
    put(w, "purchaseState", 0);
    put(w, "purchaseToken", randomHex(16));
    if (!buyer.empty()) {
        put(w, "buyer", buyer); // the store account, as real purchase data names it
    }
    w.EndObject();
    Purchase made { std::string(buffer.GetString(), buffer.GetSize()), "" };
    // The signature covers these exact bytes. The same string is stored and returned, because
    // writing the JSON again with another order or spacing would no longer match it.
    made.signature = hmacSha256Base64(ctx.settings.storeKey, made.purchaseData);
    auto statement = ctx.db.prepare("INSERT INTO store_purchases (order_id, product_id, purchase_data, signature, "
                                    "bought_at, buyer) VALUES (?, ?, ?, ?, ?, ?)");
    // If the insert fails, the signed text is not handed out, since a purchase without a row could
    // be neither listed nor consumed.
    if (!statement.bind(1, orderId)
             .bind(2, product->id)
             .bind(3, made.purchaseData)
             .bind(4, made.signature)
             .bind(5, now)
             .bind(6, buyer)
             .run()) {
        return std::nullopt;
    }
    return made;
}

Reply StoreSimulator::productsCall()
{
    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("products");
        w.StartArray();
        for (const auto& product : ctx.settings.products) {
            w.StartObject();
            put(w, "itemID", product.id);
            put(w, "coins", product.coins);
            put(w, "cents", product.cents);
            put(w, "title", product.title);
            w.EndObject();
        }
        w.EndArray();
    });
}

Reply StoreSimulator::purchaseCall(const Form& form)
{
    const auto product = form.find("product_id");
    const auto buyer = buyerOf(form);
    if (!buyer) {
        return fail(code::badField, "bad buyer");
    }
    // The iterator is read only after the test against end(). A request without product_id ends in
    // the same reply as an unknown product.
    const auto made = product == form.end() ? std::nullopt : purchase(product->second, *buyer);
    if (!made) {
        return fail(code::badField, "unknown product");
    }
    return jsonReply(code::ok, [&](JsonWriter& w) {
        put(w, "purchase_data", made->purchaseData);
        put(w, "signature", made->signature);
    });
}

Reply StoreSimulator::purchasesCall(const Form& query)
{
    const auto buyer = buyerOf(query);
    if (!buyer) {
        return fail(code::badField, "bad buyer");
    }
    std::vector<Purchase> open;
    // Purchases made in the same second share bought_at, so order_id settles their order and the
    // list stays stable between calls. A request without a buyer asks for the rows of the empty
    // buyer, not for those of everyone.
    auto statement
        = ctx.db.prepare("SELECT purchase_data, signature FROM store_purchases WHERE consumed = 0 AND buyer = ? "
                         "ORDER BY bought_at, order_id");
    statement.bind(1, *buyer);
    while (statement.step()) {
        open.push_back(Purchase { statement.text(0), statement.text(1) });
    }
    return jsonReply(code::ok, [&](JsonWriter& w) {
        w.Key("purchases");
        w.StartArray();
        for (const auto& entry : open) {
            w.StartObject();
            put(w, "purchase_data", entry.purchaseData);
            put(w, "signature", entry.signature);
            w.EndObject();
        }
        w.EndArray();
    });
}

Reply StoreSimulator::consumeCall(const Form& form)
{
    bool tooLong = false;
    const auto data = field(form, "purchase_data", maxReceiptField, tooLong);
    const auto buyer = buyerOf(form);
    if (!data || !buyer) {
        return fail(code::badField, "missing or oversized purchase_data, or bad buyer");
    }
    auto statement = ctx.db.prepare(
        "UPDATE store_purchases SET consumed = 1 WHERE purchase_data = ? AND consumed = 0 AND buyer = ?");
    // Looking up and marking are one statement, so a purchase is consumed once. An update that
    // matches nothing still runs without error, hence the row count: the first call changes 1 row
    // and succeeds, a repeat or another buyer's call changes 0 and is refused.
    if (!statement.bind(1, *data).bind(2, *buyer).run() || ctx.db.changes() != 1) {
        return fail(code::badField, "unknown or already consumed purchase");
    }
    return okReply();
}

} // namespace bbs
