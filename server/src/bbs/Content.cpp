/*
 * Loads the list of released chapters and maps requested paths to files in the content folder.
 * Paths from the list and from requests pass the same two checks: isSafeRelativePath judges the
 * text alone, then resolveInCanonicalFolder follows links on disk and confirms that the result is
 * still inside the folder. Loading reports problems as warnings and returns what it has read so
 * far.
 */
#include "bbs/Content.h"

#include <rapidjson/document.h>

#include <fstream>
#include <sstream>

namespace bbs {

namespace fs = std::filesystem;

// Chapters count from 1 and the list from 0. An unnamed chapter or one outside the list gets a
// plain name such as "Chapter 3".
std::string ContentCatalog::chapterName(int chapter) const
{
    if (chapter >= 1 && chapter <= releasedChapters()
        && !chapters[static_cast<std::size_t>(chapter - 1)].name.empty()) {
        return chapters[static_cast<std::size_t>(chapter - 1)].name;
    }
    return "Chapter " + std::to_string(chapter);
}

bool isSafeRelativePath(std::string_view path)
{
    if (path.empty() || path.size() > 1024) {
        return false;
    }
    std::size_t start = 0;
    // The bound includes the end of the text so that a trailing slash is seen: "a/" leaves start
    // at 2, equal to the size, and the empty last piece is refused. A leading or doubled slash
    // fails the same way.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view piece = path.substr(start, end - start);
        // The dot test rejects "." and ".." as well as hidden files.
        if (piece.empty() || piece.front() == '.') {
            return false;
        }
        for (const char c : piece) {
            if (c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

ContentCatalog loadContentCatalog(const fs::path& folder, std::vector<std::string>& warnings)
{
    ContentCatalog catalog;
    const fs::path listFile = folder / "packs.json";
    std::ifstream in(listFile, std::ios::binary);
    if (!in) {
        warnings.push_back("no packs.json in the content folder: no chapters released");
        return catalog;
    }
    std::ostringstream text;
    text << in.rdbuf();
    rapidjson::Document document;
    document.Parse(text.str().c_str(), text.str().size());
    if (document.HasParseError() || !document.IsObject()) {
        warnings.push_back("packs.json is not a JSON object: no chapters released");
        return catalog;
    }
    if (document.HasMember("chapters") && document["chapters"].IsArray()) {
        for (const auto& entry : document["chapters"].GetArray()) {
            ChapterPack chapter;
            if (entry.IsString()) {
                chapter.pack = entry.GetString();
            } else if (entry.IsObject() && entry.HasMember("pack") && entry["pack"].IsString()) {
                chapter.pack = entry["pack"].GetString();
                if (entry.HasMember("name") && entry["name"].IsString()) {
                    chapter.name = entry["name"].GetString();
                }
            }
            // An entry of the wrong shape leaves the pack empty and fails here too. A chapter's
            // number is its place in the list, so skipping a bad entry would renumber the ones
            // after it; the list ends instead.
            if (!isSafeRelativePath(chapter.pack)) {
                warnings.push_back("packs.json: chapter " + std::to_string(catalog.chapters.size() + 1)
                                   + " has no usable pack path; the list stops there");
                break;
            }
            // A missing pack only warns: the chapter still counts as released and keeps its
            // number.
            if (!resolveContentFile(folder, chapter.pack)) {
                warnings.push_back("packs.json: pack " + chapter.pack + " is missing from the content folder");
            }
            catalog.chapters.push_back(chapter);
        }
    } else {
        warnings.push_back("packs.json has no chapters array: no chapters released");
    }
    if (document.HasMember("promotion") && document["promotion"].IsObject()) {
        const auto& promotion = document["promotion"];
        if (promotion.HasMember("pack") && promotion["pack"].IsString()
            && isSafeRelativePath(promotion["pack"].GetString())) {
            catalog.promotionPack = promotion["pack"].GetString();
        } else {
            warnings.push_back("packs.json: promotion without a usable pack path is ignored");
        }
    }
    return catalog;
}

std::optional<fs::path> resolveContentFile(const fs::path& folder, std::string_view relative)
{
    std::error_code error;
    // The folder's own links must be resolved as well, because the later comparison matches the
    // names of the two paths.
    const fs::path root = fs::canonical(folder, error);
    if (error) {
        return std::nullopt;
    }
    return resolveInCanonicalFolder(root, relative);
}

std::optional<fs::path> resolveInCanonicalFolder(const fs::path& root, std::string_view relative)
{
    if (!isSafeRelativePath(relative)) {
        return std::nullopt;
    }
    std::error_code error;
    // canonical reports an error for a path that does not exist, so a missing file ends here as
    // well.
    const fs::path file = fs::canonical(root / fs::path(std::string(relative)), error);
    if (error || !fs::is_regular_file(file, error) || error) {
        return std::nullopt;
    }
    // After links are resolved the file must still lie below the folder.
    auto rootPiece = root.begin();
    auto filePiece = file.begin();
    // Comparing whole pieces matters: with the root /srv/content, the file /srv/content-old/a
    // shares the root's text as a prefix, but "content-old" differs from "content" and is refused.
    for (; rootPiece != root.end(); ++rootPiece, ++filePiece) {
        if (filePiece == file.end() || *rootPiece != *filePiece) {
            return std::nullopt;
        }
    }
    return file;
}

// The extension is compared exactly, in lower case; anything else is served as plain bytes.
const char* contentTypeFor(const fs::path& file)
{
    const std::string extension = file.extension().string();
    if (extension == ".zip") {
        return "application/zip";
    }
    if (extension == ".png") {
        return "image/png";
    }
    if (extension == ".jpg" || extension == ".jpeg") {
        return "image/jpeg";
    }
    if (extension == ".json") {
        return "application/json";
    }
    if (extension == ".html") {
        return "text/html; charset=utf-8";
    }
    return "application/octet-stream";
}

} // namespace bbs
