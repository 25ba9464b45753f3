/*
 * Starts the built runner as a child process and checks its exit code, its standard error and the
 * files it leaves behind. runRunner prepares arguments and environment, forks, waits under a time
 * limit and hands back a RunnerRun. The RunnerTest fixture gives each test a folder of its own,
 * which runRunner uses both for the captured error text and as the child's XDG_DATA_HOME. The last
 * test starts no child: it calls the option parser directly and checks the parsed values and the
 * refusals.
 */
#include "../e2e/ServerProcess.h"

#include "desktop/RunnerOptions.h"
#include "stage/Image.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// exitCode changes only after a normal exit has been seen, so a failed fork reports -1 as well.
struct RunnerRun {
    int exitCode = -1; // -1: killed by the watchdog or by a signal
    std::string errors;
};

// Runs the real `bonbrix` with `arguments`, without a display (SDL's `videoDriver`), its standard
// error kept. A run
// that outlives the watchdog is killed and reported as -1.
RunnerRun runRunner(const std::vector<std::string>& arguments, const fs::path& folder,
                    const char* videoDriver = "dummy", int watchdogSeconds = 60)
{
    // The name is fixed and the file is truncated when opened, so a second run in the same folder
    // replaces the text of the first.
    fs::path errorsFile = folder / "runner-stderr.txt";
    std::vector<std::string> all = { BONBRIX_RUNNER_BINARY };
    all.insert(all.end(), arguments.begin(), arguments.end());
    // argv points into the strings held by `all`, so it is filled only once `all` is complete: a
    // vector that grows moves its strings and would leave these pointers dangling.
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    // execve takes no count; the null pointer marks the end of the list.
    argv.push_back(nullptr);

    // The child's environment is made here: between fork and exec only async-signal-safe calls.
    std::vector<std::string> environment;
    // ASAN_OPTIONS is held back instead of copied, so that an option added below joins the
    // inherited ones in a single entry.
    std::string sanitizer;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        std::string name = variable.substr(0, variable.find('='));
        if (name == "ASAN_OPTIONS")
            sanitizer = variable.substr(name.size() + 1);
        else if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER"
                 && name != "SDL_AUDIODRIVER" && name != "XDG_DATA_HOME")
            environment.push_back(variable);
    }
    // Sanitizer options are separated by colons: an inherited "a=1" becomes "a=1:detect_leaks=0",
    // and with nothing inherited the entry holds only "detect_leaks=0".
    if (std::string(videoDriver) != "dummy") {
        // SDL unloads the window driver's graphics libraries before a leak check at exit could
        // name them, so what they keep for the process cannot be told from a leak of ours; the
        // headless run checks the runner's own code for leaks.
        sanitizer += std::string(sanitizer.empty() ? "" : ":") + "detect_leaks=0";
    }
    if (!sanitizer.empty())
        environment.push_back("ASAN_OPTIONS=" + sanitizer);
    // The loop above dropped these three names from the inherited variables, so each occurs once,
    // with the value the test wants. DISPLAY and WAYLAND_DISPLAY are dropped without a
    // replacement, so the child is not pointed at the caller's display.
    environment.push_back(std::string("SDL_VIDEODRIVER=") + videoDriver);
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("XDG_DATA_HOME=" + folder.string());
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    // As with argv, the pointers refer to strings in a vector that must not change any more, and a
    // null pointer ends the list.
    envp.push_back(nullptr);

    RunnerRun run;
    pid_t pid = fork();
    if (pid == 0) {
        int errors = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors, STDERR_FILENO);
        int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, STDOUT_FILENO);
        // execve returns only when it fails. The child then leaves with 127, the shell's code for
        // a command not found, and uses _exit so that the exit handlers and buffered output copied
        // from the test process do not run a second time.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // No child was made: the caller gets -1 and an empty error text.
    if (pid < 0)
        return run;
    // The watchdog: wait for the process to end, at most watchdogSeconds.
    int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    if (handle >= 0) {
        pollfd wait = { handle, POLLIN, 0 };
        ended = poll(&wait, 1, watchdogSeconds * 1000) == 1;
        close(handle);
    }
    // The child has not been reaped yet, so its pid cannot have passed to another process, even if
    // it ended just after the wait gave up.
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    // Needed on both paths: it collects the exit status and keeps a killed child from staying
    // behind as a zombie.
    waitpid(pid, &status, 0);
    // Both conditions count: a child that exits by itself just after the time limit still reports
    // -1, and so does one ended by a signal within it.
    if (ended && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    // Read only after the child has been reaped, so its last messages are in the file.
    std::ifstream file(errorsFile);
    std::stringstream text;
    text << file.rdbuf();
    run.errors = text.str();
    return run;
}

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for the tests within one process.
        folder = fs::temp_directory_path()
            / ("bonbrix-runner-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // An earlier process with the same id may have left a folder of this name; its files must
        // not pass for output of this run.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A file that cannot be opened gives an empty string, so a missing file shows up as a failed
    // search in the test that reads it.
    std::string fileText(const fs::path& path) const
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path folder;
    static inline int counter = 0;
};

