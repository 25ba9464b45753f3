/*
 * Exercises a key-value store that answers from memory and writes its values to a JSON file on
 * flush. The fixture gives each test a temporary folder and a log sink that collects messages. A
 * test typically opens a store on a path in that folder, sets values, flushes, and opens a second
 * store on the same path to see what reached the disk. Damaged files, leftover temporary files and
 * obstacles to flushing are put into the folder by hand. The last test kills a child process in
 * the middle of its flushes to show that the file is replaced as a whole.
 */
#include "stage/JsonTree.h"
#include "stage/Log.h"
#include "stage/SettingsStore.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using stage::SettingsStore;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "settings-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = (folder / "settings.json").string();
        // The sink captures this fixture, so TearDown has to put the previous one back before the
        // fixture is destroyed.
        previousSink = stage::setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override
    {
        stage::setLogSink(previousSink);
        fs::remove_all(folder);
    }

    static void writeFile(const std::string& file, const std::string& contents)
    {
        // The stream is a temporary, so the file is written out and closed when the statement
        // ends; binary mode keeps the bytes as given.
        std::ofstream(file, std::ios::binary) << contents;
    }
    static std::string readFile(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), {} };
    }

    fs::path folder;
    std::string path;
    std::vector<std::string> logged;
    stage::LogSink previousSink;
};

// Bytes 1 to 255 in order: control characters, quotes, backslash and sequences that are not valid
// UTF-8, all of which have to come back unchanged.
std::string everyByteButNul()
{
    std::string text;
    for (int c = 1; c < 256; ++c)
        text += static_cast<char>(c);
    return text;
}

} // namespace

TEST_F(SettingsStoreTest, EveryKindOfValueSurvivesFlushAndReload)
{
    const std::pair<const char*, std::string> texts[] = {
        { "empty", "" },
        { "json", "{\"status\": 1,\n\t\"msg\": \"a \\\"b\\\"\"}" },
        { "utf8", "草莓巧克力 🍫 ümlaut" },
        { "bytes", everyByteButNul() },
        { "key with \"quotes\"\nand newline", "value" },
    };
    const std::pair<const char*, int> integers[]
        = { { "min", INT_MIN }, { "max", INT_MAX }, { "zero", 0 }, { "minusOne", -1 } };
    // Values that are easily lost on the way through text: a fixed number of decimals would turn
    // FLT_TRUE_MIN into zero, and a detour through an integer would drop the sign of -0.0f.
    const std::pair<const char*, float> floats[]
        = { { "threeQuarters", 0.75f }, { "tenth", 0.1f },   { "whole", 3.0f },
            { "tiny", FLT_TRUE_MIN },   { "huge", FLT_MAX }, { "negZero", -0.0f } };
    {
        // Goes out of scope before the reload, so the second store can get the values from the
        // file alone.
        SettingsStore store;
        ASSERT_TRUE(store.open(path));
        for (const auto& [key, value] : texts)
            store.setStringForKey(key, value);
        for (const auto& [key, value] : integers)
            store.setIntegerForKey(key, value);
        for (const auto& [key, value] : floats)
            store.setFloatForKey(key, value);
        store.setBoolForKey("yes", true);
        store.setBoolForKey("no", false);
        ASSERT_TRUE(store.flush());
    }
    SettingsStore reloaded;
    ASSERT_TRUE(reloaded.open(path));
    for (const auto& [key, value] : texts)
        EXPECT_EQ(reloaded.getStringForKey(key, "absent"), value) << key;
    for (const auto& [key, value] : integers)
        EXPECT_EQ(reloaded.getIntegerForKey(key, 42), value) << key;
    for (const auto& [key, value] : floats) {
        const float back = reloaded.getFloatForKey(key, 42.0f);
        EXPECT_EQ(back, value) << key;
        // -0.0f == 0.0f is true, so the comparison above would not notice a lost sign.
        EXPECT_EQ(std::signbit(back), std::signbit(value)) << key;
    }
    EXPECT_TRUE(reloaded.getBoolForKey("yes", false));
    EXPECT_FALSE(reloaded.getBoolForKey("no", true));
    // The kinds survive too: a whole float is not read back as an integer, nor an int as a text.
    EXPECT_EQ(reloaded.getIntegerForKey("whole", -7), -7);
    EXPECT_EQ(reloaded.getStringForKey("max", "x"), "x");
    EXPECT_TRUE(logged.empty());
}

