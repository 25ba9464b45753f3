// Both downloaders against every way a content server can misbehave, through their real download
// threads: a failed transfer stores nothing (no archive, no picture, no temporary file) and
// announces nothing; a transfer that completes with something that is not a pack never puts a
// file into the question folder; and every download ends within its limits.
#include "DownloadFixture.h"
#include "FaultPeer.h"
#include "ZipBuilder.h"

#include "model/MD5Checksum.h"

namespace {

using Fault = FaultPeer::Fault;

// What a fault must lead to for a download.
enum class Outcome {
    Failure, // the transfer fails
    Success, // the whole body arrives
    WrongContent, // the transfer completes, but the body is a cut archive or a JSON text
};

struct DownloadRow {
    const char* name;
    Fault fault;
    Outcome outcome;
    // A picture is judged by its first bytes only: the first half of one is still taken, a JSON
    // text is not.
    Outcome pictureOutcome = outcome;
};

const DownloadRow kRows[] = {
    { "refused", Fault::Refuse, Outcome::Failure },
    { "closed without reply", Fault::CloseWithoutReply, Outcome::Failure },
    { "reset mid-body", Fault::ResetMidBody, Outcome::Failure },
    { "slow drip within the limit", Fault::DripWithinLimit, Outcome::Success },
    { "slow drip past the limit", Fault::DripPastLimit, Outcome::Failure },
    { "HTTP 500", Fault::Status500, Outcome::Failure },
    { "HTTP 404", Fault::Status404, Outcome::Failure },
    { "truncated body", Fault::Truncated, Outcome::WrongContent },
    { "JSON instead of the file", Fault::StatusAsText, Outcome::WrongContent, Outcome::Failure },
    { "50 MB announced", Fault::HugeDeclared, Outcome::Failure },
    { "50 MB streamed", Fault::HugeStreamed, Outcome::Failure },
    { "never answers", Fault::NeverAnswers, Outcome::Failure },
};

void PrintTo(const DownloadRow& row, std::ostream* out)
{
    *out << row.name;
}

const std::string& packBytes()
{
    static const std::string bytes = ZipBuilder()
                                         .add("q1", std::string(600, 'c'))
                                         .add("__00001.png", "\x89PNG\r\n\x1a\n" + std::string(400, 'p'))
                                         .build();
    return bytes;
}

class DownloadFaults : public DownloadTest, public ::testing::WithParamInterface<DownloadRow> {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        // Stalls end after a second below 100 bytes a second; bodies past 1 MB fail.
        MultiTransfer::Limits limits;
        limits.connectTimeoutSeconds = 2;
        limits.lowSpeedBytesPerSecond = 100;
        limits.lowSpeedSeconds = 1;
        limits.maxBodyBytes = 1u << 20;
        MultiTransfer::setDefaultLimits(limits);
        peer = std::make_unique<FaultPeer>(GetParam().fault, [](const std::string& path) {
            return path.find(".zip") != std::string::npos ? packBytes() : pictureBytes("fault");
        });
    }
    void TearDown() override
    {
        peer.reset();
        DownloadTest::TearDown();
    }

    std::unique_ptr<FaultPeer> peer;
};

TEST_P(DownloadFaults, QuestionPackDownload)
{
    const DownloadRow& row = GetParam();
    ZuQuestionFileDownloader::startMultiDownload({ peer->url("/content/packs/q1.zip") }, sdcard,
                                                 "QUESTION_FILE_EVENT_NAME");
    finishDownloads();

    const std::set<std::string> stored = filesBelow(sdcard);
    switch (row.outcome) {
    case Outcome::Failure:
        EXPECT_TRUE(stored.empty()) << "a failed transfer leaves nothing behind";
        EXPECT_TRUE(filesBelow(questionDir).empty());
        EXPECT_EQ(packs->count(), 0);
        EXPECT_EQ(packsFailed->count(), 1) << "the waiting screen hears of the failure";
        break;
    case Outcome::Success:
        EXPECT_EQ(stored, std::set<std::string> { "q1.zip" });
        EXPECT_EQ(readFile(questionDir + "q1"), std::string(600, 'c'));
        EXPECT_EQ(packs->count(), 1);
        EXPECT_EQ(packsFailed->count(), 0);
        break;
    case Outcome::WrongContent:
        // Nothing of it reaches the question folder, and no archive stays to mark the pack as fetched.
        EXPECT_TRUE(filesBelow(questionDir).empty()) << "nothing of a damaged pack reaches the question folder";
        EXPECT_TRUE(stored.empty()) << "a pack that did not unpack is fetched again";
        EXPECT_EQ(packs->count(), 0);
        EXPECT_EQ(packsFailed->count(), 1);
        break;
    }
}

TEST_P(DownloadFaults, PictureDownload)
{
    const DownloadRow& row = GetParam();
    const std::string url = peer->url("/fb_img/2.png");
    const std::set<std::string> before = filesBelow(writable);
    ZuImageDownloader::startMultiDownload({ url }, writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();

    std::set<std::string> added;
    for (const std::string& name : filesBelow(writable))
        if (!before.count(name))
            added.insert(name);
    const std::string cacheName = CMD5Checksum::GetMD5OfString(url);
    switch (row.pictureOutcome) {
    case Outcome::Failure:
        EXPECT_TRUE(added.empty()) << "a failed transfer leaves nothing behind";
        EXPECT_EQ(pictures->count(), 0);
        break;
    case Outcome::Success:
        EXPECT_EQ(added, std::set<std::string> { cacheName });
        EXPECT_EQ(readFile(writable + cacheName), pictureBytes("fault"));
        EXPECT_EQ(pictures->count(), 1);
        break;
    case Outcome::WrongContent:
        // What arrived starts as a picture: it is cached under its name and announced once.
        EXPECT_EQ(added, std::set<std::string> { cacheName });
        EXPECT_EQ(pictures->count(), 1);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloadFaults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DownloadRow>& row) {
                             std::string name;
                             for (const char* c = row.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
