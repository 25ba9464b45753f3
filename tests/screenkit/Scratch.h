#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace screenkit {

// A new empty folder under the system's temporary folder, named after `purpose`.
std::filesystem::path makeScratchFolder(const std::string& purpose);

// The time both clocks of a kit run start from (the game's manual clock and the server's),
// so that every run sees the same dates: 2027-01-15 08:00:00 UTC.
inline constexpr std::int64_t kStartTime = 1'800'000'000;

} // namespace screenkit
