// Both downloaders against nginx with gzip on and "gzip_static always": nginx then sends the
// precompressed copy of a file ("q1.zip.gz" beside "q1.zip") to every client, asked or not, and
// compresses the other files for clients that accept it. The packs and pictures are made by
// bonbrix-pack; the downloaders must keep exactly their bytes.
#include "DownloadFixture.h"
#include "model/MD5Checksum.h"
#include "ZipArchive.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// nginx on 127.0.0.1 in the foreground, one process, everything it writes (pid file, logs,
// temporary files) in its own folder; stopped when the object goes.
class Nginx {
public:
    Nginx(const fs::path& folder, const fs::path& root)
        : folder(folder)
    {
        const std::string binary = findBinary();
        if (binary.empty()) {
            ADD_FAILURE() << "nginx is not installed: run scripts/install-deps";
            return;
        }
        fs::create_directories(folder / "temporary");
        // A port taken by someone else between the look-up and nginx's bind ends nginx at once: try again.
        for (int attempt = 0; attempt < 3 && !running(); ++attempt) {
            port = freePort();
            writeConfig(root);
            start(binary);
        }
        if (!running())
            ADD_FAILURE() << "nginx did not start: " << DownloadTest::readFile((folder / "error.log").string());
    }
    ~Nginx()
    {
        if (process > 0) {
            ::kill(process, SIGTERM);
            int status = 0;
            ::waitpid(process, &status, 0);
        }
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool running() const { return process > 0; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    // The header lines of a plain GET of `path` that asks for no encoding.
    std::string headersOf(const std::string& path) const
    {
        int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(port);
        std::string reply;
        if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            std::string request = "GET /" + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            (void)::send(descriptor, request.data(), request.size(), 0);
            char buffer[4096];
            for (ssize_t got; (got = ::recv(descriptor, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(descriptor);
        return reply.substr(0, reply.find("\r\n\r\n"));
    }

private:
    static std::string findBinary()
    {
        for (const char* candidate : { "/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx" })
            if (::access(candidate, X_OK) == 0)
                return candidate;
        return {};
    }
    static sockaddr_in loopback(int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static int freePort()
    {
        int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(descriptor);
        return ntohs(address.sin_port);
    }
    bool accepts() const
    {
        int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(port);
        bool connected = ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(descriptor);
        return connected;
    }

    void writeConfig(const fs::path& root) const
    {
        const std::string here = folder.string();
        std::string config = "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                             "pid "
            + here + "/nginx.pid;\nerror_log " + here + "/error.log warn;\n";
        // The CI case: as root nginx would switch to an unprivileged user that cannot read the
        // test's folders.
        if (::geteuid() == 0)
            config += "user root root;\n";
        config += "events { worker_connections 64; }\nhttp {\n    access_log off;\n";
        for (const char* kind : { "client_body", "proxy", "fastcgi", "uwsgi", "scgi" })
            config += std::string("    ") + kind + "_temp_path " + here + "/temporary/" + kind + ";\n";
        config += "    default_type application/octet-stream;\n"
                  "    gzip on;\n    gzip_types *;\n    gzip_min_length 1;\n    gzip_static always;\n"
                  "    server {\n        listen 127.0.0.1:"
            + std::to_string(port) + ";\n        root " + root.string() + ";\n    }\n}\n";
        DownloadTest::writeFile((folder / "nginx.conf").string(), config);
    }

    void start(const std::string& binary)
    {
        const std::string prefix = folder.string() + "/";
        const std::string config = (folder / "nginx.conf").string();
        const std::string errorLog = (folder / "error.log").string();
        std::vector<std::string> arguments = { binary, "-p", prefix, "-c", config, "-e", errorLog };
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (::posix_spawn(&child, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return;
        // Ready when it accepts a connection; bounded, and given up when nginx ended.
        for (int round = 0; round < 250; ++round) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child)
                return;
            if (accepts()) {
                process = child;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    fs::path folder;
    int port = 0;
    pid_t process = -1;
};

class NginxDownloadTest : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        content = root / "content";
        buildContent();
        // Precompressed copies of one pack and one picture; the others are compressed on the fly.
        for (const char* name : { "packs/q1.zip", "fb_img/__00001.png" })
            writeFile((content / (std::string(name) + ".gz")).string(), gzipped(readFile((content / name).string())));
        nginx = std::make_unique<Nginx>(root / "nginx", content);
        ASSERT_TRUE(nginx->running());
        ZuQuestionFileDownloader::setContentServerBase(nginx->base());
    }
    void TearDown() override
    {
        nginx.reset();
        DownloadTest::TearDown();
    }

    // Two chapters of small pictures, built by the pack tool into `content`.
    void buildContent()
    {
        const fs::path source = root / "source";
        fs::create_directories(source);
        writeFile((source / "round.svg").string(),
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 36 36\">"
                  "<circle cx=\"18\" cy=\"18\" r=\"16\" fill=\"#f4900c\"/></svg>");
        writeFile((source / "square.svg").string(),
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 36 36\">"
                  "<rect x=\"4\" y=\"4\" width=\"28\" height=\"28\" fill=\"#3b88c3\"/></svg>");
        static const char* const answers[] = { "CAT", "HOT_DOG", "ICE=CREAM", "APPLE", "SUN", "MOON_CAKE", "TEA" };
        std::string csv;
        for (int c = 0; c < 2; ++c) {
            csv += "chapter,Chapter " + std::to_string(c + 1) + ",square.svg,round.svg\n";
            for (int q = 0; q < 40; ++q)
                csv += std::string("question,") + (q % 2 ? "round" : "square") + ".svg," + answers[(c * 40 + q) % 7]
                    + ",Things\n";
        }
        writeFile((source / "source.csv").string(), csv);
        std::string command = std::string("'") + BONBRIX_PACK_TOOL + "' build --quiet --picture-size 24 --box-size 24 "
            + "--chapter-picture-size 24 '" + (source / "source.csv").string() + "' '" + content.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    fs::path content;
    std::unique_ptr<Nginx> nginx;
};

TEST_F(NginxDownloadTest, BothDownloadersKeepThePlainBytesOfWhatNginxCompresses)
{
    // The premise: nginx compresses the precompressed files even for a client that asks for nothing.
    EXPECT_NE(nginx->headersOf("packs/q1.zip").find("Content-Encoding: gzip"), std::string::npos)
        << nginx->headersOf("packs/q1.zip");

    GameData::shareInstance()->chapterFilesUrlList = { "packs/q1.zip", "packs/q2.zip" };
    Player::shareInstance()->level = "1";
    Player::shareInstance()->chapterOpened = true;
    ZuQuestionFileDownloader::downloadQuestions("QUESTION_FILE_EVENT_NAME");
    const std::vector<std::string> pictures
        = { nginx->base() + "fb_img/__00001.png", nginx->base() + "fb_img/__00002.png",
            nginx->base() + "fb_img/__09999.png" };
    ZuImageDownloader::startMultiDownload(pictures, writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();

    EXPECT_EQ(packs->count(), 1);
    EXPECT_EQ(packsFailed->count(), 0);
    std::set<std::string> unpacked;
    for (const char* pack : { "q1.zip", "q2.zip" }) {
        const std::string original = (content / "packs" / pack).string();
        EXPECT_EQ(readFile(sdcard + pack), readFile(original)) << pack;
        std::vector<pack::ZipEntry> entries;
        std::string error;
        ASSERT_TRUE(pack::readZip(original, entries, error)) << error;
        for (const pack::ZipEntry& entry : entries) {
            EXPECT_EQ(readFile(questionDir + entry.name), entry.bytes) << pack << " " << entry.name;
            unpacked.insert(entry.name);
        }
    }
    EXPECT_TRUE(unpacked.count("q1") && unpacked.count("q2"));
    EXPECT_EQ(filesBelow(questionDir), unpacked);

    // The missing picture is a 404; the other two arrive as the files nginx holds.
    std::set<int> announced;
    for (const NotificationLog::Received& r : this->pictures->received)
        announced.insert(r.index);
    EXPECT_EQ(announced, (std::set<int> { 0, 1 }));
    EXPECT_EQ(readFile(writable + md5(pictures[0])), readFile((content / "fb_img" / "__00001.png").string()));
    EXPECT_EQ(readFile(writable + md5(pictures[1])), readFile((content / "fb_img" / "__00002.png").string()));
    EXPECT_FALSE(fs::exists(writable + md5(pictures[2])));
}

} // namespace
