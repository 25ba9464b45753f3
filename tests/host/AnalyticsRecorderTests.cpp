/*
 * Drives an AnalyticsRecorder through sessions, plain events and timed events, and compares the
 * two places a call ends up: the list of records in memory and a file with one JSON object per
 * line. The fixture gives each test a new recorder writing to its own file, set before the first
 * call so that the file misses nothing. The two outputs have different limits, since memory keeps
 * only the latest records while the file gets all of them.
 */
#include "host/AnalyticsRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace host;
using Kind = AnalyticsRecorder::Kind;

namespace {

// A file that cannot be opened gives an empty list, not an error.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class AnalyticsRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time off each other's file. A
        // leftover is removed so that the lines read back belong to this test.
        path = ::testing::TempDir() + "analytics-" + std::to_string(::getpid()) + ".jsonl";
        std::remove(path.c_str());
        recorder.setOutputFile(path);
    }
    void TearDown() override { std::remove(path.c_str()); }

    AnalyticsRecorder recorder;
    std::string path;
};

} // namespace

TEST_F(AnalyticsRecorderTest, RecordsSessionsAndEventsInMemoryAndAsJsonLines)
{
    recorder.setAppVersion("1.2.5");
    recorder.startSession("ABCDEFGHIJ0123456789");
    recorder.logEvent("enterMainPageEvent");
    recorder.logEvent("startTeachEvent", true);
    // The name mixes a three-byte UTF-8 character with a quote. In the file the character's bytes
    // must stay as they are, and the quote must get a backslash.
    recorder.logEvent("useItemEvent",
                      { { "propName", std::string("\xe7\x94\xa8\"q") }, { "question", std::int64_t(12) } });
    recorder.endTimedEvent("startTeachEvent");
    recorder.endSession();

    using R = AnalyticsRecorder::Record;
    // Ending a timed event makes a record of its own with the timed flag set. The session start
    // carries only the fact that a key was given, not the key.
    std::vector<R> expected {
        { Kind::AppVersion, "1.2.5", false, {} },
        { Kind::SessionStart, "", false, { { "key_given", std::int64_t(1) } } },
        { Kind::Event, "enterMainPageEvent", false, {} },
        { Kind::Event, "startTeachEvent", true, {} },
        { Kind::Event,
          "useItemEvent",
          false,
          { { "propName", std::string("\xe7\x94\xa8\"q") }, { "question", std::int64_t(12) } } },
        { Kind::TimedEventEnd, "startTeachEvent", true, {} },
        { Kind::SessionEnd, "", false, {} },
    };
    EXPECT_EQ(recorder.records(), expected);
    EXPECT_FALSE(recorder.sessionRunning());

    // "seq" counts from 1, and "params" is left out when there are none. The fifth line is an
    // ordinary literal because a raw string would not turn \xe7 into a byte.
    std::vector<std::string> lines {
        R"({"seq":1,"type":"app_version","version":"1.2.5"})",
        R"({"seq":2,"type":"session_start","params":{"key_given":1}})",
        R"({"seq":3,"type":"event","name":"enterMainPageEvent","timed":false})",
        R"({"seq":4,"type":"event","name":"startTeachEvent","timed":true})",
        "{\"seq\":5,\"type\":\"event\",\"name\":\"useItemEvent\",\"timed\":false,\"params\":{\"propName\":\"\xe7\x94\xa8\\\"q\",\"question\":12}}",
        R"({"seq":6,"type":"timed_event_end","name":"startTeachEvent","timed":true})",
        R"({"seq":7,"type":"session_end"})",
    };
    EXPECT_EQ(readLines(path), lines);
}

TEST_F(AnalyticsRecorderTest, TheApiKeyIsNeverWritten)
{
    // The key starts with a word that occurs nowhere else in the output, so finding it in a line
    // can only mean the key was written.
    recorder.startSession("SECRETKEY0123456789X");
    for (const auto& line : readLines(path))
        EXPECT_EQ(line.find("SECRETKEY"), std::string::npos) << line;
    EXPECT_TRUE(recorder.sessionRunning());
}

TEST_F(AnalyticsRecorderTest, EndingATimedEventThatIsNotRunningRecordsNothing)
{
    // Two starts and one end are recorded. The plain event cannot be ended, the unknown name was
    // never started, and the last call comes after the timed event has already ended.
    recorder.logEvent("clickShopEvent");
    recorder.endTimedEvent("clickShopEvent");
    recorder.endTimedEvent("neverStarted");
    recorder.logEvent("clickShopEvent", true);
    recorder.endTimedEvent("clickShopEvent");
    recorder.endTimedEvent("clickShopEvent");
    auto records = recorder.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].kind, Kind::TimedEventEnd);
}

TEST_F(AnalyticsRecorderTest, KeepsOnlyTheMostRecentRecordsInMemoryButWritesAll)
{
    // Ten more than memory holds: e0 to e9 drop out, so the oldest record kept is e10, while the
    // file still has them all.
    for (std::size_t i = 0; i < AnalyticsRecorder::keptRecords + 10; ++i)
        recorder.logEvent("e" + std::to_string(i));
    auto records = recorder.records();
    ASSERT_EQ(records.size(), AnalyticsRecorder::keptRecords);
    EXPECT_EQ(records.front().name, "e10");
    EXPECT_EQ(records.back().name, "e" + std::to_string(AnalyticsRecorder::keptRecords + 9));
    EXPECT_EQ(readLines(path).size(), AnalyticsRecorder::keptRecords + 10);
}

TEST_F(AnalyticsRecorderTest, ControlCharactersAreEscaped)
{
    EXPECT_EQ(AnalyticsRecorder::toJsonLine({ Kind::Event, "a\nb\\c\x01", false, {} }, 9),
              R"({"seq":9,"type":"event","name":"a\nb\\c\u0001","timed":false})");
}

TEST_F(AnalyticsRecorderTest, UnwritableFileKeepsRecordingInMemory)
{
    // Replaces the file from SetUp with one in a folder that does not exist. The event must still
    // reach memory.
    recorder.setOutputFile("/nonexistent-folder/analytics.jsonl");
    recorder.logEvent("x");
    EXPECT_EQ(recorder.records().size(), 1u);
}