TEST_F(RunnerTest, AHeadlessRunWithTheEmbeddedServerWritesScreenshotsAndExitsCleanly)
{
    fs::path shots = folder / "shots";
    fs::path data = folder / "data";
    RunnerRun run = runRunner({ "--headless", "--frames", "30", "--screenshot-dir", shots.string(),
                                "--screenshot-every", "20", "--size", "320x480", "--data", data.string() },
                              folder);
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // Every 20 frames and the last frame.
    for (const char* name : { "frame-000020.png", "frame-000030.png" }) {
        std::string error;
        auto image = stage::Image::load((shots / name).string(), &error);
        ASSERT_TRUE(image) << name << ": " << error;
        EXPECT_EQ(image->getWidth(), 320) << name;
        EXPECT_EQ(image->getHeight(), 480) << name;
    }
    // Frame 10 is no multiple of 20 and not the last frame; a picture of it would mean that the
    // interval was ignored.
    EXPECT_FALSE(fs::exists(shots / "frame-000010.png"));
    EXPECT_NE(run.errors.find("30 frames run"), std::string::npos) << run.errors;

    // The host was installed: the launch reached the tracker, and the profile saved at the end
    std::string tracker = fileText(data / "tracker.jsonl");
    EXPECT_NE(tracker.find("\"kind\":\"start\""), std::string::npos) << tracker;
    EXPECT_NE(tracker.find("\"kind\":\"stop\""), std::string::npos) << tracker;
    // holds the device id the host made and the push token it handed over at start.
    const std::string settings = fileText(data / "settings.json");
    // The pattern expects a backslash before each quote because the profile is JSON kept as a
    // string inside settings.json. The 4 that opens the third group is the version digit of a
    // random UUID.
    EXPECT_TRUE(std::regex_search(settings, std::regex(R"(deviceUUID\\": \\"[0-9a-f]{8}-[0-9a-f]{4}-4)"))) << settings;
    // 64 hexadecimal digits make a token of 32 bytes; the closing quote in the pattern rules out a
    // longer one.
    EXPECT_TRUE(std::regex_search(settings, std::regex(R"(deviceToken\\": \\"[0-9a-f]{64}\\")"))) << settings;
    EXPECT_TRUE(fs::is_directory(data / "pralinko"));

    // The embedded server ran on loopback and was stopped with the runner.
    const std::string marker = "embedded server on http://127.0.0.1:";
    std::size_t at = run.errors.find(marker);
    ASSERT_NE(at, std::string::npos) << run.errors;
    // atoi stops at the first character that is not a digit, so text after the port does no harm.
    // Without any digits it gives 0, which the next check refuses.
    int port = std::atoi(run.errors.c_str() + at + marker.size());
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1);
    // The result is false only when no response came at all; even an error status from a live
    // server would make it true and fail the test.
    EXPECT_FALSE(client.Get("/social/users")) << "the server outlived the runner";
}

TEST_F(RunnerTest, AWindowRunPacesItsFramesAndWritesScreenshots)
{
    // SDL's offscreen driver makes a real window without a display.
    fs::path shots = folder / "shots";
    // The counts are named because they serve twice, as arguments for the runner and in the
    // shortest time expected below.
    const int frames = 12;
    const int fps = 50;
    RunnerRun run = runRunner({ "--frames", std::to_string(frames), "--fps", std::to_string(fps), "--screenshot-dir",
                                shots.string(), "--screenshot-every", "10", "--size", "200x300", "--data",
                                (folder / "data").string() },
                              folder, "offscreen");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Makes sure that the run took the window path; a fall back to headless would leave the pacing
    // untested.
    EXPECT_EQ(run.errors.find("running headless"), std::string::npos) << run.errors;
    // Each frame lasts at least its share of a second; the wait is cut to whole milliseconds, so a
    // frame may come up to 1 ms early. No upper bound: a slow machine may take longer.
    std::smatch loop;
    ASSERT_TRUE(std::regex_search(run.errors, loop, std::regex(R"((\d+) frames run in ([0-9.]+) s)"))) << run.errors;
    EXPECT_EQ(std::stoi(loop[1]), frames);
    // With 12 frames at 50 per second this is 12 * (0.020 - 0.001) = 0.228 seconds.
    EXPECT_GE(std::stod(loop[2]), frames * (1.0 / fps - 0.001)) << "the frames were not paced: " << run.errors;
    // 10 comes from the interval; 12 is no multiple of 10 and is there only as the last frame.
    for (const char* name : { "frame-000010.png", "frame-000012.png" }) {
        std::string error;
        auto image = stage::Image::load((shots / name).string(), &error);
        ASSERT_TRUE(image) << name << ": " << error;
        EXPECT_EQ(image->getWidth(), 200) << name;
    }
}

TEST_F(RunnerTest, AGivenServerIsUsedInsteadOfAnEmbeddedOne)
{
    // The server works in a subfolder, apart from the runner's data and error text in the same
    // test folder.
    ServerProcess server(folder / "server", 1);
    ASSERT_TRUE(server.running());
    RunnerRun run = runRunner(
        { "--headless", "--frames", "5", "--server", server.apiBaseURL(), "--data", (folder / "data").string() },
        folder);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The first test finds this phrase in the error text when the runner starts its own server, so
    // its absence shows that none was started.
    EXPECT_EQ(run.errors.find("embedded server"), std::string::npos) << run.errors;
}

TEST_F(RunnerTest, BadOptionsAreRefusedWithTheUsage)
{
    RunnerRun run = runRunner({ "--frames", "many" }, folder);
    // 2 is the runner's own refusal, distinct from -1 for a killed run and 127 for a binary that
    // could not be started.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("usage: bonbrix"), std::string::npos) << run.errors;
}

TEST(RunnerOptions, ReadsEveryOptionAndRefusesMalformedOnes)
{
    std::string error;
    auto options = desktop::parseRunnerOptions({ "--headless", "--frames", "12", "--fps", "30", "--screenshot-dir", "s",
                                                 "--screenshot-every", "4", "--server", "http://10.0.0.1:8080/api",
                                                 "--content", "http://10.0.0.1:8080/content", "--data", "d", "--size",
                                                 "320x480", "--social-user", "demo_ben" },
                                               error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->headless);
    EXPECT_EQ(options->frames, 12);
    EXPECT_EQ(options->fps, 30);
    EXPECT_EQ(options->screenshotDir, "s");
    EXPECT_EQ(options->screenshotEvery, 4);
    // The address was given without a final slash and the parser added it, as it did for the
    // content address below.
    EXPECT_EQ(options->serverUrl, "http://10.0.0.1:8080/api/");
    EXPECT_EQ(options->contentUrl, "http://10.0.0.1:8080/content/");
    EXPECT_EQ(options->dataDir, "d");
    EXPECT_EQ(options->width, 320);
    EXPECT_EQ(options->height, 480);
    EXPECT_EQ(options->socialUser, "demo_ben");
    // originOf keeps scheme, host and port and drops the path.
    EXPECT_EQ(desktop::originOf(options->serverUrl), "http://10.0.0.1:8080");
    EXPECT_FALSE(options->shakeWrongAnswers) << "off unless asked for";
    auto shaking = desktop::parseRunnerOptions({ "--shake-wrong-answers" }, error);
    ASSERT_TRUE(shaking) << error;
    EXPECT_TRUE(shaking->shakeWrongAnswers);
    // --record is accepted here together with --control; the list below shows that it is refused
    // alone.
    auto recording
        = desktop::parseRunnerOptions({ "--control", "--record", "r.txt", "--clock-start", "1800000000" }, error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->recordFile, "r.txt");
    EXPECT_EQ(recording->clockStart, 1800000000);
    auto replay = desktop::parseRunnerOptions({ "--replay", "r.txt" }, error);
    ASSERT_TRUE(replay) << error;
    EXPECT_EQ(replay->replayFile, "r.txt");
    EXPECT_TRUE(replay->headless) << "a replay runs headless";

    // Besides malformed values, the list covers an unknown option, a missing value, a word that is
    // no option, and combinations: --record without --control, and --control with --replay.
    const std::vector<std::vector<std::string>> refused = {
        { "--frames", "-1" },
        { "--frames", "12x" },
        { "--fps", "0" },
        { "--size", "320" },
        { "--size", "0x480" },
        { "--size", "320x" },
        { "--server", "ftp://x/" },
        { "--content", "localhost/" },
        { "--bogus", "1" },
        { "--frames" },
        { "stray" },
        { "--record", "r.txt" },
        { "--control", "--replay", "r.txt" },
        { "--clock-start", "-5" },
    };
    for (const auto& arguments : refused) {
        // Cleared for each case, or a message left by an earlier one would satisfy the check for a
        // non-empty error.
        error.clear();
        EXPECT_FALSE(desktop::parseRunnerOptions(arguments, error)) << arguments[0];
        EXPECT_FALSE(error.empty()) << arguments[0];
    }
}

} // namespace
