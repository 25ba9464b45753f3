#pragma once

#include <cstddef>
#include <string>

namespace stage {

// Decodes one UTF-8 character of `text` at byte `at` and moves `at` past it. A malformed or cut
// sequence reads as U+FFFD and moves on by one byte. `at` must be below text.size().
inline char32_t nextCodePoint(const std::string& text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || at + std::size_t(length) > text.size()) {
        ++at;
        return 0xfffd;
    }
    char32_t value = length == 1 ? lead : lead & (0x7f >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + std::size_t(i));
        if ((next & 0xc0) != 0x80) {
            ++at;
            return 0xfffd;
        }
        value = (value << 6) | (next & 0x3f);
    }
    at += std::size_t(length);
    return value;
}

} // namespace stage
