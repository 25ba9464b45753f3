// The text helpers on any bytes, each against the property its callers rely on: URL encoding
// leaves only unreserved characters and decodes back to the input; the character walk loses no
// byte; split and join give back the input; lengths stay in range; intToString prints decimal.
#include "Utils/StringUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1; // upper-case digits are not what the encoder writes
}

void checkEncoding(const std::string& text)
{
    const std::string encoded = zuURLEncode(text);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            if (!isUnreserved(encoded[i]))
                std::abort();
            decoded.push_back(encoded[i]);
            continue;
        }
        if (i + 2 >= encoded.size())
            std::abort();
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            std::abort();
        const char byte = static_cast<char>(high * 16 + low);
        if (isUnreserved(byte))
            std::abort(); // an unreserved character must go out as it is
        decoded.push_back(byte);
        i += 2;
    }
    if (decoded != text)
        std::abort();
}

void checkCharacters(const std::string& text)
{
    std::string joined;
    for (const std::string& character : getUTF8WordVector(text)) {
        if (character.empty() || character.size() > 4)
            std::abort();
        joined += character;
    }
    if (joined != text)
        std::abort();
    for (int32_t position = -1; position <= static_cast<int32_t>(text.size()); ++position) {
        const int32_t length = getUTF8CharacterLength(text, position);
        if (length < 0 || length > 4)
            std::abort();
    }
    const std::string upToZero(text.c_str());
    int32_t leads = 0;
    for (char c : upToZero)
        leads += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (getUTF8StringLength(upToZero.c_str()) != leads)
        std::abort();
}

void checkSplit(const std::string& text, const std::string& separator)
{
    const auto parts = split(text, separator);
    if (parts.empty())
        std::abort();
    if (separator.empty()) {
        if (parts.size() != 1 || parts[0] != text)
            std::abort();
        return;
    }
    std::string joined = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        joined += separator + parts[i];
    if (joined != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkEncoding(text);
    checkCharacters(text);
    // The first byte says how long the separator is (0 to 3), taken from the start of the rest.
    const std::size_t separatorLength = size == 0 ? 0 : std::min<std::size_t>(data[0] % 4, size - 1);
    const std::string separator = size == 0 ? std::string() : text.substr(1, separatorLength);
    checkSplit(size == 0 ? text : text.substr(1 + separatorLength), separator);
    if (size >= 4) {
        int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        if (intToString(value) != std::to_string(value))
            std::abort();
    }
    return 0;
}
