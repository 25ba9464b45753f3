/*
 * Runs the game's runner as a child process and talks to it over two pipes, one line per command
 * and one per reply. The constructor builds the arguments and environment, forks and, in control
 * mode, waits for the line "ready". After that command and ok send and read in strict turns, and
 * quit or kill ends and reaps the child. They share pid, which is positive while there is a child
 * to reap. A missing reply gets the child killed, since a late one would be taken for the answer
 * to the next command.
 */
#include "RunnerProcess.h"

#include "desktop/ScreenDriver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace screenkit {

namespace {

// Setting the number to -1 makes a second call harmless; a closed number may already belong to
// another file.
void closeIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

RunnerProcess::RunnerProcess(TestServer& server, const std::filesystem::path& dataFolder)
    : RunnerProcess(server, dataFolder, Options {})
{
}

RunnerProcess::RunnerProcess(TestServer& server, const std::filesystem::path& dataFolder, Options runOptions)
    : options(std::move(runOptions))
{
    // The program has to stay at index 0: the steps below replace front() with another binary and
    // insert --control right after it. Extra arguments go last.
    std::vector<std::string> arguments
        = { BONBRIX_RUNNER_BINARY,   "--server",      server.apiBaseUrl(), "--content",
            server.contentBaseUrl(), "--data",        dataFolder.string(), "--assets",
            BONBRIX_ASSETS_DIR,      "--device-uuid", options.deviceUuid,  "--social-user",
            options.socialUser };
    if (!options.binary.empty())
        arguments.front() = options.binary;
    if (options.control)
        arguments.insert(arguments.begin() + 1, "--control");
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    // execve wants arrays of char pointers ended by a null. The pointers lead into the strings of
    // arguments, so that vector must not change from here on.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // No display: the runner is headless in control mode, and must not reach for one.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // The whole name before the equals sign is compared, so "DISPLAY=:0" is dropped while a
        // variable that merely starts with DISPLAY stays. Dropping the two SDL names avoids
        // duplicates of the values added below.
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" && name != "SDL_AUDIODRIVER")
            environment.push_back(variable);
    }
    environment.emplace_back("SDL_VIDEODRIVER=dummy");
    environment.emplace_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) {
        ADD_FAILURE() << "no pipes for the runner";
        return;
    }
    // Taken before the fork for the check in the child. If the parent dies before prctl takes
    // effect, no death signal will come; the changed parent id reveals that, and the child leaves
    // by itself.
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(input[0]);
        close(input[1]);
        close(output[0]);
        close(output[1]);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and the buffered output
        // copied from the test process; 127 is the shell's code for a command that could not be
        // found.
        _exit(127);
    }
    // The parent has to give up the child's ends. With its own copy of the write end open, a read
    // from fromChild would never report the end of the output after the child has gone.
    close(input[0]);
    close(output[1]);
    toChild = input[1];
    fromChild = output[0];
    if (pid < 0) {
        ADD_FAILURE() << "cannot start the runner";
        closeIfOpen(toChild);
        closeIfOpen(fromChild);
        return;
    }
    if (!options.control) {
        ready = true;
        return;
    }
    std::string first;
    ready = readLine(first) && first == "ready";
    if (!ready)
        ADD_FAILURE() << "the runner did not say it was ready: \"" << first << "\"";
}

RunnerProcess::~RunnerProcess()
{
    if (pid > 0)
        quit();
}

