#pragma once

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

// The reference server as a child process on a free loopback port, with an in-memory database and
// a content folder (folder/content, where a test may add files) holding a copy of the tests'
// question content of `chapters` released chapters (1 to 3, built by the pack tool: see
// tests/e2e/make-content), seeded with the demo friends.
class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& folder, int chapters)
        : content(folder / "content")
    {
        const std::filesystem::path built
            = std::filesystem::path(BONBRIX_TEST_CONTENT_DIR) / ("chapters-" + std::to_string(chapters));
        std::error_code problem;
        std::filesystem::create_directories(content, problem);
        std::filesystem::copy(
            built, content,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, problem);
        if (problem || !std::filesystem::is_regular_file(content / "packs.json")) {
            std::fprintf(stderr, "no test content of %d chapters in %s\n", chapters, built.c_str());
            return;
        }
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
                  dataArgument.c_str(), "--content", contentArgument.c_str(), "--seed", "demo", "--threads", "4",
                  static_cast<char*>(nullptr));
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

    // The answer of question `index` (0 to 39) of `chapter` in the test content: "Q", the chapter's
    // letter (A for chapter 1), and the index in two letters (AA, AB, ..., BN).
    static std::string answerOf(int chapter, int index)
    {
        return { 'Q', static_cast<char>('A' + chapter - 1), static_cast<char>('A' + index / 26),
                 static_cast<char>('A' + index % 26) };
    }

private:
    std::filesystem::path content;
    pid_t pid = -1;
    int port = 0;
};
