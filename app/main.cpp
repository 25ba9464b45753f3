// bonbrix: runs the game on the desktop, in a window or headless, against a game server (by
// default a reference server started on loopback for the run).

#include "desktop/EmbeddedServer.h"
#include "desktop/GameSession.h"
#include "desktop/RunnerOptions.h"
#include "desktop/ScreenDriver.h"
#include "desktop/WindowEvents.h"
#include "frame/AppSettings.h"
#include "frame/GameApplication.h"
#include "stage/Clock.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/SdlInput.h"
#include "stage/SdlRenderer.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// An unset variable reads as empty, so callers test for one case only. Building a std::string from
// a null pointer would be undefined.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A window can be made: a display is there, or SDL is told to use a driver of its own choice
// (for example "offscreen", which makes windows without a display).
bool displayPresent()
{
    std::string driver = environment("SDL_VIDEODRIVER");
    // SDL's dummy driver shows nothing, so it counts as no display even when DISPLAY is set.
    if (driver == "dummy")
        return false;
    return !driver.empty() || !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty();
}

// Callers append names directly, as in dataFolder + "server", so the slash must be there. An empty
// path stays empty, since a lone slash would mean the root folder.
std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// The environment wins over the path compiled into the program.
std::string serverBinary()
{
    std::string fromEnvironment = environment("BONBRIX_SERVER_BINARY");
    return fromEnvironment.empty() ? std::string(BONBRIX_SERVER_BINARY) : fromEnvironment;
}

// Where the run's screenshots go and when.
class Screenshots {
public:
    // An empty folder turns pictures off altogether. A folder with `every` at zero or below still
    // gets the picture of the last frame.
    Screenshots(std::string folder, long every)
        : folder(std::move(folder))
        , every(every)
    {
    }
    bool enabled() const { return !folder.empty(); }
    // The test for a positive `every` comes before the remainder, which would otherwise divide by
    // zero. With 30, frames 30, 60 and 90 are due.
    bool dueAt(long frame) const { return enabled() && every > 0 && frame % every == 0; }
    std::string pathFor(long frame) const
    {
        // Frame 42 becomes "frame-000042.png"; the padding keeps names sorted in frame order up to
        // 999999. The longest 64-bit value takes 20 characters with its sign, which makes 30 with
        // the fixed parts and 31 with the terminator, so the buffer holds it.
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
        return (std::filesystem::path(folder) / name).string();
    }

    std::string folder;
    long every;
    // The last frame whose picture was tried or asked for. Frame counts start at 0, so -1 matches
    // none of them, and a run of no frames still gets its closing picture.
    long lastWritten = -1;
    // Makes the exit status 1 at the end of the run. The replay also sets it when a recording
    // cannot be read or played.
    bool failed = false;
};

// One run of the game, from parsed options to exit status. The preparing methods fill the members
// (folders, addresses, renderer, headless), one of four frame loops uses them, and finish() takes
// things down.
class Runner {
public:
    // The parameter has been moved from by the time `screenshots` is built, so its values are read
    // through this->options. That needs `options` to stay declared before `screenshots`.
    explicit Runner(desktop::RunnerOptions options)
        : options(std::move(options))
        , screenshots(this->options.screenshotDir, this->options.screenshotEvery)
    {
    }

