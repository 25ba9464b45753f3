#pragma once

#include <optional>
#include <string>
#include <vector>

namespace desktop {

// The command line of the `bonbrix` runner.
struct RunnerOptions {
    // No window: a fixed frame step and an offscreen picture.
    bool headless = false;
    // Frames to run before quitting; 0 runs until the game ends or the window is closed.
    long frames = 0;
    int fps = 60;
    // Where screenshots go (none when empty): a PNG every `screenshotEvery` frames, and one at the end.
    std::string screenshotDir;
    long screenshotEvery = 0;
    // The game server's API base URL; empty starts the embedded reference server.
    std::string serverUrl;
    // The content server's base address; empty takes the embedded server's or the one next to
    // --server ("content/" beside "api/").
    std::string contentUrl;
    // The writable folder; empty takes the default data folder.
    std::string dataDir;
    int width = 640;
    int height = 960;
    // The simulated social-network user the host signs in as.
    std::string socialUser = "demo_amy";
    // The generated assets; empty takes the build's folder.
    std::string assetsDir;
    // A font table settings file ("name = file" lines), applied over the defaults.
    std::string fontsFile;
    // The device identifier the host hands the game (empty: a random one).
    std::string deviceUuid;
    // Headless, driven by line commands on standard input, answered on standard output.
    bool control = false;
    // With --control: every input event given (touches, keys, typing, background and
    // foreground, the network switch, the pictures taken) is written here, each with the frame
    // it came before.
    std::string recordFile;
    // Headless: plays such a file back at the fixed frame step (frames wait for outside work as
    // in control mode), then ends. Its pictures go into screenshotDir under their names.
    std::string replayFile;
    // The game's clock reads these seconds since the epoch at start and moves only with the
    // frames (1/fps each); 0 keeps the system clock. Same start and same input: same screens.
    long clockStart = 0;
    // A wrong answer on the question board also shakes the answer slots (not only the red flash).
    bool shakeWrongAnswers = false;
    bool help = false;
};

// Reads the arguments (without the program name). Nothing, with the reason in `error`, for an
// unknown option, a missing or malformed value.
std::optional<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& arguments, std::string& error);

const char* runnerUsage();

// The origin ("http://host:port") of an address; empty when it is not an http address.
std::string originOf(const std::string& url);

} // namespace desktop
