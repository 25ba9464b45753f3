#pragma once

#include <functional>
#include <string>

namespace stage {

// Writes one formatted line (printf-style) to the platform log: stderr, or the sink a test has
// installed. No levels, no prefixes; a trailing newline in the text is not doubled. Any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives each finished line, without its newline. Called under the log's lock: a sink must not log.
using LogSink = std::function<void(const std::string& line)>;

// Sends every following line to `sink` instead of stderr (an empty sink restores stderr) and
// returns the sink that was installed before. Any thread.
LogSink setLogSink(LogSink sink);

} // namespace stage