TEST_F(SettingsStoreTest, AbsentKeysAndOtherKindsAnswerTheDefault)
{
    SettingsStore store;
    ASSERT_TRUE(store.open(path));
    store.setStringForKey("text", "12");
    store.setIntegerForKey("number", 12);
    store.setBoolForKey("flag", true);
    EXPECT_EQ(store.getIntegerForKey("text", -1), -1);
    EXPECT_EQ(store.getStringForKey("number", "d"), "d");
    EXPECT_EQ(store.getBoolForKey("number", false), false);
    EXPECT_EQ(store.getIntegerForKey("flag", -1), -1);
    // An integer may be read as a float, unlike the mismatched kinds above, which give the
    // default.
    EXPECT_EQ(store.getFloatForKey("number", 0), 12.0f);
    EXPECT_EQ(store.getStringForKey("missing"), "");
    EXPECT_FALSE(store.hasKey("missing"));
    EXPECT_TRUE(store.hasKey("flag"));
    store.setIntegerForKey("text", 5); // a key may change its kind
    EXPECT_EQ(store.getIntegerForKey("text"), 5);
    store.removeKey("text");
    EXPECT_FALSE(store.hasKey("text"));
}

TEST_F(SettingsStoreTest, DamagedFileIsKeptAsideAndTheStoreStartsEmpty)
{
    struct Row {
        const char* name;
        std::string contents;
    };
    const Row rows[] = {
        { "truncated", "{\n    \"jsonPlayerData\": \"{\\\"coins\\\": 3" },
        { "empty", "" },
        { "garbage", std::string("\x00\xff\x13garbage", 10) },
        { "not an object", "[1, 2, 3]" },
        { "two documents", "{} {}" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs an empty folder: a `.damaged` file left by the row before would send this
        // one to `.damaged-1`.
        fs::remove_all(folder);
        fs::create_directory(folder);
        logged.clear();
        writeFile(path, row.contents);

        SettingsStore store;
        EXPECT_FALSE(store.open(path));
        EXPECT_FALSE(store.hasKey("jsonPlayerData"));
        // One message for each damaged file, and it has to name the path.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find(path), std::string::npos) << logged[0];
        // The file is moved aside and not copied, which frees the path for the next flush and
        // keeps the damaged bytes exactly.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(readFile(path + ".damaged"), row.contents);

        // The store works afterwards, and a second damaged file does not overwrite the first.
        store.setIntegerForKey("coins", 9);
        ASSERT_TRUE(store.flush());
        // Replaces the file just flushed with a lone brace. The name `.damaged` is taken by now,
        // so this one has to get the suffix `-1`.
        writeFile(path, "{");
        SettingsStore second;
        EXPECT_FALSE(second.open(path));
        EXPECT_EQ(readFile(path + ".damaged"), row.contents);
        EXPECT_EQ(readFile(path + ".damaged-1"), "{");
    }
}

TEST_F(SettingsStoreTest, ValuesNoSetterWritesAreSkipped)
{
    // Valid JSON, so opening succeeds and `ok` is kept. 1e300 lies beyond the float range and
    // 4294967296 is 2 to the power 32, too large for an int, so both are left out like the list,
    // the null and the object.
    writeFile(path, R"({"list": [1], "nothing": null, "object": {}, "big": 1e300, "wide": 4294967296, "ok": 2})");
    SettingsStore store;
    EXPECT_TRUE(store.open(path));
    for (const char* key : { "list", "nothing", "object", "big", "wide" })
        EXPECT_FALSE(store.hasKey(key)) << key;
    EXPECT_EQ(store.getIntegerForKey("ok"), 2);
}

TEST_F(SettingsStoreTest, UnreadableFileIsKeptAside)
{
    // A folder where the file should be cannot be read, even by root.
    fs::create_directory(path);
    SettingsStore store;
    EXPECT_FALSE(store.open(path));
    EXPECT_EQ(logged.size(), 1u);
    // Moving the folder away is what lets the flush below create a file under the same name.
    EXPECT_TRUE(fs::is_directory(path + ".damaged"));
    store.setStringForKey("k", "v");
    EXPECT_TRUE(store.flush());
}

TEST_F(SettingsStoreTest, LeftoverTemporaryFileIsRemovedAndTheRealFileWins)
{
    writeFile(path, R"({"coins": 5})");
    // Cut off in the middle, as a flush stopped before its rename would leave it; the 6 in it must
    // not replace the 5.
    writeFile(path + ".tmp", R"({"coins": 6, "partial)");
    SettingsStore store;
    EXPECT_TRUE(store.open(path));
    EXPECT_EQ(store.getIntegerForKey("coins"), 5);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(SettingsStoreTest, ReadsNeverTouchTheDisk)
{
    {
        SettingsStore writer;
        ASSERT_TRUE(writer.open(path));
        writer.setStringForKey("question", "12,3,27");
        ASSERT_TRUE(writer.flush());
    }
    SettingsStore store;
    ASSERT_TRUE(store.open(path));
    // Changed after open, so a getter that went back to the file would return the new text.
    writeFile(path, R"({"question": "changed behind its back"})");
    EXPECT_EQ(store.getStringForKey("question"), "12,3,27");
    fs::remove(path);
    EXPECT_EQ(store.getStringForKey("question"), "12,3,27");
    // A flush brings the file back from memory.
    ASSERT_TRUE(store.flush());
    SettingsStore reloaded;
    ASSERT_TRUE(reloaded.open(path));
    EXPECT_EQ(reloaded.getStringForKey("question"), "12,3,27");
}

TEST_F(SettingsStoreTest, FailedFlushSaysSoAndKeepsTheOldFileAndTheValues)
{
    SettingsStore store;
    ASSERT_TRUE(store.open(path));
    store.setIntegerForKey("coins", 1);
    ASSERT_TRUE(store.flush());
    // The file with coins at 1, to be compared byte for byte after the failed flush.
    const std::string before = readFile(path);

    // The temporary file's name taken by a folder makes the flush fail at its first step.
    fs::create_directory(path + ".tmp");
    store.setIntegerForKey("coins", 2);
    logged.clear();
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_EQ(readFile(path), before);
    // The failure leaves the new value in memory, so the flush after the obstacle is gone can
    // still write the 2.
    EXPECT_EQ(store.getIntegerForKey("coins"), 2);

    fs::remove(path + ".tmp");
    EXPECT_TRUE(store.flush());
    SettingsStore reloaded;
    ASSERT_TRUE(reloaded.open(path));
    EXPECT_EQ(reloaded.getIntegerForKey("coins"), 2);

    // Without open there is no path to write to, so the flush has to return false.
    SettingsStore unopened;
    unopened.setIntegerForKey("coins", 3);
    EXPECT_FALSE(unopened.flush());
}

TEST_F(SettingsStoreTest, FileIsPrivateToItsOwnerAndItsFolderIsCreated)
{
    // Neither `a` nor `b` exists yet; both must be there once the flush has succeeded.
    const std::string nestedPath = (folder / "a" / "b" / "settings.json").string();
    SettingsStore store;
    ASSERT_TRUE(store.open(nestedPath));
    store.setStringForKey("sid", "secret-session");
    ASSERT_TRUE(store.flush());
    struct stat info { };
    ASSERT_EQ(::stat(nestedPath.c_str(), &info), 0);
    // The mask keeps the nine permission bits, and 0600 means read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

namespace {

// What flush number `version` of the kill test holds: every key depends on the version, and the
// text's length varies so that a torn or mixed file cannot pass for a complete one.
std::string payloadFor(int version)
{
    // Version 0 gives 1000 times 'a'. Version 100 gives 1000 + 3700 % 3000 = 1700 characters, each
    // 'w', since 100 % 26 = 22.
    return std::string(1000 + (version * 37) % 3000, static_cast<char>('a' + version % 26));
}

void fillVersion(SettingsStore& store, int version)
{
    store.setIntegerForKey("version", version);
    store.setStringForKey("payload", payloadFor(version));
    // Quarters are exact in a float for versions of this size, so the parent can compare with
    // plain equality.
    store.setFloatForKey("ratio", static_cast<float>(version) / 4.0f);
    store.setBoolForKey("odd", version % 2 == 1);
    store.setIntegerForKey("check", version * 7 + 3);
}

// Runs in the forked child and ends only by a signal or by _exit, with a different code for each
// failure. A normal return or exit would run the test framework's and the fixture's ending a
// second time, and the parent's folder would be deleted.
[[noreturn]] void flushForever(const std::string& path, int reportFd)
{
    SettingsStore store;
    if (!store.open(path))
        ::_exit(3);
    // Continues from the version on disk, so the numbers keep rising from round to round; the
    // parent's comparison with the last reported version depends on it.
    for (int version = store.getIntegerForKey("version") + 1;; ++version) {
        fillVersion(store, version);
        if (!store.flush())
            ::_exit(4);
        // Sent only after the flush has returned, so a number in the pipe stands for a version
        // that is complete on disk.
        if (::write(reportFd, &version, sizeof version) != sizeof version)
            ::_exit(5);
    }
}

} // namespace

TEST_F(SettingsStoreTest, KilledMidFlushAlwaysLeavesOneCompleteVersion)
{
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(path));
        // Gives the first child a file to continue from, in step with `lastReported` starting at
        // 0.
        fillVersion(store, 0);
        ASSERT_TRUE(store.flush());
    }
    std::mt19937 random(std::random_device {}());
    const int rounds = 200;
    int lastReported = 0;
    int killedMidFlush = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            flushForever(path, pipeFds[1]);
        }
        ::close(pipeFds[1]);

        // Let the child finish at least one flush (watchdog: 10 s), then kill it at a random
        // moment of a later one.
        pollfd waitFor { pipeFds[0], POLLIN, 0 };
        // poll also returns 1 when the child has exited and its end of the pipe is closed; the
        // WIFSIGNALED check below catches that case.
        const bool started = ::poll(&waitFor, 1, 10000) == 1;
        // Between 0 and 1499 microseconds from now, to hit different points of a flush in
        // different rounds.
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 1500);
        // Spins because a sleep can overshoot by more than this short wait.
        while (started && std::chrono::steady_clock::now() < killAt) { }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(started) << "the child never finished a flush";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own, status " << WEXITSTATUS(status);
        int reported = 0;
        // The child is dead and the parent has closed its own writing end, so read returns the
        // queued numbers and then 0, which ends the loop at the latest one.
        while (::read(pipeFds[0], &reported, sizeof reported) == sizeof reported)
            lastReported = reported;
        ::close(pipeFds[0]);

        // Has to be looked at before open, which removes a leftover temporary file.
        killedMidFlush += fs::exists(path + ".tmp");
        // The file on disk is exactly one flushed version: the last one reported, or the one
        // whose rename was under way when the kill came.
        SettingsStore reloaded;
        ASSERT_TRUE(reloaded.open(path)) << logged.back();
        const int version = reloaded.getIntegerForKey("version", -1);
        ASSERT_TRUE(version == lastReported || version == lastReported + 1) << version << " vs " << lastReported;
        ASSERT_EQ(reloaded.getStringForKey("payload"), payloadFor(version));
        ASSERT_EQ(reloaded.getFloatForKey("ratio", -1), static_cast<float>(version) / 4.0f);
        // The default is the opposite of the expected value, so a missing key fails the check.
        ASSERT_EQ(reloaded.getBoolForKey("odd", version % 2 == 0), version % 2 == 1);
        ASSERT_EQ(reloaded.getIntegerForKey("check"), version * 7 + 3);
        // The disk may be one version ahead of the last report, and the next child counts on from
        // the disk.
        lastReported = version;
    }
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_FALSE(fs::exists(path + ".damaged"));
    // How many kills landed between the temporary file's creation and its rename.
    RecordProperty("killedMidFlush", killedMidFlush);
}
