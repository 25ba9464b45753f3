// The generator as the build runs it: the same bytes every run, and a failed build when a
// manifest name is not produced as declared.
#include "AssetTestSupport.h"
#include "Generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using assettest::makeTempFolder;
using assettest::runGenerator;

namespace {

// Binary mode keeps the bytes as they are on disk, which the comparison of two runs depends on. A
// file that cannot be opened comes back as an empty string, so the caller checks that it exists
// before comparing.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Owns one folder for the length of a test. The destructor also runs when an ASSERT_ macro returns
// early, so failed tests clean up too. A copy would remove the same folder, so keep one object per
// folder.
struct TempFolder {
    std::string path = makeTempFolder();
    ~TempFolder()
    {
        // The overload that takes an error code reports a failure without throwing for it; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Replaces whatever the file held. The parent folder must already exist, since ofstream does not
// create one. The stream closes on return, so the text is on disk before the generator is started.
void writeManifest(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

} // namespace

TEST(GeneratorTests, TwoRunsWriteTheSameBytes)
{
    // One of each family of recipes: text on a button, a map, a JPEG, a sound, the font, the layout.
    TempFolder first, second;
    // With an empty path the names below would become /manifest.txt and /a at the root of the file
    // system, so the test stops here.
    ASSERT_FALSE(first.path.empty());
    ASSERT_FALSE(second.path.empty());
    std::string manifest = first.path + "/manifest.txt";
    writeManifest(
        manifest,
        "button_play_normal.png | - | 220x100 | picture | button color=strawberry icon=play text=Play | look\n"
        "view_chapter_map_%d.png | 3-4 | 640x2200 | picture | chapter_map theme={v} | look\n"
        "view_default_headpic.jpg | - | 100x100 | jpeg | avatar | look\n"
        "bite.mp3 | - | - | sound | sound effect=bite | look\n"
        "konqa32-hd.fnt | - | - | font | bitmap_font page=konqa32-hd.png chars=\"0123456789\" | look\n"
        "konqa32-hd.png | - | 512x256 | picture | - | look\n"
        "mapButtonCoordinate.json | - | - | layout | layout | look\n");
    // Both runs read the same manifest and differ in the output folder and in the number of jobs,
    // 2 against 1. The bytes may therefore depend neither on the folder's name nor on how the work
    // is shared out.
    ASSERT_EQ(runGenerator("--manifest '" + manifest + "' --out '" + first.path + "/a' --jobs 2"), 0);
    ASSERT_EQ(runGenerator("--manifest '" + manifest + "' --out '" + second.path + "/a' --jobs 1"), 0);
    int files = 0;
    for (const auto& item : fs::directory_iterator(first.path + "/a")) {
        ++files;
        fs::path other = fs::path(second.path) / "a" / item.path().filename();
        ASSERT_TRUE(fs::exists(other)) << other;
        // EXPECT_TRUE on a comparison, rather than EXPECT_EQ, keeps the binary contents out of the
        // failure message.
        EXPECT_TRUE(readFile(item.path()) == readFile(other)) << item.path().filename() << " differs between runs";
    }
    // Seven manifest lines give eight files, because the map line with 3-4 expands to two
    // pictures.
    EXPECT_EQ(files, 8);
}

TEST(GeneratorTests, FailsAndNamesTheEntryThatWasNotProducedAsDeclared)
{
    struct Row {
        const char* why;
        const char* line;
        const char* named;
    };
    const Row rows[] = {
        { "nobody writes it", "orphan.png | - | 10x10 | picture | - | look", "orphan.png: not produced" },
        { "unknown recipe", "odd.png | - | 10x10 | picture | sparkles | look", "odd.png: no picture recipe" },
        { "written with another size", "konqa32-hd.png | - | 256x256 | picture | - | look",
          "konqa32-hd.png: is 512x256" },
        { "unknown sound", "x.mp3 | - | - | sound | sound effect=moo | look", "x.mp3: unknown sound effect" },
        { "bad manifest line", "broken | line", "line 2:" },
        { "a missing file next to a content entry",
          "__%05d.png | 1-2 | 360x360 | picture | content | look\n"
          "orphan.png | - | 10x10 | picture | - | look",
          "orphan.png: not produced" },
    };
    for (const Row& row : rows) {
        TempFolder folder;
        std::string manifest = folder.path + "/manifest.txt";
        writeManifest(manifest,
                      std::string("konqa32-hd.fnt | - | - | font | bitmap_font page=konqa32-hd.png | look\n") + row.line
                          + "\n");
        std::string stamp = folder.path + "/stamp";
        std::string output;
        EXPECT_NE(runGenerator("--manifest '" + manifest + "' --out '" + folder.path + "/a' --stamp '" + stamp + "'",
                               &output),
                  0)
            << row.why;
        EXPECT_NE(output.find(row.named), std::string::npos) << row.why << ": " << output;
        // A build that goes by the stamp would skip the generator next time and keep the
        // incomplete output, so a failed run must leave none.
        EXPECT_FALSE(fs::exists(stamp)) << row.why << ": the stamp marks a failed run as done";
    }
}

TEST(GeneratorTests, WritesTheStampAndTheContactSheetWhenAllIsWell)
{
    TempFolder folder;
    std::string manifest = folder.path + "/manifest.txt";
    writeManifest(manifest,
                  "view_coin.png | - | 80x80 | picture | coin | look\n"
                  "view_default_headpic.jpg | - | 100x100 | jpeg | avatar | look\n"
                  "__%05d.png | 1-3 | 360x360 | picture | content | brought by the packs\n");
    std::string stamp = folder.path + "/stamp", sheet = folder.path + "/sheet.png";
    // A picture of a pack's name left in the folder by an older run goes.
    fs::create_directories(folder.path + "/a");
    // The helper serves here to write any small file. The folder has to be created first, and the
    // name has to be one that the content range 1-3 expands to.
    writeManifest(folder.path + "/a/__00002.png", "stale");
    ASSERT_EQ(runGenerator("--manifest '" + manifest + "' --out '" + folder.path + "/a' --stamp '" + stamp
                           + "' --contact-sheet '" + sheet + "'"),
              0);
    EXPECT_TRUE(fs::exists(stamp));
    // The two content checks differ: 00001 was never there and must not be created, while 00002
    // was there before the run and must be removed by it.
    EXPECT_FALSE(fs::exists(folder.path + "/a/__00001.png")) << "a picture the packs bring is drawn";
    EXPECT_FALSE(fs::exists(folder.path + "/a/__00002.png")) << "a stale picture hides the pack's own";
    int w = 0, h = 0;
    // Stops the test if the sheet cannot be read, as the size checks below would then compare
    // values that mean nothing.
    ASSERT_TRUE(assetgen::pictureSize(sheet, w, h));
    // Lower bounds only: a sheet of 300 x 150 or larger passes, so its exact arrangement can
    // change freely.
    EXPECT_GE(w, 2 * 150);
    EXPECT_GE(h, 150);
}
