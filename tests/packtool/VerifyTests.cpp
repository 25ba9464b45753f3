/*
 * Checks that the verifier accepts what the builder makes and names the fault when content is
 * broken. Faults come from two sides: one test spoils the source and builds it with the rule check
 * turned off, another builds good content and then damages the finished files. Both run through a
 * table of cases, where a function does the damage and a piece of text says which message must
 * follow. The last test turns question files back into readable text, from a pack and from a bare
 * file.
 */
#include "PackFixture.h"

#include "ChapterFile.h"
#include "PackVerifier.h"
#include "ZipArchive.h"

#include <functional>

namespace {

using Verify = PackFixture;

// Looks for part inside each line, not for a whole line. Other messages beside the expected one
// are allowed, because a single fault can break more than one rule.
bool anyContains(const std::vector<std::string>& lines, const std::string& part)
{
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

TEST_F(Verify, ValidContentPasses)
{
    pack::BuildResult built;
    ASSERT_TRUE(pack::buildPacks(validSource(3), smallOptions("out"), quiet, built)) << built.error;
    pack::VerifyResult result;
    pack::verifyContent((folder / "out").string(), {}, result);
    EXPECT_TRUE(result.errors.empty()) << testing::PrintToString(result.errors);
    EXPECT_EQ(result.chapters, 3);
    EXPECT_EQ(result.questions, 120);
    // One pack on its own.
    pack::verifyContent((folder / "out" / "packs" / "q2.zip").string(), {}, result);
    // The same result object counted 3 chapters before, so verifyContent has to start it afresh on
    // each call. The pack passes by itself, so it must hold every picture its own question file
    // names, those of the announced chapter included.
    EXPECT_TRUE(result.errors.empty()) << testing::PrintToString(result.errors);
    EXPECT_EQ(result.chapters, 1);
}

// Each row breaks one rule in the source, builds without the source check, and expects verify to
// name the chapter, the question and the rule.
TEST_F(Verify, EachBoardRuleIsCaughtWithAClearMessage)
{
    // The function spoils a valid two-chapter source in place. Indexes count from 0 and messages
    // from 1: questions[6] of chapters[1] is chapter 2, question 7, and its picture number is 40 +
    // 6 + 1 = 47.
    struct Case {
        const char* name;
        std::function<void(pack::PackSource&)> breakIt;
        std::string expected;
    };
    // Letters and places are separate limits. ABCDEFG=HIJKLMNO has 7 + 8 = 15 letters in rows that
    // fit. PUMPKIN_PIE has only 10 letters but 11 places, because the gap between words takes one.
    // A=BCDEFGHIJK has 11 letters, within the 14, but 10 places in its second row.
    const Case cases[] = {
        { "answer longer than the pieces", [](auto& s) { s.chapters[0].questions[2].answer = "ABCDEFG=HIJKLMNO"; },
          "chapter 1, question 3: answer \"ABCDEFG=HIJKLMNO\": the answer has 15 letters, the board has 14 pieces" },
        { "character outside the pool", [](auto& s) { s.chapters[1].questions[0].answer = "R2D2"; },
          "chapter 2, question 1: answer \"R2D2\": the answer holds characters that are not letters of the pool: \"2\"" },
        { "lower case against an upper-case pool", [](auto& s) { s.chapters[0].questions[9].answer = "Cat"; },
          "chapter 1, question 10: answer \"Cat\": the answer holds characters that are not letters of the pool: \"a\", \"t\"" },
        { "row wider than the slot row", [](auto& s) { s.chapters[0].questions[39].answer = "PUMPKIN_PIE"; },
          "chapter 1, question 40: answer \"PUMPKIN_PIE\": the answer row \"PUMPKIN_PIE\" has 11 places, the slot row holds at most 9" },
        { "second row too wide", [](auto& s) { s.chapters[0].questions[4].answer = "A=BCDEFGHIJK"; },
          "the second row \"BCDEFGHIJK\" has 10 places" },
        { "two line breaks", [](auto& s) { s.chapters[0].questions[4].answer = "AB=CD=EF"; },
          "chapter 1, question 5: answer \"AB=CD=EF\": the answer has 2 line breaks \"=\", the board has two rows" },
        { "empty row", [](auto& s) { s.chapters[0].questions[4].answer = "=CAT"; }, "the first row is empty" },
        { "empty word", [](auto& s) { s.chapters[0].questions[4].answer = "HOT__DOG"; },
          "the answer row \"HOT__DOG\" has an empty word" },
        { "no letters", [](auto& s) { s.chapters[0].questions[4].answer = "_"; },
          "question 5: answer \"_\": the answer has no letters" },
        { "pool too small for the wrong pieces",
          [](auto& s) {
              // With CAT everywhere, no answer holds a letter that the short pool lacks, so the
              // number of fillers is the only fault.
              for (auto& chapter : s.chapters)
                  for (auto& question : chapter.questions)
                      question.answer = "CAT";
              s.pool = "ABCDEFGHIJKLT"; // "CAT" leaves 10 fillers, 11 are needed
          },
          "chapter 1, question 1: answer \"CAT\": the pool has 10 distinct letters not in the answer, 11 wrong pieces are needed" },
        { "empty pool", [](auto& s) { s.pool = ""; }, "chapter 2: the pool \"randomEnglish\" is empty" },
        { "chapter of 39", [](auto& s) { s.chapters[1].questions.pop_back(); },
          "chapter 2: has 39 questions, a chapter has 40" },
        { "chapter of 41", [](auto& s) { s.chapters[0].questions.push_back(s.chapters[0].questions[0]); },
          "chapter 1: has 41 questions, a chapter has 40" },
        { "missing question picture", [](auto& s) { s.chapters[1].questions[6].picture = "gone.svg"; },
          "chapter 2, question 7: picture __00047.png is not in the pack" },
        { "empty category", [](auto& s) { s.chapters[0].questions[11].category = ""; },
          "chapter 1, question 12: the category (fourth member) is missing or empty" },
        { "missing box picture of the next chapter", [](auto& s) { s.chapters[1].box = "gone.svg"; },
          "chapter 1: picture \"chapter_box_2.png\" named in \"chapters\" element 1 is not in the pack" },
        { "empty next chapter name", [](auto& s) { s.chapters[1].name = ""; },
          "chapter 1: the next chapter's name (\"chapters\" element 1, text 0) is empty" },
    };
    int row = 0;
    for (const auto& c : cases) {
        // A new source for each row keeps the damage of one case out of the next.
        auto source = validSource(2);
        c.breakIt(source);
        // The source check of build sees the same fault.
        EXPECT_FALSE(pack::sourceProblems(source, {}).empty()) << c.name;

        // Each row has its own output folder, so files of an earlier case can neither hide a fault
        // nor add one. With the rule check left on, the build would refuse the source and leave
        // nothing to verify.
        pack::BuildOptions options = smallOptions("case" + std::to_string(row++));
        options.checkRules = false;
        pack::BuildResult built;
        // The build has to succeed even for gone.svg: with the check off, a picture that does not
        // exist is left out of the pack, and it is the verifier that must notice the gap.
        ASSERT_TRUE(pack::buildPacks(source, options, quiet, built)) << c.name << ": " << built.error;
        pack::VerifyResult result;
        pack::verifyContent(options.outputFolder, {}, result);
        EXPECT_TRUE(anyContains(result.errors, c.expected))
            << c.name << "\nexpected: " << c.expected << "\ngot: " << testing::PrintToString(result.errors);
    }
}

TEST_F(Verify, BrokenPacksAreNamed)
{
    // The function gets the output folder of a good two-chapter build. Cases that alter a pack
    // read its entries, change one thing and write the zip again, so the archive itself stays
    // readable and only the intended rule is broken.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& out)> breakIt;
        std::string expected;
    };
    // A missing pack and a file that is no zip lead to the same message, so the first two rows
    // differ only in the chapter named.
    const Case cases[] = {
        { "not a zip", [](const auto& out) { writeFile(out / "packs" / "q2.zip", "<html>404</html>"); },
          "chapter 2: pack packs/q2.zip: not a readable zip archive" },
        { "pack missing", [](const auto& out) { std::filesystem::remove(out / "packs" / "q1.zip"); },
          "chapter 1: pack packs/q1.zip: not a readable zip archive" },
        { "question file made with another key",
          [](const auto& out) {
              // The question file is the first entry of a pack, which is why entries[0] is taken
              // without a search. A failed ASSERT_TRUE leaves only this lambda; the verifier still
              // runs afterwards.
              std::vector<pack::ZipEntry> entries;
              std::string error;
              ASSERT_TRUE(pack::readZip((out / "packs" / "q1.zip").string(), entries, error));
              // cryptQuestionFile works in both directions: with the key used for building it
              // gives back the plain text, and the next call turns that text into a file made with
              // another key.
              const std::string plain = pack::cryptQuestionFile(entries[0].bytes, pack::questionFileKey());
              entries[0].bytes = pack::cryptQuestionFile(plain, "abcdefghijklmnopqr");
              ASSERT_TRUE(pack::writeZip((out / "packs" / "q1.zip").string(), entries, error));
          },
          "chapter 1: question file \"q1\" does not decrypt to JSON" },
        { "question file under the wrong number",
          [](const auto& out) {
              std::vector<pack::ZipEntry> entries;
              std::string error;
              ASSERT_TRUE(pack::readZip((out / "packs" / "q2.zip").string(), entries, error));
              // Only the name changes and the content stays valid, so the verifier has to look for
              // q2 by name and may not simply take the first entry.
              entries[0].name = "q3";
              ASSERT_TRUE(pack::writeZip((out / "packs" / "q2.zip").string(), entries, error));
          },
          "chapter 2: pack has no question file \"q2\"" },
        { "a folder inside the pack",
          [](const auto& out) {
              std::vector<pack::ZipEntry> entries;
              std::string error;
              ASSERT_TRUE(pack::readZip((out / "packs" / "q1.zip").string(), entries, error));
              // Packs are unpacked flat into one folder, so a name with a folder part does not
              // belong in them.
              entries.push_back({ "extra/readme.txt", "x" });
              ASSERT_TRUE(pack::writeZip((out / "packs" / "q1.zip").string(), entries, error));
          },
          "chapter 1: pack entry \"extra/readme.txt\" is not a plain file name" },
        { "same picture name, other bytes, in two packs",
          [](const auto& out) {
              std::vector<pack::ZipEntry> entries;
              std::string error;
              ASSERT_TRUE(pack::readZip((out / "packs" / "q2.zip").string(), entries, error));
              // This name belongs to chapter 1, while the questions of q2.zip use pictures 41 to
              // 80. With all packs unpacked into one folder, the later file would replace the
              // picture of the first chapter.
              entries.push_back({ "__00001.png", "not the same picture" });
              ASSERT_TRUE(pack::writeZip((out / "packs" / "q2.zip").string(), entries, error));
          },
          "chapter 2: entry \"__00001.png\" differs from the one of chapter 1" },
        { "pack path leaving the folder",
          [](const auto& out) { writeFile(out / "packs.json", R"({"chapters": [{"pack": "../q1.zip"}]})"); },
          "chapter 1: packs.json entry has no pack path inside the content folder" },
        { "no pack list", [](const auto& out) { std::filesystem::remove(out / "packs.json"); },
          "packs.json: missing or unreadable" },
    };
    int row = 0;
    for (const auto& c : cases) {
        pack::BuildOptions options = smallOptions("case" + std::to_string(row++));
        pack::BuildResult built;
        ASSERT_TRUE(pack::buildPacks(validSource(2), options, quiet, built)) << built.error;
        // The damage is done to finished files after a build that passed its own checks, so a
        // fault reported below comes from this step.
        c.breakIt(options.outputFolder);
        pack::VerifyResult result;
        pack::verifyContent(options.outputFolder, {}, result);
        EXPECT_TRUE(anyContains(result.errors, c.expected))
            << c.name << "\nexpected: " << c.expected << "\ngot: " << testing::PrintToString(result.errors);
    }
}

TEST_F(Verify, DumpShowsThePlainQuestionFile)
{
    pack::BuildResult built;
    ASSERT_TRUE(pack::buildPacks(validSource(1), smallOptions("out"), quiet, built)) << built.error;
    std::string text, error;
    ASSERT_TRUE(pack::dumpQuestionFile((folder / "out" / "packs" / "q1.zip").string(), "", text, error)) << error;
    // HOT_DOG is the answer of the second question, word 1 of the fixture's list. The text
    // searched for has a space after the colon, so the dump must keep that spacing.
    EXPECT_NE(text.find("\"answer\": \"HOT_DOG\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"randomEnglish\": \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\""), std::string::npos);

    // A bare question file as it lies on the device.
    std::vector<pack::ZipEntry> entries;
    ASSERT_TRUE(pack::readZip((folder / "out" / "packs" / "q1.zip").string(), entries, error));
    // The bytes are written just as they lie in the zip, still encrypted, so the dump has to tell
    // a bare question file from a pack and give the same text for both.
    writeFile(folder / "q1", entries[0].bytes);
    std::string bare;
    ASSERT_TRUE(pack::dumpQuestionFile((folder / "q1").string(), "", bare, error)) << error;
    EXPECT_EQ(bare, text);

    // A wrong key is not noticed while decrypting; it shows only when the result is read as JSON,
    // and the message says so.
    EXPECT_FALSE(pack::dumpQuestionFile((folder / "q1").string(), "abcdefghijklmnopqr", bare, error));
    EXPECT_NE(error.find("does not decrypt to JSON"), std::string::npos) << error;
    EXPECT_FALSE(pack::dumpQuestionFile((folder / "nothing").string(), "", bare, error));
}

} // namespace
