#include "bbs/Envelope.h"

#include <charconv>

namespace bbs {

std::optional<std::string> field(const Form& form, std::string_view key, std::size_t maxBytes, bool& tooLong)
{
    tooLong = false;
    const auto found = form.find(key);
    if (found == form.end()) {
        return std::nullopt;
    }
    if (found->second.size() > maxBytes) {
        tooLong = true;
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::int64_t> parseNumber(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool isIdChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

Form parseFormText(std::string_view text, std::size_t maxFields)
{
    Form form;
    std::size_t start = 0;
    std::size_t kept = 0;
    while (start < text.size() && kept < maxFields) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            std::string key = decode(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
            form.emplace(std::move(key), std::move(value));
            ++kept;
        }
        start = end + 1;
    }
    return form;
}

std::optional<std::vector<std::string>> parseIdList(std::string_view text, std::size_t maxIds)
{
    std::vector<std::string> ids;
    std::string current;
    auto flush = [&]() {
        if (!current.empty()) {
            ids.push_back(current);
            current.clear();
        }
    };
    for (const char c : text) {
        if (isIdChar(c)) {
            current.push_back(c);
            if (current.size() > 64) {
                return std::nullopt;
            }
        } else {
            flush();
        }
        if (ids.size() > maxIds) {
            return std::nullopt;
        }
    }
    flush();
    if (ids.size() > maxIds) {
        return std::nullopt;
    }
    return ids;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            point = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            point = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            point = lead & 0x07u;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= text.size()) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            point = (point << 6) | (next & 0x3Fu);
        }
        const bool overlong = (extra == 2 && point < 0x800) || (extra == 3 && point < 0x10000);
        if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

std::string escapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

} // namespace bbs
