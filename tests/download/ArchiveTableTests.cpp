// Packs made by other archivers and by hand, fetched through the real download thread from the
// loopback content server. A pack counts as unpacked only when it brought its chapter file (or, for
// a pack that is no chapter's, at least one file); otherwise nothing of it reaches the question
// folder, no archive is kept, and the request posts its failure name.
#include "DownloadFixture.h"
#include "ZipBuilder.h"

#include <cstdlib>

namespace {

// Its place as third entry in the chapter list makes this pack chapter 3's, so it counts as
// unpacked only if it brings a file named "q3".
const std::string kChapterPath = "packs/q3.zip";
// SetUp leaves this path out of the chapter list, so any one usable file is enough for it.
const std::string kPromotionPath = "promo/gift.zip";

// Compressible bytes, so that every archiver really compresses them.
std::string chapterBytes()
{
    std::string bytes;
    // The number repeats after 40 phrases of 29 or 30 bytes, which gives the compressor its
    // matches. The loop stops at the first length of 20000 or more, which is 20020 bytes, well
    // below the 64 KiB limit the refusal test sets.
    for (int k = 0; bytes.size() < 20000; ++k)
        bytes += "question " + std::to_string(k % 40) + " of chapter three; ";
    return bytes;
}

// The PNG signature and 2000 filler bytes, 2008 in all.
std::string pictureEntry()
{
    return "\x89PNG\r\n\x1a\n" + std::string(2000, 'p');
}

// The rows are brace-initialised by position, so the order of the fields matters.
struct ArchiveRow {
    const char* name;
    std::string archive;
    // The address it is served at: the chapter pack of chapter 3, or the promotion pack.
    std::string path;
    // Decides which of the two notifications expectRow waits to see, and whether the archive must
    // still be in the storage folder.
    bool unpacks;
    // Files the question folder holds afterwards.
    std::set<std::string> written;
    // A line the refusal logs; empty for a pack that unpacks.
    std::string logLine;
};

class ArchiveTableTest : public DownloadTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates root, which the tools folder is built on, and resets
        // GameData, which would undo a chapter list set earlier.
        DownloadTest::SetUp();
        GameData::shareInstance()->chapterFilesUrlList = { "packs/q1.zip", "packs/q2.zip", kChapterPath };
        tools = root / "tools";
        fs::create_directories(tools / "in" / "q3dir");
        writeFile((tools / "in" / "q3").string(), chapterBytes());
        writeFile((tools / "in" / "__00081.png").string(), pictureEntry());
        writeFile((tools / "in" / "q3dir" / "q3").string(), chapterBytes());
    }

    // Runs `command` in the tools' input folder; it writes the archive to "out.zip" beside it.
    std::string madeBy(const std::string& command)
    {
        // The zip tool adds to an archive that already exists, so one left from the row before
        // would mix its entries into this one. Removing it also means that a failed command yields
        // an empty string, which expectRow reports.
        fs::remove(tools / "out.zip");
        // Running inside the input folder keeps the entry names bare, "q3" and not a path.
        std::string line = "cd '" + (tools / "in").string() + "' && " + command;
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        return readFile((tools / "out.zip").string());
    }
    std::string zipTool(const std::string& arguments) { return madeBy("zip -q " + arguments); }
    // Python's zipfile, with `z` the archive open for writing ("../out.zip").
    std::string python(const std::string& body)
    {
        // The body lands inside a double-quoted shell argument and on one indented line of the
        // with block. It must therefore use single quotes only and join its statements with
        // semicolons, as in "z.write('q3'); z.write('__00081.png')".
        return madeBy("python3 -c \"import zipfile as zf\nwith zf.ZipFile('../out.zip', 'w') as z:\n    " + body
                      + "\"");
    }

    // Runs one row from a clean state: empties both folders, the notification logs and the log
    // lines, serves the archive, downloads it and compares what is left. Rows share one server and
    // fixture, so anything not cleared here would count towards the next row.
    void expectRow(const ArchiveRow& row)
    {
        fs::remove_all(sdcard);
        fs::create_directories(sdcard);
        fs::remove_all(questionDir);
        fs::create_directories(questionDir);
        chapter->received.clear();
        chapterFailed->received.clear();
        {
            // The log sink takes the same mutex, possibly on a download thread, so the lock is
            // released before the download starts.
            std::lock_guard lock(logMutex);
            logLines.clear();
        }
        // A fatal failure leaves only this function; the caller's loop goes on with the next row.
        ASSERT_FALSE(row.archive.empty()) << row.name << ": no archive was made";
        server.set(row.path, row.archive);

        ZuQuestionFileDownloader::downloadFile(row.path, "CHAPTER_FILE_EVENT_NAME");
        // Besides waiting for the threads, this runs the frames that deliver their notifications;
        // the counts below would be too early without it.
        finishDownloads();

        // Exactly one posting in total: success under the requested name, or failure under that
        // name with "_FAILED" added.
        EXPECT_EQ(chapter->count(), row.unpacks ? 1 : 0) << row.name;
        EXPECT_EQ(chapterFailed->count(), row.unpacks ? 0 : 1) << row.name;
        EXPECT_EQ(filesBelow(questionDir), row.written) << row.name;
        std::set<std::string> archives;
        if (row.unpacks)
            archives.insert(ZuQuestionFileDownloader::localFileName(row.path));
        EXPECT_EQ(filesBelow(sdcard), archives) << row.name << ": only a pack that unpacked is kept";
        if (row.written.count("q3")) {
            EXPECT_EQ(readFile(questionDir + "q3"), chapterBytes()) << row.name;
        }
        // A row that unpacks may name a line too: the promotion pack with one LZMA entry unpacks
        // its picture and still logs the entry it left out.
        if (!row.logLine.empty()) {
            EXPECT_TRUE(logged(row.logLine)) << row.name << ": no line with \"" << row.logLine << "\"";
        }
    }

    // Lies beside the question and storage folders, so their file lists never include it, and
    // inside root, so TearDown removes it.
    fs::path tools;
};

