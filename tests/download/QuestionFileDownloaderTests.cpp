/*
 * Follows question packs from the choice by player level, through download into the sdcard folder
 * and unpacking into the question folder, to the closing notification. The first tests check
 * choice and name rules as plain functions; the others use the fixture's server, folders and
 * notification logs. Requests run on threads, so results are read only after finishDownloads,
 * while direct calls of uncompress are checked at once. A request reports success or failure under
 * its own event name: packs and packsFailed log one name, chapter and chapterFailed the other. An
 * archive already in the download folder counts as downloaded, which is why failed ones must not
 * stay there.
 */
#include "DownloadFixture.h"
#include "ZipBuilder.h"

#include "download/QuestionFileDownloaderProcedure.h"
#include "frame/GameApplication.h"
#include "model/MD5Checksum.h"
#include "model/QuestionFileKey.h"
#include "model/Rc4.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

// The path of chapter c sits at position c - 1, and 0 chapters give an empty list.
std::vector<std::string> packList(int chapters)
{
    std::vector<std::string> list;
    for (int c = 1; c <= chapters; ++c)
        list.push_back("packs/q" + std::to_string(c) + ".zip");
    return list;
}

// A chapter file as the pack tool makes it: the RC4 encryption of a JSON text whose question k
// carries the answer "ANSWER<chapter>_<k>".
std::string chapterFile(int chapter)
{
    std::string text = "{\"questions\":[";
    // Forty questions to a chapter, so chapter 3 starts at question 81; a later test relies on
    // that when it looks one up.
    for (int k = 0; k < 40; ++k) {
        if (k > 0)
            text += ',';
        text += "{\"answer\":\"ANSWER" + std::to_string(chapter) + "_" + std::to_string(k) + "\"}";
    }
    text += "],\"randomEnglish\":\"XYZ\"}";
    // RC4 is a stream cipher: the output is exactly as long as the text.
    std::string bytes(text.size(), '\0');
    // A new cipher for each call, because the key stream moves on with every byte. That way the
    // same chapter gives the same bytes each time, and tests can call this again to get the
    // expected content.
    CRc4 cipher(reinterpret_cast<const unsigned char*>(kQuestionFileKey), kQuestionFileKeyLength);
    cipher.Crypt(text.data(), 0, bytes.data(), 0, text.size());
    return bytes;
}

// The entry carries no extension: q3.zip holds q3, the name the chapter file gets in the question
// folder. Tests also compare a stored archive with a second call, so equal chapters must build
// equal bytes.
std::string packOf(int chapter)
{
    return ZipBuilder().add("q" + std::to_string(chapter), chapterFile(chapter)).build();
}

} // namespace

