/*
 * Finds files by name and reads them whole, and chooses and creates the folder the program writes
 * to. The reads and the existence check go through fullPathForFilename, which tries the search
 * paths in order and answers with an empty string when no file fits. One mutex guards the writable
 * path, the resource root and the search list. It is not recursive, so the helpers here that run
 * while it is held take no lock themselves.
 */
#include "stage/FileUtils.h"

#include "stage/Log.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stage {

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Appends to `contents`, so callers pass an empty buffer. After a read error the buffer is
// emptied, so a caller that ignores the result never sees half a file.
template <typename Buffer>
bool readWholeFile(const std::string& path, Buffer& contents)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info { };
    // The size only saves reallocations. The loop below reads to the end of the file whatever
    // fstat reported, so a size of 0 or a file that grows meanwhile does no harm.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        contents.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    bool ok = true;
    // One read may return less than a full chunk, so only 0 means the end. A call interrupted by a
    // signal (EINTR) matches no branch and is tried again.
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            contents.insert(contents.end(), chunk, chunk + got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok)
        contents.clear();
    return ok;
}

} // namespace

FileUtils* FileUtils::getInstance()
{
    // Never destroyed: other services look paths up until the very end of the process.
    static FileUtils* instance = new FileUtils();
    return instance;
}

FileUtils::FileUtils()
    : searchPaths { "assets/" }
{
    char buffer[4096];
    resourceRoot = ::getcwd(buffer, sizeof buffer) ? withTrailingSlash(buffer) : "./";
}

// An empty path stays empty: a slash would turn it into the root folder, and getWritablePath takes
// empty to mean the default.
std::string FileUtils::withTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string FileUtils::defaultWritablePath()
{
    // A relative XDG_DATA_HOME is invalid and ignored.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && isAbsolutePath(dataHome))
        return withTrailingSlash(dataHome) + "bonbrix/";
    // HOME goes before the password database; /tmp is the last resort when neither gives a folder.
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* entry = ::getpwuid(::getuid()))
            home = entry->pw_dir;
    }
    if (!home || !*home)
        home = "/tmp";
    return withTrailingSlash(home) + ".local/share/bonbrix/";
}

std::string FileUtils::getWritablePath()
{
    std::lock_guard lock(mutex);
    if (writablePath.empty())
        writablePath = defaultWritablePath();
    if (!writablePathCreated) {
        // Set before the attempt, so a failure is logged once and not retried on each call. The
        // path is returned even then; setWritablePath clears the flag and so allows a new attempt.
        writablePathCreated = true;
        if (!createDirectory(writablePath))
            log("can not create the writable folder %s", writablePath.c_str());
    }
    return writablePath;
}

void FileUtils::setWritablePath(std::string path)
{
    std::lock_guard lock(mutex);
    writablePath = withTrailingSlash(std::move(path));
    writablePathCreated = false;
}

std::string FileUtils::getResourceRoot() const
{
    std::lock_guard lock(mutex);
    return resourceRoot;
}

void FileUtils::setResourceRoot(std::string path)
{
    std::lock_guard lock(mutex);
    resourceRoot = withTrailingSlash(std::move(path));
}

std::vector<std::string> FileUtils::getSearchPaths() const
{
    std::lock_guard lock(mutex);
    return searchPaths;
}

void FileUtils::setSearchPaths(std::vector<std::string> paths)
{
    for (std::string& path : paths)
        path = withTrailingSlash(std::move(path));
    std::lock_guard lock(mutex);
    searchPaths = std::move(paths);
}

void FileUtils::addSearchPath(std::string path)
{
    path = withTrailingSlash(std::move(path));
    std::lock_guard lock(mutex);
    searchPaths.push_back(std::move(path));
}

// Compares whole pieces between slashes: "a/../b" is refused, while "a..b/c" passes because no
// piece equals "..".
bool FileUtils::isSafeRelativeName(std::string_view name)
{
    if (name.empty() || isAbsolutePath(name) || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Reads resourceRoot without locking, so the caller must hold the mutex.
std::string FileUtils::resolvedSearchPath(const std::string& path) const
{
    return isAbsolutePath(path) ? path : resourceRoot + path;
}

std::string FileUtils::fullPathForFilename(std::string_view name) const
{
    // An absolute name skips the search and the file check. A NUL is refused because c_str() would
    // end the path there and open a different file from the one named.
    if (isAbsolutePath(name))
        return name.find('\0') == std::string_view::npos ? std::string(name) : std::string();
    if (!isSafeRelativeName(name)) {
        if (!name.empty())
            log("refused file name %.*s", static_cast<int>(name.size()), name.data());
        return {};
    }
    // The folders are copied under the lock and probed after it is released, so slow disk access
    // does not block other threads.
    std::vector<std::string> folders;
    {
        std::lock_guard lock(mutex);
        folders.reserve(searchPaths.size());
        for (const std::string& path : searchPaths)
            folders.push_back(resolvedSearchPath(path));
    }
    for (const std::string& folder : folders) {
        std::string candidate = folder;
        candidate += name;
        if (isRegularFile(candidate))
            return candidate;
    }
    return {};
}

std::string FileUtils::getStringFromFile(std::string_view name) const
{
    std::string contents;
    const std::string path = fullPathForFilename(name);
    if (!path.empty())
        readWholeFile(path, contents);
    return contents;
}

std::vector<unsigned char> FileUtils::getDataFromFile(std::string_view name) const
{
    std::vector<unsigned char> contents;
    const std::string path = fullPathForFilename(name);
    if (!path.empty())
        readWholeFile(path, contents);
    return contents;
}

bool FileUtils::isFileExist(std::string_view name) const
{
    const std::string path = fullPathForFilename(name);
    // The second check matters for absolute names, which come back from the lookup without having
    // been tested.
    return !path.empty() && isRegularFile(path);
}

bool FileUtils::createDirectory(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat info { };
    std::size_t position = 0;
    while (position != std::string::npos) {
        // Starting at position + 1 skips a leading slash. "/a/b/" gives "/a", "/a/b" and, once no
        // slash is left, the whole path.
        position = path.find('/', position + 1);
        const std::string prefix = path.substr(0, position);
        if (prefix.empty())
            continue;
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also reported when a plain file has the name, so the final stat decides whether a
    // folder is really there.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace stage
