#pragma once

#include "TestServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace screenkit {

// The real `bonbrix` runner as a child process in its control mode, against a TestServer: each
// command is one line (ScreenDriver::execute's commands, plus "network on|off", "background",
// "foreground"), answered by one line. For what only a separate process can show: killed in the
// middle (SIGKILL) and started again on the same server and data folder.
//
//   RunnerProcess first(server, folder);
//   ASSERT_TRUE(first.ok("until-shown name:playButton"));
//   first.kill();
//   RunnerProcess second(server, folder);      // the same data folder: what was saved survives
class RunnerProcess {
public:
    struct Options {
        std::string deviceUuid = "kit-device";
        std::string socialUser = "demo_amy";
        // Milliseconds a command may take before the runner counts as hung (and is killed).
        int replyTimeoutMs = 60000;
        // Started in control mode (it says "ready" and reads commands); otherwise it runs on its
        // own (a replay) and `quit` only waits for its end.
        bool control = true;
        // More of the runner's options ("--record", "FILE", "--clock-start", "100").
        std::vector<std::string> extraArguments;
        // Another build of the runner (a benchmark's baseline); empty: this build's.
        std::string binary;
    };

    RunnerProcess(TestServer& server, const std::filesystem::path& dataFolder);
    RunnerProcess(TestServer& server, const std::filesystem::path& dataFolder, Options options);
    // Quits it when it still runs.
    ~RunnerProcess();
    RunnerProcess(const RunnerProcess&) = delete;
    RunnerProcess& operator=(const RunnerProcess&) = delete;

    // It started and said "ready".
    bool running() const { return pid > 0 && ready; }

    // Sends one command; the answer line unescaped ("ok ...", "error ..."), or "error ..." when the
    // runner has ended or did not answer in time.
    std::string command(const std::string& line);
    // Sends a command without waiting for its answer: a kill while the runner is busy with it
    // ("step 600", then kill) ends the game in the middle of its frames.
    bool send(const std::string& line);
    // The command answered "ok"; the answer's detail (after "ok ") in `detail`.
    ::testing::AssertionResult ok(const std::string& line, std::string* detail = nullptr);

    // SIGKILL, as the system ends an app without warning; waits for it.
    void kill();
    // "quit" (in control mode) and waits; the exit status (-1 when it did not end by itself in
    // the reply time).
    int quit();

private:
    bool readLine(std::string& line);

    Options options;
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    bool ready = false;
    std::string buffered;
};

// On the map: closes the day's tip prompt when it is shown (after a few frames for it to come).
::testing::AssertionResult closeMapPromptIfShown(RunnerProcess& runner);

} // namespace screenkit