// Chapters span 40 levels: level 85 gives (85 - 1) / 40 + 1 = 3. The player's chapter and the next
// one are chosen, and the one before as well while the chapter is closed. Numbers outside the list
// drop out: level 200 is chapter 5, and a list of three has none of 4, 5 and 6. Level 0 counts as
// chapter 1.
TEST(PackChoiceTest, ChaptersAroundThePlayer)
{
    struct Case {
        const char* name;
        int level;
        bool chapterOpened;
        int chapters;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        { "level 85, chapter open", 85, true, 10, { "packs/q3.zip", "packs/q4.zip" } },
        { "level 85, chapter closed", 85, false, 10, { "packs/q2.zip", "packs/q3.zip", "packs/q4.zip" } },
        { "level 5, chapter closed: no chapter before the first", 5, false, 10, { "packs/q1.zip", "packs/q2.zip" } },
        { "level 40 is the last of chapter 1", 40, true, 10, { "packs/q1.zip", "packs/q2.zip" } },
        { "level 41 is the first of chapter 2", 41, true, 10, { "packs/q2.zip", "packs/q3.zip" } },
        { "last chapter: nothing past the list", 85, true, 3, { "packs/q3.zip" } },
        { "list shorter than the player's chapter", 200, false, 3, {} },
        { "no level known yet", 0, false, 10, { "packs/q1.zip", "packs/q2.zip" } },
        { "empty list", 85, true, 0, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuQuestionFileDownloader::choosePackPaths(packList(c.chapters), c.level, c.chapterOpened), c.expected)
            << c.name;
}

TEST(PackNamesTest, LocalAndEntryNames)
{
    // The local name is what follows the last slash, so an address ending in a slash yields an
    // empty name.
    EXPECT_EQ(ZuQuestionFileDownloader::localFileName("http://h/base/packs/q3.zip"), "q3.zip");
    EXPECT_EQ(ZuQuestionFileDownloader::localFileName("q3.zip"), "q3.zip");
    EXPECT_EQ(ZuQuestionFileDownloader::localFileName("http://h/base/"), "");

    // The prefix .bbdl- is reserved for temporary files; an archive stored under such a name could
    // be taken for a leftover and removed.
    for (const char* bad : { "", ".", "..", ".bbdl-abc123" })
        EXPECT_FALSE(ZuQuestionFileDownloader::isUsableLocalName(bad)) << bad;
    EXPECT_TRUE(ZuQuestionFileDownloader::isUsableLocalName("q3.zip"));

    // Entry names follow a stricter rule than local names: slash, backslash and colon are refused
    // wherever they stand, and so is a leading pair of dots, though a single leading dot is fine.
    for (const char* bad : { "", ".", "..", "../q1", "a/q1", "/q1", "sub\\q1", "C:q1", "q1/", "..q1", ".bbdl-x" })
        EXPECT_FALSE(ZuQuestionFileDownloader::isPlainEntryName(bad)) << bad;
    for (const char* good : { "q1", "q40", "chapter_3.png", ".hidden" })
        EXPECT_TRUE(ZuQuestionFileDownloader::isPlainEntryName(good)) << good;
}

TEST_F(DownloadTest, ChoosesPacksAndUnpacksThemThroughTheRealThread)
{
    for (int c = 1; c <= 5; ++c)
        server.set("packs/q" + std::to_string(c) + ".zip", packOf(c));
    // Level 85 with the chapter closed picks q2, q3 and q4, so two of the five packs on the server
    // must stay unrequested.
    Player::shareInstance()->level = "85";
    Player::shareInstance()->chapterOpened = false;
    GameData::shareInstance()->chapterFilesUrlList = packList(5);

    ZuQuestionFileDownloader::downloadQuestions("QUESTION_FILE_EVENT_NAME");
    finishDownloads();

    EXPECT_EQ(packs->count(), 1);
    EXPECT_EQ(server.totalRequests(), 3);
    for (int c : { 2, 3, 4 })
        EXPECT_EQ(server.requests("packs/q" + std::to_string(c) + ".zip"), 1) << c;
    EXPECT_EQ(filesBelow(sdcard), (std::set<std::string> { "q2.zip", "q3.zip", "q4.zip" }));
    EXPECT_EQ(filesBelow(questionDir), (std::set<std::string> { "q2", "q3", "q4" }));

    // The unpacked files are real chapter files: question 81 is the first of chapter 3.
    Question::shareInstance()->questionOrder = { "7" };
    // The order list sends the first place of a chapter to stored question 7, hence ANSWER3_7 and
    // not ANSWER3_0. Getting readable text back also shows that the unpacked file decrypts.
    stage::JsonItem question = Question::shareInstance()->getQuestion(81);
    ASSERT_TRUE(question.exists());
    EXPECT_EQ(question.get("answer").getString().value_or(""), "ANSWER3_7");
}

TEST_F(DownloadTest, AllPacksPresentNotifiesAtOnceWithoutARequest)
{
    writeFile(sdcard + "q1.zip", packOf(1));
    writeFile(sdcard + "q2.zip", "not even a zip: presence is what counts");
    // Level 5 picks q1 and q2 whether the chapter is open or not, which are the two archives
    // written above. No request is needed, yet the notification must still come.
    Player::shareInstance()->level = "5";
    GameData::shareInstance()->chapterFilesUrlList = packList(5);

    ZuQuestionFileDownloader::downloadQuestions("QUESTION_FILE_EVENT_NAME");
    finishDownloads();

    EXPECT_EQ(packs->count(), 1);
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(DownloadTest, PackPathWithAFolderIsStoredUnderItsFileName)
{
    server.set("season/two/q3.zip", packOf(3));
    ZuQuestionFileDownloader::downloadFile("season/two/q3.zip", "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();

    // The outcome goes out under the name passed in, so the log of the other event stays empty.
    EXPECT_EQ(chapter->count(), 1);
    EXPECT_EQ(packs->count(), 0);
    EXPECT_EQ(filesBelow(sdcard), std::set<std::string> { "q3.zip" });
    EXPECT_EQ(readFile(sdcard + "q3.zip"), packOf(3));
    EXPECT_EQ(filesBelow(questionDir), std::set<std::string> { "q3" });
}

TEST_F(DownloadTest, EmptyStoragePathKeepsArchivesInTheQuestionFolder)
{
    // With no storage path the download folder falls back to the question folder, and archive and
    // unpacked file lie side by side.
    answerStoragePath("");
    server.set("q6.zip", packOf(6));
    ZuQuestionFileDownloader::downloadFile("q6.zip", "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();

    EXPECT_EQ(QuestionFileDownloaderProcedure::shareInstance()->getDownloadDir(), questionDir);
    EXPECT_EQ(filesBelow(questionDir), (std::set<std::string> { "q6", "q6.zip" }));
    EXPECT_EQ(chapter->count(), 1);
}

TEST_F(DownloadTest, StoragePathGetsOneTrailingSlash)
{
    QuestionFileDownloaderProcedure* procedure = QuestionFileDownloaderProcedure::shareInstance();
    procedure->onGetSDcardPath("/mnt/sdcard");
    EXPECT_EQ(procedure->getDownloadDir(), "/mnt/sdcard/");
    procedure->onGetSDcardPath("/mnt/sdcard/");
    EXPECT_EQ(procedure->getDownloadDir(), "/mnt/sdcard/");
    // With both folders empty there is nothing to fall back on. Adding a slash to the empty string
    // would turn it into the root folder, so it has to stay empty.
    Question::shareInstance()->setQuestionDir("");
    procedure->onGetSDcardPath("");
    EXPECT_EQ(procedure->getDownloadDir(), "") << "never the root folder";
}

TEST_F(DownloadTest, ArchiveWithTwoEntriesReplacesOlderCopies)
{
    writeFile(questionDir + "q7", "old seven");
    // The old text has 34 characters, the new one 9: overwriting in place without cutting the file
    // would leave the old tail behind.
    writeFile(questionDir + "q8", "old eight, longer than the new one");
    server.set("q7q8.zip", ZipBuilder().add("q7", "new seven").add("q8", "new eight").build());

    ZuQuestionFileDownloader::downloadFile("q7q8.zip", "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();

    EXPECT_EQ(readFile(questionDir + "q7"), "new seven");
    EXPECT_EQ(readFile(questionDir + "q8"), "new eight");
    EXPECT_EQ(filesBelow(questionDir), (std::set<std::string> { "q7", "q8" })) << "no temporary file left";
}

TEST_F(DownloadTest, ArchivesOfTheZipToolStoredAndDeflated)
{
    fs::path source = root / "source";
    fs::create_directories(source);
    // The pattern takes each value from 0 to 250 once and then repeats, so it contains zero bytes,
    // and a block written at the wrong offset shows up unless it is off by a multiple of 251.
    std::string seven(70000, '\0');
    for (std::size_t k = 0; k < seven.size(); ++k)
        seven[k] = static_cast<char>((k * 131) % 251);
    writeFile((source / "q7").string(), seven);
    writeFile((source / "q8").string(), std::string(50000, 'e'));

    // Level 0 stores the data as it is and level 9 deflates it, so both methods are read from
    // archives that ZipBuilder did not make. The zip command has to be installed.
    for (const char* level : { "-0", "-9" }) {
        std::string archive = (root / (std::string("tool") + level + ".zip")).string();
        // Changing into the folder first makes the entries plain names; with a path in front they
        // would be skipped when unpacking.
        std::string command = "cd '" + source.string() + "' && zip -q " + level + " '" + archive + "' q7 q8";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // Without removing the files, the second round could pass on what the first one wrote.
        fs::remove(questionDir + "q7");
        fs::remove(questionDir + "q8");

        ZuQuestionFileDownloader::uncompress(archive);

        EXPECT_EQ(readFile(questionDir + "q7"), seven) << level;
        EXPECT_EQ(readFile(questionDir + "q8"), std::string(50000, 'e')) << level;
    }
}

TEST_F(DownloadTest, HostileArchivesWriteNothingOutsideTheQuestionFolder)
{
    // A picture of the whole test folder before any case runs. Once a case has removed its archive
    // and emptied the question folder, any difference was written somewhere else.
    const std::set<std::string> before = filesBelow(root);
    struct Case {
        const char* name;
        std::string archive;
        std::set<std::string> written;
        const char* logLine;
    };
    ZipBuilder paths;
    for (const char* entry :
         { "../evil", "/tmp/bonbrix-evil-absolute", "sub\\evil", "C:evil", "dir/", "dir/evil", ".." })
        paths.add(entry, "evil");
    // The one plain name among seven refused ones: bad entries are skipped singly and do not
    // reject the archive.
    paths.add("q10", "ten");
    // At most 16 entries and 1 MiB unpacked in total, small enough for the archives below to pass
    // them cheaply.
    ZuQuestionFileDownloader::setUnpackLimits({ 16, 1024 * 1024 });
    // Declares almost 4 GiB for five bytes of data, so the declared size alone has to stop it; the
    // next entry does the same with deflated data.
    ZipBuilder::Entry huge { "q11", "small", ZipBuilder::Method::Stored, 0xfffffff0u };
    ZipBuilder::Entry hugeDeflated { "q11", std::string(100000, 'z'), ZipBuilder::Method::Deflated, 0xfffffff0u };
    ZipBuilder bomb;
    // Each entry fits the cap alone. The first takes 512 KiB and leaves 512, too little for 700,
    // and then q12 must not remain either.
    bomb.add("q12", std::string(512 * 1024, 'a')).add("q13", std::string(700 * 1024, 'b'));
    ZipBuilder many;
    // Seventeen entries, one past the cap, though their data is only 17 bytes.
    for (int k = 0; k < 17; ++k)
        many.add("m" + std::to_string(k), "x");
    // Cutting this archive in half later removes its end, where a zip keeps its central directory,
    // so it can not even be opened.
    std::string good = ZipBuilder().add("q14", std::string(20000, 'g')).add("q15", "fifteen").build();

    const std::vector<Case> cases = {
        { "path entries are skipped, the plain one is written", paths.build(), { "q10" }, "not a plain file name" },
        { "declared size past the cap", ZipBuilder().add(huge).build(), {}, "unpacks to more than" },
        { "declared size past the cap, deflated", ZipBuilder().add(hugeDeflated).build(), {}, "unpacks to more than" },
        { "second entry past what the cap leaves: nothing stays", bomb.build(), {}, "unpacks to more than" },
        { "more entries than the cap", many.build(), {}, "entries, more than" },
        { "truncated file", good.substr(0, good.size() / 2), {}, "can not open downloaded zip file" },
        { "not a zip at all", "<html>error</html>", {}, "can not open downloaded zip file" },
    };
    for (const Case& c : cases) {
        fs::remove_all(questionDir);
        fs::create_directories(questionDir);
        std::string archive = sdcard + "hostile.zip";
        writeFile(archive, c.archive);
        ZuQuestionFileDownloader::uncompress(archive);
        EXPECT_EQ(filesBelow(questionDir), c.written) << c.name;
        EXPECT_TRUE(logged(c.logLine)) << c.name;
        // Archive and unpacked files are the expected traces; they go first so that the comparison
        // with the earlier picture sees only unexpected ones.
        fs::remove(archive);
        fs::remove_all(questionDir);
        fs::create_directories(questionDir);
        EXPECT_EQ(filesBelow(root), before) << c.name;
    }
    // This path lies outside the test folder, so the comparisons above can not notice it.
    EXPECT_FALSE(fs::exists("/tmp/bonbrix-evil-absolute"));
}

TEST_F(DownloadTest, DamagedEntryNeverReplacesTheOlderCopy)
{
    std::string data(30000, '\0');
    for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<char>((k * 7919) % 253);
    // Stored, not deflated, so that the data appears unchanged in the archive and the search below
    // can find it.
    std::string archive = ZipBuilder().add("q1", "one").add("q2", data, ZipBuilder::Method::Stored).build();
    // Flip bytes inside the second entry's data; the headers and the directory stay intact.
    std::size_t inside = archive.find(data.substr(0, 64)) + 1000;
    // XOR with a nonzero value is certain to change the byte, so the entry no longer matches its
    // checksum while everything around it can still be read.
    archive[inside] = static_cast<char>(archive[inside] ^ 0x5a);
    writeFile(questionDir + "q2", "older good copy");
    writeFile(sdcard + "damaged.zip", archive);

    // The first entry, q1, is intact and still must not appear: files are put in place only when
    // the whole archive has been read without error.
    EXPECT_FALSE(ZuQuestionFileDownloader::uncompress(sdcard + "damaged.zip"));

    EXPECT_EQ(readFile(questionDir + "q2"), "older good copy");
    EXPECT_TRUE(logged("can not read zip file"));
    EXPECT_EQ(filesBelow(questionDir), std::set<std::string> { "q2" }) << "nothing of a damaged pack is put in place";
}

TEST_F(DownloadTest, ErrorStatusLeavesNoArchiveAndIsFetchedAgain)
{
    struct Case {
        const char* name;
        int status;
    };
    const std::vector<Case> cases = { { "not found", 404 }, { "server error", 500 } };
    for (const Case& c : cases) {
        server.set("q9.zip", "<html>error page</html>", c.status);
        ZuQuestionFileDownloader::downloadFile("q9.zip", "CHAPTER_FILE_EVENT_NAME");
        finishDownloads();
        EXPECT_EQ(chapter->count(), 0) << c.name;
        // The loop variable refers into the vector, so the pointer difference is the case's index:
        // 1 failure is expected after the first case and 2 after the second, as the log is not
        // cleared in between.
        EXPECT_EQ(chapterFailed->count(), &c - &cases[0] + 1) << c.name << ": the waiting screen hears of it";
        EXPECT_TRUE(filesBelow(sdcard).empty()) << c.name << ": no archive, no temporary file";
        EXPECT_TRUE(logged("HTTP status " + std::to_string(c.status))) << c.name;
    }

    // The same address now answers with a real pack. An error page kept as q9.zip would count as
    // present and prevent this third request.
    server.set("q9.zip", packOf(9));
    ZuQuestionFileDownloader::downloadFile("q9.zip", "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();
    EXPECT_EQ(chapter->count(), 1);
    EXPECT_EQ(chapterFailed->count(), 2);
    EXPECT_EQ(server.requests("q9.zip"), 3);
    EXPECT_EQ(filesBelow(questionDir), std::set<std::string> { "q9" });
}

TEST_F(DownloadTest, AnArchiveThatDoesNotUnpackIsRemovedAndFetchedAgain)
{
    std::string good = packOf(9);
    std::string damaged = good.substr(0, good.size() / 2); // cut short: the central directory is gone
    // Sent without an error status, so the transfer itself succeeds and the failure can only come
    // from unpacking.
    server.set("q9.zip", damaged);
    ZuQuestionFileDownloader::downloadFile("q9.zip", "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();
    EXPECT_EQ(chapter->count(), 0) << "a pack that did not unpack is not announced";
    EXPECT_EQ(chapterFailed->count(), 1);
    EXPECT_TRUE(filesBelow(sdcard).empty()) << "the damaged archive does not count as downloaded";
    EXPECT_TRUE(logged("can not open downloaded zip file"));

    server.set("q9.zip", good);
    ZuQuestionFileDownloader::downloadFile("q9.zip", "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();
    EXPECT_EQ(chapter->count(), 1);
    // The second request shows that the damaged archive was taken away; had it stayed, its
    // presence would have been enough to skip the download.
    EXPECT_EQ(server.requests("q9.zip"), 2);
    EXPECT_EQ(filesBelow(questionDir), std::set<std::string> { "q9" });
}

TEST_F(DownloadTest, AnAddressThatNamesNoFileIsRefusedAndCountsAsPresent)
{
    // "" is the promotion path of a reply that reports a promotion but names none.
    const std::vector<const char*> paths = { "", "packs/", "packs/.", "packs/.." };
    // The path is joined to the server's base address, which ends in a slash, so the empty path
    // leaves an empty local name. The others give an empty name, "." and "..".
    for (const char* path : paths) {
        ZuQuestionFileDownloader::downloadFile(path, "CHAPTER_FILE_EVENT_NAME");
        finishDownloads();
        EXPECT_TRUE(logged("names no file")) << path;
    }
    EXPECT_EQ(server.totalRequests(), 0);
    // Posted as when every pack is present, so that the sign-in chain goes on.
    EXPECT_EQ(chapter->count(), 4);
    EXPECT_EQ(chapterFailed->count(), 0);
    // The names "." and ".." would mean the download folder itself or its parent, so the folder
    // must still be there, and empty.
    EXPECT_TRUE(filesBelow(root / "sdcard").empty());
    EXPECT_TRUE(fs::is_directory(root / "sdcard"));
}

TEST_F(DownloadTest, StalledNeighbourEndsWithoutArchiveWhileTheNeededPackArrives)
{
    server.set("q1.zip", packOf(1));
    // Takes full addresses and a folder, unlike downloadFile. The first address is the needed pack
    // and alone decides the outcome; q2 is only a neighbour.
    ZuQuestionFileDownloader::startMultiDownload({ server.base() + "q1.zip", server.base() + "stall/q2.zip" }, sdcard,
                                                 "QUESTION_FILE_EVENT_NAME");
    finishDownloads();

    EXPECT_EQ(server.requests("stall/q2.zip"), 1);
    EXPECT_EQ(filesBelow(sdcard), std::set<std::string> { "q1.zip" });
    EXPECT_EQ(filesBelow(questionDir), std::set<std::string> { "q1" });
    // One notification for the request, although its last transfer to end was the failed one.
    EXPECT_EQ(packs->count(), 1);
    EXPECT_EQ(packsFailed->count(), 0);
}

TEST_F(DownloadTest, EveryRequestEndsWithExactlyOneOutcome)
{
    // One request and the single outcome it must have: succeeds tells which of the two logs gets
    // the one notification.
    struct Case {
        const char* name;
        std::vector<std::string> paths; // the first is the needed pack
        std::vector<std::string> present; // archives already in the download folder
        bool withFolder;
        bool succeeds;
    };
    for (int c = 1; c <= 6; ++c)
        server.set("ok/q" + std::to_string(c) + ".zip", packOf(c));
    // Arrives with a good status but is no zip, so this needed pack fails at unpacking, not in the
    // transfer.
    server.set("html/q1.zip", "<html>sign in to the network first</html>");
    // The first path decides: the request succeeds if that pack arrives and unpacks, is already
    // present or names no file, whatever happens to its neighbours. An empty request succeeds too,
    // while a missing folder is a failure.
    const std::vector<Case> cases = {
        { "needed arrives, neighbour not found", { "ok/q1.zip", "gone/q2.zip" }, {}, true, true },
        { "needed not found, neighbour arrives", { "gone/q1.zip", "ok/q2.zip" }, {}, true, false },
        { "needed present, neighbour not found", { "ok/q1.zip", "gone/q2.zip" }, { "q1.zip" }, true, true },
        { "needed does not unpack", { "html/q1.zip" }, {}, true, false },
        { "needed stalls, neighbour arrives", { "stall/q1.zip", "ok/q2.zip" }, {}, true, false },
        { "only addresses that name no file", { "packs/", "packs/.." }, {}, true, true },
        { "needed names no file, neighbour arrives", { "packs/.", "ok/q2.zip" }, {}, true, true },
        { "six transfers ending close together",
          { "ok/q1.zip", "ok/q2.zip", "ok/q3.zip", "ok/q4.zip", "ok/q5.zip", "ok/q6.zip" },
          {},
          true,
          true },
        { "nothing asked", {}, {}, true, true },
        { "no folder to download into", { "ok/q1.zip" }, {}, false, false },
    };
    for (const Case& c : cases) {
        // Archives from the previous case would count as present and change the outcome, so each
        // case starts with an empty folder.
        fs::remove_all(sdcard);
        fs::create_directories(sdcard);
        for (const std::string& name : c.present)
            writeFile(sdcard + name, packOf(1));
        std::vector<std::string> urls;
        for (const std::string& path : c.paths)
            urls.push_back(server.base() + path);
        // Cleared so that the counts below belong to this case alone.
        chapter->received.clear();
        chapterFailed->received.clear();

        ZuQuestionFileDownloader::startMultiDownload(urls, c.withFolder ? sdcard : "", "CHAPTER_FILE_EVENT_NAME");
        finishDownloads();

        EXPECT_EQ(chapter->count(), c.succeeds ? 1 : 0) << c.name;
        EXPECT_EQ(chapterFailed->count(), c.succeeds ? 0 : 1) << c.name;
        // These logs listen to the other event name and are not cleared, so they have to stay
        // empty through all cases.
        EXPECT_EQ(packs->count() + packsFailed->count(), 0) << c.name << ": only the request's own name";
    }
}

TEST_F(DownloadTest, TwoRequestsAtOnceShareTheFolders)
{
    for (int c = 1; c <= 6; ++c)
        server.set("q" + std::to_string(c) + ".zip", packOf(c));
    // The lists overlap in q3 and q4, so two threads may fetch, store and unpack the same packs at
    // the same moment.
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (int c = 1; c <= 4; ++c)
        first.push_back(server.base() + "q" + std::to_string(c) + ".zip");
    for (int c = 3; c <= 6; ++c)
        second.push_back(server.base() + "q" + std::to_string(c) + ".zip");

    ZuQuestionFileDownloader::startMultiDownload(first, sdcard, "QUESTION_FILE_EVENT_NAME");
    ZuQuestionFileDownloader::startMultiDownload(second, sdcard, "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();

    EXPECT_EQ(packs->count(), 1);
    EXPECT_EQ(chapter->count(), 1);
    // The exact set also proves that neither request left a temporary file. How often q3 and q4
    // were fetched is left open.
    EXPECT_EQ(filesBelow(sdcard),
              (std::set<std::string> { "q1.zip", "q2.zip", "q3.zip", "q4.zip", "q5.zip", "q6.zip" }));
    EXPECT_EQ(filesBelow(questionDir), (std::set<std::string> { "q1", "q2", "q3", "q4", "q5", "q6" }));
    // Whole contents are compared, because two writers of one file could leave a mixture under the
    // right name.
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(readFile(questionDir + "q" + std::to_string(c)), chapterFile(c)) << c;
}

TEST_F(DownloadTest, BodyPastTheSizeLimitIsNotKept)
{
    // Starts from the defaults and changes one field, so that no other limit can end the transfer.
    // Set before the start so that this download runs under it.
    MultiTransfer::Limits limits = MultiTransfer::defaultLimits();
    limits.maxBodyBytes = 1000;
    MultiTransfer::setDefaultLimits(limits);
    server.set("big.zip", std::string(5000, 'b'));
    ZuQuestionFileDownloader::downloadFile("big.zip", "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();
    EXPECT_EQ(chapter->count(), 0);
    EXPECT_EQ(chapterFailed->count(), 1);
    EXPECT_TRUE(filesBelow(sdcard).empty());
}

TEST_F(DownloadTest, CreateDirectoryMakesMode777AndRestoresTheMask)
{
    // Under this mask a plain mkdir with 0777 would give 0755, so full rights below show that the
    // mask was lifted for the call.
    mode_t previous = ::umask(022);
    std::string folder = (root / "made").string();
    EXPECT_TRUE(ZuQuestionFileDownloader::createDirectory(folder));
    struct stat status { };
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // The mask 07777 drops the file type bits and keeps the permissions with the special bits.
    EXPECT_EQ(status.st_mode & 07777, 0777u);
    // umask can only be read by setting it: the call returns the mask in force and puts the same
    // value back.
    EXPECT_EQ(::umask(022), 022u) << "mask restored";

    EXPECT_TRUE(ZuQuestionFileDownloader::createDirectory(folder)) << "an existing folder is fine";
    writeFile((root / "plain").string(), "x");
    // A plain file of that name is not accepted as an existing folder.
    EXPECT_FALSE(ZuQuestionFileDownloader::createDirectory((root / "plain").string()));
    // Only the last part of the path is created; a missing parent makes the call fail.
    EXPECT_FALSE(ZuQuestionFileDownloader::createDirectory((root / "missing" / "child").string()));
    ::umask(previous);
}

TEST_F(DownloadTest, LaunchMakesTheQuestionFolderThatDownloadedPacksAreFoundIn)
{
    // Takes away the folder, its setting and its search path, so that whatever is found below was
    // made by the launch.
    fs::remove_all(questionDir);
    Question::shareInstance()->setQuestionDir("");
    stage::FileUtils::getInstance()->setSearchPaths({ "assets/" });
    mode_t previous = ::umask(022);
    GameApplication::resetForTests();
    GameApplication::onSurfaceCreated(640, 960);
    ::umask(previous);

    struct stat status { };
    ASSERT_EQ(::stat(questionDir.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0777u);
    EXPECT_EQ(Question::shareInstance()->getQuestionDir(), questionDir);
    // The question folder is expected as the last search path, behind the assets.
    EXPECT_EQ(stage::FileUtils::getInstance()->getSearchPaths().back(), questionDir);

    server.set("packs/q3.zip", packOf(3));
    ZuQuestionFileDownloader::downloadFile("packs/q3.zip", "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();
    EXPECT_EQ(chapter->count(), 1);
    // The bare name is resolved through the search paths, and the content is still the encrypted
    // chapter file.
    EXPECT_EQ(stage::FileUtils::getInstance()->getStringFromFile("q3"), chapterFile(3)) << "found by bare name";
    // The launch changed state that outlives this test, so application and director are both
    // reset.
    GameApplication::resetForTests();
    stage::Director::getInstance().resetForTests();
}

TEST_F(DownloadTest, ASlowTransferIsCutOffByTheTimeCap)
{
    // Only the cap can end the slow transfers: their bytes come above the low-speed floor, and the
    // low-speed window is longer than the test.
    MultiTransfer::Limits limits = MultiTransfer::defaultLimits();
    limits.lowSpeedSeconds = 60;
    // Ample for the quick transfers from the local server, far too short for the slow ones, and
    // short enough to keep the test quick.
    limits.transferTimeoutMilliseconds = 1500;
    MultiTransfer::setDefaultLimits(limits);
    const std::string slowBody(60000, 's'); // some seven minutes at the server's pace
    server.set("ok/q1.zip", packOf(1));
    server.set("slow/q2.zip", slowBody);
    server.set("ok/q3.zip", packOf(3));
    server.set("slow/q4.zip", slowBody);
    server.set("ok/p.png", pictureBytes("p"));
    // Starts with the PNG signature, so it could pass for a picture; it must stay out because it
    // was cut off, not because of its content.
    server.set("slow/p.png", "\x89PNG\r\n\x1a\n" + slowBody);
    const std::string base = server.base();

    // Three requests at once: the player's pack with a slow neighbour, a slow needed pack with a
    // quick neighbour, and a picture beside a slow one.
    ZuQuestionFileDownloader::startMultiDownload({ base + "ok/q1.zip", base + "slow/q2.zip" }, sdcard,
                                                 "QUESTION_FILE_EVENT_NAME");
    ZuQuestionFileDownloader::startMultiDownload({ base + "slow/q4.zip", base + "ok/q3.zip" }, sdcard,
                                                 "CHAPTER_FILE_EVENT_NAME");
    ZuImageDownloader::startMultiDownload({ base + "slow/p.png", base + "ok/p.png" }, writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();

    EXPECT_EQ(packs->count(), 1) << "the needed pack is announced once the neighbour is cut off";
    EXPECT_EQ(packsFailed->count(), 0);
    EXPECT_EQ(chapter->count(), 0);
    EXPECT_EQ(chapterFailed->count(), 1) << "a capped transfer has failed";
    // The pack q3 stays downloaded and unpacked although its request failed: a good neighbour is
    // kept even when the needed pack is missing.
    EXPECT_EQ(filesBelow(sdcard), (std::set<std::string> { "q1.zip", "q3.zip" }));
    EXPECT_EQ(filesBelow(questionDir), (std::set<std::string> { "q1", "q3" }));
    ASSERT_EQ(pictures->count(), 1);
    // The quick picture is second in its list, so its index is 1.
    EXPECT_EQ(pictures->received[0].index, 1);
    EXPECT_EQ(ZuImageDownloader::getImageCacheFilePath(base + "slow/p.png", "default"), "default");
}

TEST_F(DownloadTest, APackTheServerCompressesUnaskedArrivesPlain)
{
    server.setEncoded("packs/q5.zip", gzipped(packOf(5)), "gzip");
    ZuQuestionFileDownloader::downloadFile("packs/q5.zip", "CHAPTER_FILE_EVENT_NAME");
    finishDownloads();

    EXPECT_EQ(chapter->count(), 1);
    // The gzip layer has to come off before the file is stored: the archive on disk equals the
    // pack byte for byte, and so it can be opened as a zip.
    EXPECT_EQ(readFile(sdcard + "q5.zip"), packOf(5));
    EXPECT_EQ(readFile(questionDir + "q5"), chapterFile(5));
}

TEST_F(DownloadTest, LeftoversOfEndedDownloadsAreRemovedWhenADownloadStarts)
{
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The date is set after writing, because writing would renew it.
    auto leftover = [&](const std::string& path) {
        writeFile(path, "partial");
        fs::last_write_time(path, longAgo);
    };
    leftover(sdcard + ".bbdl-a1b2c3");
    leftover(questionDir + ".bbdl-d4e5f6");
    leftover(writable + ".bbdl-g7h8i9");
    fs::create_directories(questionDir + ".bbdl-stage1");
    leftover(questionDir + ".bbdl-stage1/q4");
    // Creating a file inside a folder renews the folder's own date, so it can be set back only
    // after the file is there.
    fs::last_write_time(questionDir + ".bbdl-stage1", longAgo);
    leftover(questionDir + "q4"); // an old chapter file is no leftover
    writeFile(sdcard + ".bbdl-fresh1", "a download that has just begun");
    // One that a running download holds: old, but locked.
    leftover(sdcard + ".bbdl-held11");
    int held = ::open((sdcard + ".bbdl-held11").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // The lock belongs to this open file, so it also blocks a second opening within the same
    // process; the cleanup must see it and leave the file alone.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The pack is already present and the picture below already cached: neither request has
    // anything to fetch, and the cleanup must run all the same.
    writeFile(sdcard + "q4.zip", packOf(4));
    const std::string picture = server.base() + "cached.png";
    writeFile(writable + md5(picture), pictureBytes("cached"));

    ZuQuestionFileDownloader::startMultiDownload({ server.base() + "q4.zip" }, sdcard, "CHAPTER_FILE_EVENT_NAME");
    ZuImageDownloader::startMultiDownload({ picture }, writable, "IMAGE_UPDATE_EVENT");
    finishDownloads();
    ::close(held);

    EXPECT_EQ(chapter->count(), 1);
    EXPECT_EQ(server.totalRequests(), 0);
    // The fresh file survives by its age and the held one by its lock, although it is an hour old.
    EXPECT_EQ(filesBelow(sdcard), (std::set<std::string> { ".bbdl-fresh1", ".bbdl-held11", "q4.zip" }));
    EXPECT_EQ(filesBelow(questionDir), std::set<std::string> { "q4" });
    EXPECT_FALSE(fs::exists(writable + ".bbdl-g7h8i9"));
    EXPECT_TRUE(logged("removed the leftover"));
}
