#pragma once

#include <map>
#include <string>
#include <vector>

namespace stage {

// Maps the font names the game asks for ("Thonburi", "Arial", ...) to TrueType font files, and
// names the fallback files whose glyphs fill in characters the chosen font lacks (Chinese
// chapter and item names in a Latin font). The table is a setting: the defaults below can be
// replaced entry by entry or from a settings text. Main thread only.
class FontTable {
public:
    static FontTable& shared();

    FontTable();

    // The font file for `fontName`: the table's entry; else `fontName` itself when it names a
    // font file (.ttf, .ttc, .otf) that exists; else the default file.
    std::string fileFor(const std::string& fontName) const;
    bool hasEntry(const std::string& fontName) const { return entries.count(fontName) != 0; }

    void setFontFile(const std::string& fontName, const std::string& file) { entries[fontName] = file; }
    void removeFontFile(const std::string& fontName) { entries.erase(fontName); }

    const std::string& getDefaultFile() const { return defaultFile; }
    void setDefaultFile(const std::string& file) { defaultFile = file; }

    // Tried in order, glyph by glyph, after the chosen font.
    const std::vector<std::string>& getFallbackFiles() const { return fallbackFiles; }
    void setFallbackFiles(std::vector<std::string> files) { fallbackFiles = std::move(files); }

    // Applies settings lines "name = file". The names "default" and "fallback" set the default
    // file and replace the fallback list (one line per file, in order). Blank lines and lines
    // starting with '#' are skipped. A malformed line makes the whole text refused: returns
    // false, writes the line's number to `error` and leaves the table as it was.
    [[nodiscard]] bool applySettings(const std::string& text, std::string* error = nullptr);
    // The same, from a settings file (at most 64 KiB); a file that cannot be read changes nothing.
    [[nodiscard]] bool applySettingsFile(const std::string& path, std::string* error = nullptr);

    void resetToDefaults();

private:
    std::map<std::string, std::string> entries;
    std::string defaultFile;
    std::vector<std::string> fallbackFiles;
};

} // namespace stage
