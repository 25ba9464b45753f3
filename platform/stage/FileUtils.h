#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace stage {

// Where the game's files are: the writable folder (settings, downloads, caches) and the ordered
// search paths through which bare asset names are found (packaged assets first, then whatever
// the game appends). Relative search paths are taken relative to the resource root, the folder
// that holds the packaged "assets/" folder (the working directory unless set).
//
// Safe on any thread; paths are handed out as copies.
class FileUtils {
public:
    static FileUtils* getInstance();

    FileUtils();

    // The writable folder, always ending in "/": the one set with setWritablePath, else
    // $XDG_DATA_HOME/bonbrix/, else ~/.local/share/bonbrix/. Created (best effort) the first time
    // it is handed out.
    std::string getWritablePath();
    // An empty path restores the default.
    void setWritablePath(std::string path);

    std::string getResourceRoot() const;
    void setResourceRoot(std::string path);

    // Each path ends in "/" once stored. The default list is {"assets/"}.
    std::vector<std::string> getSearchPaths() const;
    void setSearchPaths(std::vector<std::string> paths);
    void addSearchPath(std::string path);

    // An absolute name as it is (whether or not it exists); a relative name joined to the first
    // search path that holds it as a file; "" when none does. A relative name with a ".." piece
    // (or a NUL byte) is refused with "": a name taken from outside data never leaves the folders
    // it is looked up in.
    std::string fullPathForFilename(std::string_view name) const;

    // Whole-file reads of a name resolved as above; empty when it cannot be found or read.
    std::string getStringFromFile(std::string_view name) const;
    std::vector<unsigned char> getDataFromFile(std::string_view name) const;
    bool isFileExist(std::string_view name) const;

    // Creates `path` and any missing parent folders. True when the folder exists afterwards.
    [[nodiscard]] static bool createDirectory(const std::string& path);
    static bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }
    // True for a relative name that stays below the folder it is joined to.
    static bool isSafeRelativeName(std::string_view name);

private:
    static std::string withTrailingSlash(std::string path);
    static std::string defaultWritablePath();
    std::string resolvedSearchPath(const std::string& path) const;

    mutable std::mutex mutex;
    std::string writablePath;
    bool writablePathCreated = false;
    std::string resourceRoot;
    std::vector<std::string> searchPaths;
};

} // namespace stage
