#pragma once

// A bonbrix-server child on loopback and raw sockets to talk to it the way a hostile peer would:
// partial requests, endless headers, bodies that never end, readers that stop reading. Every wait
// is bounded by a deadline, and the child's memory is read from /proc.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace hostile {

using Clock = std::chrono::steady_clock;

inline void raiseFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The server program as a child: standard output is read for the port, standard error (the request
// log) goes to a file.
class ServerChild {
public:
    ServerChild(const std::vector<std::string>& arguments, const std::filesystem::path& logFile)
        : log(logFile)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::vector<std::string> args { BONBRIX_SERVER_EXE, "--port", "0" };
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // Under AddressSanitizer every freed block waits in a quarantine (256 MB by default), so
        // resident memory would grow with the bytes a row moves rather than with what the server
        // holds: the child runs without it, the rest of the checking as configured.
        std::vector<std::string> environment;
        bool asanOptions = false;
        for (char** entry = environ; *entry; ++entry) {
            std::string variable = *entry;
            if (variable.rfind("ASAN_OPTIONS=", 0) == 0) {
                variable += ":quarantine_size_mb=0";
                asanOptions = true;
            }
            environment.push_back(std::move(variable));
        }
        if (!asanOptions)
            environment.emplace_back("ASAN_OPTIONS=quarantine_size_mb=0");
        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid, BONBRIX_SERVER_EXE, &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        std::string line;
        pollfd ready { pipeEnds[0], POLLIN, 0 };
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        char c = 0;
        while (pid > 0 && Clock::now() < deadline && poll(&ready, 1, 1000) >= 0) {
            if ((ready.revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            if (read(pipeEnds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            line.push_back(c);
        }
        close(pipeEnds[0]);
        firstLine = line;
        const std::string prefix = "listening on http://127.0.0.1:";
        if (line.rfind(prefix, 0) == 0) {
            port = std::atoi(line.c_str() + prefix.size());
        }
    }
    ~ServerChild() { stop(); }
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;

    // The exit status after SIGTERM (or of a child that already ended); -1 when it had to be killed.
    int stop()
    {
        if (pid <= 0) {
            return exitStatus;
        }
        ::kill(pid, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                pid = -1;
                return exitStatus = -1;
            }
            usleep(5000);
        }
        pid = -1;
        return exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Waits (bounded) for a child that ends by itself; its exit status, or -1.
    int waitExit(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (pid > 0 && Clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(5000);
        }
        return pid > 0 ? -1 : exitStatus;
    }

    // Resident memory now and its peak since the last `resetPeak`, in KiB.
    long residentKiB() const { return statusField("VmRSS:"); }
    long peakKiB() const { return statusField("VmHWM:"); }
    void resetPeak() const { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

    std::string logText() const
    {
        std::ifstream in(log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    pid_t pid = -1;
    int port = 0;
    std::string firstLine;

private:
    long statusField(const char* name) const
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(name, 0) == 0) {
                return std::atol(line.c_str() + std::strlen(name));
            }
        }
        return -1;
    }

    std::filesystem::path log;
    int exitStatus = -1;
};

// One reply as read off the wire.
struct Reply {
    int status = 0; // 0: none came
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// A client socket on loopback with bounded reads and writes.
class Peer {
public:
    explicit Peer(int port)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~Peer()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    Peer(Peer&& other) noexcept
        : fd(std::exchange(other.fd, -1))
        , pending(std::move(other.pending))
    {
    }

    bool connected() const { return fd >= 0; }

    // False once the server has closed or reset the connection.
    bool send(std::string_view data)
    {
        while (!data.empty()) {
            const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Sends `piece()` again and again, up to `maxBytes`, and stops as soon as the server answers or
    // closes. Returns the bytes sent.
    std::size_t sendUntilAnswered(const std::function<std::string()>& piece, std::size_t maxBytes)
    {
        std::size_t total = 0;
        while (total < maxBytes) {
            if (readable(0)) {
                break;
            }
            const std::string data = piece();
            // Not blocking: a server that stopped reading must not hold the test.
            pollfd writable { fd, POLLOUT, 0 };
            if (poll(&writable, 1, 2000) <= 0 || (writable.revents & (POLLERR | POLLHUP)) != 0) {
                break;
            }
            const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN) {
                break;
            }
            total += sent > 0 ? static_cast<std::size_t>(sent) : 0;
        }
        return total;
    }

    bool readable(int milliseconds) const
    {
        pollfd ready { fd, POLLIN, 0 };
        return poll(&ready, 1, milliseconds) > 0;
    }

    // Reads one reply (status line, header, Content-Length body) within `limit`. A HEAD-like reply
    // is read with `withBody` false.
    Reply reply(std::chrono::milliseconds limit = std::chrono::milliseconds(5000), bool withBody = true)
    {
        Reply out;
        const auto deadline = Clock::now() + limit;
        std::size_t end = std::string::npos;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (!fill(deadline)) {
                return out;
            }
        }
        const std::string head = pending.substr(0, end);
        pending.erase(0, end + 4);
        if (head.rfind("HTTP/1.", 0) == 0 && head.size() > 12) {
            out.status = std::atoi(head.c_str() + 9);
        }
        std::size_t start = head.find("\r\n");
        while (start != std::string::npos) {
            const std::size_t next = head.find("\r\n", start + 2);
            const std::string line
                = head.substr(start + 2, next == std::string::npos ? std::string::npos : next - start - 2);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                out.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            start = next;
        }
        const std::size_t length
            = withBody && out.headers.count("content-length") ? std::stoull(out.headers["content-length"]) : 0;
        while (pending.size() < length) {
            if (!fill(deadline)) {
                return out;
            }
        }
        out.body = pending.substr(0, length);
        pending.erase(0, length);
        return out;
    }

    // Reads `bytes` bytes (of a body, say) and drops them; false when they did not come in time.
    bool take(std::size_t bytes, std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const std::size_t used = std::min(bytes, pending.size());
            pending.erase(0, used);
            bytes -= used;
            if (bytes == 0) {
                return true;
            }
            if (!fill(deadline)) {
                return false;
            }
        }
    }

    // True when the server closes the connection within `limit` (what it sends first is dropped).
    bool closedWithin(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        char scratch[4096];
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (!readable(static_cast<int>(std::max<long>(0, left.count())))) {
                continue;
            }
            const ssize_t got = ::recv(fd, scratch, sizeof scratch, 0);
            if (got <= 0) {
                return true;
            }
        } while (Clock::now() < deadline);
        return false;
    }

private:
    bool fill(Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !readable(static_cast<int>(left.count()))) {
            return false;
        }
        char scratch[65536];
        const ssize_t got = ::recv(fd, scratch, sizeof scratch, 0);
        if (got <= 0) {
            return false;
        }
        pending.append(scratch, static_cast<std::size_t>(got));
        return true;
    }

    int fd = -1;
    std::string pending;
};

// A form POST as one string.
inline std::string formPost(const std::string& path, const std::string& body, const std::string& extraHeaders = "")
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        + extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string get(const std::string& path, const std::string& extraHeaders = "")
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

} // namespace hostile
