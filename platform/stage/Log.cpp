/*
 * Turns a printf-style call into one finished line and hands it to the installed sink, or to
 * stderr when there is none. The text is formatted before the lock is taken, so the lock covers
 * only delivery and changes of sink.
 */
#include "stage/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace stage {

namespace {

std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

LogSink& installedSink()
{
    static LogSink sink;
    return sink;
}

std::string formatLine(const char* format, va_list arguments)
{
    char small[512];
    va_list copy;
    // A va_list can be read only once, so the first pass uses a copy and leaves the original for
    // the second.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return format;
    std::string line;
    if (static_cast<std::size_t>(length) < sizeof small) {
        line.assign(small, static_cast<std::size_t>(length));
    } else {
        // A 600-character line needs 601 here for the terminator, which the last resize cuts off.
        line.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(line.data(), line.size(), format, arguments);
        line.resize(static_cast<std::size_t>(length));
    }
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

} // namespace

void log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string line = formatLine(format, arguments);
    va_end(arguments);

    std::lock_guard lock(logMutex());
    if (const LogSink& sink = installedSink()) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(logMutex());
    return std::exchange(installedSink(), std::move(sink));
}

} // namespace stage
