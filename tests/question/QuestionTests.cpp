/*
 * Tests how a question number is turned into a chapter file and an element of its "questions"
 * array, and how the order list is loaded and saved. The fixture points the file search and the
 * settings store at a temporary folder and creates a new Question singleton for each test. Tests
 * write encrypted chapter files there, fill questionOrder and then call getQuestion, which reads,
 * decrypts and parses the file on each call. Results are checked through the returned item and
 * through the tree kept from the last file that was read.
 */
#include "model/Question.h"
#include "model/QuestionFileKey.h"
#include "model/Rc4.h"
#include "stage/FileUtils.h"
#include "stage/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// RC4 is its own inverse, so the reader recovers the text by applying the same key again. A new
// cipher per call starts each file at keystream byte 0.
std::string encrypt(const std::string& plain)
{
    std::string out(plain.size(), '\0');
    CRc4 cipher(reinterpret_cast<const unsigned char*>(kQuestionFileKey), kQuestionFileKeyLength);
    cipher.Crypt(plain.data(), 0, out.data(), 0, plain.size());
    return out;
}

// A chapter text whose question k has picture number base + k and answer "C<chapter>Q<k>".
std::string chapterText(int chapter, int count = 40)
{
    std::string text = "{\"questions\":[";
    for (int k = 0; k < count; ++k) {
        if (k > 0)
            text += ',';
        // For chapter 2 and k = 3 this writes "a":"203" and "b":"C2Q3". The answer thus tells both
        // which file was read and which element was picked.
        text += "{\"a\":\"" + std::to_string(chapter * 100 + k) + "\",\"b\":\"C" + std::to_string(chapter) + "Q"
            + std::to_string(k) + "\",\"c\":\"\",\"d\":\"Animals\"}";
    }
    text
        += "],\"randomEnglish\":\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\",\"chapters\":[[],[\"Next\",\"\",\"box.png\",\"ch.png\"]]}";
    return text;
}

std::string answerOf(const stage::JsonItem& question)
{
    return std::string(question.memberValue(1).getString().value_or("<none>"));
}

class QuestionBank : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("bonbrix-question-" + std::to_string(::getpid()));
        // Clears leftovers of an earlier run that had the same process id and did not reach
        // TearDown.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "pralinko");
        ASSERT_TRUE(stage::SettingsStore::getInstance()->open((folder / "settings.json").string()));
        // The paths must be saved before the next line replaces them, since TearDown puts them
        // back for other tests in the program.
        savedSearchPaths = stage::FileUtils::getInstance()->getSearchPaths();
        stage::FileUtils::getInstance()->setSearchPaths({ (folder / "pralinko").string() });
        // The reset has to come before shareInstance, so that bank points to a new object without
        // the order list or tree of the previous test.
        Question::resetForTests();
        bank = Question::shareInstance();
    }
    void TearDown() override
    {
        Question::resetForTests();
        stage::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        std::filesystem::remove_all(folder);
    }

    // Truncates, so writing a name again replaces the old content. The stream closes within the
    // statement, and a getQuestion that follows sees all the bytes.
    void writeFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / "pralinko" / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    void writeChapter(int chapter) { writeFile("q" + std::to_string(chapter), encrypt(chapterText(chapter))); }

    // With this order, question n shows element (n - 1) % 40 of its file, so question 5 shows
    // element 4.
    static std::vector<std::string> identityOrder()
    {
        std::vector<std::string> order;
        for (int k = 0; k < 40; ++k)
            order.push_back(std::to_string(k));
        return order;
    }

    std::filesystem::path folder;
    std::vector<std::string> savedSearchPaths;
    // The shared instance, fetched anew in SetUp; the fixture does not delete it.
    Question* bank = nullptr;
};

