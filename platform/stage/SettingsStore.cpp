/*
 * Keeps typed settings in memory and in one JSON object file. open replaces the values with the
 * file's contents, getters and setters then work on memory, and flush writes everything back, so
 * changes not flushed are lost. The shared instance opens its default file at the first access
 * unless open has been called before. One mutex guards the state, and since a locked method may
 * call open through openDefaultIfNeeded, it must let the same thread lock it again. flush writes a
 * temporary file and renames it, so the real file is replaced as a whole.
 */
#include "stage/SettingsStore.h"

#include "stage/FileUtils.h"
#include "stage/JsonTree.h"
#include "stage/JsonValue.h"
#include "stage/Log.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stage {

namespace {

std::string temporaryPathFor(const std::string& path)
{
    return path + ".tmp";
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        // write may accept only part of the text, so the loop resumes where it stopped; an
        // interruption by a signal is retried, not treated as a failure.
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Reads the whole file; sets `missing` when there is none.
bool readFile(const std::string& path, std::string& contents, bool& missing, std::string& error)
{
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        error = std::strerror(errno);
        return false;
    }
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            contents.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// Looks for a free name: ".damaged", then ".damaged-1" and upwards, with the limit ending the
// search at ".damaged-999". Returns an empty string when the rename fails.
std::string moveAside(const std::string& path)
{
    std::string target = path + ".damaged";
    for (int number = 1; ::access(target.c_str(), F_OK) == 0 && number < 1000; ++number)
        target = path + ".damaged-" + std::to_string(number);
    if (::rename(path.c_str(), target.c_str()) != 0)
        return {};
    return target;
}

} // namespace

SettingsStore* SettingsStore::getInstance()
{
    static SettingsStore* instance = [] {
        auto* store = new SettingsStore();
        store->openOnFirstUse = true;
        return store;
    }();
    return instance;
}

// Callers hold the mutex already. The flag makes this happen once; the const_cast is there because
// a const getter can be the first access. open's result is dropped, as a damaged file just means
// starting empty.
void SettingsStore::openDefaultIfNeeded() const
{
    if (!openOnFirstUse)
        return;
    openOnFirstUse = false;
    const_cast<SettingsStore*>(this)->open(FileUtils::getInstance()->getWritablePath() + kDefaultFileName);
}

bool SettingsStore::open(const std::string& filePath)
{
    std::lock_guard lock(mutex);
    openOnFirstUse = false;
    path = filePath;
    // Cleared before reading, so both early returns leave an empty store; path is already set, so
    // a later flush can create the file.
    values.clear();

    // A temporary file is complete only once it has been renamed over the real one; a leftover
    // one is an interrupted flush and holds nothing the real file lacks.
    const std::string temporary = temporaryPathFor(path);
    if (::unlink(temporary.c_str()) == 0)
        log("removed the unfinished settings file %s", temporary.c_str());

    std::string text;
    bool missing = false;
    std::string problem;
    JsonTree tree;
    if (readFile(path, text, missing, problem)) {
        if (!tree.parse(text))
            problem = tree.errorMessage();
        else if (!tree.root().isObject())
            problem = "not a JSON object";
    } else if (missing) {
        // No file yet is a normal first run. This has to come before the check of problem, which
        // readFile fills in for a missing file too.
        return true;
    }

    if (!problem.empty()) {
        const std::string aside = moveAside(path);
        log("settings file %s is damaged (%s); %s%s; starting empty", path.c_str(), problem.c_str(),
            aside.empty() ? "could not move it aside" : "moved it to ", aside.c_str());
        return false;
    }

    const JsonItem root = tree.root();
    // The int test comes before the double test so whole numbers keep their type: 5 is stored as
    // an int, 2.5 as a float. The range check comes before the narrowing, since 1e300 doesn't fit
    // in a float.
    for (std::size_t i = 0; i < root.size(); ++i) {
        const std::string key(root.memberName(i));
        const JsonItem item = root.memberValue(i);
        if (auto textValue = item.getString())
            values.insert_or_assign(key, Value(std::string(*textValue)));
        else if (auto flag = item.getBool())
            values.insert_or_assign(key, Value(*flag));
        else if (auto integer = item.getInt())
            values.insert_or_assign(key, Value(*integer));
        else if (auto real = item.getDouble(); real && !item.isInt64() && std::fabs(*real) <= FLT_MAX)
            values.insert_or_assign(key, Value(static_cast<float>(*real)));
        // Nulls, arrays, objects, whole numbers past 32 bits and reals past a float's range are
        // never written by this store, and are skipped.
    }
    return true;
}

std::string SettingsStore::getPath() const
{
    std::lock_guard lock(mutex);
    openDefaultIfNeeded();
    return path;
}

std::string SettingsStore::getStringForKey(std::string_view key, std::string_view defaultValue) const
{
    std::lock_guard lock(mutex);
    openDefaultIfNeeded();
    auto found = values.find(key);
    if (found != values.end()) {
        // A value stored under another type counts as absent: a key holding 5 as an int gives the
        // default here.
        if (const auto* text = std::get_if<std::string>(&found->second))
            return *text;
    }
    return std::string(defaultValue);
}

int SettingsStore::getIntegerForKey(std::string_view key, int defaultValue) const
{
    std::lock_guard lock(mutex);
    openDefaultIfNeeded();
    auto found = values.find(key);
    if (found != values.end()) {
        if (const auto* number = std::get_if<int>(&found->second))
            return *number;
    }
    return defaultValue;
}

float SettingsStore::getFloatForKey(std::string_view key, float defaultValue) const
{
    std::lock_guard lock(mutex);
    openDefaultIfNeeded();
    auto found = values.find(key);
    if (found != values.end()) {
        if (const auto* number = std::get_if<float>(&found->second))
            return *number;
        // An int is accepted too, because a whole number in the file, such as 2, is loaded as an
        // int even if a float is wanted.
        if (const auto* number = std::get_if<int>(&found->second))
            return static_cast<float>(*number);
    }
    return defaultValue;
}

bool SettingsStore::getBoolForKey(std::string_view key, bool defaultValue) const
{
    std::lock_guard lock(mutex);
    openDefaultIfNeeded();
    auto found = values.find(key);
    if (found != values.end()) {
        if (const auto* flag = std::get_if<bool>(&found->second))
            return *flag;
    }
    return defaultValue;
}

// Overwriting may change the type: a key that held an int can become a string. Only memory
// changes; flush writes it out.
template <typename T>
void SettingsStore::set(std::string_view key, T value)
{
    std::lock_guard lock(mutex);
    openDefaultIfNeeded();
    auto found = values.find(key);
    if (found != values.end())
        found->second = Value(std::move(value));
    else
        values.emplace(std::string(key), Value(std::move(value)));
}

void SettingsStore::setStringForKey(std::string_view key, std::string_view value)
{
    set(key, std::string(value));
}
void SettingsStore::setIntegerForKey(std::string_view key, int value)
{
    set(key, value);
}
void SettingsStore::setFloatForKey(std::string_view key, float value)
{
    set(key, value);
}
void SettingsStore::setBoolForKey(std::string_view key, bool value)
{
    set(key, value);
}

bool SettingsStore::hasKey(std::string_view key) const
{
    std::lock_guard lock(mutex);
    openDefaultIfNeeded();
    return values.find(key) != values.end();
}

void SettingsStore::removeKey(std::string_view key)
{
    std::lock_guard lock(mutex);
    openDefaultIfNeeded();
    auto found = values.find(key);
    if (found != values.end())
        values.erase(found);
}

bool SettingsStore::flush()
{
    std::lock_guard lock(mutex);
    openDefaultIfNeeded();
    if (path.empty()) {
        log("settings store has no file to flush to");
        return false;
    }

    JsonValue document = JsonValue::makeObject();
    for (const auto& [key, value] : values)
        std::visit([&, &name = key](const auto& held) { document.set(name, JsonValue(held)); }, value);
    std::string text = document.toStyledString();
    text += '\n';

    const std::string folder = folderOf(path);
    const std::string temporary = temporaryPathFor(path);
    // Each step runs only if those before it succeeded, and failedStep names the first that
    // failed. fsync comes before rename, or a crash could leave the real name on a file whose data
    // never reached the disk.
    const char* failedStep = nullptr;
    int fd = -1;
    if (!FileUtils::createDirectory(folder))
        failedStep = "create folder";
    // Owner-only: the store holds session identifiers and tokens.
    else if ((fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) < 0)
        failedStep = "create";
    else if (!writeAll(fd, text))
        failedStep = "write";
    else if (::fsync(fd) != 0)
        failedStep = "fsync";
    // close runs even after a failed write so the descriptor isn't leaked, but its own failure is
    // reported only when nothing failed before.
    if (fd >= 0 && ::close(fd) != 0 && !failedStep)
        failedStep = "close";
    if (!failedStep && ::rename(temporary.c_str(), path.c_str()) != 0)
        failedStep = "rename";

    if (failedStep) {
        // Saved first, since unlink may overwrite errno. A non-negative fd means the temporary
        // file was opened here and has to be removed.
        const int error = errno;
        if (fd >= 0)
            ::unlink(temporary.c_str());
        log("settings flush to %s failed at %s: %s", path.c_str(), failedStep, std::strerror(error));
        return false;
    }
    // The rename is durable only once the folder's entry is on disk.
    if (!syncFolder(folder))
        log("settings flush: fsync of folder %s failed: %s", folder.c_str(), std::strerror(errno));
    // A folder that can't be synced is only logged: the new file is already in place, so the flush
    // counts as done.
    return true;
}

} // namespace stage
