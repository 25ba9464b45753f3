// The front itself: nginx serves the content folder under the servers' own addresses and answers
// what the servers would, the servers name the front in what they hand out, and scripts/cluster
// stops everything it started, also after a crash. The store does not matter here: SQLite.

#include "ClusterFixture.h"

#include <dirent.h>

using namespace cluster_test;

namespace {

std::string fileBytes(const Cluster& cluster, const std::string& relative)
{
    return readFile(cluster.contentFolder() / relative);
}

// Live processes whose command line names `marker` and, when `group` is given, that are in that
// process group.
std::vector<pid_t> processesOf(const std::string& marker, pid_t group = 0)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0 || pid == ::getpid())
            continue;
        const std::string command = readFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (command.empty())
            continue; // a zombie, or gone
        if (command.find(marker) != std::string::npos && (group == 0 || ::getpgid(pid) == group))
            found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

TEST(Front, ServesTheContentFolderUnderTheServersAddressesAndAnswersWhatTheyWould)
{
    // One server: with SQLite each server has a database of its own, and the last calls below need
    // the session the first made.
    Cluster cluster(1, Cluster::Store::Sqlite);
    ASSERT_TRUE(cluster.running());
    const std::string q2 = fileBytes(cluster, "packs/q2.zip");
    const std::string size = std::to_string(q2.size());
    struct Case {
        const char* path;
        const char* range;
        long status;
        std::string body; // the expected bytes ("" for a refusal: not compared)
        std::string span; // Content-Range
        bool fromFolder; // served by nginx itself, no server sees it
    };
    const Case cases[] = {
        { "content/packs.json", "", 200, fileBytes(cluster, "packs.json"), "", true },
        { "content/packs/q2.zip", "", 200, q2, "", true },
        { "content/packs/q2.zip", "10-19", 206, q2.substr(10, 10), "bytes 10-19/" + size, true },
        { "content/packs/q2.zip", "-5", 206, q2.substr(q2.size() - 5),
          "bytes " + std::to_string(q2.size() - 5) + "-" + std::to_string(q2.size() - 1) + "/" + size, true },
        { "content/packs/q2.zip", "100000-", 416, "", "bytes */" + size, true },
        { "content/fb_img/pic.png", "", 200, fileBytes(cluster, "fb_img/pic.png"), "", true },
        // What the folder cannot answer goes to the servers: a generated picture, links (one leads
        // out of the folder), hidden files, folders, missing files.
        { "content/avatars/cluster_ann.png", "", 200, "", "", false },
        { "content/in-link.zip", "", 200, fileBytes(cluster, "packs/q1.zip"), "", false },
        { "content/out-link.txt", "", 404, "", "", false },
        { "content/.hidden/secret.txt", "", 404, "", "", false },
        { "content/packs/.secret", "", 404, "", "", false },
        { "content/packs/", "", 404, "", "", false },
        { "content/missing.zip", "", 404, "", "", false },
    };
    Client front(cluster.front());
    std::vector<HttpResult> viaFront;
    for (const auto& c : cases)
        viaFront.push_back(front.get(c.path, c.range));
    std::vector<int> seen;
    for (const auto& c : cases)
        seen.push_back(cluster.requestsPerServer(1, "GET /" + std::string(c.path))[0]);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.path) + " " + c.range);
        const auto& got = viaFront[i];
        ASSERT_TRUE(got.answered());
        EXPECT_EQ(got.status, c.status);
        if (!c.body.empty()) {
            EXPECT_TRUE(got.body == c.body) << got.body.size() << " bytes";
        }
        EXPECT_EQ(got.header("content-range"), c.span);
        EXPECT_EQ(seen[i] == 0, c.fromFolder) << "requests the server saw: " << seen[i];
        // The same request straight to a server gets the same answer.
        Client direct(cluster.serverBase(1));
        const auto same = direct.get(c.path, c.range);
        EXPECT_EQ(same.status, got.status);
        if (got.status == 200 || got.status == 206) {
            EXPECT_TRUE(same.body == got.body);
        }
        EXPECT_EQ(same.header("content-range"), got.header("content-range"));
        if (got.status == 200) {
            EXPECT_EQ(same.header("content-type"), got.header("content-type"));
        }
    }
    EXPECT_EQ(viaFront[6].body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    // What the servers hand out names the front, never a server's own port.
    const auto user = front.post("social/users", FormBody().add("id", "cluster_ann").add("name", "Ann").text());
    const auto document = parse(user.body);
    ASSERT_TRUE(document.IsObject() && document.HasMember("user")) << user.body;
    EXPECT_EQ(std::string(document["user"]["picture"].GetString()),
              cluster.front() + "content/avatars/cluster_ann.png");
    const Session player = login(front, "front-device");
    const auto link = front.get("api/event/im_link?user=" + player.feedbackId + "&id=__00012&im_type=line");
    EXPECT_EQ(memberOf(link.body, "link").rfind(cluster.front() + "api/event/share?id=__00012", 0), 0u) << link.body;
}

TEST(Front, StopEndsEveryProcessOfTheClusterAlsoAfterACrash)
{
    Cluster cluster(2, Cluster::Store::Sqlite);
    ASSERT_TRUE(cluster.running());
    const std::string folder = cluster.folder().string();
    const std::string script = std::string(BONBRIX_SOURCE_DIR) + "/scripts/cluster";

    // A second start in a folder whose cluster runs is refused and leaves it running.
    const int again = std::system((script + " start " + folder + " --store sqlite >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(again), 2);
    Client front(cluster.front());
    EXPECT_EQ(front.post("api/game/status", statusBody("x")).status, 200);

    // The crash: nginx's master and one server killed outright; their pid files stay behind, and
    // nginx's workers outlive their master.
    const pid_t master = static_cast<pid_t>(std::atol(readFile(cluster.folder() / "nginx" / "nginx.pid").c_str()));
    ASSERT_GT(master, 0);
    ASSERT_FALSE(processesOf("nginx: worker", master).empty()) << "nginx has no workers to outlive it";
    ASSERT_EQ(::kill(master, SIGKILL), 0);
    ASSERT_EQ(::kill(cluster.serverPid(1), SIGKILL), 0);
    EXPECT_EQ(std::system((script + " stop " + folder + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(processesOf(folder + "/").empty()) << "a process of the cluster still runs";
    EXPECT_TRUE(processesOf("nginx", master).empty()) << "an nginx worker still runs";
    EXPECT_FALSE(std::filesystem::exists(cluster.folder() / "nginx" / "nginx.pid"));
    EXPECT_FALSE(std::filesystem::exists(cluster.folder() / "server-2" / "pid"));

    // And the folder takes a new start.
    FILE* pipe = popen((script + " start " + folder + " --store sqlite --server " BONBRIX_SERVER_BINARY " --content "
                        + cluster.contentFolder().string() + " 2>/dev/null")
                           .c_str(),
                       "r");
    ASSERT_TRUE(pipe);
    std::string url;
    char buffer[128];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        url.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0);
    url = url.substr(0, url.find('\n'));
    Client restarted(url);
    EXPECT_EQ(restarted.post("api/game/status", statusBody("x")).status, 200) << url;
}

} // namespace
