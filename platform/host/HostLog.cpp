/*
 * Formats a message in full before handing it to the installed sink, or to standard error when
 * there is none. The sink slot is shared between threads under one mutex, held only while the slot
 * is read or replaced.
 */
#include "host/HostLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace host {

namespace {
std::mutex sinkMutex;
LogSink& currentSink()
{
    static LogSink sink;
    return sink;
}
} // namespace

void log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Measuring consumes a va_list, so it works on a copy and the original stays usable for the
    // second pass.
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
        line.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(arguments);

    // The sink is copied and called outside the lock, so it may itself log or install another sink
    // without deadlock.
    LogSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink();
    }
    if (sink)
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void setLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex);
    currentSink() = std::move(sink);
}

} // namespace host
