#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace host {

// Our stand-in for the analytics wrapper: records the application version, sessions and events
// (plain, timed, with parameters, the end of a timed event) as JSON lines appended to a file in
// the writable folder, and keeps the most recent records in memory for tests and tools.
//
// The API key is never written anywhere: a session record only says whether a key was given.
// Main thread in the game; the recorder locks anyway, so a tool may read it from another thread.
class AnalyticsRecorder {
public:
    using ParameterValue = std::variant<std::string, std::int64_t>;
    // In the order given; keys are texts, values texts or integers.
    using Parameters = std::vector<std::pair<std::string, ParameterValue>>;

    enum class Kind { AppVersion, SessionStart, SessionEnd, Event, TimedEventEnd };

    struct Record {
        Kind kind = Kind::Event;
        // The event name, or the version for AppVersion.
        std::string name;
        bool timed = false;
        Parameters parameters;

        bool operator==(const Record&) const = default;
    };

    static constexpr std::size_t keptRecords = 256;

    static AnalyticsRecorder& shared();

    // Where the JSON lines go; empty text keeps records in memory only. The folder must exist.
    void setOutputFile(std::string path);
    const std::string& outputFile() const { return outputPath; }

    void setAppVersion(const std::string& version);
    // Starts a session; a second start while one runs is recorded too (the service counts it).
    void startSession(const std::string& apiKey);
    void endSession();
    void logEvent(const std::string& name, bool timed = false);
    void logEvent(const std::string& name, const Parameters& parameters, bool timed = false);
    // Ends a running timed event; a name that is not running is ignored.
    void endTimedEvent(const std::string& name);

    // The most recent records, oldest first (at most keptRecords).
    std::vector<Record> records() const;
    void clearRecords();
    bool sessionRunning() const;

    // One record as its JSON line (without the line end).
    static std::string toJsonLine(const Record& record, std::uint64_t sequence);

private:
    void add(Record record);

    mutable std::mutex mutex;
    std::string outputPath;
    std::deque<Record> recent;
    std::set<std::string> runningTimedEvents;
    std::uint64_t sequence = 0;
    bool inSession = false;
};

} // namespace host
