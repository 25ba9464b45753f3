#pragma once

#include <string>
#include <vector>

namespace pack {

// One question as an author writes it.
struct SourceQuestion {
    std::string picture; // picture file (SVG or PNG), relative to the source file's folder
    std::string answer; // as the player spells it: "_" between words, "=" for the row break
    std::string category; // shown above the picture
    int line = 0; // where it was written (CSV line, or 0 for JSON), for messages
};

struct SourceChapter {
    std::string name; // shown on the new chapter scene
    std::string box; // picture of the closed chocolate box
    std::string picture; // picture that grows out of the opened box
    std::vector<SourceQuestion> questions;
};

// The human-readable description of a content set.
//
// JSON:
//   { "randomEnglish": "ABC...", "chapters": [ { "name": "...", "box": "b.svg", "picture": "c.svg",
//       "questions": [ { "picture": "p.svg", "answer": "ICE_CREAM", "category": "Food" }, ... ] } ] }
// CSV (RFC 4180 quoting, "#" starts a comment line, blank lines skipped), one record per line:
//   pool,ABCDEFGHIJKLMNOPQRSTUVWXYZ
//   chapter,<name>,<box picture>,<chapter picture>
//   question,<picture>,<answer>,<category>      (belongs to the chapter above it)
struct PackSource {
    std::string pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<SourceChapter> chapters;
    std::string folder; // folder of the source file; picture paths are relative to it
};

// Reads a .json or .csv source (by extension). On failure returns false and `error` says where
// and why; `source` is then unspecified.
[[nodiscard]] bool readSource(const std::string& path, PackSource& source, std::string& error);
[[nodiscard]] bool parseJsonSource(const std::string& text, PackSource& source, std::string& error);
[[nodiscard]] bool parseCsvSource(const std::string& text, PackSource& source, std::string& error);

} // namespace pack
