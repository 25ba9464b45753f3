/*
 * Checks how file names become paths and how files are read, against a temporary folder that
 * stands in for the resource root. Bare names are tried against the search paths in order, names
 * that climb out through dot-dot pieces are refused, and absolute names bypass the search. The
 * rest covers byte-exact reading, the choice of the writable folder from the environment, and the
 * making of directories. Tests lay out their files with put, then ask FileUtils and compare full
 * paths or contents.
 */
#include "stage/FileUtils.h"
#include "stage/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using stage::FileUtils;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "fileutils-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The slash is added after mkdtemp, which needs the X characters at the very end. With it
        // in place, tests can write root + "name" for a full path.
        root += "/";
        // Log lines are thrown away here, since these tests look at return values alone.
        previousSink = stage::setLogSink([](const std::string&) {});
        files.setResourceRoot(root);
    }
    void TearDown() override
    {
        stage::setLogSink(previousSink);
        fs::remove_all(root);
    }

    void put(const std::string& relative, const std::string& contents)
    {
        const fs::path file = fs::path(root) / relative;
        fs::create_directories(file.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the contents are
        // on disk when put returns. Binary mode and a std::string keep zero bytes intact.
        std::ofstream(file, std::ios::binary) << contents;
    }

    std::string root;
    FileUtils files;
    stage::LogSink previousSink;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The name is kept as a bare pointer, so it
    // must outlive the object, as string literals do; the value is copied by setenv and may be a
    // temporary.
    ScopedEnv(const char* name, const char* value)
        : name(name)
    {
        // Copied into a string right away, because the setenv below may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    // Empty when the variable was not set at all, which is different from set to an empty string;
    // the destructor then unsets it.
    std::optional<std::string> previous;
};

} // namespace

