/*
 * Runs the packing tool as a separate process and checks its exit status and printed text. runTool
 * starts it through the shell and gathers both output streams, and the tests look for expected
 * fragments in them. Three statuses are told apart: 0 for success, 1 when the work on a file fails
 * or finds faults, and 2 when the command line itself is wrong. The second test chains build,
 * verify and dump, so the later commands read what the first one wrote.
 */
#include "PackFixture.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace {

// A status of -1 means that the pipe could not be opened or the command did not exit normally.
// Real exit statuses run from 0 to 255, so the two cannot be confused.
struct ToolRun {
    int status = -1;
    std::string output; // standard output and standard error together
};

ToolRun runTool(const std::string& arguments)
{
    ToolRun run;
    // The shell splits this text at blanks, so a path passed in must contain none.
    const std::string command = std::string(BONBRIX_PACK_TOOL) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), got);
    // The pipe is read to its end before it is closed, since closing it early could cut off a tool
    // that is still writing. pclose returns a wait status, from which the macros take the exit
    // code.
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

using CommandLine = PackFixture;

TEST_F(CommandLine, UsageAndErrors)
{
    struct Case {
        const char* arguments;
        int status;
        const char* expected;
    };
    // The cases with status 2 name files such as a.json that were never made, so the arguments
    // have to be checked before a source is opened.
    const Case cases[] = {
        { "--help", 0, "usage: bonbrix-pack COMMAND" },
        { "", 2, "bonbrix-pack: no command given" },
        { "pack it", 2, "unknown command 'pack'" },
        { "build --frobnicate", 2, "unknown option '--frobnicate'" },
        { "build a.json", 2, "build takes SOURCE and OUTPUT" },
        { "build --picture-size 0 a.json out", 2, "--picture-size takes a whole number from 16 to 4096, not '0'" },
        { "build /nonexistent/a.json out", 1, "cannot read /nonexistent/a.json" },
        { "build /etc/hostname out", 1, "the source must be a .json or .csv file" },
        { "verify /nonexistent", 1, "/nonexistent: no such pack file or content folder" },
        { "dump /nonexistent/q1", 1, "cannot read /nonexistent/q1" },
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

TEST_F(CommandLine, BuildVerifyDumpFromACsvSource)
{
    std::string csv = "pool,ABCDEFGHIJKLMNOPQRSTUVWXYZ\nchapter,Pets,square.svg,round.svg\n";
    // The first question is CAT and the other 39 are GOLD_FISH, whose single row of 9 places just
    // fits the board.
    for (int q = 0; q < 40; ++q)
        csv += std::string("question,round.svg,") + (q == 0 ? "CAT" : "GOLD_FISH") + ",Pets\n";
    writeFile(folder / "art" / "set.csv", csv);
    const std::string out = (folder / "out").string();

    // Sixteen is the lowest value --picture-size takes. The summary line is still expected in
    // spite of --quiet.
    ToolRun run = runTool("build --quiet --picture-size 16 --box-size 16 --chapter-picture-size 16 "
                          + (folder / "art" / "set.csv").string() + " " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("built 1 chapters, 40 questions"), std::string::npos) << run.output;

    run = runTool("verify " + out);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("ok: 1 chapters, 40 questions"), std::string::npos) << run.output;

    run = runTool("dump " + out + "/packs/q1.zip");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\"answer\": \"GOLD_FISH\""), std::string::npos) << run.output;

    // A source that breaks a rule: every problem on its own line with its source line, exit 1.
    writeFile(folder / "art" / "bad.csv", "chapter,Pets,square.svg,round.svg\nquestion,round.svg,CAT5,Pets\n");
    // The source has no pool record, so CAT5 is checked against the default pool, which leaves
    // only the digit to complain about.
    run = runTool("build --quiet " + (folder / "art" / "bad.csv").string() + " " + (folder / "bad").string());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("chapter 1: has 1 questions, a chapter has 40"), std::string::npos) << run.output;
    EXPECT_NE(
        run.output.find(
            "chapter 1, question 1 (line 2): the answer holds characters that are not letters of the pool: \"5\""),
        std::string::npos)
        << run.output;
}

} // namespace
