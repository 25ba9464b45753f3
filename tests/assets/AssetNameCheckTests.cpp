// The script that checks the code's asset names against the manifest: it must find a name the
// manifest lacks, and accept names and patterns that the manifest has.
#include "AssetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Runs the script over `folder` and returns its exit code, or -1 when the command could not be
// started or was ended by a signal. When the time limit strikes, `timeout` itself exits with 124,
// so a hanging script fails the checks for 0 and 1. Standard error is merged into `output`.
int runCheck(const std::string& folder, std::string& output)
{
    std::string command = "timeout 60 python3 '" BONBRIX_SOURCE_DIR "/scripts/check-asset-names' --manifest '"
        + std::string(BONBRIX_ASSET_MANIFEST) + "' '" + folder + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    output.clear();
    // Reads to the end before pclose; a script still writing into a full pipe would otherwise
    // never finish.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(AssetNameCheckTests, FindsNamesMissingFromTheManifestAndAcceptsPatterns)
{
    std::string folder = assettest::makeTempFolder();
    ASSERT_FALSE(folder.empty());
    {
        // The enclosing block closes the stream, so the text is on disk before the script reads
        // it.
        std::ofstream good(folder + "/Good.cpp");
        good << "auto a = \"button_back_normal.png\";\n"
                "auto b = sprintf(\"view_chapter_map_%d.png\", c % 20);\n"
                "auto c = \"__%05d.png\";\n"
                "auto d = \"button_green_%s_pressed.png\";\n"
                "auto e = \"bite.mp3\"; auto f = \"konqa32-hd.fnt\"; auto g = \"mapButtonCoordinate.json\";\n";
    }
    std::string output;
    EXPECT_EQ(runCheck(folder, output), 0) << output;
    // The first four lines hold one name each and the last holds three, which makes 7.
    EXPECT_NE(output.find("checked 7 asset names"), std::string::npos) << output;
    {
        std::ofstream bad(folder + "/Bad.h");
        bad << "// a typo and a pattern nothing matches\n"
               "auto x = \"button_bak_normal.png\";\n"
               "auto y = \"view_missing_%d.png\";\n";
    }
    EXPECT_EQ(runCheck(folder, output), 1) << output;
    EXPECT_NE(output.find("Bad.h:2: button_bak_normal.png"), std::string::npos) << output;
    EXPECT_NE(output.find("Bad.h:3: view_missing_%d.png"), std::string::npos) << output;
    EXPECT_EQ(output.find("Good.cpp"), std::string::npos) << output;
    // With an error code, a failed clean-up does not throw and fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
