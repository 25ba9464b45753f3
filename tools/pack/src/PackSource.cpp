/*
 * Reads the description of chapters, questions and letter pool from a JSON or CSV file into a
 * PackSource. readSource checks the size, loads the whole file, clears the result and picks the
 * parser by file extension. Both parsers fill the same structure and stop at the first error,
 * which can leave it partly filled. They check form only, such as missing members or wrong field
 * counts; whether the content suits the board is not decided here.
 */
#include "PackSource.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pack {

namespace {

// 64 * 1024 * 1024 bytes; a file of exactly this size is still accepted.
constexpr std::size_t kMaxSourceBytes = 64u << 20;

// Copies a text member into out. A missing optional member counts as success and leaves out as it
// was, while a member of another type is an error even when it is optional.
bool textMember(const rapidjson::Value& object, const char* key, std::string& out, bool required,
                const std::string& where, std::string& error)
{
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) {
        if (required) {
            error = where + ": member \"" + key + "\" is missing";
            return false;
        }
        return true;
    }
    if (!it->value.IsString()) {
        error = where + ": member \"" + key + "\" must be a text";
        return false;
    }
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// Splits CSV text into records of fields (RFC 4180: quoted fields may hold commas, doubled
// quotes and line breaks). Records keep the line number where they start.
struct CsvRecord {
    std::vector<std::string> fields;
    int line = 0;
};

// Walks the text once, with the outer loop making one pass per record and the inner loop one per
// character. inQuotes tells whether commas and line breaks are data or separators. wasQuoted
// remembers that the current field had quotes, which allows an empty quoted field and rejects text
// after the closing quote.
bool splitCsv(const std::string& text, std::vector<CsvRecord>& records, std::string& error)
{
    std::size_t k = 0;
    int line = 1;
    while (k < text.size()) {
        CsvRecord record;
        record.line = line;
        std::string field;
        bool inQuotes = false;
        bool wasQuoted = false;
        bool endOfRecord = false;
        while (k < text.size() && !endOfRecord) {
            const char c = text[k++];
            if (inQuotes) {
                if (c == '"') {
                    // Looks one character ahead: a second quote means a literal one, so "a ""b"""
                    // in quotes reads as a "b". A single quote closes the field.
                    if (k < text.size() && text[k] == '"') {
                        field += '"';
                        ++k;
                    } else {
                        inQuotes = false;
                    }
                } else {
                    // Line breaks inside quotes belong to the field but still count, which keeps
                    // the line numbers of later records right.
                    if (c == '\n')
                        ++line;
                    field += c;
                }
            } else if (c == '"') {
                if (!field.empty() || wasQuoted) {
                    error = "line " + std::to_string(line) + ": a quote inside an unquoted field";
                    return false;
                }
                inQuotes = true;
                wasQuoted = true;
            } else if (c == ',') {
                record.fields.push_back(std::move(field));
                field.clear();
                wasQuoted = false;
            } else if (c == '\n' || c == '\r') {
                // Takes "\r\n" as one line end; without the extra step the "\n" would count as a
                // further line. A lone "\r" ends a record too.
                if (c == '\r' && k < text.size() && text[k] == '\n')
                    ++k;
                ++line;
                endOfRecord = true;
            } else {
                if (wasQuoted) {
                    error = "line " + std::to_string(line) + ": text after a closing quote";
                    return false;
                }
                field += c;
            }
        }
        if (inQuotes) {
            // Names the line where the record starts, because line has by now run on to the end of
            // the text.
            error = "line " + std::to_string(record.line) + ": a quoted field is not closed";
            return false;
        }
        // The last field has no comma after it and is added here, whether a line end or the end of
        // the text closed the record. Each record thus has at least one field, which
        // parseCsvSource relies on when it reads fields[0].
        record.fields.push_back(std::move(field));
        // A line holding just a pair of quotes is not blank; it is kept, and parseCsvSource then
        // refuses its empty kind.
        const bool blank = record.fields.size() == 1 && record.fields[0].empty() && !wasQuoted;
        // Comments are recognised only after splitting, so they follow the same quoting rules: a
        // quote in the middle of a comment's text is an error.
        const bool comment = !record.fields.empty() && !record.fields[0].empty() && record.fields[0][0] == '#';
        if (!blank && !comment)
            records.push_back(std::move(record));
    }
    return true;
}

} // namespace

