#pragma once

#include <string>

// Values the application is started with. The keys and ids are settings: the defaults below are
// this build's values, and a runner may replace any of them (from its own configuration) before
// the first surface is created. None of them is ever logged.
struct AppSettings {
    // 20 upper-case letters and digits.
    std::string flurryApiKey = "BRXK7Q2M9WZ4T1H6N3PD";
    // A lower-case UUID.
    std::string tapjoyAppId = "3f9c2a71-8b4e-4d6a-b1f0-7e2c5d9a4b13";
    // 20 mixed-case letters and digits.
    std::string tapjoySecretKey = "qT7vLm2XpR9sKd4WzF8h";
    // 15 decimal digits.
    std::string facebookAppId = "284719365028417";
    // The game's fan page on the social network.
    std::string fanPageUrl = "https://social.bonbrix.example/pages/bonbrix";
    // The game's web host (an address ending in "/"), which serves the terms page; empty: the game
    // server's own host.
    std::string webHostUrl;
    // The game's application page on the social network: the link of every post to the feed.
    std::string facebookAppPageUrl = "https://social.bonbrix.example/apps/bonbrix";
    // The game's details page in the app store (the rating button).
    std::string storePageUrl = "https://store.bonbrix.example/details?id=com.velorn.pralinko";
    // Where the pictures shown with the posts are served (an address ending in "/", holding
    // "fb_img/"); empty: the content server's base address, which serves them with the packs.
    std::string sharePictureServerUrl;
    // The chat application's public text-sharing page: the message follows its final "?".
    std::string lineSharePageUrl = "https://chat.bonbrix.example/R/msg/text/?";

    // A wrong answer on the question board also shakes the answer slots, so that the feedback
    // does not rest on the red flash alone. Off unless the player asks for it.
    bool shakeSlotsOnWrongAnswer = false;

    // The process-wide settings. Main thread only.
    static AppSettings& current();
};
