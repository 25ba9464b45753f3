/*
 * Builds packs from small generated sources and checks what lands on disk, from the entries of a
 * zip up to the questions the game's own bank reads. The tests hand buildPacks a source and
 * options, then read the output back through readZip, treeBytes or Question. The bank and the file
 * search paths are shared by the whole process, so the test that uses them puts them back at its
 * end. The two tests with failing builds check that the output folder is left as it was before the
 * call.
 */
#include "PackFixture.h"

#include "ChapterFile.h"
#include "Pictures.h"
#include "ZipArchive.h"

#include "model/Question.h"
#include "stage/FileUtils.h"

#include <map>

namespace {

using Build = PackFixture;

// Unpacks a pack's entries flat into a folder, as the device does.
void unpackInto(const std::filesystem::path& pack, const std::filesystem::path& target)
{
    // The target folder must exist, as writeFile creates none. ASSERT_TRUE returns from this
    // helper only, which is why the helper has to return void; a test that calls it carries on
    // after a failed read.
    std::vector<pack::ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(pack::readZip(pack.string(), entries, error)) << error;
    for (const auto& entry : entries)
        PackFixture::writeFile(target / entry.name, entry.bytes);
}

// Maps the path of each regular file, relative to root, to its bytes, so two folders compare equal
// when names and contents both match. The sorted map removes the directory iteration order, which
// the standard leaves open.
std::map<std::string, std::string> treeBytes(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files[std::filesystem::relative(item.path(), root).string()] = PackFixture::readFile(item.path());
    return files;
}

TEST_F(Build, PacksAreReadBackByTheGamesQuestionBank)
{
    pack::BuildResult result;
    ASSERT_TRUE(pack::buildPacks(validSource(2), smallOptions("out"), quiet, result)) << result.error;
    EXPECT_EQ(result.chapters, 2);
    EXPECT_EQ(result.questions, 80);

    const auto device = folder / "pralinko";
    std::filesystem::create_directories(device);
    // Both packs go into one folder. Each holds chapter_box_2.png, since chapter 1 announces
    // chapter 2 and the last chapter repeats itself, so the second unpacking overwrites it with
    // the same bytes.
    unpackInto(folder / "out" / "packs" / "q1.zip", device);
    unpackInto(folder / "out" / "packs" / "q2.zip", device);

    auto* files = stage::FileUtils::getInstance();
    const auto savedPaths = files->getSearchPaths();
    files->setSearchPaths({ device.string() });
    // The reset comes before the order is filled below, so that entries from an earlier use do not
    // stand in front of the 40 pushed here.
    Question::resetForTests();
    Question* bank = Question::shareInstance();
    // Position p shows element (p * 7) % 40: a real shuffle, not the identity.
    for (int p = 0; p < 40; ++p)
        bank->questionOrder.push_back(std::to_string((p * 7) % 40));

    // The number counts from 1 over all chapters; chapter and index are the places, from 0, in the
    // source. Number 42 is position 41: chapter 41 / 40 = 1, position 1 in it, which the order
    // maps to (1 * 7) % 40 = 7. Number 40 is position 39 and maps to 273 % 40 = 33.
    struct Case {
        int number;
        std::size_t chapter, index;
    };
    for (const Case c : { Case { 1, 0, 0 }, Case { 2, 0, 7 }, Case { 40, 0, (39 * 7) % 40 }, Case { 41, 1, 0 },
                          Case { 42, 1, 7 }, Case { 80, 1, (39 * 7) % 40 } }) {
        const stage::JsonItem question = bank->getQuestion(c.number);
        ASSERT_TRUE(question.exists()) << "question " << c.number;
        EXPECT_EQ(question.memberValue(1).getString(), answerFor(c.chapter, c.index)) << "question " << c.number;
        // Answers repeat every seven questions, so elements 0 and 7 of chapter 1 both read CAT,
        // and it is the picture number that pins the exact element. For number 42 it is 1 * 40 + 7
        // + 1 = 48. A missing member becomes 0, which no question has.
        const int picture = std::stoi(std::string(question.memberValue(0).getString().value_or("0")));
        EXPECT_EQ(picture, static_cast<int>(c.chapter * 40 + c.index + 1)) << "question " << c.number;
        EXPECT_TRUE(std::filesystem::exists(device / pack::pictureFileName(picture)));
        EXPECT_EQ(question.memberValue(3).getString(), "Things");
        // The root is read after getQuestion, because it has to belong to the chapter of the
        // question just asked for.
        const stage::JsonItem root = bank->getCurrentRoot();
        EXPECT_EQ(root.get("randomEnglish").getString(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        // Element 1 of "chapters" describes the next chapter (chapter 2 for chapter 1); the last
        // chapter, having none, repeats its own entry.
        const stage::JsonItem next = root.get("chapters").at(1);
        // A fixed name is enough only because the source has two chapters; with a third one the
        // expectation would depend on c.chapter.
        EXPECT_EQ(next.at(0).getString(), "Chapter 2");
        EXPECT_EQ(root.get("chapters").at(0).at(0).getString(), "Chapter " + std::to_string(c.chapter + 1));
        // These existence checks are needed beside the byte comparison below: readFile gives an
        // empty string for a missing file, so two missing boxes would compare equal.
        EXPECT_TRUE(std::filesystem::exists(device / std::string(next.at(2).getString().value_or("?"))));
        EXPECT_TRUE(std::filesystem::exists(device / std::string(next.at(3).getString().value_or("?"))));
        // The post of the achievement scene shows that box from the share-picture folder.
        EXPECT_EQ(readFile(folder / "out" / pack::kBoxShareFolder / std::string(next.at(2).getString().value_or("?"))),
                  readFile(device / std::string(next.at(2).getString().value_or("?"))))
            << "question " << c.number;
    }
    // Later tests in this process must not see this bank or a search path into the temporary
    // folder, which TearDown removes.
    Question::resetForTests();
    files->setSearchPaths(savedPaths);

    // The share pictures and the pack list sit beside the packs.
    EXPECT_TRUE(std::filesystem::exists(folder / "out" / "fb_img" / "__00080.png"));
    const std::string list = readFile(folder / "out" / "packs.json");
    EXPECT_NE(list.find("\"pack\": \"packs/q1.zip\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"pack\": \"packs/q2.zip\""), std::string::npos) << list;
}

TEST_F(Build, SameSourceGivesIdenticalBytes)
{
    pack::BuildResult result;
    ASSERT_TRUE(pack::buildPacks(validSource(2), smallOptions("first"), quiet, result)) << result.error;
    ASSERT_TRUE(pack::buildPacks(validSource(2), smallOptions("second"), quiet, result)) << result.error;
    const auto first = treeBytes(folder / "first");
    EXPECT_EQ(first.size(), 2u + 1u + 80u + 2u); // two packs, the list, the share pictures, the boxes
    EXPECT_EQ(first, treeBytes(folder / "second"));

    // A rebuild into the same folder leaves nothing of a bigger earlier build behind.
    ASSERT_TRUE(pack::buildPacks(validSource(1), smallOptions("first"), quiet, result)) << result.error;
    // One chapter makes one pack, pictures 1 to 40 and one box, so these three names are the first
    // of each kind that must be gone.
    EXPECT_FALSE(std::filesystem::exists(folder / "first" / "packs" / "q2.zip"));
    EXPECT_FALSE(std::filesystem::exists(folder / "first" / "fb_img" / "__00041.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "first" / pack::kBoxShareFolder / "chapter_box_2.png"));

    // And a change in the source does change the output.
    auto changed = validSource(2);
    // This answer was APPLE, word (40 + 5) % 7 = 3. Chapter 1 carries the name and pictures of
    // chapter 2 but not its answers, so q1.zip has to stay the same.
    changed.chapters[1].questions[5].answer = "PEAR";
    ASSERT_TRUE(pack::buildPacks(changed, smallOptions("third"), quiet, result)) << result.error;
    const auto third = treeBytes(folder / "third");
    // The comparison uses "second", because "first" now holds the one-chapter build.
    EXPECT_EQ(third.at("packs/q1.zip"), readFile(folder / "second" / "packs" / "q1.zip"));
    EXPECT_NE(third.at("packs/q2.zip"), readFile(folder / "second" / "packs" / "q2.zip"));
}

TEST_F(Build, PicturesAreRenderedToTheBoardSize)
{
    pack::BuildOptions options = smallOptions("out");
    // Three different sizes, so that a picture drawn with the wrong option fails the checks below.
    options.pictureSize = 48;
    options.boxSize = 40;
    options.chapterPictureSize = 32;
    // A PNG source is scaled as well as an SVG one.
    std::string png, error;
    // Drawn at 100 pixels, the photo would fail the check for 48 if it were packed without
    // scaling.
    ASSERT_TRUE(pack::renderPicture((folder / "art" / "round.svg").string(), 100, png, error)) << error;
    writeFile(folder / "art" / "photo.png", png);
    auto source = validSource(1);
    source.chapters[0].questions[0].picture = "photo.png";
    pack::BuildResult result;
    ASSERT_TRUE(pack::buildPacks(source, options, quiet, result)) << result.error;

    std::vector<pack::ZipEntry> entries;
    ASSERT_TRUE(pack::readZip((folder / "out" / "packs" / "q1.zip").string(), entries, error)) << error;
    // One question file, 40 question pictures, and the box and chapter picture of the only chapter
    // make 43 entries.
    ASSERT_EQ(entries.size(), 1u + 40u + 2u);
    EXPECT_EQ(entries[0].name, "q1") << "the question file comes first";
    std::map<std::string, int> sizes;
    for (const auto& entry : entries) {
        int width = 0, height = 0;
        if (entry.name == "q1")
            continue;
        ASSERT_TRUE(pack::pngSize(entry.bytes, width, height)) << entry.name;
        EXPECT_EQ(width, height) << entry.name;
        sizes[entry.name] = width;
    }
    // Picture 1 comes from the PNG and picture 40 from an SVG. A missing name makes at() throw,
    // which fails the test.
    EXPECT_EQ(sizes.at("__00001.png"), 48);
    EXPECT_EQ(sizes.at("__00040.png"), 48);
    EXPECT_EQ(sizes.at("chapter_box_1.png"), 40);
    EXPECT_EQ(sizes.at("chapter_picture_1.png"), 32);
}

TEST_F(Build, FailedBuildKeepsThePreviousContent)
{
    pack::BuildResult result;
    ASSERT_TRUE(pack::buildPacks(validSource(2), smallOptions("out"), quiet, result)) << result.error;
    const auto before = treeBytes(folder / "out");

    // A picture that exists but cannot be drawn stops the build after it started writing.
    writeFile(folder / "art" / "broken.svg", "<svg this is not");
    auto source = validSource(2);
    // Indexes count from 0 and messages from 1, so this is reported as chapter 2, question 21.
    source.chapters[1].questions[20].picture = "broken.svg";
    EXPECT_FALSE(pack::buildPacks(source, smallOptions("out"), quiet, result));
    EXPECT_NE(result.error.find("chapter 2, question 21: cannot read the SVG"), std::string::npos) << result.error;
    // The whole tree is compared, so neither half-written files nor extra ones may remain in the
    // output folder.
    EXPECT_EQ(treeBytes(folder / "out"), before);
}

TEST_F(Build, BrokenSourceIsRefusedAndNothingIsWritten)
{
    auto source = validSource(2);
    // This one answer breaks two rules: 16 letters against 14 pieces, and a row of 16 places where
    // 9 fit. With the chapter of 39 questions that makes three problems, listed in chapter order
    // although the edits run the other way.
    source.chapters[1].questions[16].answer = "ABCDEFGHIJKLMNOP";
    source.chapters[0].questions.pop_back();
    pack::BuildResult result;
    EXPECT_FALSE(pack::buildPacks(source, smallOptions("out"), quiet, result));
    ASSERT_EQ(result.problems.size(), 3u) << testing::PrintToString(result.problems);
    EXPECT_EQ(result.problems[0], "chapter 1: has 39 questions, a chapter has 40");
    EXPECT_EQ(result.problems[1], "chapter 2, question 17: the answer has 16 letters, the board has 14 pieces");
    EXPECT_NE(result.problems[2].find("chapter 2, question 17: the answer row"), std::string::npos);
    // Even the folder must not appear, so the rules have to be checked before any output is
    // created.
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

} // namespace
