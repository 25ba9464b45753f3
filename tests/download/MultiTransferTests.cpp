/*
 * Checks how long one round of waiting may last, and, through picture downloads, that a local file
 * is reached neither by a file address nor by a redirection to one.
 */
#include "DownloadFixture.h"

#include "model/MD5Checksum.h"

TEST(TransferWaitTest, AtMostAboutOneSecondPerRound)
{
    struct Case {
        long timeout;
        long seconds;
        long microseconds;
    };
    // The cut to one second starts at 2000 ms: 1999 ms still waits 1 s plus 999000 microseconds,
    // longer than the wait for 2000.
    const std::vector<Case> cases = {
        { -1, 1, 0 }, // no timeout of its own: one second
        { 0, 0, 0 }, // something is due now
        { 250, 0, 250000 }, { 1000, 1, 0 }, { 1999, 1, 999000 }, // one whole second: the rest is still added
        { 2000, 1, 0 }, // two whole seconds or more: exactly one second
        { 86400000, 1, 0 },
    };
    for (const Case& c : cases) {
        timeval wait = MultiTransfer::waitTime(c.timeout);
        EXPECT_EQ(wait.tv_sec, c.seconds) << c.timeout;
        EXPECT_EQ(wait.tv_usec, c.microseconds) << c.timeout;
    }
}

TEST_F(DownloadTest, RedirectionsAreFollowedOnTheWebOnly)
{
    server.set("q5.zip", pictureBytes("moved"));
    server.redirect("moved/q5.zip", server.base() + "q5.zip");
    writeFile(root.string() + "/secret", "local file");
    server.redirect("local/q6.zip", "file://" + root.string() + "/secret");

    ZuImageDownloader::startMultiDownload(
        { server.base() + "moved/q5.zip", server.base() + "local/q6.zip", "file://" + root.string() + "/secret" },
        writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();

    // Index 0 is the redirection within the server; the other two must leave neither a
    // notification nor a cache file.
    ASSERT_EQ(pictures->count(), 1);
    EXPECT_EQ(pictures->received[0].index, 0);
    EXPECT_EQ(readFile(writable + md5(server.base() + "moved/q5.zip")), pictureBytes("moved"));
    EXPECT_FALSE(fs::exists(writable + md5(server.base() + "local/q6.zip")));
    EXPECT_FALSE(fs::exists(writable + md5("file://" + root.string() + "/secret")));
}
