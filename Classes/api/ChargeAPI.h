#pragma once

#include "api/APIBase.h"

#include <string>

// Hands a store purchase to the server so that it credits the coins ("account/charge"). Judges
// its own envelope and keeps the server's codes: -2 (already credited) counts as success; failures
// post "CHAREGE_ERROR_DELEGATE_NAME".
class ChargeAPI : public APIBase {
public:
    static ChargeAPI* create(const std::string& type, const std::string& receipt, const std::string& signature,
                             const std::string& itemID, const std::string& network);
    void start() override;
    void onSidErrorHandle() override;
    // A charge that cannot be renewed has failed like any other: "CHAREGE_ERROR_DELEGATE_NAME"
    // with the login's code, so that the purchase retry sends it again later and the shop stops
    // waiting for it.
    void onRenewalFailed(int32_t loginStatus) override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    int32_t getCoins() const { return coins; }
    std::string getReceipt() const { return receipt; }
    std::string getSignature() const { return signature; }
    std::string getItemID() const { return itemID; }
    // The coins the product gives: the fourth "_"-separated piece of its identifier; 0 when the
    // identifier has fewer pieces or that piece is not a number.
    int32_t getRechargeCoins();

private:
    ChargeAPI(std::string type, std::string receipt, std::string signature, std::string itemID, std::string network);

    std::string type;
    std::string receipt;
    std::string signature;
    std::string itemID;
    std::string network;
    int32_t coins = -1;
    int32_t rechargeCoins = 0;
};
