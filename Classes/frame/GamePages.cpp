/*
 * Puts together the web addresses the game opens or shares, from the settings and the game
 * server's base URL. Some pages are settings returned as they are; the share picture and the terms
 * page fall back to a server address when their own setting is empty. The pieces are joined as
 * plain text, so a base has to end in a slash before a relative path is added.
 */
#include "frame/GamePages.h"

#include "api/APIBase.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/AppSettings.h"
#include "Utils/StringUtils.h"

#include <string_view>

namespace {

constexpr std::string_view kHttp = "http://";

// The port is cut at the first colon, so "localhost:8080" is compared as "localhost". A bracketed
// IPv6 address has colons of its own and would be cut to "[", so it is tested on the uncut text.
bool isThisMachine(std::string_view hostAndPort)
{
    std::string_view host = hostAndPort.substr(0, hostAndPort.find(':'));
    return host == "127.0.0.1" || host == "localhost" || hostAndPort.starts_with("[::1]");
}

} // namespace

std::string GamePages::originOf(const std::string& url)
{
    std::size_t schemeEnd = url.find("://");
    std::size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    std::size_t pathStart = url.find('/', hostStart);
    return url.substr(0, pathStart) + "/";
}

std::string GamePages::gameServerPagesBase()
{
    std::string base = APIBase::getAPIBaseURL();
    if (base.starts_with(kHttp)) {
        std::string_view rest = std::string_view(base).substr(kHttp.size());
        if (!isThisMachine(rest.substr(0, rest.find('/'))))
            base = "https://" + std::string(rest);
    }
    return base;
}

std::string GamePages::fanPage()
{
    return AppSettings::current().fanPageUrl;
}

std::string GamePages::applicationPage()
{
    return AppSettings::current().facebookAppPageUrl;
}

std::string GamePages::storePage()
{
    return AppSettings::current().storePageUrl;
}

std::string GamePages::sharePicture(const std::string& path)
{
    std::string server = AppSettings::current().sharePictureServerUrl;
    if (server.empty())
        server = ZuQuestionFileDownloader::getContentServerBase();
    // The empty test guards back(), which is undefined on an empty string. When both sources are
    // empty, the result is `path` alone.
    if (!server.empty() && server.back() != '/')
        server.push_back('/');
    return server + path;
}

std::string GamePages::termsPage()
{
    std::string host = AppSettings::current().webHostUrl;
    if (host.empty())
        host = originOf(gameServerPagesBase());
    // back() is valid here, since originOf() adds a slash even to an empty address.
    if (host.back() != '/')
        host.push_back('/');
    return host + "terms_en.html";
}

std::string GamePages::giftListPage(const std::string& feedbackID)
{
    return gameServerPagesBase() + "event/gift_list?user=" + zuURLEncode(feedbackID);
}

std::string GamePages::feedbackPage(const std::string& feedbackID, const std::string& version)
{
    // Only the id is escaped; `version` goes in as given and must already be fit for a query
    // value.
    return gameServerPagesBase() + "mobile/feedback?user=" + zuURLEncode(feedbackID) + "&ver=" + version
        + "&platform=android";
}
