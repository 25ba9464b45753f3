#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbs {

// The decoded fields of one request (form body or query); the first value of a repeated key wins.
using Form = std::map<std::string, std::string, std::less<>>;

struct Reply {
    int httpStatus = 200;
    std::string body;
    std::string contentType = "application/json";
};

// Status codes of the game API; the README lists their meanings for client writers.
namespace code {
inline constexpr int ok = 1;
inline constexpr int bonusTaken = 0;
inline constexpr int badField = -1;
inline constexpr int receiptCredited = -2;
inline constexpr int unknownUser = -3;
inline constexpr int notEnoughCoins = -4;
inline constexpr int tokenRefused = -5;
inline constexpr int purchaseRefused = -6;
inline constexpr int notPossible = -7;
inline constexpr int receiptOfAnotherAccount = -8;
inline constexpr int duplicatedHelpers = -9;
inline constexpr int freeBiteLimit = -10;
inline constexpr int noFreeBite = -11;
inline constexpr int sessionExpired = -99;
} // namespace code

inline constexpr std::size_t maxTextField = 1024;
inline constexpr std::size_t maxReceiptField = 8192;
inline constexpr std::size_t maxIdsInList = 200;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

inline void put(JsonWriter& w, const char* key, std::string_view value)
{
    w.Key(key);
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}
inline void put(JsonWriter& w, const char* key, std::int64_t value)
{
    w.Key(key);
    w.Int64(value);
}
inline void put(JsonWriter& w, const char* key, int value)
{
    w.Key(key);
    w.Int(value);
}
inline void putBool(JsonWriter& w, const char* key, bool value)
{
    w.Key(key);
    w.Bool(value);
}

// Builds a JSON reply: `fill` writes the members after "status".
template <typename Fill>
Reply jsonReply(int status, Fill&& fill)
{
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    put(w, "status", status);
    fill(w);
    w.EndObject();
    return Reply { 200, std::string(buffer.GetString(), buffer.GetSize()), "application/json" };
}

inline Reply okReply()
{
    return jsonReply(code::ok, [](JsonWriter&) {});
}

inline Reply fail(int status, std::string_view message)
{
    return jsonReply(status, [&](JsonWriter& w) { put(w, "error_msg", message); });
}

// What every call answers when the store fails it (never a game refusal such as -4).
inline Reply storageFailure()
{
    return fail(code::badField, "storage failure");
}

// A field's value when present and at most `maxBytes` long. `tooLong` tells the two failures apart.
std::optional<std::string> field(const Form& form, std::string_view key, std::size_t maxBytes, bool& tooLong);

// A whole decimal number in [low, high]; nullopt for anything else (signs, spaces, overflow).
std::optional<std::int64_t> parseNumber(std::string_view text, std::int64_t low, std::int64_t high);

// Decodes "a=b&c=d" with "+" and %XX escapes. At most `maxFields` pairs are kept.
Form parseFormText(std::string_view text, std::size_t maxFields = 64);

// Splits an id list ("1,2,3", also tolerating brackets, quotes and spaces as separators) into ids made
// of letters, digits, "_" and "-"; nullopt when it holds more than `maxIds` ids or an id over 64 bytes.
std::optional<std::vector<std::string>> parseIdList(std::string_view text, std::size_t maxIds = maxIdsInList);

// True for well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view text);

// Text made safe for HTML element content and attribute values.
std::string escapeHtml(std::string_view text);

} // namespace bbs
