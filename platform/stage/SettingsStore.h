#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace stage {

// The game's small key/value store: each key holds a text, an integer, a float or a flag. All
// values live in memory; `flush` writes them as one JSON object file, replacing the previous
// file atomically (temporary file, fsync, rename over, fsync of the folder), so that a crash at
// any moment leaves either the old or the new file, complete. Reads never touch the disk.
//
// A getter answers the default when the key is absent or holds another kind of value
// (getFloatForKey also accepts an integer). Texts may hold any bytes except NUL.
// Safe on any thread (one lock); the game uses it on the main thread.
class SettingsStore {
public:
    static constexpr const char* kDefaultFileName = "settings.json";

    // The process-wide store. Unless `open` is called on it first, it loads
    // FileUtils::getWritablePath() + kDefaultFileName on first use.
    static SettingsStore* getInstance();

    // A store with no file: values stay in memory and flush fails until `open`.
    SettingsStore() = default;

    // Replaces every held value with the contents of the file at `path`, which later flushes
    // write. A missing file gives an empty store (true). A leftover temporary file of an
    // interrupted flush is removed. A file that cannot be read or is not a JSON object is moved
    // aside to `path` + ".damaged" (or ".damaged-N" when that exists), one line is logged and
    // the store starts empty (false).
    bool open(const std::string& path);
    std::string getPath() const;

    std::string getStringForKey(std::string_view key, std::string_view defaultValue = "") const;
    int getIntegerForKey(std::string_view key, int defaultValue = 0) const;
    float getFloatForKey(std::string_view key, float defaultValue = 0.0f) const;
    bool getBoolForKey(std::string_view key, bool defaultValue = false) const;

    void setStringForKey(std::string_view key, std::string_view value);
    void setIntegerForKey(std::string_view key, int value);
    void setFloatForKey(std::string_view key, float value);
    void setBoolForKey(std::string_view key, bool value);

    bool hasKey(std::string_view key) const;
    void removeKey(std::string_view key);

    // Writes every value to the file. On failure (no file opened, disk full, folder not
    // writable) logs one line and returns false; the previous file and the values in memory
    // are kept unchanged.
    bool flush();

private:
    using Value = std::variant<std::string, int, float, bool>;

    void openDefaultIfNeeded() const;
    template <typename T>
    void set(std::string_view key, T value);

    mutable std::recursive_mutex mutex;
    mutable bool openOnFirstUse = false;
    std::string path;
    std::map<std::string, Value, std::less<>> values;
};

} // namespace stage
