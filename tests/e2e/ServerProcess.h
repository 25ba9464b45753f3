#pragma once

#include "TestPacks.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The reference server as a child process on a free loopback port, with an in-memory database and a
// content folder (folder/content, where a test may add files) of `chapters` released chapters of
// the tests' content (TestPacks.h), seeded with the demo friends.
class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& folder, int chapters)
        : content(writeTestContent(folder / "content", chapters))
    {

        int output[2];
        if (pipe(output) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(output[1], STDOUT_FILENO);
            close(output[0]);
            close(output[1]);
            std::string contentArgument = content.string();
            std::string dataArgument = (folder / "data").string();
            execl(BONBRIX_SERVER_BINARY, BONBRIX_SERVER_BINARY, "--port", "0", "--db", ":memory:", "--data",
                  dataArgument.c_str(), "--content", contentArgument.c_str(), "--seed", "demo", "--demo", "1",
                  "--threads", "4", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(output[1]);
        // The first line says where the server listens.
        std::string line;
        char c = 0;
        while (read(output[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        close(output[0]);
        const std::string prefix = "listening on http://127.0.0.1:";
        if (line.rfind(prefix, 0) == 0)
            port = std::stoi(line.substr(prefix.size()));
    }
    ~ServerProcess()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool running() const { return port > 0; }
    std::string apiBaseURL() const { return "http://127.0.0.1:" + std::to_string(port) + "/api/"; }
    std::string contentBaseURL() const { return "http://127.0.0.1:" + std::to_string(port) + "/content/"; }

    // A plain form POST to one of the simulators (what the desktop host does for the game).
    std::string post(const std::string& path, const httplib::Params& form) const
    {
        httplib::Client client("127.0.0.1", port);
        auto result = client.Post(path.c_str(), form);
        return result ? result->body : std::string();
    }

    // The folder the server serves its content from.
    const std::filesystem::path& contentFolder() const { return content; }

private:
    std::filesystem::path content;
    pid_t pid = -1;
    int port = 0;
};
