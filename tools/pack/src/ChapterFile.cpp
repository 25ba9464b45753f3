/*
 * Produces the content of a chapter's question file and the names used for it and its pictures.
 * chapterText builds the plain JSON, and cryptQuestionFile then turns that text into the stored
 * bytes with a key such as the one from questionFileKey. The functions share no state.
 */
#include "ChapterFile.h"

#include "model/QuestionFileKey.h"
#include "model/Rc4.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

namespace pack {

namespace {

void writeText(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::string_view text)
{
    // The length is passed along because a string_view need not end in a zero byte.
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void writeEntry(rapidjson::Writer<rapidjson::StringBuffer>& writer, const ChapterEntry& entry)
{
    writer.StartArray();
    writeText(writer, entry.name);
    // The empty text holds the second position; without it the box and the picture would move up
    // one place.
    writeText(writer, "");
    writeText(writer, entry.box);
    writeText(writer, entry.picture);
    writer.EndArray();
}

} // namespace

std::string chapterText(const std::vector<PlainQuestion>& questions, std::string_view pool, const ChapterEntry& self,
                        const ChapterEntry& next)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("questions");
    writer.StartArray();
    for (const auto& question : questions) {
        // The game reads these members by position; the names are for people reading a dump.
        writer.StartObject();
        writer.Key("picture");
        writeText(writer, std::to_string(question.picture));
        writer.Key("answer");
        writeText(writer, question.answer);
        writer.Key("unused");
        writeText(writer, "");
        writer.Key("category");
        writeText(writer, question.category);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("randomEnglish");
    writeText(writer, pool);
    writer.Key("chapters");
    writer.StartArray();
    writeEntry(writer, self);
    writeEntry(writer, next);
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string cryptQuestionFile(std::string_view bytes, std::string_view key)
{
    std::string out(bytes.size(), '\0');
    if (key.empty())
        return std::string(bytes);
    // A new cipher for each call restarts the keystream, which is why a second call with the same
    // key restores the input. An empty key has already returned the bytes unchanged.
    CRc4 cipher(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
    cipher.Crypt(bytes.data(), 0, out.data(), 0, bytes.size());
    return out;
}

std::string_view questionFileKey()
{
    return std::string_view(kQuestionFileKey, kQuestionFileKeyLength);
}

std::string pictureFileName(int number)
{
    char name[32];
    // Number 7 gives "__00007.png". Five digits is a minimum width, so larger numbers make a
    // longer name, and 32 bytes hold any 32-bit int.
    std::snprintf(name, sizeof name, "__%05d.png", number);
    return name;
}

std::string questionFileName(int chapter)
{
    return "q" + std::to_string(chapter);
}

} // namespace pack
