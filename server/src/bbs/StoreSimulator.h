#pragma once

#include "bbs/Accounts.h"

namespace bbs {

// The stand-in app store the desktop host buys from: it makes signed purchases, lists the ones not
// consumed yet and consumes them. "account/charge" checks the signature it makes.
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
    // A new purchase of a known product; nullopt for an unknown one.
    std::optional<Purchase> purchase(const std::string& productId);

    Reply productsCall();
    Reply purchaseCall(const Form& form);
    Reply purchasesCall();
    Reply consumeCall(const Form& form);

private:
    ServerContext& ctx;
};

} // namespace bbs
