#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbs {

struct ChapterPack {
    std::string pack; // path below the content folder
    std::string name;
};

// The released chapters and the running promotion, read from the content folder's "packs.json".
struct ContentCatalog {
    std::vector<ChapterPack> chapters;
    std::string promotionPack; // empty: no promotion

    int releasedChapters() const { return static_cast<int>(chapters.size()); }
    // The level of a player who has answered every released question: one past the last of them.
    // The client reads the last chapter's first question as this minus 40.
    int maxLevel() const { return 40 * releasedChapters() + 1; }
    std::string chapterName(int chapter) const;
};

// Reads "packs.json" from `folder`. Problems (missing file, bad JSON, bad entries) are appended to
// `warnings`; what could be read is kept, so a bad file yields an empty catalogue rather than a failure.
ContentCatalog loadContentCatalog(const std::filesystem::path& folder, std::vector<std::string>& warnings);

// True for a relative "/"-separated path whose pieces are non-empty and do not start with ".".
[[nodiscard]] bool isSafeRelativePath(std::string_view path);

// The regular file that `relative` names inside `folder`, after resolving links; nullopt when the path
// is unsafe, missing, not a regular file, or leads outside the folder.
[[nodiscard]] std::optional<std::filesystem::path> resolveContentFile(const std::filesystem::path& folder,
                                                                      std::string_view relative);

// The same for a folder already given in canonical form (no links, absolute), as the content server
// keeps it, so each request resolves only its own path.
[[nodiscard]] std::optional<std::filesystem::path> resolveInCanonicalFolder(const std::filesystem::path& root,
                                                                            std::string_view relative);

// Media type of a served file by its extension.
[[nodiscard]] const char* contentTypeFor(const std::filesystem::path& file);

} // namespace bbs
