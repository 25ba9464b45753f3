/*
 * Runs the server binary as a child process and learns its port from the first line it prints.
 * start forks with the child's standard output on a pipe, then reads that pipe until a newline,
 * end of input or the deadline. The process id and the port are the only state kept between calls;
 * stop ends the child and resets both, and start uses it for a clean beginning and after a failed
 * wait.
 */
#include "desktop/EmbeddedServer.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace desktop {

bool EmbeddedServer::start(const std::string& binary, const std::vector<std::string>& arguments, std::string& error,
                           int timeoutMilliseconds, int listenPort)
{
    // Besides ending an earlier child, this sets port to 0, which the check after the wait relies
    // on when no usable line arrived.
    stop();
    int output[2];
    if (pipe(output) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    // The runner's own server is a demo: its store simulator signs with the built-in key.
    std::vector<std::string> all = { binary, "--port", std::to_string(listenPort), "--demo", "1" };
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so that vector must stay unchanged until execv.
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t parent = getpid();
    pid = fork();
    if (pid < 0) {
        error = std::string("cannot start the server: ") + std::strerror(errno);
        close(output[0]);
        close(output[1]);
        return false;
    }
    if (pid == 0) {
        // The server ends with the runner, however the runner ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come; a changed parent id
        // reveals that case.
        if (getppid() != parent)
            _exit(1);
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    // With this copy open, read would never see end of input after the child exits.
    close(output[1]);

    // The first line says where it listens.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    bool complete = false;
    while (!complete) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait = { output[0], POLLIN, 0 };
        int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        // One byte per poll keeps read from blocking past the deadline.
        char c = 0;
        if (read(output[0], &c, 1) != 1)
            break;
        if (c == '\n')
            complete = true;
        else if (line.size() < 256)
            line.push_back(c);
    }
    close(output[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (complete && line.rfind(prefix, 0) == 0) {
        const char* first = line.data() + prefix.size();
        const char* last = line.data() + line.size();
        int parsed = 0;
        auto [end, problem] = std::from_chars(first, last, parsed);
        // The number must fill the rest of the line: "8080" gives 8080, while "8080/" or "70000"
        // gives 0.
        port = problem == std::errc() && end == last && parsed > 0 && parsed < 65536 ? parsed : 0;
    }
    if (port <= 0) {
        error = complete ? "the server said \"" + line + "\"" : "the server did not say where it listens";
        stop();
        return false;
    }
    return true;
}

void EmbeddedServer::stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
    pid = -1;
    port = 0;
}

} // namespace desktop