TEST_F(QuestionBank, NumbersMapToChapterFileAndOrderPosition)
{
    writeChapter(1);
    writeChapter(2);
    // Reversed order: position p shows element 39 - p.
    for (int k = 39; k >= 0; --k)
        bank->questionOrder.push_back(std::to_string(k));

    struct Case {
        int number;
        const char* answer;
    };
    // Numbers start at 1 with 40 to a file: the file is (n - 1) / 40 + 1 and the order position (n
    // - 1) % 40. Question 41 gives file 2, position 0, whose order entry is "39", hence C2Q39;
    // question 80 gives file 2, position 39, hence C2Q0.
    const Case cases[] = {
        { 1, "C1Q39" }, { 2, "C1Q38" }, { 40, "C1Q0" }, { 41, "C2Q39" }, { 80, "C2Q0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerOf(bank->getQuestion(c.number)), c.answer) << "question " << c.number;
    // The pool and the chapters entry come from the file of the last call.
    EXPECT_EQ(bank->getCurrentRoot().get("randomEnglish").getString(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(bank->getQuestion(81).exists(), false) << "there is no q3";
}

TEST_F(QuestionBank, OrderEntriesThatAreShortOrNotNumbers)
{
    writeChapter(1);
    writeChapter(2);
    // One list serves all chapters: questions 1 and 41 both use its first entry, "12", each in its
    // own file.
    bank->questionOrder = { "12", "3", "abc", "7xyz", " 5", "-1", "40", "99999999999" };
    struct Case {
        int number;
        const char* answer;
    };
    const Case cases[] = {
        { 1, "C1Q12" },  { 2, "C1Q3" },   { 41, "C2Q12" }, { 42, "C2Q3" }, { 3, "C1Q0" }, // not a number reads as 0
        { 4, "C1Q7" }, // leading digits count
        { 5, "C1Q5" },   { 6, "<none>" }, // negative: no element
        { 7, "<none>" }, // past the 40 elements
        { 8, "<none>" }, // past the int range
        { 9, "<none>" }, // the order list has no ninth entry
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerOf(bank->getQuestion(c.number)), c.answer) << "question " << c.number;

    bank->questionOrder.clear();
    EXPECT_FALSE(bank->getQuestion(1).exists());
    // The file was still read: the current tree is chapter 1's.
    EXPECT_TRUE(bank->getCurrentRoot().get("questions").isArray());
    EXPECT_FALSE(bank->getQuestion(0).exists());
    EXPECT_FALSE(bank->getQuestion(-39).exists());
}

TEST_F(QuestionBank, UnreadableFilesGiveNone)
{
    bank->questionOrder = identityOrder();
    writeChapter(1);
    // Loads a good tree first, so the checks below can tell a tree that was kept from one that was
    // replaced.
    ASSERT_EQ(answerOf(bank->getQuestion(1)), "C1Q0");

    // Missing and empty files leave the current tree as it was.
    EXPECT_FALSE(bank->getQuestion(41).exists());
    EXPECT_TRUE(bank->getCurrentRoot().get("randomEnglish").exists());
    writeFile("q2", "");
    EXPECT_FALSE(bank->getQuestion(41).exists());
    EXPECT_TRUE(bank->getCurrentRoot().get("randomEnglish").exists());

    // Text that is not JSON (here: a plain, unencrypted file) replaces it with an empty tree.
    writeFile("q2", chapterText(2));
    EXPECT_FALSE(bank->getQuestion(41).exists());
    EXPECT_FALSE(bank->getCurrentRoot().exists());
    // Encrypted correctly but cut off inside the array, so here the parser has to refuse it, not
    // the decryption.
    writeFile("q2", encrypt("{\"questions\": [1, 2"));
    EXPECT_FALSE(bank->getQuestion(41).exists());

    // A file whose "questions" is not an array, or is short.
    writeFile("q2", encrypt("{\"questions\": {\"0\": 1}}"));
    EXPECT_FALSE(bank->getQuestion(41).exists());
    writeFile("q2", encrypt(chapterText(2, 3)));
    // With three elements in the file, question 43 is position 2 and still finds the last one,
    // while question 44 is position 3 and finds nothing.
    EXPECT_EQ(answerOf(bank->getQuestion(43)), "C2Q2");
    EXPECT_FALSE(bank->getQuestion(44).exists());
}

TEST_F(QuestionBank, EveryCallReadsTheFileAgain)
{
    bank->questionOrder = identityOrder();
    writeChapter(1);
    const std::string first = answerOf(bank->getQuestion(5));
    EXPECT_EQ(answerOf(bank->getQuestion(5)), first);
    // Replace the file: the next call sees the new content (nothing is cached).
    writeFile("q1", encrypt(chapterText(7)));
    // The file name follows from the number, but the content now carries chapter 7 labels, so C7Q4
    // can only come from the new bytes.
    EXPECT_EQ(answerOf(bank->getQuestion(5)), "C7Q4");
}

TEST_F(QuestionBank, PlainTextEndsAtItsFirstZeroByte)
{
    bank->questionOrder = identityOrder();
    // The zero byte is built with an explicit count, because appending the literal "\0" would add
    // nothing. It is encrypted along with the tail, so the reader can cut the text only after
    // decrypting; parsed as a whole, the tail would make the JSON invalid.
    writeFile("q1", encrypt(chapterText(1) + std::string(1, '\0') + "trailing bytes"));
    EXPECT_EQ(answerOf(bank->getQuestion(2)), "C1Q1");
}

TEST_F(QuestionBank, ReadQuestionFileIsTheSharedReader)
{
    writeChapter(3);
    stage::JsonTree tree;
    ASSERT_TRUE(Question::readQuestionFile("q3", tree));
    // Index 0 of "chapters" is an empty array in the test text, so the chapter entry sits at index
    // 1 and its third string at index 2.
    EXPECT_EQ(tree.root().get("chapters").at(1).at(2).getString(), "box.png");
    EXPECT_FALSE(Question::readQuestionFile("q4", tree));
    EXPECT_TRUE(tree.isValid()) << "a missing file leaves the tree alone";
    EXPECT_EQ(Question::questionFileName(1), "q1");
    // 40 is the last number of the first file: (40 - 1) / 40 + 1 = 1, while 41 gives 2.
    EXPECT_EQ(Question::questionFileName(40), "q1");
    EXPECT_EQ(Question::questionFileName(41), "q2");
}

TEST_F(QuestionBank, OrderListLoading)
{
    struct Case {
        const char* name;
        const char* stored; // nullptr: key absent
        std::vector<std::string> expected;
    };
    const std::vector<std::string> before = { "keep", "me" };
    // A separator at the very end closes the last piece without adding an empty one, so "," gives
    // one empty entry and not two. Empty pieces elsewhere are kept, because dropping them would
    // shift the positions of later entries.
    const Case cases[] = {
        { "trailing comma", "3,1,2,", { "3", "1", "2" } },
        { "no trailing comma", "3,1,2", { "3", "1", "2" } },
        { "one entry", "7", { "7" } },
        { "empty piece between separators", "3,,1", { "3", "", "1" } },
        { "leading separator", ",5", { "", "5" } },
        { "only a separator", ",", { "" } },
        { "empty text keeps the list", "", before },
        { "absent key keeps the list", nullptr, before },
    };
    auto* settings = stage::SettingsStore::getInstance();
    for (const auto& c : cases) {
        // The store keeps its value between cases, so the absent case must remove the key
        // explicitly.
        if (c.stored)
            settings->setStringForKey("question", c.stored);
        else
            settings->removeKey("question");
        // Starting from a known list makes "kept" visible: a load that wrongly cleared the list
        // would give an empty one instead.
        bank->questionOrder = before;
        bank->loadDataFromLocal();
        EXPECT_EQ(bank->questionOrder, c.expected) << c.name;
    }
}

TEST_F(QuestionBank, OrderListSavingReachesTheFile)
{
    struct Case {
        std::vector<std::string> order;
        const char* stored;
    };
    const Case cases[] = {
        { { "7" }, "7" },
        { { "12", "3", "27" }, "12,3,27" },
        { {}, "" },
    };
    const std::string path = (folder / "settings.json").string();
    for (const auto& c : cases) {
        bank->questionOrder = c.order;
        bank->saveDataToLocal();
        // A second store object reads the file from disk, so a value that was only set in the
        // shared store's memory would not pass.
        stage::SettingsStore reread;
        ASSERT_TRUE(reread.open(path));
        // The default text separates a key that is missing from one stored as empty text, which is
        // what an empty list must produce.
        EXPECT_EQ(reread.getStringForKey("question", "<absent>"), c.stored);
    }
    // Save and load give back the same list.
    bank->questionOrder = identityOrder();
    bank->saveDataToLocal();
    // Without this clear, a load that did nothing would pass. The round trip uses a filled list
    // because an empty one is saved as empty text, which leaves the current list unchanged on
    // loading.
    bank->questionOrder.clear();
    bank->loadDataFromLocal();
    EXPECT_EQ(bank->questionOrder, identityOrder());
}

TEST_F(QuestionBank, FolderAndSingleton)
{
    // These first two checks rely on the reset in SetUp: a new instance has no folder and no order
    // list.
    EXPECT_EQ(bank->getQuestionDir(), "");
    EXPECT_TRUE(bank->questionOrder.empty());
    bank->setQuestionDir("/data/pralinko/");
    EXPECT_EQ(Question::shareInstance(), bank);
    EXPECT_EQ(Question::shareInstance()->getQuestionDir(), "/data/pralinko/");
}

} // namespace
