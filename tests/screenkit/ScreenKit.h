#pragma once

// The screen test kit: a seeded reference server as a child process, the game in this process on
// the desktop host with a headless player's hands, and the runner as a driven child process.
//
// How to write a screen test (link `screenkit`; a suite is a folder tests/screens_<area>):
//
//   using namespace screenkit;
//   Seed seed;
//   seed.device("kit-device").level(45).coins(500).chapters(2);  // the player the game logs in as
//   TestServer server(seed);                  // bonbrix-server on a free loopback port, seeded
//   GameRun game(server);                     // the game launched headless against it
//   ASSERT_TRUE(game.untilShown(by::name("loginPlayButton")));
//   ASSERT_TRUE(game.tap(by::title("Play")));
//   ASSERT_TRUE(game.untilNotification(USER_STATUS_API_NAME));
//   EXPECT_EQ(game.text(by::name("coinLabel")), "500");
//   game.capture("login-after-play");         // a gallery picture (scripts/gallery); open and look
//
// Failures, network off, the next day: server.stop() / server.restart(), game.setNetwork(false),
// game.passTime(86400). Kill and restart: RunnerProcess (RunnerProcess.h). Share one TestServer
// per fixture (SetUpTestSuite) where the tests do not disturb each other.

#include "GameRun.h"
#include "RunnerProcess.h"
#include "Seed.h"
#include "TestServer.h"

#include "desktop/ScreenDriver.h"
#include "frame/NotificationNames.h"

namespace screenkit {

// Selectors, as in by::name("mapBackButton"), by::title("OK"), by::picture("button_back.png"),
// by::text("Level 45").
namespace by {
inline desktop::Selector name(std::string value)
{
    return desktop::Selector::name(std::move(value));
}
inline desktop::Selector title(std::string value)
{
    return desktop::Selector::title(std::move(value));
}
inline desktop::Selector picture(std::string value)
{
    return desktop::Selector::picture(std::move(value));
}
inline desktop::Selector text(std::string value)
{
    return desktop::Selector::text(std::move(value));
}
} // namespace by

} // namespace screenkit