TEST_F(FileUtilsTest, BareNamesResolveThroughTheSearchPathsInOrder)
{
    put("assets/only-assets.png", "A");
    put("assets/both", "from assets");
    put("assets/chapter_map_img/both", "from map");
    put("assets/chapter_map_img/map.png", "M");
    put("writable/pralinko/both", "from downloads");
    put("writable/pralinko/q1", "Q");
    put("writable/pralinko/sub/deep", "D");

    // The default list holds the packaged assets; relative entries hang off the resource root,
    // absolute ones stand as they are.
    EXPECT_EQ(files.getSearchPaths(), std::vector<std::string> { "assets/" });
    std::vector<std::string> paths = files.getSearchPaths();
    // Given without a trailing slash on purpose: the list read back below has it added.
    paths.push_back("assets/chapter_map_img");
    paths.push_back(root + "writable/pralinko/");
    files.setSearchPaths(paths);
    EXPECT_EQ(files.getSearchPaths(),
              (std::vector<std::string> { "assets/", "assets/chapter_map_img/", root + "writable/pralinko/" }));

    // "both" exists in three folders and must come from the first. "./q1" is found, but its path
    // is joined as written and not tidied up.
    const std::pair<const char*, std::string> rows[] = {
        { "both", root + "assets/both" },
        { "only-assets.png", root + "assets/only-assets.png" },
        { "map.png", root + "assets/chapter_map_img/map.png" },
        { "q1", root + "writable/pralinko/q1" },
        { "sub/deep", root + "writable/pralinko/sub/deep" },
        { "./q1", root + "writable/pralinko/./q1" },
        { "missing", "" },
        { "", "" },
        // A folder is not a file.
        { "chapter_map_img", "" },
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(files.fullPathForFilename(name), expected) << name;

    // The order decides: the downloaded copy first.
    files.setSearchPaths({ root + "writable/pralinko", "assets/" });
    EXPECT_EQ(files.getStringFromFile("both"), "from downloads");
    // The new list above dropped the map folder, so map.png is reachable again just through this
    // added entry, which is searched along with the others.
    files.addSearchPath("assets/chapter_map_img/");
    EXPECT_EQ(files.getStringFromFile("map.png"), "M");
}

TEST_F(FileUtilsTest, NamesThatWouldLeaveTheirFolderAreRefused)
{
    // Sits directly under the root, beside assets, so "../secret" tried from assets/ would reach a
    // file that really exists.
    put("secret", "outside");
    put("assets/inside", "inside");
    put("assets/sub/x", "x");
    const std::string names[] = { "../secret",
                                  "sub/../../secret",
                                  "..",
                                  "sub/..",
                                  "sub/../x",
                                  "assets/../../secret",
                                  std::string("inside\0../secret", 16) };
    for (const std::string& name : names) {
        EXPECT_EQ(files.fullPathForFilename(name), "") << name;
        EXPECT_FALSE(files.isFileExist(name)) << name;
        EXPECT_EQ(files.getStringFromFile(name), "") << name;
    }
    EXPECT_FALSE(FileUtils::isSafeRelativeName("/etc/passwd"));
    // Dots inside a piece are ordinary characters.
    put("assets/..hidden..", "ok");
    EXPECT_EQ(files.getStringFromFile("..hidden.."), "ok");
}

TEST_F(FileUtilsTest, AbsoluteNamesAreTakenAsTheyAre)
{
    put("elsewhere/file.bin", "abs");
    EXPECT_EQ(files.fullPathForFilename(root + "elsewhere/file.bin"), root + "elsewhere/file.bin");
    EXPECT_EQ(files.getStringFromFile(root + "elsewhere/file.bin"), "abs");
    // An absolute name comes back unchanged even when nothing is there, whereas a missing bare
    // name gives an empty string. Callers that need to know must ask isFileExist, which also says
    // no to folders.
    EXPECT_EQ(files.fullPathForFilename(root + "nowhere"), root + "nowhere");
    EXPECT_FALSE(files.isFileExist(root + "nowhere"));
    EXPECT_FALSE(files.isFileExist(root + "elsewhere"));
}

TEST_F(FileUtilsTest, WholeFileReadsKeepEveryByte)
{
    std::string bytes;
    // Since 7 and 256 share no factor, each run of 256 bytes holds every byte value once,
    // including zero and line ends, which a text-mode or string-based read could spoil.
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    put("assets/blob", bytes);
    EXPECT_EQ(files.getStringFromFile("blob"), bytes);
    const std::vector<unsigned char> data = files.getDataFromFile("blob");
    // Must stop the test on a mismatch, because the comparison below walks bytes for the length of
    // data.
    ASSERT_EQ(data.size(), bytes.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin(),
                           [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
    put("assets/empty", "");
    EXPECT_TRUE(files.isFileExist("empty"));
    EXPECT_TRUE(files.getDataFromFile("empty").empty());
    // Missing and empty files both read as empty data, so isFileExist is what tells them apart.
    EXPECT_TRUE(files.getDataFromFile("missing").empty());
}

TEST_F(FileUtilsTest, WritablePathDefaultsAndSetting)
{
    {
        ScopedEnv data("XDG_DATA_HOME", (root + "xdg").c_str());
        FileUtils fresh;
        EXPECT_EQ(fresh.getWritablePath(), root + "xdg/bonbrix/");
        EXPECT_TRUE(fs::is_directory(root + "xdg/bonbrix"));
    }
    {
        // A relative XDG_DATA_HOME is passed over and the folder under HOME is used. Both
        // variables are set so that the result does not depend on the machine running the test.
        ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", (root + "home").c_str());
        FileUtils fresh;
        EXPECT_EQ(fresh.getWritablePath(), root + "home/.local/share/bonbrix/");
        fresh.setWritablePath(root + "chosen");
        EXPECT_EQ(fresh.getWritablePath(), root + "chosen/");
        EXPECT_TRUE(fs::is_directory(root + "chosen"));
        // An empty path drops the chosen folder and brings back the default.
        fresh.setWritablePath("");
        EXPECT_EQ(fresh.getWritablePath(), root + "home/.local/share/bonbrix/");
    }
}

TEST_F(FileUtilsTest, CreateDirectoryMakesMissingParents)
{
    EXPECT_TRUE(FileUtils::createDirectory(root + "a/b/c"));
    EXPECT_TRUE(fs::is_directory(root + "a/b/c"));
    EXPECT_TRUE(FileUtils::createDirectory(root + "a/b/c/")); // existing: left as it is
    put("plain", "file");
    // A plain file in the way is a failure, both as the target itself and as a parent of it.
    EXPECT_FALSE(FileUtils::createDirectory(root + "plain"));
    EXPECT_FALSE(FileUtils::createDirectory(root + "plain/below"));
    EXPECT_FALSE(FileUtils::createDirectory(""));
}