// Appends to source.chapters, so the caller has to pass an empty source. A chapter is added only
// once all its questions have been read.
bool parseJsonSource(const std::string& text, PackSource& source, std::string& error)
{
    rapidjson::Document document;
    // The iterative flag makes RapidJSON keep its own stack instead of recursing, so deeply nested
    // input does not use up the call stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        error = "not valid JSON at byte " + std::to_string(document.GetErrorOffset()) + ": "
            + rapidjson::GetParseError_En(document.GetParseError());
        return false;
    }
    if (!document.IsObject()) {
        error = "the source must be a JSON object";
        return false;
    }
    // The pool is optional here; without it source.pool stays empty, which poolProblems reports
    // later.
    if (!textMember(document, "randomEnglish", source.pool, false, "source", error))
        return false;
    auto chapters = document.FindMember("chapters");
    if (chapters == document.MemberEnd() || !chapters->value.IsArray()) {
        error = "source: member \"chapters\" must be an array";
        return false;
    }
    int chapterNumber = 0;
    for (const auto& entry : chapters->value.GetArray()) {
        // Counted from 1, to match the numbers used in the build's own messages.
        ++chapterNumber;
        const std::string where = "chapter " + std::to_string(chapterNumber);
        if (!entry.IsObject()) {
            error = where + ": must be an object";
            return false;
        }
        SourceChapter chapter;
        if (!textMember(entry, "name", chapter.name, true, where, error)
            || !textMember(entry, "box", chapter.box, true, where, error)
            || !textMember(entry, "picture", chapter.picture, true, where, error))
            return false;
        auto questions = entry.FindMember("questions");
        if (questions == entry.MemberEnd() || !questions->value.IsArray()) {
            error = where + ": member \"questions\" must be an array";
            return false;
        }
        int questionNumber = 0;
        for (const auto& item : questions->value.GetArray()) {
            ++questionNumber;
            const std::string questionWhere = where + ", question " + std::to_string(questionNumber);
            if (!item.IsObject()) {
                error = questionWhere + ": must be an object";
                return false;
            }
            SourceQuestion question;
            if (!textMember(item, "picture", question.picture, true, questionWhere, error)
                || !textMember(item, "answer", question.answer, true, questionWhere, error)
                || !textMember(item, "category", question.category, true, questionWhere, error))
                return false;
            chapter.questions.push_back(std::move(question));
        }
        source.chapters.push_back(std::move(chapter));
    }
    return true;
}

// Order matters: a question joins the chapter record most recently read, so it must follow that
// record. A later pool record replaces an earlier one. Records whose first field is "kind" are
// skipped wherever they stand, whatever their field count.
bool parseCsvSource(const std::string& text, PackSource& source, std::string& error)
{
    std::vector<CsvRecord> records;
    if (!splitCsv(text, records, error))
        return false;
    for (const auto& record : records) {
        const std::string where = "line " + std::to_string(record.line);
        const std::string& kind = record.fields[0];
        // The count includes the kind itself, so "pool,ABC" has 2 fields.
        auto expect = [&](std::size_t count) {
            if (record.fields.size() == count)
                return true;
            error = where + ": a \"" + kind + "\" record has " + std::to_string(count) + " fields, this one has "
                + std::to_string(record.fields.size());
            return false;
        };
        if (kind == "pool") {
            if (!expect(2))
                return false;
            source.pool = record.fields[1];
        } else if (kind == "chapter") {
            if (!expect(4))
                return false;
            // Members are filled by position, so the field order of the record has to follow the
            // member order of the structure. The empty braces start the chapter without questions.
            source.chapters.push_back({ record.fields[1], record.fields[2], record.fields[3], {} });
        } else if (kind == "question") {
            if (!expect(4))
                return false;
            if (source.chapters.empty()) {
                error = where + ": a question before the first chapter record";
                return false;
            }
            // The record's starting line is kept with the question, so that later messages can
            // point to it.
            source.chapters.back().questions.push_back(
                { record.fields[1], record.fields[2], record.fields[3], record.line });
        } else if (kind == "kind") {
            // An optional header line.
        } else {
            error = where + ": unknown record kind \"" + kind + "\" (pool, chapter or question)";
            return false;
        }
    }
    return true;
}

bool readSource(const std::string& path, PackSource& source, std::string& error)
{
    std::error_code code;
    // Asked before reading, so that an oversized file is refused without being loaded. A missing
    // file already fails here.
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
        error = "cannot read " + path + ": " + code.message();
        return false;
    }
    if (size > kMaxSourceBytes) {
        error = path + " is larger than " + std::to_string(kMaxSourceBytes >> 20) + " MB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Tests the input stream, not buffer: inserting an empty file sets the fail bit on buffer,
    // although reading went well. An empty CSV therefore parses to a source without chapters,
    // while an empty JSON file is a parse error.
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // Drops earlier content because the parsers append. The errors above return before this point
    // and leave the caller's source untouched.
    source = PackSource();
    source.folder = std::filesystem::path(path).parent_path().string();
    // The comparison is case-sensitive, so ".JSON" is refused.
    const std::string extension = std::filesystem::path(path).extension().string();
    bool ok;
    if (extension == ".json")
        ok = parseJsonSource(buffer.str(), source, error);
    else if (extension == ".csv")
        ok = parseCsvSource(buffer.str(), source, error);
    else {
        error = path + ": the source must be a .json or .csv file";
        return false;
    }
    if (!ok)
        error = path + ": " + error;
    return ok;
}

} // namespace pack
