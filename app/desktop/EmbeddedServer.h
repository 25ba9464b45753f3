#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace desktop {

// The reference server as a child process on a free loopback port, stopped (SIGTERM, then
// waited for) when this object goes. The child also ends when the runner dies.
class EmbeddedServer {
public:
    EmbeddedServer() = default;
    ~EmbeddedServer() { stop(); }
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // Starts `binary` with "--port PORT --demo 1" (port 0: a free one) followed by `arguments` and waits (at
    // most `timeoutMilliseconds`) for its line "listening on http://127.0.0.1:PORT". False, with
    // the reason in `error`, when it cannot be started or does not say where it listens in time.
    bool start(const std::string& binary, const std::vector<std::string>& arguments, std::string& error,
               int timeoutMilliseconds = 10000, int listenPort = 0);
    void stop();

    bool running() const { return pid > 0 && port > 0; }
    int getPort() const { return port; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string apiBaseUrl() const { return origin() + "/api/"; }
    std::string contentBaseUrl() const { return origin() + "/content/"; }

private:
    pid_t pid = -1;
    int port = 0;
};

} // namespace desktop