TEST_F(ArchiveTableTest, PacksThatBringNothingUsableAreFailures)
{
    // The bomb row depends on the 65536 bytes: its q3 of 20020 bytes would fit, but the
    // 102400-byte picture does not, and then q3 must not stay behind either. SetUp puts the
    // default limits back for the next test.
    ZuQuestionFileDownloader::setUnpackLimits({ 16, 64 * 1024 });
    ZipBuilder allRefused;
    // The explicit length 4 keeps the zero byte in the name; without it the string would end there
    // and be the acceptable name "q3".
    for (const std::string& name : { std::string("../q3"), std::string("/q3"), std::string("sub\\q3"),
                                     std::string("q3\0x", 4), std::string(600, 'q') })
        allRefused.add(name, chapterBytes());
    ZipBuilder::Entry bzip2 { "q3", chapterBytes(), ZipBuilder::Method::Bzip2, std::nullopt };
    ZipBuilder::Entry encrypted { "q3", chapterBytes(), ZipBuilder::Method::Deflated, std::nullopt, 1 };
    ZipBuilder::Entry zip64Packed {
        "q3", chapterBytes(), ZipBuilder::Method::Deflated, std::nullopt, 0, ZipBuilder::Zip64::BothSizes
    };
    // Declares 20120 bytes for a stream that yields 20020, so unpacking runs out of data 100 bytes
    // early.
    ZipBuilder::Entry endsEarly { "q3", chapterBytes(), ZipBuilder::Method::Deflated,
                                  static_cast<std::uint32_t>(chapterBytes().size() + 100) };
    const std::string noChapterFile = "brings no q3";

    // All archives are made while this list is built, before the first download; each row holds
    // its own bytes, so reusing out.zip is harmless.
    const std::vector<ArchiveRow> rows = {
        { "zip tool: the folder zipped whole", zipTool("-r ../out.zip q3dir"), kChapterPath, false, {}, noChapterFile },
        { "zip tool: bzip2", zipTool("-Z bzip2 ../out.zip q3"), kChapterPath, false, {}, "neither stored nor deflate" },
        { "zip tool: encrypted", zipTool("-P secret ../out.zip q3"), kChapterPath, false, {}, "encrypted" },
        { "zip tool: picture without the chapter file",
          zipTool("../out.zip __00081.png"),
          kChapterPath,
          false,
          {},
          noChapterFile },
        { "zipfile: bzip2",
          python("z.write('q3', compress_type=zf.ZIP_BZIP2)"),
          kChapterPath,
          false,
          {},
          "neither stored nor deflate" },
        { "zipfile: LZMA",
          python("z.write('q3', compress_type=zf.ZIP_LZMA)"),
          kChapterPath,
          false,
          {},
          "neither stored nor deflate" },
        { "zipfile: a folder entry and a file in it",
          python("z.write('q3dir'); z.write('q3dir/q3')"),
          kChapterPath,
          false,
          {},
          "not a plain file name" },
        { "by hand: folder zip",
          ZipBuilder().add("q3dir/", "", ZipBuilder::Method::Stored).add("q3dir/q3", chapterBytes()).build(),
          kChapterPath,
          false,
          {},
          noChapterFile },
        { "by hand: bzip2 entry",
          ZipBuilder().add(bzip2).add("__00081.png", pictureEntry()).build(),
          kChapterPath,
          false,
          {},
          "neither stored nor deflate" },
        { "by hand: encrypted entry", ZipBuilder().add(encrypted).build(), kChapterPath, false, {}, "encrypted" },
        { "by hand: zip64 packed size", ZipBuilder().add(zip64Packed).build(), kChapterPath, false, {}, "zip64" },
        { "by hand: every name refused", allRefused.build(), kChapterPath, false, {}, "not a plain file name" },
        { "by hand: every name refused, promotion pack",
          allRefused.build(),
          kPromotionPath,
          false,
          {},
          "brings no file" },
        { "by hand: partial bomb",
          ZipBuilder().add("q3", chapterBytes()).add("__00081.png", std::string(100 * 1024, 'b')).build(),
          kChapterPath,
          false,
          {},
          "unpacks to more than" },
        { "by hand: stream shorter than its declared size",
          ZipBuilder().add(endsEarly).build(),
          kChapterPath,
          false,
          {},
          "can not read zip file" },
    };
    for (const ArchiveRow& row : rows)
        expectRow(row);
    // expectRow has already compared the question and storage folders exactly; this sweep covers
    // the rest of root. rfind from position 0 matches only a name that starts with the prefix.
    for (const std::string& name : filesBelow(root))
        EXPECT_EQ(fs::path(name).filename().string().rfind(MultiTransfer::kTemporaryPrefix, 0), std::string::npos)
            << "leftover " << name;
}