    int run()
    {
        // The folders come first because the embedded server keeps its data below the data folder.
        // If they fail, no server is started.
        if (!prepareFolders() || !connectServer())
            return 1;
        if (!createOutput())
            return 1;

        desktop::GameSession::Settings settings;
        settings.dataFolder = dataFolder;
        settings.apiUrl = apiUrl;
        settings.contentUrl = contentUrl;
        settings.simulatorOrigin = simulatorOrigin;
        settings.assetsDir = assetsFolder();
        settings.fontsFile = options.fontsFile;
        settings.socialUser = options.socialUser;
        settings.deviceUuid = options.deviceUuid;
        // This is the member and not the option: createOutput() may have turned the run headless
        // by itself, so the settings must be filled after it.
        settings.headless = headless;
        session.open(settings);
        AppSettings::current().shakeSlotsOnWrongAnswer = options.shakeWrongAnswers;
        // Declared at this level so that the replaced clock stays in use through launch, the frame
        // loop and finish(). It stays null when no start time was given.
        std::unique_ptr<stage::ScopedClock> clockInUse;
        if (options.clockStart > 0)
            clockInUse = std::make_unique<stage::ScopedClock>(frameClock);
        session.launch(*renderer);

        // The wall time of the frame loop: a window run paces its frames to the frame rate, the
        // other runs wait for nothing.
        const auto loopStart = std::chrono::steady_clock::now();
        // The first match wins: a replay goes before control, and control before the plain loops.
        // Replay and control may draw to a window as well, since only the last two cases look at
        // `headless`.
        long frames = !options.replayFile.empty() ? runReplay()
            : options.control                     ? runControlled()
            : headless                            ? runHeadless()
                                                  : runWindow();
        const double loopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
        std::fprintf(stderr, "bonbrix: %ld frames run in %.3f s\n", frames, loopSeconds);

        finish();
        return screenshots.failed ? 1 : 0;
    }

private:
    bool prepareFolders()
    {
        std::string folder
            = options.dataDir.empty() ? stage::FileUtils::getInstance()->getWritablePath() : options.dataDir;
        // The overloads that take an error code report a failure here instead of throwing. A
        // folder that already exists is no error; the is_directory test below catches a path that
        // names something else.
        std::error_code problem;
        std::filesystem::create_directories(folder, problem);
        if (problem || !std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "bonbrix: cannot use the data folder %s\n", folder.c_str());
            return false;
        }
        // Made absolute, so that the path names the same place in any process that gets it,
        // whatever its working directory.
        dataFolder = withSlash(std::filesystem::absolute(folder).string());
        if (screenshots.enabled()) {
            std::filesystem::create_directories(screenshots.folder, problem);
            if (problem) {
                std::fprintf(stderr, "bonbrix: cannot make the screenshot folder %s\n", screenshots.folder.c_str());
                return false;
            }
        }
        return true;
    }

    // Settles the three addresses the session needs. A content address given in the options is
    // kept in both branches; only a missing one is derived from the server in use.
    bool connectServer()
    {
        std::string api = options.serverUrl;
        std::string content = options.contentUrl;
        if (api.empty()) {
            std::vector<std::string> arguments
                = { "--data", dataFolder + "server", "--seed", "demo", "--threads", "8" };
            // The content folder is passed only when its packs.json is there; otherwise the server
            // starts without the --content argument.
            std::filesystem::path sampleContent = std::filesystem::path(BONBRIX_SOURCE_DIR) / "content" / "build";
            if (std::filesystem::is_regular_file(sampleContent / "packs.json")) {
                arguments.push_back("--content");
                arguments.push_back(sampleContent.string());
            }
            std::string error;
            if (!server.start(serverBinary(), arguments, error)) {
                std::fprintf(stderr, "bonbrix: the embedded server did not start: %s\n", error.c_str());
                return false;
            }
            std::fprintf(stderr, "bonbrix: embedded server on %s\n", server.origin().c_str());
            api = server.apiBaseUrl();
            simulatorOrigin = server.origin();
            if (content.empty())
                content = server.contentBaseUrl();
        } else {
            // Nothing is started for a server given by address. Its origin serves for the
            // simulator and, under /content/, for the content if no other place was named.
            simulatorOrigin = desktop::originOf(api);
            if (content.empty())
                content = simulatorOrigin + "/content/";
        }
        apiUrl = api;
        contentUrl = content;
        return true;
    }

    // The option goes first, then the environment, then the folder compiled in.
    std::string assetsFolder() const
    {
        std::string assets = options.assetsDir;
        if (assets.empty())
            assets = environment("BONBRIX_ASSETS_DIR");
        return assets.empty() ? std::string(BONBRIX_DEFAULT_ASSETS_DIR) : assets;
    }

    // A window that cannot be made is no failure: the run goes on headless. Only a missing
    // offscreen picture ends it.
    bool createOutput()
    {
        headless = options.headless || !displayPresent();
        std::string error;
        if (!headless) {
            renderer = stage::SdlRenderer::createWindow("BonBrix", options.width, options.height, &error);
            if (!renderer) {
                std::fprintf(stderr, "bonbrix: no window (%s); running headless\n", error.c_str());
                headless = true;
            }
        }
        // A separate test and not an else, because a failed window sets `headless` just above and
        // needs the offscreen renderer too.
        if (headless)
            renderer = stage::SdlRenderer::createOffscreen(options.width, options.height, &error);
        if (!renderer) {
            std::fprintf(stderr, "bonbrix: no offscreen picture: %s\n", error.c_str());
            return false;
        }
        if (!headless)
            stage::SdlInput::installKeyboardSwitch();
        return true;
    }

    // A frame count of zero or less never suffices, so such a window run lasts until it is closed
    // or the director ends.
    bool enoughFrames(long frame) const { return options.frames > 0 && frame >= options.frames; }

    void saveScreenshot(long frame)
    {
        std::string error;
        if (!renderer->saveScreenshot(screenshots.pathFor(frame), &error)) {
            std::fprintf(stderr, "bonbrix: screenshot %s not written: %s\n", screenshots.pathFor(frame).c_str(),
                         error.c_str());
            screenshots.failed = true;
        }
        // Noted even when the write failed, so that the end of the run does not try the same frame
        // again.
        screenshots.lastWritten = frame;
    }

    // A fixed step; no wall-clock time is waited for.
    long runHeadless()
    {
        stage::Director& director = stage::Director::getInstance();
        // The frame rate must be above zero here. At 60 each step is 1/60 s, and the default limit
        // below comes to 600 frames.
        const float step = 1.0f / static_cast<float>(options.fps);
        long frame = 0;
        // Without a frame count a headless run stops after ten seconds of game time.
        const long limit = options.frames > 0 ? options.frames : 10L * options.fps;
        while (frame < limit && !director.isEnded()) {
            director.mainLoop(step);
            afterFrame(step);
            // Counted before the picture is considered, so frame 1 is the first one drawn and its
            // picture shows the finished frame.
            ++frame;
            if (screenshots.dueAt(frame))
                saveScreenshot(frame);
        }
        // With 600 frames and a picture every 250, the loop writes 250 and 500 and this adds 600.
        // With one every 200, frame 600 is already written and nothing is added.
        if (screenshots.enabled() && screenshots.lastWritten != frame)
            saveScreenshot(frame);
        return frame;
    }

    long runWindow()
    {
        stage::Director& director = stage::Director::getInstance();
        using Clock = std::chrono::steady_clock;
        const auto frameTime = std::chrono::duration<double>(1.0 / options.fps);
        auto last = Clock::now();
        long frame = 0;
        bool quit = false;
        desktop::WindowEvents events(session.host());
        while (!quit && !director.isEnded() && !enoughFrames(frame)) {
            SDL_Event event;
            // The queue is emptied before each frame, so the frame sees all input that has
            // arrived. A quit lets the remaining events through but allows no further frame.
            while (SDL_PollEvent(&event)) {
                if (events.handle(event) == desktop::WindowEvents::Outcome::Quit)
                    quit = true;
            }
            if (quit)
                break;
            auto now = Clock::now();
            // A long stall moves the game by a quarter of a second at most: after a pause of 3 s,
            // dt is 0.25.
            float dt = std::min(std::chrono::duration<float>(now - last).count(), 0.25f);
            // Updated in the background too, so the first frame after the return covers only the
            // last short wait and not the whole absence.
            last = now;
            // Waiting with a null event leaves what arrives in the queue, where the polling loop
            // finds it. The frame count stands still meanwhile.
            if (events.inBackground()) {
                // Nothing is drawn in the background; wait for the window to come back.
                SDL_WaitEventTimeout(nullptr, 100);
                continue;
            }
            ++frame;
            // Decided before the frame is drawn, because the renderer must be asked beforehand to
            // read the picture. The last frame of a counted run is known here, so it needs no
            // extra drawing.
            bool due = screenshots.dueAt(frame) || (screenshots.enabled() && enoughFrames(frame));
            if (due) {
                renderer->saveScreenshotAtEndOfFrame(screenshots.pathFor(frame));
                screenshots.lastWritten = frame;
            }
            director.mainLoop(dt);
            afterFrame(dt);
            // Measured from the start of the frame, so only the rest of its time is slept. At 60
            // frames a second, 5 ms of work leaves about 11.67 ms, which the cast cuts to 11.
            auto spent = Clock::now() - now;
            if (spent < frameTime)
                SDL_Delay(static_cast<Uint32>(std::chrono::duration<double, std::milli>(frameTime - spent).count()));
        }
        if (screenshots.enabled() && screenshots.lastWritten != frame) {
            // The frame last shown, drawn once more so that its picture is read before it is shown.
            renderer->saveScreenshotAtEndOfFrame(screenshots.pathFor(frame));
            // A step of zero draws without moving game time. The frame is not counted and
            // afterFrame() is not called for it.
            director.mainLoop(0);
            screenshots.lastWritten = frame;
        }
        // Back in the foreground, so that the end of the run saves and stops once.
        events.enterForeground();
        return frame;
    }

    void afterFrame(float dt)
    {
        // The session's work still sees the time of the frame just run; the clock moves on only
        // afterwards.
        session.afterFrame(dt);
        if (options.clockStart > 0)
            frameClock.advance(dt);
    }

    // The driver of the control and replay modes: frames of 1/fps that wait for outside work.
    void prepareDriver(desktop::ScreenDriver& driver)
    {
        driver.setRenderer(renderer.get());
        driver.setFramesPerSecond(options.fps);
        // The driver steps its own frames, so this hook gives them the same work as the plain
        // loops, including the clock. Both callers keep the driver as a local, so it does not
        // outlive the captured `this`.
        driver.setAfterFrame([this](float dt) { afterFrame(dt); });
    }

    // The runner's own commands, given alike by a controller and by a recording: the host's
    // network switch, what its store's purchase dialog answers, what the social network's request
    // and post dialogs answer, and the application's background and foreground. False for any
    // other line.
    bool runnerCommand(const std::string& line, desktop::WindowEvents& events)
    {
        // Whole lines are compared, so "network on" with anything after it is no match and is left
        // to the caller.
        if (line == "network on" || line == "network off") {
            session.host().setNetworkAvailable(line == "network on");
            return true;
        }
        if (line == "store pay" || line == "store cancel" || line == "store fail") {
            using Answer = desktop::DesktopHost::PurchaseAnswer;
            session.host().setPurchaseAnswer(line == "store pay"          ? Answer::Pay
                                                 : line == "store cancel" ? Answer::Cancel
                                                                          : Answer::Fail);
            return true;
        }
        if (line == "social send" || line == "social cancel") {
            using Answer = desktop::DesktopHost::SocialDialogAnswer;
            session.host().setSocialDialogAnswer(line == "social send" ? Answer::Send : Answer::Cancel);
            return true;
        }
        // Goes through the caller's `events`, whose flag makes a repeated "background" harmless.
        // The line still counts as handled.
        if (line == "background" || line == "foreground") {
            if (line == "background")
                events.enterBackground();
            else
                events.enterForeground();
            return true;
        }
        return false;
    }

    // Line commands on standard input, one answer line each on standard output, until "quit" or
    // the end of the input: the driver's commands and the runner's own. With --record every input
    // event goes to the recording with the frame it came before.
    long runControlled()
    {
        desktop::ScreenDriver driver(stage::Director::getInstance());
        prepareDriver(driver);
        desktop::WindowEvents events(session.host());
        std::ofstream recording;
        if (!options.recordFile.empty()) {
            // An existing recording of that name is emptied.
            recording.open(options.recordFile, std::ios::trunc);
            if (!recording) {
                std::fprintf(stderr, "bonbrix: cannot write the recording %s\n", options.recordFile.c_str());
                return 0;
            }
        }
        // Each line is flushed: a runner killed in the middle leaves what it did so far.
        auto record = [&](const std::string& event) {
            // The number is the count of frames already run: an event given after 120 frames is
            // written with 120 in front, and the replay runs 120 frames before giving it. Without
            // a recording file this does nothing.
            if (recording.is_open())
                recording << driver.input().framesRun() << ' ' << event << std::endl;
        };
        // Input events reach the recording through this listener, whichever command caused them.
        // The runner's own commands and pictures do not pass through the driver's input, so the
        // loop below records them itself.
        driver.input().setEventListener(record);
        std::string line;
        // Tells the controller that the game is launched and commands are being read.
        std::cout << "ready" << std::endl;
        while (std::getline(std::cin, line)) {
            std::string answer;
            if (line == "quit")
                break;
            if (runnerCommand(line, events)) {
                record(line);
                answer = "ok";
            } else {
                answer = driver.execute(line);
                // Only a picture that was really written is recorded, and without its folder, so
                // that a replay can use its own: "shot out/map.png" is kept as "shot map.png".
                if (line.rfind("shot ", 0) == 0 && answer.rfind("ok", 0) == 0)
                    record("shot " + std::filesystem::path(line.substr(5)).filename().string());
            }
            std::cout << answer << std::endl;
        }
        // The listener refers to `recording`, a local destroyed before the driver, so the driver
        // has to let go of it first.
        driver.input().setEventListener({});
        events.enterForeground();
        return static_cast<long>(driver.input().framesRun());
    }

    // Plays a recording back: the frames up to each event's frame, then the event. Its pictures
    // are written into the screenshot folder under their recorded names (none without a folder).
    long runReplay()
    {
        std::ifstream recording(options.replayFile);
        if (!recording) {
            std::fprintf(stderr, "bonbrix: cannot read the recording %s\n", options.replayFile.c_str());
            screenshots.failed = true;
            return 0;
        }
        desktop::ScreenDriver driver(stage::Director::getInstance());
        prepareDriver(driver);
        desktop::WindowEvents events(session.host());
        std::string line;
        long lineNumber = 0;
        while (std::getline(recording, line) && !stage::Director::getInstance().isEnded()) {
            ++lineNumber;
            const std::size_t space = line.find(' ');
            long frame = -1;
            // A line such as "120 shot map.png" splits at its first space into frame 120 and the
            // event "shot map.png". A line that does not fit ends the replay.
            if (space == std::string::npos || !readFrame(line.substr(0, space), frame)) {
                std::fprintf(stderr, "bonbrix: %s line %ld is not a recorded event\n", options.replayFile.c_str(),
                             lineNumber);
                screenshots.failed = true;
                break;
            }
            // With 100 frames run and an event at 120, 20 frames are stepped. Several events on
            // the same frame give 0 and follow each other with no frame between them, in recorded
            // order.
            const long behind = frame - static_cast<long>(driver.input().framesRun());
            if (behind > 0)
                driver.step(behind);
            const std::string event = line.substr(space + 1);
            // Runner commands and pictures are picked out first; the driver's input gets only what
            // is left.
            if (runnerCommand(event, events))
                continue;
            if (event.rfind("shot ", 0) == 0) {
                const std::string name = std::filesystem::path(event.substr(5)).filename().string();
                std::string problem;
                // A picture that cannot be written marks the run as failed but lets the replay go
                // on, since the game's state does not depend on it.
                if (screenshots.enabled()
                    && !driver.capture((std::filesystem::path(screenshots.folder) / name).string(), &problem)) {
                    std::fprintf(stderr, "bonbrix: %s not written: %s\n", name.c_str(), problem.c_str());
                    screenshots.failed = true;
                }
                continue;
            }
            // An event that is not taken stops the replay, as later ones would meet a game in
            // another state than the recorded one.
            if (!driver.input().giveEvent(event)) {
                std::fprintf(stderr, "bonbrix: %s line %ld: unknown event \"%s\"\n", options.replayFile.c_str(),
                             lineNumber, event.c_str());
                screenshots.failed = true;
                break;
            }
        }
        events.enterForeground();
        return static_cast<long>(driver.input().framesRun());
    }

    // The whole text must be a number of zero or more. "12a" fails because parsing stops at the
    // letter, and an empty text needs its own test because there the end is reached at once.
    static bool readFrame(const std::string& text, long& frame)
    {
        char* end = nullptr;
        frame = std::strtol(text.c_str(), &end, 10);
        return !text.empty() && end && *end == '\0' && frame >= 0;
    }

    // The reverse of the start: the session closes while its renderer and the server are still
    // there, then the renderer goes, and the server stops last.
    void finish()
    {
        session.close();
        renderer.reset();
        server.stop();
    }

    desktop::RunnerOptions options;
    Screenshots screenshots;
    // The game's clock under --clock-start: moved by the frames only.
    stage::ManualClock frameClock { static_cast<double>(options.clockStart) };
    std::string dataFolder;
    std::string apiUrl;
    std::string contentUrl;
    std::string simulatorOrigin;
    // Settled by createOutput(); not to be relied on before that.
    bool headless = true;
    // Members are destroyed in reverse order, so the session goes before the renderer and the
    // server also when run() returns early without finish(). Keep these three in this order.
    desktop::EmbeddedServer server;
    std::unique_ptr<stage::SdlRenderer> renderer;
    desktop::GameSession session;
};

} // namespace

// Exit status 2 means unusable options, with the usage on standard error. Help that was asked for
// goes to standard output with 0. Otherwise the status is that of the run, 0 or 1.
int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = desktop::parseRunnerOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr, "bonbrix: %s\n%s", error.c_str(), desktop::runnerUsage());
        return 2;
    }
    if (options->help) {
        std::fputs(desktop::runnerUsage(), stdout);
        return 0;
    }
    return Runner(std::move(*options)).run();
}
