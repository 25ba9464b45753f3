/*
 * Carries one request to the game server from construction to a posted result. The constructor
 * fixes address, method and header, a subclass binds its reply handler and calls send, and the
 * handler passes the reply to parse or judgeOwnEnvelope, which fill the shared reply tree and
 * statusCode. On true the subclass reads its members, posts and releases; on false the call has
 * already ended. An expired session goes through onSidErrorHandle and retryAPI, where a login
 * restarts a fresh call. FormBody builds the bodies the subclasses send.
 */
#include "api/APIBase.h"

#include "api/LoginAPI.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "frame/NotificationHandler.h"
#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "model/RecordReading.h"
#include "Utils/StringUtils.h"

#include "stage/HttpClient.h"
#include "stage/HttpResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

std::string& configuredBaseURL()
{
    static std::string url;
    return url;
}

// The envelope's "status" when it is a JSON number; anything else counts as no status. A number
// beyond the 32-bit range keeps its sign (clamped to the range), so that a huge negative status is
// still judged as a failure and a huge positive one as a success.
bool readStatus(const stage::JsonItem& root, int32_t& status)
{
    stage::JsonItem item = root.get("status");
    if (!item.isNumber())
        return false;
    if (auto whole = item.getInt()) {
        status = *whole;
        return true;
    }
    // Truncation goes toward zero and clamping comes before the cast, which would be undefined
    // outside the 32-bit range: -3000000000 ends as -2147483648.
    double cut = std::trunc(item.getDouble().value_or(0.0));
    status = static_cast<int32_t>(
        std::clamp<double>(cut, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return true;
}

// Every path is appended to the base address, so the address ends in "/" however it was given.
std::string withTrailingSlash(std::string url)
{
    // An empty text stays empty; as "/" it would count as a configured address and hide the
    // environment variable and the default.
    if (!url.empty() && url.back() != '/')
        url.push_back('/');
    return url;
}

} // namespace

std::string APIBase::getAPIBaseURL()
{
    if (!configuredBaseURL().empty())
        return configuredBaseURL();
    if (const char* fromEnvironment = std::getenv("BONBRIX_API_BASE_URL"); fromEnvironment && *fromEnvironment)
        return withTrailingSlash(fromEnvironment);
    return "http://127.0.0.1:28080/api/";
}

void APIBase::setAPIBaseURL(std::string url)
{
    configuredBaseURL() = withTrailingSlash(std::move(url));
}

APIBase::APIBase(std::string_view path, Method method, FormHeader header)
    : apiBaseURL(getAPIBaseURL())
    , request(stage::RefPtr<stage::HttpRequest>::adopt(new stage::HttpRequest()))
{
    // The address is fixed here, so a later setAPIBaseURL reaches new calls only.
    request->setUrl(apiBaseURL + std::string(path));
    request->setRequestType(method == Method::Post ? stage::HttpRequest::Type::Post : stage::HttpRequest::Type::Get);
    if (header == FormHeader::Yes)
        request->setHeaders({ "Content-Type: application/x-www-form-urlencoded" });
}

APIBase::~APIBase() = default;

void APIBase::appendToURL(std::string_view text)
{
    if (request)
        request->setUrl(request->getUrl() + std::string(text));
}

void APIBase::send(const std::string& body)
{
    if (!request)
        return;
    if (request->getRequestType() == stage::HttpRequest::Type::Post)
        request->setRequestData(body.data(), body.size());
    stage::HttpClient::getInstance()->send(request.get());
    // With the reference gone, a second send returns at once and a late appendToURL changes
    // nothing.
    request.reset();
}

void APIBase::post(const char* name)
{
    NotificationHandler::postNotificationOnMainThread(name, this);
}

void APIBase::failWith(int32_t code, const char* name)
{
    // The code is set before posting because observers read it from the call; release comes last
    // since it may drop the final reference.
    statusCode = code;
    post(name);
    release();
}

int32_t APIBase::transferFailureCode()
{
    return NetworkStatusCheckerUtils::isNetworkAvailable() ? kTransferFailedWithNetwork : kNoNetwork;
}

std::string APIBase::sid()
{
    return Player::shareInstance()->sid;
}

bool APIBase::parseBody(stage::HttpResponse* response)
{
    const auto& data = response->getResponseData();
    return reply.parse(std::string_view(data.data(), data.size())) && reply.root().isObject();
}

bool APIBase::parse(stage::HttpClient*, stage::HttpResponse* response)
{
    if (!response || !response->isSucceed()) {
        failWith(transferFailureCode(), ERROR_DELEGATE_NAME);
        return false;
    }
    if (!parseBody(response)) {
        failWith(kFailure, ERROR_DELEGATE_NAME);
        return false;
    }
    stage::JsonItem root = reply.root();
    if (root.hasMember("error_msg"))
        record_reading::readText(root, "error_msg", errorMessage);
    int32_t status = 0;
    if (!readStatus(root, status)) {
        failWith(kFailure, ERROR_DELEGATE_NAME);
        return false;
    }
    statusCode = status;
    // Tested before the general negative check, which would otherwise post -99 as a failure. The
    // handler runs before release because overrides copy this call's members into the fresh one.
    if (status == kSessionExpired) {
        onSidErrorHandle();
        release();
        return false;
    }
    if (status < 0) {
        // Other negative codes collapse to -1: -7 is posted as -1, while -5 stays -5.
        failWith(status == kTokenRefused ? kTokenRefused : kFailure, ERROR_DELEGATE_NAME);
        return false;
    }
    return true;
}

bool APIBase::judgeOwnEnvelope(stage::HttpResponse* response, const char* failureName, bool renew,
                               std::initializer_list<int32_t> accepted)
{
    if (!response || !response->isSucceed()) {
        failWith(transferFailureCode(), failureName);
        return false;
    }
    if (!parseBody(response)) {
        failWith(kFailure, failureName);
        return false;
    }
    stage::JsonItem root = reply.root();
    // A reply without "status" leaves statusCode at 0 and passes, unlike in parse, which fails it.
    if (root.hasMember("status") && !readStatus(root, statusCode)) {
        failWith(kFailure, failureName);
        return false;
    }
    if (statusCode == kSessionExpired) {
        if (renew)
            onSidErrorHandle();
        release();
        return false;
    }
    // An accepted code such as -2 for ChargeAPI returns true with statusCode still -2, so the
    // caller can tell it from a plain success.
    if (statusCode < 0 && std::find(accepted.begin(), accepted.end(), statusCode) == accepted.end()) {
        post(failureName);
        release();
        return false;
    }
    return true;
}

std::vector<std::string> APIBase::splitQuestionOrder(const std::string& text)
{
    if (text.empty())
        return {};
    std::vector<std::string> pieces = split(text, ",");
    if (pieces.back().empty())
        pieces.pop_back();
    return pieces;
}

void APIBase::onRenewalFailed(int32_t)
{
    release();
}

void APIBase::retryAPI(APIBase* call)
{
    Player* player = Player::shareInstance();
    // The login takes over the self-reference of `call` and starts it only after storing the new
    // sid, which its start() then reads from the profile.
    LoginAPI::create()->start(player->deviceUUID, player->facebookToken, player->deviceToken, "android", call);
}

FormBody& FormBody::add(std::string_view key, const std::string& value)
{
    return addRaw(key, zuURLEncode(value));
}

FormBody& FormBody::addIfNotEmpty(std::string_view key, const std::string& value)
{
    if (!value.empty())
        add(key, value);
    return *this;
}

FormBody& FormBody::addRaw(std::string_view key, std::string_view value)
{
    // The separator goes before every pair but the first: sid=a, then type=b, gives
    // "sid=a&type=b".
    if (!body.empty())
        body.push_back('&');
    body.append(key);
    body.push_back('=');
    body.append(value);
    return *this;
}
