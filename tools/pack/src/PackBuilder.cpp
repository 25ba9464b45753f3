/*
 * Checks a source and turns it into one zip pack per chapter, loose copies of the shared pictures
 * and a JSON list of the packs. buildPacks first collects the findings of sourceProblems, then
 * renders, encrypts and zips chapter by chapter inside a staging folder. The list grows along with
 * the chapters because it records a checksum of each finished pack. Only after the list is written
 * are the results moved to their final names. A failure returns false with the reason in
 * result.error, and leaving the function removes the staging folder.
 */
#include "PackBuilder.h"

#include "ChapterFile.h"
#include "Pictures.h"
#include "ZipArchive.h"

#include "model/MD5Checksum.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <filesystem>
#include <fstream>

namespace pack {

namespace {

std::string chapterWhere(std::size_t chapterIndex)
{
    return "chapter " + std::to_string(chapterIndex + 1);
}

std::string questionWhere(std::size_t chapterIndex, std::size_t questionIndex, const SourceQuestion& question)
{
    std::string where = chapterWhere(chapterIndex) + ", question " + std::to_string(questionIndex + 1);
    // Questions from a CSV source carry the line of their record; the JSON parser sets none, so
    // the part is left out for them.
    if (question.line > 0)
        where += " (line " + std::to_string(question.line) + ")";
    return where;
}

// Relative picture paths count from the folder of the source file, so "a.png" with the folder
// "data" becomes "data/a.png". With an empty folder the path stays relative to the working
// directory.
std::string resolved(const PackSource& source, const std::string& path)
{
    if (path.empty() || std::filesystem::path(path).is_absolute() || source.folder.empty())
        return path;
    return (std::filesystem::path(source.folder) / path).string();
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Stream errors stick, so this one test after close() covers a failed open, a failed write and
    // a failed final flush.
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::string boxName(std::size_t chapterIndex)
{
    return "chapter_box_" + std::to_string(chapterIndex + 1) + ".png";
}

std::string chapterPictureName(std::size_t chapterIndex)
{
    return "chapter_picture_" + std::to_string(chapterIndex + 1) + ".png";
}

} // namespace

// Collects all findings instead of stopping at the first, so a source can be corrected in one
// pass. Pool problems come first, then each chapter's own findings followed by those of its
// questions.
std::vector<std::string> sourceProblems(const PackSource& source, const BoardLimits& limits)
{
    std::vector<std::string> problems;
    for (const auto& problem : poolProblems(source.pool))
        problems.push_back("source: " + problem);
    if (source.chapters.empty())
        problems.push_back("source: no chapters");
    for (std::size_t c = 0; c < source.chapters.size(); ++c) {
        const auto& chapter = source.chapters[c];
        // The count has to match exactly: 39 and 41 questions are both reported.
        if (static_cast<int>(chapter.questions.size()) != BoardLimits::kQuestionsPerChapter)
            problems.push_back(chapterWhere(c) + ": has " + std::to_string(chapter.questions.size())
                               + " questions, a chapter has " + std::to_string(BoardLimits::kQuestionsPerChapter));
        if (chapter.name.empty())
            problems.push_back(chapterWhere(c) + ": the chapter name is empty");
        for (const auto* picture : { &chapter.box, &chapter.picture })
            if (!std::filesystem::is_regular_file(resolved(source, *picture)))
                problems.push_back(chapterWhere(c) + ": picture " + *picture + " does not exist");
        for (std::size_t q = 0; q < chapter.questions.size(); ++q) {
            const auto& question = chapter.questions[q];
            const std::string where = questionWhere(c, q, question);
            for (const auto& problem : answerProblems(question.answer, source.pool, limits))
                problems.push_back(where + ": " + problem);
            if (question.category.empty())
                problems.push_back(where + ": the category is empty");
            if (!std::filesystem::is_regular_file(resolved(source, question.picture)))
                problems.push_back(where + ": picture " + question.picture + " does not exist");
        }
    }
    return problems;
}

bool buildPacks(const PackSource& source, const BuildOptions& options, Progress& progress, BuildResult& result)
{
    result = BuildResult();
    // The findings are stored even when checkRules is off, so the caller can still show them while
    // the build goes on.
    result.problems = sourceProblems(source, options.limits);
    if (options.checkRules && !result.problems.empty()) {
        result.error = std::to_string(result.problems.size()) + " problem(s) in the source; nothing was written";
        return false;
    }
    // Reached without chapters only when checkRules is off, since sourceProblems reports an empty
    // chapter list as well.
    if (source.chapters.empty()) {
        result.error = "the source has no chapters";
        return false;
    }
    const std::string key = options.key.empty() ? std::string(questionFileKey()) : options.key;

    // Everything is written into a hidden staging folder first and moved into place only when the
    // whole build succeeded, so a build that fails half-way leaves the previous content as it was.
    const std::filesystem::path out(options.outputFolder);
    // Staging lies below the output folder so that the renames at the end normally stay on one
    // file system; a rename across file systems fails.
    const auto staging = out / ".bonbrix-pack-staging";
    const auto packFolder = staging / "packs";
    const auto shareFolder = staging / "fb_img";
    // The chapters' boxes for the posts of the achievement scene, under the name the next
    // chapter's entry of every chapter file gives.
    const auto boxShareFolder = staging / kBoxShareFolder;
    std::error_code code;
    // Clears what an interrupted run may have left. The error codes of these calls are not looked
    // at one by one; the directory test below decides whether the folders are usable.
    std::filesystem::remove_all(staging, code);
    std::filesystem::create_directories(packFolder, code);
    std::filesystem::create_directories(shareFolder, code);
    std::filesystem::create_directories(boxShareFolder, code);
    if (!std::filesystem::is_directory(packFolder) || !std::filesystem::is_directory(shareFolder)
        || !std::filesystem::is_directory(boxShareFolder)) {
        result.error = "cannot create the output folders below " + out.string();
        return false;
    }
    // The destructor runs on each return from here on, after success as well as after failure. It
    // uses the error_code overload so that a failed removal cannot throw out of a destructor.
    struct StagingCleanup {
        std::filesystem::path folder;
        ~StagingCleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup { staging };

    // Built for all chapters in advance, because each question file also describes the chapter
    // after it.
    std::vector<ChapterEntry> entries;
    for (std::size_t c = 0; c < source.chapters.size(); ++c)
        entries.push_back({ source.chapters[c].name, boxName(c), chapterPictureName(c) });

    int totalPictures = 0;
    // The 4 stands for the box and chapter picture of this chapter and of the next. Two chapters
    // of 40 questions give 2 * 44 = 88 steps.
    for (const auto& chapter : source.chapters)
        totalPictures += static_cast<int>(chapter.questions.size()) + 4;
    progress.start("building packs", totalPictures);

    // A picture that is missing or unreadable stops a checked build; an unchecked one leaves it
    // out of the pack.
    auto addPicture = [&](std::vector<ZipEntry>& zip, const std::string& file, int size, const std::string& name,
                          const std::string& where) -> bool {
        ZipEntry entry { name, {} };
        std::string failure;
        // Counted before rendering, so a picture that is left out still moves the progress on.
        progress.advance();
        if (!renderPicture(resolved(source, file), size, entry.bytes, failure)) {
            if (options.checkRules) {
                result.error = where + ": " + failure;
                return false;
            }
            // Reports success without adding an entry. Callers that need the rendered bytes must
            // therefore compare the size of the list before and after the call.
            return true;
        }
        zip.push_back(std::move(entry));
        return true;
    };

    rapidjson::StringBuffer listBuffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> list(listBuffer);
    list.SetIndent(' ', 2);
    list.StartObject();
    list.Key("chapters");
    list.StartArray();

    // Declared outside the chapter loop because the numbers run on across chapters: after a first
    // chapter of 40 questions the next one starts at "__00041.png". A picture that is left out
    // still uses up its number.
    int pictureNumber = 0;
    for (std::size_t c = 0; c < source.chapters.size(); ++c) {
        const auto& chapter = source.chapters[c];
        // For the last chapter this is the chapter itself, and the test nextIndex != c below then
        // keeps the same two pictures from being added twice.
        const std::size_t nextIndex = c + 1 < source.chapters.size() ? c + 1 : c;
        std::vector<PlainQuestion> questions;
        std::vector<ZipEntry> pictures;
        for (std::size_t q = 0; q < chapter.questions.size(); ++q) {
            const auto& question = chapter.questions[q];
            ++pictureNumber;
            questions.push_back({ pictureNumber, question.answer, question.category });
            const std::size_t before = pictures.size();
            if (!addPicture(pictures, question.picture, options.pictureSize, pictureFileName(pictureNumber),
                            questionWhere(c, q, question)))
                return false;
            // back() is this question's picture only if the list grew. Otherwise it would be an
            // earlier picture, or undefined on an empty list.
            if (pictures.size() > before
                && !writeFile(shareFolder / pictures.back().name, pictures.back().bytes, result.error))
                return false;
        }
        const std::string where = chapterWhere(c);
        const std::size_t boxAt = pictures.size();
        if (!addPicture(pictures, chapter.box, options.boxSize, boxName(c), where))
            return false;
        // Only the chapter's own box is copied here; the next chapter's box is copied when the
        // loop reaches that chapter.
        if (pictures.size() > boxAt
            && !writeFile(boxShareFolder / pictures.back().name, pictures.back().bytes, result.error))
            return false;
        if (!addPicture(pictures, chapter.picture, options.chapterPictureSize, chapterPictureName(c), where))
            return false;
        // A pack also carries the pictures its next-chapter entry names, so the box of chapter 2
        // is rendered for pack 1 and again for pack 2.
        if (nextIndex != c) {
            const auto& next = source.chapters[nextIndex];
            if (!addPicture(pictures, next.box, options.boxSize, boxName(nextIndex), chapterWhere(nextIndex))
                || !addPicture(pictures, next.picture, options.chapterPictureSize, chapterPictureName(nextIndex),
                               chapterWhere(nextIndex)))
                return false;
        } else {
            // Makes up for the two pictures the last chapter does not add, so that the steps reach
            // the announced total.
            progress.advance(2);
        }

        std::vector<ZipEntry> zip;
        const std::string plain = chapterText(questions, source.pool, entries[c], entries[nextIndex]);
        // The question file becomes the first entry of the pack, and its name has no extension.
        zip.push_back({ questionFileName(static_cast<int>(c + 1)), cryptQuestionFile(plain, key) });
        for (auto& picture : pictures)
            zip.push_back(std::move(picture));

        const std::string packName = questionFileName(static_cast<int>(c + 1)) + ".zip";
        const auto packPath = packFolder / packName;
        if (!writeZip(packPath.string(), zip, result.error))
            return false;

        list.StartObject();
        list.Key("pack");
        // The listed path is relative to the output folder, not to staging, so it holds after the
        // move.
        list.String(("packs/" + packName).c_str());
        list.Key("name");
        list.String(chapter.name.c_str(), static_cast<rapidjson::SizeType>(chapter.name.size()));
        list.Key("md5");
        // GetMD5 is given the path of the pack, so writeZip has to come first, and a later change
        // to the pack would make the listed checksum wrong.
        list.String(CMD5Checksum::GetMD5(packPath.string()).c_str());
        list.EndObject();
        ++result.chapters;
        result.questions += static_cast<int>(chapter.questions.size());
    }
    list.EndArray();
    list.EndObject();
    progress.finish();
    if (!writeFile(staging / "packs.json", std::string(listBuffer.GetString(), listBuffer.GetSize()) + "\n",
                   result.error))
        return false;

    // Replace the earlier build: nothing of it is left behind (a smaller set leaves no stale packs).
    for (const char* name : { "packs", "fb_img", "img", "packs.json" }) {
        // The old item goes first because a rename onto a folder that is not empty fails. "img" in
        // this list is the first part of kBoxShareFolder, so the two must change together.
        std::filesystem::remove_all(out / name, code);
        // This call overwrites code, so a failed removal shows only if it makes the rename fail.
        // "packs.json" comes last, which puts the new list in place only after the packs it names.
        std::filesystem::rename(staging / name, out / name, code);
        if (code) {
            result.error
                = "cannot move " + (staging / name).string() + " to " + (out / name).string() + ": " + code.message();
            return false;
        }
    }
    return true;
}

} // namespace pack
