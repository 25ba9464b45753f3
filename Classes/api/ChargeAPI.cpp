/*
 * Posts a purchase receipt to the server, reads "coins" from the reply and reports the outcome
 * under notifications of its own; the coins a product is worth are worked out locally from its
 * identifier.
 */
#include "api/ChargeAPI.h"

#include "frame/NotificationNames.h"
#include "model/RecordReading.h"
#include "Utils/StringUtils.h"

#include "stage/Log.h"

#include <cstdlib>

ChargeAPI* ChargeAPI::create(const std::string& type, const std::string& receipt, const std::string& signature,
                             const std::string& itemID, const std::string& network)
{
    return adopt(new ChargeAPI(type, receipt, signature, itemID, network));
}

ChargeAPI::ChargeAPI(std::string purchaseType, std::string receiptText, std::string signatureText,
                     std::string productID, std::string networkValue)
    : APIBase("account/charge", Method::Post)
    , type(std::move(purchaseType))
    , receipt(std::move(receiptText))
    , signature(std::move(signatureText))
    , itemID(std::move(productID))
    , network(std::move(networkValue))
{
    setReplyHandler(this, &ChargeAPI::parse);
}

void ChargeAPI::start()
{
    std::string session = sid();
    // Signature and network may be empty: an empty signature is left out, while network is sent
    // even as "network=".
    if (session.empty() || type.empty() || receipt.empty())
        return abandon();
    FormBody body;
    body.add("sid", session)
        .add("type", type)
        .add("receipt", receipt)
        .addRaw("network", network)
        .addIfNotEmpty("signature", signature);
    send(body.text());
}

void ChargeAPI::onSidErrorHandle()
{
    retryAPI(create(type, receipt, signature, itemID, network));
}

void ChargeAPI::onRenewalFailed(int32_t loginStatus)
{
    // Runs on the fresh, never sent call; failWith also releases it.
    failWith(loginStatus, CHAREGE_ERROR_DELEGATE_NAME);
}

void ChargeAPI::parse(stage::HttpClient*, stage::HttpResponse* response)
{
    // -2 goes on to CHARGE_API_NAME like a success, with getStatusCode() still giving -2.
    if (!judgeOwnEnvelope(response, CHAREGE_ERROR_DELEGATE_NAME, true, { -2 }))
        return;
    record_reading::readInt(replyRoot(), "coins", coins);
    post(CHARGE_API_NAME);
    release();
}

int32_t ChargeAPI::getRechargeCoins()
{
    stage::log("itemID: %s", itemID.c_str());
    std::vector<std::string> pieces = split(itemID, "_");
    // With "a_b_c_500" the fourth piece gives 500; "a_b_c" has three pieces and gives 0.
    rechargeCoins = pieces.size() >= 4 ? static_cast<int32_t>(std::strtol(pieces[3].c_str(), nullptr, 10)) : 0;
    return rechargeCoins;
}
