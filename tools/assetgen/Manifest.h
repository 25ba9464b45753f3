// The asset manifest: one reviewed text file that names every asset file, its size in points of
// the 640 x 960 design space (drawn at one pixel per point), its kind, the recipe that draws it and
// a description of its look.
//
// Format, one entry per line, columns separated by "|":
//   name | values | size | kind | recipe | look
// - name: the file name, relative to the assets folder; it may hold one placeholder (%d, %0Nd or
//   %s) that is filled with each of the values;
// - values: "-" for a plain name, "a-b" for the integers a to b, or a comma-separated word list;
// - size: "WxH" in points for pictures, "-" for other kinds;
// - kind: picture (PNG), jpeg, sound (MP3), font (bitmap font text), layout (JSON);
// - recipe: the recipe name followed by key=value parameters (values may be "quoted"); "{v}" in a
//   parameter is replaced by the entry's value; recipe "-" means another entry writes the file;
// - look: free text for the reviewer.
// Lines starting with "#" are comments (the size rules are written there); blank lines are skipped.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct ManifestEntry {
    std::string name; // the expanded file name
    std::string value; // the value that filled the placeholder; empty for a plain name
    int width = 0; // points; 0 for kinds without a size
    int height = 0;
    std::string kind;
    std::string recipe;
    std::map<std::string, std::string> params;
    std::string look;
    int line = 0;

    [[nodiscard]] std::string param(const std::string& key, const std::string& fallback = {}) const;
    [[nodiscard]] double number(const std::string& key, double fallback) const;
};

// Parses manifest text into expanded entries. On failure returns false with one message per bad
// line in `errors`; `entries` then holds the lines that did parse. Names must be unique.
[[nodiscard]] bool parseManifest(const std::string& text, std::vector<ManifestEntry>& entries,
                                 std::vector<std::string>& errors);

// Fills one placeholder of `pattern` with `value` ("%05d" with "12" gives "00012").
[[nodiscard]] std::string expandPattern(const std::string& pattern, const std::string& value);

} // namespace assetgen
