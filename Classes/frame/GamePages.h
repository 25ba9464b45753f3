#pragma once

#include <string>

// Addresses of the web pages the game opens outside itself (through the host's openUrl). The fan
// page and the web host are settings (AppSettings); the gift list and the feedback form are pages
// of the game server, reached on the host of the API base URL over TLS (plain HTTP is kept for a
// server on this machine, as the reference server is). Main thread only.
class GamePages {
public:
    static std::string fanPage();
    // The game's application page on the social network, the link of the feed posts.
    static std::string applicationPage();
    // The game's page in the app store.
    static std::string storePage();
    // `path` (such as "fb_img/level_max.png") on the share-picture server.
    static std::string sharePicture(const std::string& path);
    // "terms_en.html" on the game's web host.
    static std::string termsPage();
    // "event/gift_list?user=" and the feedback id.
    static std::string giftListPage(const std::string& feedbackID);
    // "mobile/feedback?user=" id "&ver=" version "&platform=android".
    static std::string feedbackPage(const std::string& feedbackID, const std::string& version);

    // The API base URL with "https" for any host but this machine's.
    static std::string gameServerPagesBase();
    // Scheme and host (with port) of an address, ending in "/": "http://h:1/api/" -> "http://h:1/".
    static std::string originOf(const std::string& url);
};
