/*
 * Checks built packs against the chapter and board rules, and turns encrypted question files back
 * into readable JSON. A path to a regular file is unzipped and checked as one chapter; for a
 * folder, packs.json gives the packs and their order. Both routes hand the unzipped entries to
 * verifyChapter, which decrypts and parses the question file and then tests its questions and
 * picture names against those entries. Broken rules are appended to one shared result, so a run
 * can report many problems instead of stopping at the first.
 */
#include "PackVerifier.h"

#include "ChapterFile.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace pack {

namespace {

// 4 MiB, or 4 * 1,048,576 = 4,194,304 bytes: the largest packs.json that verifyContent reads into
// memory.
constexpr std::size_t kMaxListBytes = 4u << 20;

// The size comes from the file system first, so a file over the limit is refused before its
// contents are loaded. A file of exactly `limit` bytes is still accepted.
bool readWholeFile(const std::string& path, std::string& bytes, std::size_t limit)
{
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    if (code || size > limit)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    bytes = buffer.str();
    return static_cast<bool>(in) || bytes.size() == size;
}

// The cap of nine digits keeps a later std::stoi in range: 999999999 fits a 32-bit int, while a
// ten-digit number may not and would throw. Signs, spaces and empty text are refused as well.
bool isDecimal(std::string_view text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Accepts "q" followed by one to nine digits, such as "q12", so verifyContent can pass the rest of
// the name to std::stoi.
bool isQuestionFileName(std::string_view name)
{
    return name.size() > 1 && name[0] == 'q' && isDecimal(name.substr(1));
}

std::string keyOf(const VerifyOptions& options)
{
    return options.key.empty() ? std::string(questionFileKey()) : options.key;
}

// Parses the decrypted text the way the game does: up to its first zero byte.
bool parseDecrypted(const std::string& plain, rapidjson::Document& document)
{
    const std::size_t length = ::strnlen(plain.data(), plain.size());
    // The iterative parser keeps deeply nested input off the call stack, which matters because
    // decrypting with another key can yield arbitrary text.
    document.Parse<rapidjson::kParseIterativeFlag>(plain.data(), length);
    return !document.HasParseError();
}

// A value that is not a string becomes empty text, so callers that reject empty text need no
// separate type check. Passing the length keeps embedded zero characters instead of cutting the
// text at them.
std::string textAt(const rapidjson::Value& value)
{
    return value.IsString() ? std::string(value.GetString(), value.GetStringLength()) : std::string();
}

// Accepts a relative path with forward slashes whose pieces are non-empty and do not start with a
// dot, so joining it to the content folder cannot climb out through "..". "packs/a.zip" passes;
// "../a.zip", "/a.zip" and "a//b.zip" do not.
bool isSafePackPath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos
        || path.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // The bound includes path.size() so that a trailing slash is caught: for "a/" the second round
    // starts at 2, finds an empty piece and returns false.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece.empty() || piece == "." || piece == ".." || piece.front() == '.')
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

} // namespace

// Works in two stages. A question file that is missing, empty, undecryptable or not an object ends
// the check, since nothing after it could be read; later problems are collected side by side.
// Errors are appended and counters increased, so the caller must supply a fresh result for the
// first chapter.
void verifyChapter(int chapter, const std::vector<ZipEntry>& entries, const VerifyOptions& options,
                   VerifyResult& result)
{
    const std::string where = "chapter " + std::to_string(chapter);
    auto fail = [&](const std::string& text) { result.errors.push_back(where + ": " + text); };

    // Filled completely before the question file is read, because the picture checks further down
    // look names up here.
    std::set<std::string> names;
    for (const auto& entry : entries) {
        if (entry.name.empty() || entry.name.find('/') != std::string::npos
            || entry.name.find('\\') != std::string::npos || entry.name == "." || entry.name == "..")
            fail("pack entry \"" + entry.name + "\" is not a plain file name (packs hold no folders)");
        if (!names.insert(entry.name).second)
            fail("pack holds entry \"" + entry.name + "\" twice");
    }

    const std::string fileName = questionFileName(chapter);
    const ZipEntry* file = nullptr;
    for (const auto& entry : entries)
        if (entry.name == fileName)
            file = &entry;
    if (!file) {
        fail("pack has no question file \"" + fileName + "\"");
        return;
    }
    if (file->bytes.empty()) {
        fail("question file \"" + fileName + "\" is empty");
        return;
    }
    rapidjson::Document document;
    if (!parseDecrypted(cryptQuestionFile(file->bytes, keyOf(options)), document)) {
        fail("question file \"" + fileName + "\" does not decrypt to JSON ("
             + rapidjson::GetParseError_En(document.GetParseError()) + " at byte "
             + std::to_string(document.GetErrorOffset()) + "; made with another key?)");
        return;
    }
    if (!document.IsObject()) {
        fail("question file \"" + fileName + "\" is not a JSON object");
        return;
    }
    // Counts chapters whose question file parsed to an object, even if rules below are broken.
    ++result.chapters;

    // Stays empty when "randomEnglish" is missing or not a text; the answers are then still
    // checked, against an empty pool.
    std::string pool;
    auto poolMember = document.FindMember("randomEnglish");
    if (poolMember == document.MemberEnd() || !poolMember->value.IsString()) {
        fail("\"randomEnglish\" is missing or not a text");
    } else {
        pool = textAt(poolMember->value);
        for (const auto& problem : poolProblems(pool))
            fail(problem);
    }

    auto questions = document.FindMember("questions");
    if (questions == document.MemberEnd() || !questions->value.IsArray()) {
        fail("\"questions\" is missing or not an array");
    } else {
        const auto& list = questions->value;
        // A wrong count is reported without leaving, so the questions that are present still get
        // checked.
        if (list.Size() != static_cast<unsigned>(BoardLimits::kQuestionsPerChapter))
            fail("has " + std::to_string(list.Size()) + " questions, a chapter has "
                 + std::to_string(BoardLimits::kQuestionsPerChapter));
        for (unsigned q = 0; q < list.Size(); ++q) {
            const std::string questionWhere = where + ", question " + std::to_string(q + 1);
            auto questionFail = [&](const std::string& text) { result.errors.push_back(questionWhere + ": " + text); };
            const auto& item = list[q];
            ++result.questions;
            // At least four members are required because the code below indexes members 0, 1 and 3
            // directly.
            if (!item.IsObject() || item.MemberCount() < 4) {
                questionFail("is not an object of four members (picture, answer, unused, category)");
                continue;
            }
            // Members are read by position, not by name, so their order in the file is
            // significant: 0 is the picture, 1 the answer and 3 the category. Member 2 is not
            // examined.
            auto member = item.MemberBegin();
            const auto& picture = member[0].value;
            const auto& answer = member[1].value;
            const auto& category = member[3].value;
            // The order of these tests matters: std::stoi throws on text without digits, and
            // isDecimal has ruled that out by the time it runs. The last test refuses "0".
            if (!picture.IsString() || !isDecimal(textAt(picture)) || std::stoi(textAt(picture)) < 1) {
                questionFail("the picture number (first member) is not a positive decimal text");
            } else {
                const std::string pictureName = pictureFileName(std::stoi(textAt(picture)));
                if (!names.count(pictureName))
                    questionFail("picture " + pictureName + " is not in the pack");
            }
            if (!answer.IsString())
                questionFail("the answer (second member) is not a text");
            else
                for (const auto& problem : answerProblems(textAt(answer), pool, options.limits))
                    questionFail("answer \"" + textAt(answer) + "\": " + problem);
            if (!category.IsString() || textAt(category).empty())
                questionFail("the category (fourth member) is missing or empty");
        }
    }

    auto chapters = document.FindMember("chapters");
    // Two elements are the minimum because element 1 is the one read below; element 0 is not
    // checked.
    if (chapters == document.MemberEnd() || !chapters->value.IsArray() || chapters->value.Size() < 2) {
        fail("\"chapters\" is missing or has no element 1 (the next chapter)");
    } else {
        const auto& next = chapters->value[1];
        // The size test comes first and `texts` guards the loop, so next[k] is not indexed on a
        // value that is no array or is too short.
        bool texts = next.IsArray() && next.Size() >= 4;
        for (unsigned k = 0; texts && k < 4; ++k)
            texts = next[k].IsString();
        if (!texts) {
            fail("\"chapters\" element 1 is not a list of four texts (name, unused, box picture, chapter picture)");
        } else {
            if (textAt(next[0]).empty())
                fail("the next chapter's name (\"chapters\" element 1, text 0) is empty");
            // Texts 2 and 3 are the pictures and must match entry names exactly; text 1 only has
            // to be a string.
            for (unsigned k : { 2u, 3u })
                if (!names.count(textAt(next[k])))
                    fail("picture \"" + textAt(next[k]) + "\" named in \"chapters\" element 1 is not in the pack");
        }
    }
}

// Results from an earlier call are discarded. Problems with the path or with packs.json itself end
// the run, while a pack that cannot be read costs just its own chapter and the loop goes on.
void verifyContent(const std::string& path, const VerifyOptions& options, VerifyResult& result, Progress* progress)
{
    result = VerifyResult();
    std::error_code code;
    if (std::filesystem::is_regular_file(path, code)) {
        std::vector<ZipEntry> entries;
        std::string failure;
        if (!readZip(path, entries, failure)) {
            result.errors.push_back(path + ": " + failure);
            return;
        }
        // Zero means that no question file has been found yet. The chapter number comes from the
        // entry name, so "q12" is checked as chapter 12.
        int chapter = 0;
        for (const auto& entry : entries)
            if (isQuestionFileName(entry.name)) {
                if (chapter != 0) {
                    result.errors.push_back(path + ": holds more than one question file");
                    return;
                }
                chapter = std::stoi(entry.name.substr(1));
            }
        if (chapter == 0) {
            result.errors.push_back(path + ": holds no question file \"q<N>\"");
            return;
        }
        verifyChapter(chapter, entries, options, result);
        return;
    }
    if (!std::filesystem::is_directory(path, code)) {
        result.errors.push_back(path + ": no such pack file or content folder");
        return;
    }

    const std::string listPath = (std::filesystem::path(path) / "packs.json").string();
    std::string text;
    if (!readWholeFile(listPath, text, kMaxListBytes)) {
        result.errors.push_back("packs.json: missing or unreadable in " + path);
        return;
    }
    rapidjson::Document list;
    list.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (list.HasParseError() || !list.IsObject()) {
        result.errors.push_back("packs.json: not a JSON object");
        return;
    }
    auto chapters = list.FindMember("chapters");
    if (chapters == list.MemberEnd() || !chapters->value.IsArray() || chapters->value.Empty()) {
        result.errors.push_back("packs.json: \"chapters\" is missing, not an array or empty");
        return;
    }

    // Entry name -> (chapter, bytes) of its first appearance.
    std::map<std::string, std::pair<int, std::string>> seen;
    const auto& entriesList = chapters->value;
    if (progress)
        progress->start("checking packs", static_cast<int>(entriesList.Size()));
    for (unsigned k = 0; k < entriesList.Size(); ++k) {
        // Advancing at the top of the next round also counts packs left early through `continue`.
        // With three packs the bar moves at k = 1 and k = 2, and the call after the loop brings it
        // to 3/3.
        if (progress && k > 0)
            progress->advance();
        // The position in the list decides the chapter number: the first pack is chapter 1 and
        // must hold the question file named for chapter 1.
        const int chapter = static_cast<int>(k + 1);
        const std::string where = "chapter " + std::to_string(chapter);
        const auto& item = entriesList[k];
        // Either a plain string or an object with a "pack" string sets this. Other shapes leave it
        // empty, which isSafePackPath refuses.
        std::string packPath;
        if (item.IsString())
            packPath = textAt(item);
        else if (item.IsObject() && item.HasMember("pack") && item["pack"].IsString())
            packPath = textAt(item["pack"]);
        if (!isSafePackPath(packPath)) {
            result.errors.push_back(where + ": packs.json entry has no pack path inside the content folder");
            continue;
        }
        std::vector<ZipEntry> entries;
        std::string failure;
        if (!readZip((std::filesystem::path(path) / packPath).string(), entries, failure)) {
            result.errors.push_back(where + ": pack " + packPath + ": " + failure);
            continue;
        }
        verifyChapter(chapter, entries, options, result);
        for (const auto& entry : entries) {
            // emplace keeps the first entry stored under a name, so later packs are compared with
            // that first appearance. The map holds a copy of the bytes, since `entries` is gone
            // after each round.
            auto [it, inserted] = seen.emplace(entry.name, std::make_pair(chapter, entry.bytes));
            if (!inserted && it->second.second != entry.bytes)
                result.errors.push_back(where + ": entry \"" + entry.name + "\" differs from the one of chapter "
                                        + std::to_string(it->second.first) + " (both land in the same folder)");
        }
    }
    if (progress) {
        progress->advance();
        progress->finish();
    }
}

// Takes a pack or a bare question file and brings both to one list of files, which a single loop
// decrypts and prints. If a later file fails, `text` may already hold the output of earlier ones.
bool dumpQuestionFile(const std::string& path, const std::string& key, std::string& text, std::string& error)
{
    std::string bytes;
    if (!readWholeFile(path, bytes, 256u << 20)) {
        error = "cannot read " + path;
        return false;
    }
    const std::string useKey = key.empty() ? std::string(questionFileKey()) : key;
    std::vector<ZipEntry> files;
    // Zip archives begin with the letters "PK", so the content and not the extension decides how
    // the file is handled.
    if (bytes.compare(0, 2, "PK") == 0) {
        std::vector<ZipEntry> entries;
        if (!readZip(path, entries, error)) {
            error = path + ": " + error;
            return false;
        }
        for (auto& entry : entries)
            if (isQuestionFileName(entry.name))
                files.push_back(std::move(entry));
        if (files.empty()) {
            error = path + ": the pack holds no question file \"q<N>\"";
            return false;
        }
    } else {
        files.push_back({ std::filesystem::path(path).filename().string(), bytes });
    }
    text.clear();
    for (const auto& file : files) {
        rapidjson::Document document;
        if (!parseDecrypted(cryptQuestionFile(file.bytes, useKey), document)) {
            error = file.name + " does not decrypt to JSON (not a question file, or made with another key)";
            return false;
        }
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 2);
        document.Accept(writer);
        // The heading line appears only when several files are joined, so the output for a single
        // file stays valid JSON.
        if (files.size() > 1)
            text += "// " + file.name + "\n";
        text.append(buffer.GetString(), buffer.GetSize());
        text += '\n';
    }
    return true;
}

} // namespace pack
