#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pack {

struct ZipEntry {
    std::string name;
    std::string bytes;
};

// Writes a zip archive of plain files, in the given order, deflated, with every timestamp set to
// 1980-01-01 00:00 and no extra fields, so the same entries always give the same bytes. The
// archive is written beside `path` and renamed over it when complete.
[[nodiscard]] bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string& error);

// Reads every entry of an archive (CRC checked). Entries larger than maxEntryBytes, or more
// than maxEntries of them, make it fail rather than allocate.
[[nodiscard]] bool readZip(const std::string& path, std::vector<ZipEntry>& entries, std::string& error,
                           std::size_t maxEntryBytes = 64u << 20, std::size_t maxEntries = 4096);

} // namespace pack
