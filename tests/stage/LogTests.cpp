#include "stage/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, WritesWholeFormattedLinesToTheInstalledSink)
{
    std::vector<std::string> lines;
    const stage::LogSink previous = stage::setLogSink([&](const std::string& line) { lines.push_back(line); });
    const std::string longText(3000, 'x'); // past the first formatting buffer
    stage::log("Device token: %s", "abc");
    stage::log("can not open downloaded zip file %s\n", "/tmp/q1.zip");
    stage::log("%s|%d", longText.c_str(), 42);
    stage::log("%s", "");
    // The hook hands back the sink it replaced, so that captures can nest.
    const stage::LogSink mine = stage::setLogSink(previous);
    ASSERT_TRUE(mine);

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Device token: abc");
    EXPECT_EQ(lines[1], "can not open downloaded zip file /tmp/q1.zip");
    EXPECT_EQ(lines[2], longText + "|42");
    EXPECT_EQ(lines[3], "");
}