bool RunnerProcess::readLine(std::string& line)
{
    // One deadline covers the whole line, so output that trickles in does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.replyTimeoutMs);
    while (true) {
        const auto end = buffered.find('\n');
        if (end != std::string::npos) {
            line = buffered.substr(0, end);
            // What follows the line break is kept for the next call: from "ok\nre" this returns
            // "ok" and leaves "re" in buffered.
            buffered.erase(0, end + 1);
            return true;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (fromChild < 0 || left.count() <= 0)
            return false;
        pollfd wait = { fromChild, POLLIN, 0 };
        const int readyCount = poll(&wait, 1, static_cast<int>(left.count()));
        // A signal cut the wait short; the next round works out the remaining time anew.
        if (readyCount < 0 && errno == EINTR)
            continue;
        if (readyCount <= 0)
            return false;
        char chunk[4096];
        const ssize_t got = read(fromChild, chunk, sizeof chunk);
        // Zero means that the child has closed its output, so no further line can come.
        if (got <= 0)
            return false;
        buffered.append(chunk, static_cast<std::size_t>(got));
    }
}

bool RunnerProcess::send(const std::string& line)
{
    if (pid <= 0 || toChild < 0)
        return false;
    const std::string sent = line + "\n";
    // A partly written line counts as a failure, because the runner would be left with half a
    // command.
    return write(toChild, sent.data(), sent.size()) == static_cast<ssize_t>(sent.size());
}

std::string RunnerProcess::command(const std::string& line)
{
    // Problems on this side come back as text beginning with "error", so ok treats them just like
    // a refusal from the runner.
    if (pid <= 0 || toChild < 0)
        return "error the runner is not running";
    if (!send(line))
        return "error the runner does not read its commands";
    std::string answer;
    if (!readLine(answer)) {
        kill();
        return "error the runner did not answer \"" + line + "\" in time (killed)";
    }
    return desktop::ScreenDriver::unescape(answer);
}

::testing::AssertionResult RunnerProcess::ok(const std::string& line, std::string* detail)
{
    const std::string answer = command(line);
    // Accepts "ok" alone or followed by a space, so a word such as "okay" does not pass. From "ok
    // 1" the detail is "1"; from a bare "ok" it is empty.
    if (answer == "ok" || answer.rfind("ok ", 0) == 0) {
        if (detail)
            *detail = answer.size() > 3 ? answer.substr(3) : std::string();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << line << "\" answered: " << answer;
}

void RunnerProcess::kill()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    // Waiting reaps the child, so no zombie remains, and is repeated if a signal interrupts it.
    // pid is cleared afterwards because the system may give the number to another process.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    pid = -1;
    closeIfOpen(toChild);
    closeIfOpen(fromChild);
}

// Returns the child's exit code, or -1 when there is no child, when a signal ended it, or when it
// had to be killed.
int RunnerProcess::quit()
{
    if (pid <= 0)
        return -1;
    const std::string line = "quit\n";
    // Outside control mode there is no command to send, and the child simply gets the same time to
    // end by itself. If the command cannot be written, the loop is skipped and the child is killed
    // at once.
    const bool sent = !options.control || write(toChild, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    closeIfOpen(toChild);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.replyTimeoutMs);
    while (sent) {
        // WNOHANG returns at once while the child is running, which lets the loop read its output
        // and watch the deadline as well.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            pid = -1;
            closeIfOpen(fromChild);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline)
            break;
        // Reading what it still writes keeps it from blocking on a full pipe; poll waits.
        pollfd wait = { fromChild, POLLIN, 0 };
        // Once the output has ended, fromChild is -1. poll ignores a negative descriptor, so the
        // call then just pauses for 20 ms between checks.
        if (poll(&wait, 1, 20) > 0) {
            char chunk[4096];
            if (read(fromChild, chunk, sizeof chunk) <= 0)
                closeIfOpen(fromChild);
        }
    }
    kill();
    return -1;
}

::testing::AssertionResult closeMapPromptIfShown(RunnerProcess& runner)
{
    // A few frames give the prompt time to appear before the question. A command that fails is
    // returned as it is, while a prompt that is not there counts as success.
    if (auto stepped = runner.ok("step 5"); !stepped)
        return stepped;
    std::string prompt;
    if (auto asked = runner.ok("exists name:promptingConfirmButton", &prompt); !asked)
        return asked;
    if (prompt == "1")
        return runner.ok("tap name:promptingConfirmButton");
    return ::testing::AssertionSuccess();
}

} // namespace screenkit
