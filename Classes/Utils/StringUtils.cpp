/*
 * Works on UTF-8 byte by byte without validating it, and converts between integers and text; no
 * state is kept between calls. The splitter steps by the length getUTF8CharacterLength reads from
 * each lead byte, while the counter skips continuation bytes, so the two can disagree on malformed
 * text: a lone 0x80 is one part but counts as 0.
 */
#include "Utils/StringUtils.h"

#include <charconv>

std::string zuURLEncode(const std::string& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string encoded;
    // At worst each byte becomes three, so the text never has to grow again.
    encoded.reserve(text.size() * 3);
    // Unsigned, so that the shift below gives an index from 0 to 15: 0xE9 becomes "%e9".
    for (unsigned char byte : text) {
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '_' || byte == '.' || byte == '~';
        if (unreserved) {
            encoded.push_back(static_cast<char>(byte));
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0F]);
        }
    }
    return encoded;
}

int32_t getUTF8StringLength(const char* text)
{
    if (!text)
        return 0;
    int32_t count = 0;
    for (auto* byte = reinterpret_cast<const unsigned char*>(text); *byte; ++byte) {
        if ((*byte & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

int32_t getUTF8CharacterLength(const std::string& text, int32_t position)
{
    if (position < 0 || static_cast<std::size_t>(position) >= text.size())
        return 0;
    auto lead = static_cast<unsigned char>(text[static_cast<std::size_t>(position)]);
    // Each mask keeps the marker bits of one lead form: 0xE2 & 0xF0 is 0xE0, so the length is 3.
    if (lead <= 0x7F)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

std::vector<std::string> getUTF8WordVector(std::string text)
{
    std::vector<std::string> characters;
    std::size_t position = 0;
    while (position < text.size()) {
        int32_t length = getUTF8CharacterLength(text, static_cast<int32_t>(position));
        // A step of zero would keep the loop on this byte forever.
        if (length == 0)
            length = 1;
        // substr stops at the end of the text, so a sequence cut short is still taken; position
        // then passes the size and ends the loop.
        characters.push_back(text.substr(position, static_cast<std::size_t>(length)));
        position += static_cast<std::size_t>(length);
    }
    return characters;
}

std::vector<std::string> split(std::string text, std::string separator)
{
    std::vector<std::string> parts;
    if (separator.empty()) {
        parts.push_back(std::move(text));
        return parts;
    }
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string::npos; found = text.find(separator, start)) {
        parts.push_back(text.substr(start, found - start));
        // Matches do not overlap: "aaa" split by "aa" gives "" and "a".
        start = found + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string intToString(int32_t value)
{
    return std::to_string(value);
}

std::optional<int32_t> decimalToInt(std::string_view text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, value);
    // from_chars reports no error for "12a" but stops at the "a", so the stop position must be
    // compared with the end too. A number out of range comes back as a problem.
    if (text.empty() || problem != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::string redacted(const std::string& secret)
{
    return "(" + std::to_string(secret.size()) + " bytes)";
}
