/*
 * Runs picture downloads against the fixture's local server and checks their three visible
 * results: cache files in the writable folder, named by the MD5 of the address, notifications
 * carrying index and address, and the number of requests the server saw. A test prepares server
 * bodies and cache files, starts one or more requests, and lets finishDownloads complete them
 * before it looks at any result. The last test replaces finishDownloads with its own steps, to
 * watch the states between start and delivery.
 */
#include "DownloadFixture.h"

#include "model/MD5Checksum.h"

#include <optional>

TEST_F(DownloadTest, EachPictureIsAnnouncedWithItsIndexAndCached)
{
    server.set("pic/a.png", pictureBytes("a"));
    server.set("pic/c.png", pictureBytes("c"));
    // This text is no picture, yet the address still counts as cached: the lookup goes by the
    // file's presence, and the server must see no request for it.
    writeFile(writable + md5(server.base() + "pic/b.png"), "cached earlier");
    std::vector<std::string> urls = { "", server.base() + "pic/a.png", server.base() + "pic/b.png",
                                      server.base() + "pic/missing.png", server.base() + "pic/c.png" };

    ZuImageDownloader::startMultiDownload(urls, writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();

    // The empty address and the cached one are skipped, the missing one (404) is not announced.
    std::set<std::pair<int, std::string>> announced;
    for (const NotificationLog::Received& r : pictures->received)
        announced.insert({ r.index, r.url });
    // The index is the position in the list as passed in, so skipped entries still use up a
    // number: a.png stays 1 and c.png stays 4.
    EXPECT_EQ(announced, (std::set<std::pair<int, std::string>> { { 1, urls[1] }, { 4, urls[4] } }));
    // The set above would merge a picture announced twice; the count catches that.
    EXPECT_EQ(pictures->count(), 2);
    EXPECT_EQ(server.requests("pic/b.png"), 0);
    EXPECT_EQ(server.requests("pic/missing.png"), 1);

    EXPECT_EQ(readFile(writable + md5(urls[1])), pictureBytes("a"));
    EXPECT_EQ(readFile(writable + md5(urls[4])), pictureBytes("c"));
    EXPECT_EQ(ZuImageDownloader::getImageCacheFilePath(urls[1], "view_default_headpic.jpg"), writable + md5(urls[1]));
    EXPECT_EQ(ZuImageDownloader::getImageCacheFilePath(urls[3], "view_default_headpic.jpg"), "view_default_headpic.jpg")
        << "a failed picture leaves no cache file";
    EXPECT_EQ(filesBelow(writable).count(md5(urls[3])), 0u);
    // rfind with start position 0 can match only at the front, so this tests for the prefix
    // without searching the whole name.
    for (const std::string& name : filesBelow(writable))
        EXPECT_NE(name.rfind(".bbdl-", 0), 0u) << "temporary file left: " << name;
}

TEST_F(DownloadTest, AllPicturesCachedPostsNothing)
{
    std::vector<std::string> urls = { server.base() + "x.png", server.base() + "y.png" };
    for (const std::string& url : urls)
        writeFile(writable + md5(url), "cached");

    ZuImageDownloader::startMultiDownload(urls, writable, "IMAGE_UPDATE_EVENT");
    // A request made up of empty addresses has nothing to fetch either and must stay just as
    // silent.
    ZuImageDownloader::startMultiDownload({ "", "" }, writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();

    EXPECT_EQ(pictures->count(), 0);
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(DownloadTest, AddressesDifferingInCaseAreTwoCacheFiles)
{
    server.set("Friend.png", pictureBytes("upper"));
    server.set("friend.png", pictureBytes("lower"));
    std::vector<std::string> urls = { server.base() + "Friend.png", server.base() + "friend.png" };

    ZuImageDownloader::startMultiDownload(urls, writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();

    EXPECT_EQ(pictures->count(), 2);
    // An assertion that stops the test, because with equal names both reads below would look at
    // one file.
    ASSERT_NE(md5(urls[0]), md5(urls[1]));
    EXPECT_EQ(readFile(writable + md5(urls[0])), pictureBytes("upper"));
    EXPECT_EQ(readFile(writable + md5(urls[1])), pictureBytes("lower"));
}

TEST_F(DownloadTest, CacheLookupForAPictureNeverDownloaded)
{
    EXPECT_EQ(ZuImageDownloader::getImageCacheFilePath("http://127.0.0.1:1/none.png", "view_default_headpic.jpg"),
              "view_default_headpic.jpg");
    // The fallback is handed back as given, even when it is empty itself.
    EXPECT_EQ(ZuImageDownloader::getImageCacheFilePath("", ""), "");
}

TEST_F(DownloadTest, StalledPictureAnnouncesNothingWhileOthersArrive)
{
    server.set("p1.png", pictureBytes("one"));
    server.set("p2.png", pictureBytes("two"));
    server.set("stall/p3.png", "");
    ZuImageDownloader::startMultiDownload({ server.base() + "p1.png", server.base() + "stall/p3.png" }, writable,
                                          "IMAGE_UPDATE_EVENT");
    ZuImageDownloader::startMultiDownload({ server.base() + "p2.png" }, writable, "FriendListViewLayerEventName");
    // The observer is added after its request has started and still has to see the picture, so the
    // notification may not be delivered before finishDownloads runs.
    auto friends = observe("FriendListViewLayerEventName");
    finishDownloads();

    // Stops here on a wrong count, since the next line reads the first element.
    ASSERT_EQ(pictures->count(), 1);
    EXPECT_EQ(pictures->received[0].index, 0);
    ASSERT_EQ(friends->count(), 1);
    EXPECT_EQ(friends->received[0].url, server.base() + "p2.png");
    EXPECT_EQ(ZuImageDownloader::getImageCacheFilePath(server.base() + "stall/p3.png", "default"), "default");
}

TEST_F(DownloadTest, OnlyPicturesAreCached)
{
    struct Case {
        const char* name;
        std::string path;
        bool cached;
    };
    const std::string png = pictureBytes("png");
    // The four bytes are a JPEG start; the rest is filler, so acceptance can rest on the leading
    // bytes only.
    const std::string jpeg = "\xff\xd8\xff\xe0" + std::string(2000, 'j');
    server.set("png", png);
    server.set("jpeg", jpeg);
    server.set("portal", "<html><body>Sign in to the hotel network</body></html>");
    server.set("no-content", "", 204);
    server.set("empty", "");
    // The same gzip bytes are served twice: here labelled as an encoding, so they are decoded and
    // cached as the PNG, and below without a label, so they stay gzip and are refused.
    server.setEncoded("compressed-unasked", gzipped(png), "gzip");
    server.set("gzip-bytes", gzipped(png));
    // Three of the eight signature bytes: a body shorter than the signature has to be refused, not
    // compared past its end.
    server.set("short", "\x89PN");
    const std::vector<Case> cases = {
        { "PNG", "png", true },
        { "JPEG", "jpeg", true },
        { "sign-in page of a captive portal with status 200", "portal", false },
        { "204 without a body", "no-content", false },
        { "empty body with status 200", "empty", false },
        { "compressed by the server unasked: cached as the plain picture", "compressed-unasked", true },
        { "gzip bytes sent as they are", "gzip-bytes", false },
        { "first bytes of a PNG signature only", "short", false },
    };
    std::vector<std::string> urls;
    for (const Case& c : cases)
        urls.push_back(server.base() + c.path);

    ZuImageDownloader::startMultiDownload(urls, writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();

    std::set<int> announced;
    for (const NotificationLog::Received& r : pictures->received)
        announced.insert(r.index);
    // The position in cases is also the index in urls, and so the index a notification carries.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(announced.count(static_cast<int>(i)), c.cached ? 1u : 0u) << c.name;
        std::string cachePath = writable + md5(urls[i]);
        EXPECT_EQ(ZuImageDownloader::getImageCacheFilePath(urls[i], "default"), c.cached ? cachePath : "default")
            << c.name;
        if (c.cached) {
            EXPECT_EQ(readFile(cachePath), c.path == "jpeg" ? jpeg : png) << c.name;
        }
    }
    // PNG, JPEG and the decoded PNG make three; this also rules out repeated announcements, which
    // the set of indexes would hide.
    EXPECT_EQ(pictures->count(), 3);
    EXPECT_TRUE(logged("no PNG or JPEG picture"));
    for (const std::string& name : filesBelow(writable))
        EXPECT_NE(name.rfind(".bbdl-", 0), 0u) << "temporary file left: " << name;

    // What was refused is asked for again by the next request.
    ZuImageDownloader::startMultiDownload({ urls[2] }, writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();
    // The refusal left no cache file, so the second request goes to the server again.
    EXPECT_EQ(server.requests("portal"), 2);
}

// As a headless driver runs it: the thread is made only when the held starts are released, the
// request is a job of the main-thread queue until its thread has posted everything, and pictures
// that arrive back to front are announced in the order of their indexes.
TEST_F(DownloadTest, AHeldDownloadStartsAtReleaseAndAnnouncesItsPicturesInIndexOrder)
{
    // Ties both holds to a scope. If an assertion below ends the test early, the destructor still
    // lifts them, in reverse order, and later tests do not inherit held threads or results.
    struct Hold {
        Hold()
        {
            stage::MainThreadQueue::shared().holdResults(true);
            DownloadThreads::holdStarts(true);
        }
        ~Hold()
        {
            DownloadThreads::holdStarts(false);
            stage::MainThreadQueue::shared().holdResults(false);
        }
    };
    // Optional, so that the holds can be lifted in mid-test by reset. Building it in place avoids
    // a temporary Hold, whose destructor would lift both holds at once.
    std::optional<Hold> hold(std::in_place);
    stage::MainThreadQueue& queue = stage::MainThreadQueue::shared();
    // Dripped a few bytes a step: it arrives well after the others.
    server.set("slow/first.png", "\x89PNG\r\n\x1a\n" + std::string(3 * ContentServer::kSlowBytesPerStep, 's'));
    server.set("second.png", pictureBytes("second"));
    server.set("third.png", pictureBytes("third"));
    const std::vector<std::string> urls
        = { server.base() + "slow/first.png", server.base() + "second.png", server.base() + "third.png" };

    ZuImageDownloader::startMultiDownload(urls, writable, "IMAGE_UPDATE_EVENT");
    EXPECT_EQ(DownloadThreads::running(), 1u) << "counted as running while held";
    EXPECT_EQ(queue.describeJobsUnderway(),
              std::vector<std::string> { "picture download of 3 addresses for IMAGE_UPDATE_EVENT" });
    EXPECT_EQ(DownloadThreads::releaseHeld(), 1u) << "the thread waited for the release";
    // The job ends when the thread has posted its results; the next line waits for the thread
    // itself to be gone. Both have a time limit, so a hang fails the test instead of blocking it.
    EXPECT_TRUE(queue.waitForJobs(std::chrono::seconds(20))) << "the download hangs";
    ASSERT_TRUE(DownloadThreads::waitUntilIdle(std::chrono::seconds(20)));
    // Frames run on purpose while results are held: the finished pictures must still not reach the
    // observer.
    for (int frame = 0; frame < 3; ++frame)
        stage::Director::getInstance().mainLoop(1.0f / 60);
    EXPECT_EQ(pictures->count(), 0) << "held until admitted";

    // One result for each picture. Admitting them does not deliver them yet; that takes the frames
    // run after the holds are lifted.
    EXPECT_EQ(queue.admitResults(), 3u);
    hold.reset();
    for (int frame = 0; frame < 3; ++frame)
        stage::Director::getInstance().mainLoop(1.0f / 60);
    std::vector<int> indexes;
    for (const NotificationLog::Received& received : pictures->received)
        indexes.push_back(received.index);
    // A vector, not a set, because the order is the point: index 0 arrived last and must still be
    // announced first.
    EXPECT_EQ(indexes, (std::vector<int> { 0, 1, 2 }));
}