TEST_F(ArchiveTableTest, PacksOtherArchiversMakeUnpack)
{
    // Only the unpacked size is in zip64 form here, which must be accepted, whereas the refusal
    // test's entry with both sizes in that form is turned down.
    ZipBuilder::Entry zip64Unpacked {
        "q3", chapterBytes(), ZipBuilder::Method::Deflated, std::nullopt, 0, ZipBuilder::Zip64::UnpackedSize
    };
    ZipBuilder::Entry zip64Stored {
        "q3", chapterBytes(), ZipBuilder::Method::Stored, std::nullopt, 0, ZipBuilder::Zip64::UnpackedSize
    };
    const std::set<std::string> both = { "q3", "__00081.png" };
    // The pipe row matters because zip cannot seek back in its output there, so an entry's sizes
    // follow its data instead of standing in its local header.
    const std::vector<ArchiveRow> rows = {
        { "zip tool: zip64 forced, deflated", zipTool("-fz ../out.zip q3 __00081.png"), kChapterPath, true, both, "" },
        { "zip tool: zip64 forced, stored", zipTool("-fz -0 ../out.zip q3 __00081.png"), kChapterPath, true, both, "" },
        { "zip tool: written to a pipe", madeBy("zip -q - q3 __00081.png > ../out.zip"), kChapterPath, true, both, "" },
        { "zipfile: stored", python("z.write('q3'); z.write('__00081.png')"), kChapterPath, true, both, "" },
        { "zipfile: deflated",
          python("z.write('q3', compress_type=zf.ZIP_DEFLATED)"),
          kChapterPath,
          true,
          { "q3" },
          "" },
        { "zipfile: zip64 forced",
          python("with z.open('q3', 'w', force_zip64=True) as f: f.write(open('q3', 'rb').read())"),
          kChapterPath,
          true,
          { "q3" },
          "" },
        { "zipfile: promotion pack with one LZMA entry",
          python("z.write('q3', compress_type=zf.ZIP_LZMA); z.write('__00081.png', compress_type=zf.ZIP_DEFLATED)"),
          kPromotionPath,
          true,
          { "__00081.png" },
          "neither stored nor deflate" },
        { "by hand: zip64 unpacked size, deflated",
          ZipBuilder().add(zip64Unpacked).build(),
          kChapterPath,
          true,
          { "q3" },
          "" },
        { "by hand: zip64 unpacked size, stored",
          ZipBuilder().add(zip64Stored).build(),
          kChapterPath,
          true,
          { "q3" },
          "" },
    };
    for (const ArchiveRow& row : rows)
        expectRow(row);
}

} // namespace
