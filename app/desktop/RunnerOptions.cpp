/*
 * Turns the runner's argument list into a RunnerOptions value, or into a one-sentence reason for
 * refusing it. The arguments are read left to right in one pass: plain flags are handled first,
 * then options that consume the following argument, whose values go through small helpers for
 * number ranges and http addresses. Rules that tie two options together are checked after the
 * pass, so their order on the command line does not matter. Nothing is opened or contacted here:
 * folders, files and addresses are handed on as text.
 */
#include "desktop/RunnerOptions.h"

#include <charconv>

namespace desktop {

namespace {

// Accepts a whole decimal number from minimum to maximum, both included. from_chars takes no
// leading space or plus sign, and comparing its end with the end of the text refuses trailing
// characters, so "60" passes while "60x", "+60" and "" fail. On failure value keeps what it had,
// so a default survives.
bool readNumber(const std::string& text, long minimum, long maximum, long& value)
{
    long parsed = 0;
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (problem != std::errc() || end != text.data() + text.size() || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

bool isHttpAddress(const std::string& url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

std::string withSlash(std::string url)
{
    if (!url.empty() && url.back() != '/')
        url += '/';
    return url;
}

} // namespace

const char* runnerUsage()
{
    return "usage: bonbrix [--headless] [--frames N] [--fps N] [--screenshot-dir DIR] [--screenshot-every K]\n"
           "               [--server URL] [--content URL] [--data DIR] [--size WxH] [--social-user ID]\n"
           "               [--assets DIR] [--fonts FILE] [--device-uuid ID] [--control]\n"
           "               [--shake-wrong-answers] [--record FILE] [--replay FILE] [--clock-start SECONDS]\n"
           "  --server URL   the game server's API base URL (default: an embedded reference server on loopback)\n"
           "  --content URL  the content server's base address\n"
           "  --data DIR     the writable folder (default: the user's data folder)\n"
           "  --control      headless, driven by line commands on standard input (see app/README.md)\n"
           "  --record FILE  with --control: writes every input event with its frame number to FILE\n"
           "  --replay FILE  headless: plays a recorded FILE back at the fixed frame step, then ends\n"
           "  --clock-start SECONDS  the game's clock starts there and moves only with the frames\n"
           "  --shake-wrong-answers  a wrong answer also shakes the answer slots, not only flashes them red\n"
           "  in a window, F9 switches the network off and on\n";
}

std::string originOf(const std::string& url)
{
    if (!isHttpAddress(url))
        return {};
    std::size_t start = url.find("://") + 3;
    std::size_t end = url.find('/', start);
    return url.substr(0, end);
}

// The first problem ends the parse, with error set; on success error is left untouched. An option
// given twice keeps its last value.
std::optional<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& arguments, std::string& error)
{
    RunnerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--headless") {
            options.headless = true;
            continue;
        }
        // Reading goes on after the help flag, so a bad option further along still makes the call
        // fail.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--shake-wrong-answers") {
            options.shakeWrongAnswers = true;
            continue;
        }
        if (name == "--control") {
            options.control = true;
            options.headless = true;
            continue;
        }
        // What gets this far needs a following argument, so the flags without a value have to be
        // handled above this check.
        if (i + 1 >= arguments.size()) {
            error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
            return std::nullopt;
        }
        // The value is taken as it stands, even if it begins with two dashes, and the index moves
        // past it so that the loop does not read it as an option.
        const std::string& value = arguments[++i];
        long number = 0;
        if (name == "--frames") {
            if (!readNumber(value, 0, 1L << 40, options.frames)) {
                error = "--frames takes a number of frames, 0 or more";
                return std::nullopt;
            }
        } else if (name == "--fps") {
            // Read through a long because fps is an int; the range makes the later cast lossless
            // and keeps zero out of the 1/fps frame step.
            if (!readNumber(value, 1, 1000, number)) {
                error = "--fps takes a number from 1 to 1000";
                return std::nullopt;
            }
            options.fps = static_cast<int>(number);
        } else if (name == "--screenshot-dir") {
            options.screenshotDir = value;
        } else if (name == "--screenshot-every") {
            if (!readNumber(value, 0, 1L << 40, options.screenshotEvery)) {
                error = "--screenshot-every takes a number of frames, 0 or more";
                return std::nullopt;
            }
        } else if (name == "--server") {
            if (!isHttpAddress(value)) {
                error = "--server takes an http:// or https:// address";
                return std::nullopt;
            }
            options.serverUrl = withSlash(value);
        } else if (name == "--content") {
            if (!isHttpAddress(value)) {
                error = "--content takes an http:// or https:// address";
                return std::nullopt;
            }
            options.contentUrl = withSlash(value);
        } else if (name == "--data") {
            options.dataDir = value;
        } else if (name == "--size") {
            // Splits at the first x: "640x960" gives "640" and "960". A second x ends up in the
            // height and is refused there as a trailing character.
            std::size_t x = value.find('x');
            long width = 0;
            long height = 0;
            if (x == std::string::npos || !readNumber(value.substr(0, x), 16, 8192, width)
                || !readNumber(value.substr(x + 1), 16, 8192, height)) {
                error = "--size takes WIDTHxHEIGHT in pixels, each from 16 to 8192";
                return std::nullopt;
            }
            options.width = static_cast<int>(width);
            options.height = static_cast<int>(height);
        } else if (name == "--social-user") {
            options.socialUser = value;
        } else if (name == "--assets") {
            options.assetsDir = value;
        } else if (name == "--fonts") {
            options.fontsFile = value;
        } else if (name == "--device-uuid") {
            if (value.empty() || value.size() > 128) {
                error = "--device-uuid takes an identifier of 1 to 128 characters";
                return std::nullopt;
            }
            options.deviceUuid = value;
        } else if (name == "--record") {
            options.recordFile = value;
        } else if (name == "--replay") {
            options.replayFile = value;
            options.headless = true;
        } else if (name == "--clock-start") {
            if (!readNumber(value, 0, 1L << 40, options.clockStart)) {
                error = "--clock-start takes seconds since the epoch, 0 or more";
                return std::nullopt;
            }
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
    }
    // Checked after the loop because --record may come before --control. An empty file name counts
    // as the option not being given.
    if (!options.recordFile.empty() && !options.control) {
        error = "--record needs --control";
        return std::nullopt;
    }
    if (!options.replayFile.empty() && options.control) {
        error = "--replay and --control cannot be used together";
        return std::nullopt;
    }
    return options;
}

} // namespace desktop
