/*
 * Maps font names to font files, starting from built-in defaults that "name = file" settings text
 * can change. A lookup tries the table, then the name itself as a font file path, then the default
 * file. Settings are parsed into a copy that replaces the table only when every line is valid, so
 * a bad line leaves the current fonts untouched.
 */
#include "stage/FontTable.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace stage {

namespace {

const char* const sansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const chineseFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Stripping "\r" as well lets settings with Windows line endings parse the same way.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Only the text after the last dot counts, in any letter case: "a.b.TTF" passes, "ttf" without a
// dot does not.
bool looksLikeFontFile(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "ttf" || ext == "ttc" || ext == "otf";
}

} // namespace

FontTable& FontTable::shared()
{
    static FontTable table;
    return table;
}

FontTable::FontTable()
{
    resetToDefaults();
}

void FontTable::resetToDefaults()
{
    // "Artial" is how some of the game's screens spell Arial; it gets the same face.
    entries = { { "Thonburi", sansFile }, { "Arial", sansFile }, { "Artial", sansFile } };
    defaultFile = sansFile;
    fallbackFiles = { chineseFile };
}

std::string FontTable::fileFor(const std::string& fontName) const
{
    if (auto it = entries.find(fontName); it != entries.end())
        return it->second;
    // The error_code overload reports a failed file check as false instead of throwing, so the
    // lookup falls through to the default.
    std::error_code ignored;
    if (looksLikeFontFile(fontName) && std::filesystem::is_regular_file(fontName, ignored))
        return fontName;
    return defaultFile;
}

bool FontTable::applySettings(const std::string& text, std::string* error)
{
    // Starts from the current table, not the defaults: names the text does not mention keep their
    // files, and repeated calls add up.
    FontTable updated = *this;
    bool fallbackSeen = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        // Splits at the first "=", so the file part may contain more of them: "A = x=y.ttf" maps
        // "A" to "x=y.ttf".
        const auto equals = line.find('=');
        const std::string name = equals == std::string::npos ? std::string() : trim(line.substr(0, equals));
        const std::string file = equals == std::string::npos ? std::string() : trim(line.substr(equals + 1));
        if (name.empty() || file.empty()) {
            if (error)
                *error = "font settings line " + std::to_string(lineNumber) + " is not \"name = file\"";
            return false;
        }
        if (name == "default") {
            updated.defaultFile = file;
        } else if (name == "fallback") {
            // The first fallback line drops the inherited list and later ones append in order, so
            // two such lines leave exactly those two files.
            if (!fallbackSeen)
                updated.fallbackFiles.clear();
            fallbackSeen = true;
            updated.fallbackFiles.push_back(file);
        } else {
            updated.entries[name] = file;
        }
    }
    *this = std::move(updated);
    return true;
}

bool FontTable::applySettingsFile(const std::string& path, std::string* error)
{
    constexpr std::uintmax_t maxSettingsBytes = 64 * 1024;
    std::error_code failure;
    const auto size = std::filesystem::file_size(path, failure);
    std::ifstream file(path, std::ios::binary);
    // The size is checked before anything is read, so an oversized file never reaches memory.
    // `failure` is tested first because file_size gives no usable size when it fails.
    if (failure || !file || size > maxSettingsBytes) {
        if (error)
            *error = failure || !file ? "cannot read font settings " + path : "font settings too large: " + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return applySettings(text, error);
}

} // namespace stage
