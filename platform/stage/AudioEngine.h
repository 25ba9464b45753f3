#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>

namespace stage {

class FileUtils;

// Sound effects by file name, found through the file utilities' search paths. By default there
// is no sound device and every play is recorded instead (tests and headless runs read the
// record); enableDevice opens the real one through SDL2_mixer. A missing or unreadable file is
// logged and skipped. Main thread only.
class AudioEngine {
public:
    struct PlayedEffect {
        std::string fileName;
        // Where the name was found; empty when it was not.
        std::string fullPath;
    };
    // Oldest entries of the record are dropped past this many.
    static constexpr std::size_t kMaxRecordedEffects = 1000;

    static AudioEngine* getInstance();

    // Uses FileUtils::getInstance() when `files` is null.
    explicit AudioEngine(FileUtils* files = nullptr);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Opens the sound device; false (logged) when there is none, and plays stay recorded.
    bool enableDevice();
    bool isDeviceEnabled() const { return deviceOpen; }

    // Plays the effect once. True when the file was found (and, with a device, started).
    bool playEffect(const std::string& fileName);

    // Plays made while no device is open, oldest first.
    const std::deque<PlayedEffect>& getPlayedEffects() const { return played; }
    void clearPlayedEffects() { played.clear(); }

private:
    void closeDevice();

    FileUtils* files;
    bool deviceOpen = false;
    std::unordered_map<std::string, void*> loadedChunks;
    std::deque<PlayedEffect> played;
};

} // namespace stage
