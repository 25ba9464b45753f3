#pragma once

#include "bbs/Accounts.h"

namespace bbs {

// The stand-in app store the desktop host buys from: it makes signed purchases, lists the ones not
// consumed yet and consumes them. "account/charge" checks the signature it makes. Each purchase
// belongs to its buyer: a buyer lists and consumes only their own.
class StoreSimulator {
public:
    explicit StoreSimulator(ServerContext& context)
        : ctx(context)
    {
    }

    struct Purchase {
        std::string purchaseData;
        std::string signature;
    };
    // A new purchase of a known product by `buyer` (the store account the host says buys); nullopt
    // for an unknown product.
    std::optional<Purchase> purchase(const std::string& productId, const std::string& buyer = "");

    Reply productsCall();
    Reply purchaseCall(const Form& form);
    Reply purchasesCall(const Form& query);
    Reply consumeCall(const Form& form);

private:
    ServerContext& ctx;
};

} // namespace bbs
