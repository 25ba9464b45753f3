#pragma once

#include <functional>
#include <string>

namespace host {

// The platform log: one formatted line per call, without level or prefix. Lines go to standard
// error unless a sink is installed (tests install one to read what was logged).
[[gnu::format(printf, 1, 2)]] void log(const char* format, ...);

using LogSink = std::function<void(const std::string& line)>;
// Installs the sink that receives every line; an empty sink restores standard error.
void setLogSink(LogSink sink);

} // namespace host
