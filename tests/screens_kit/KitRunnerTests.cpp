// The runner's control mode as a child process: commands answered line by line with the same
// driver as in-process, a kill in the middle, and a second runner on the same data folder.

#include "ScreenKit.h"

#include "stage/Image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace screenkit;

namespace {

std::string readWhole(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(KitRunner, AnswersCommandsSurvivesAKillAndStartsAgainOnTheSameFolder)
{
    TestServer server;
    ASSERT_TRUE(server.running()) << server.problem();
    const std::filesystem::path folder = server.folder() / "player";
    RunnerProcess::Options options;
    options.deviceUuid = "kit-runner-device";
    {
        RunnerProcess runner(server, folder, options);
        ASSERT_TRUE(runner.running());
        std::string detail;
        EXPECT_TRUE(runner.ok("step 3"));
        EXPECT_TRUE(runner.ok("exists name:playButton", &detail));
        EXPECT_EQ(detail, "0") << "no title scene yet";
        EXPECT_TRUE(runner.ok("limit 5"));
        const std::string waited = runner.command("until-shown name:playButton");
        EXPECT_EQ(waited.rfind("error gave up after 5 frames waiting for name:playButton to be shown", 0), 0u)
            << waited;
        EXPECT_EQ(runner.command("tap title:Play").rfind("error nothing shown is title:Play", 0), 0u);
        EXPECT_EQ(runner.command("fly away"), "error unknown command \"fly\"");
        EXPECT_TRUE(runner.ok("network off"));
        EXPECT_TRUE(runner.ok("network on"));

        const std::string shot = (server.folder() / "runner.png").string();
        ASSERT_TRUE(runner.ok("shot " + shot));
        auto picture = stage::Image::load(shot);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->getWidth(), 640);
        EXPECT_EQ(picture->getHeight(), 960);

        // Killed in the middle of a long run of frames.
        ASSERT_TRUE(runner.send("step 100000"));
        runner.kill();
        EXPECT_FALSE(runner.running());
        EXPECT_EQ(runner.command("step 1"), "error the runner is not running");
    }
    // The profile the first runner saved at launch is on disk after the kill.
    EXPECT_NE(readWhole(folder / "settings.json").find("kit-runner-device"), std::string::npos);

    options.deviceUuid = "another-device";
    RunnerProcess again(server, folder, options);
    ASSERT_TRUE(again.running());
    EXPECT_TRUE(again.ok("step 2"));
    EXPECT_EQ(again.quit(), 0);
    EXPECT_NE(readWhole(folder / "settings.json").find("kit-runner-device"), std::string::npos)
        << "the device identifier is the one the profile kept";
}
