/*
 * Turns each analytics call into a record, numbers it, keeps it in a bounded queue and, if an
 * output path is set, appends it to that file as one JSON line. The public calls first update the
 * session flag or the set of running timed events, then hand the record to add(), which does the
 * numbering, storing and writing. One mutex guards all this state. It is not recursive and add()
 * locks it too, so callers must release it before they call add().
 */
#include "host/AnalyticsRecorder.h"

#include "host/HostLog.h"

#include <cstdio>

namespace host {

namespace {

void appendJsonText(std::string& out, const std::string& text)
{
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

const char* kindName(AnalyticsRecorder::Kind kind)
{
    switch (kind) {
    case AnalyticsRecorder::Kind::AppVersion: return "app_version";
    case AnalyticsRecorder::Kind::SessionStart: return "session_start";
    case AnalyticsRecorder::Kind::SessionEnd: return "session_end";
    case AnalyticsRecorder::Kind::Event: return "event";
    case AnalyticsRecorder::Kind::TimedEventEnd: return "timed_event_end";
    }
    return "event";
}

} // namespace

AnalyticsRecorder& AnalyticsRecorder::shared()
{
    static AnalyticsRecorder recorder;
    return recorder;
}

// Takes effect from the next record; those already in memory are not written to the new file.
void AnalyticsRecorder::setOutputFile(std::string path)
{
    std::lock_guard lock(mutex);
    outputPath = std::move(path);
}

void AnalyticsRecorder::setAppVersion(const std::string& version)
{
    add({ Kind::AppVersion, version, false, {} });
}

// The key is reduced to 0 or 1 here, before a record exists. A first call with a key gives
// {"seq":1,"type":"session_start","params":{"key_given":1}}.
void AnalyticsRecorder::startSession(const std::string& apiKey)
{
    {
        std::lock_guard lock(mutex);
        inSession = true;
    }
    add({ Kind::SessionStart, "", false, { { "key_given", std::int64_t(apiKey.empty() ? 0 : 1) } } });
}

// Recorded even when no session is running. Timed events still running stay so and can be ended
// later.
void AnalyticsRecorder::endSession()
{
    {
        std::lock_guard lock(mutex);
        inSession = false;
    }
    add({ Kind::SessionEnd, "", false, {} });
}

void AnalyticsRecorder::logEvent(const std::string& name, bool timed)
{
    logEvent(name, {}, timed);
}

// The names form a set, so starting the same timed event twice writes two records but needs, and
// accepts, one end.
void AnalyticsRecorder::logEvent(const std::string& name, const Parameters& parameters, bool timed)
{
    if (timed) {
        std::lock_guard lock(mutex);
        runningTimedEvents.insert(name);
    }
    add({ Kind::Event, name, timed, parameters });
}

void AnalyticsRecorder::endTimedEvent(const std::string& name)
{
    {
        std::lock_guard lock(mutex);
        // Test and removal are one step under the lock, so two threads ending the same event
        // produce one record. Returning here uses up no sequence number.
        if (runningTimedEvents.erase(name) == 0)
            return;
    }
    add({ Kind::TimedEventEnd, name, true, {} });
}

// Returns a copy made under the lock, so the caller can walk it while other threads add records.
std::vector<AnalyticsRecorder::Record> AnalyticsRecorder::records() const
{
    std::lock_guard lock(mutex);
    return { recent.begin(), recent.end() };
}

// The sequence number, output path and file are left alone: after 12 records, the next one is
// still number 13.
void AnalyticsRecorder::clearRecords()
{
    std::lock_guard lock(mutex);
    recent.clear();
    runningTimedEvents.clear();
    inSession = false;
}

bool AnalyticsRecorder::sessionRunning() const
{
    std::lock_guard lock(mutex);
    return inSession;
}

// Touches no shared state and so needs no lock. Parameters keep their given order, and a key given
// twice is written twice.
std::string AnalyticsRecorder::toJsonLine(const Record& record, std::uint64_t sequence)
{
    std::string line = "{\"seq\":" + std::to_string(sequence) + ",\"type\":";
    appendJsonText(line, kindName(record.kind));
    if (record.kind == Kind::AppVersion) {
        line += ",\"version\":";
        appendJsonText(line, record.name);
    } else if (record.kind == Kind::Event || record.kind == Kind::TimedEventEnd) {
        line += ",\"name\":";
        appendJsonText(line, record.name);
        line += record.timed ? ",\"timed\":true" : ",\"timed\":false";
    }
    if (!record.parameters.empty()) {
        line += ",\"params\":{";
        bool first = true;
        for (const auto& [key, value] : record.parameters) {
            if (!first)
                line += ',';
            first = false;
            appendJsonText(line, key);
            line += ':';
            if (auto* text = std::get_if<std::string>(&value))
                appendJsonText(line, *text);
            else
                line += std::to_string(std::get<std::int64_t>(value));
        }
        line += '}';
    }
    line += '}';
    return line;
}

void AnalyticsRecorder::add(Record record)
{
    std::string path;
    std::string line;
    {
        std::lock_guard lock(mutex);
        // The line must be built before the record is moved into the queue. Numbering under the
        // same lock keeps the queue in sequence order.
        line = toJsonLine(record, ++sequence);
        recent.push_back(std::move(record));
        if (recent.size() > keptRecords)
            recent.pop_front();
        path = outputPath;
    }
    if (path.empty())
        return;
    // The file is written outside the lock, so a slow disk does not hold up other threads, but
    // lines from two threads may land out of sequence order. If opening fails, the record stays in
    // memory and its number is used.
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        log("analytics: can not open %s", path.c_str());
        return;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

} // namespace host
