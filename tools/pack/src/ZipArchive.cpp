/*
 * Writes and reads whole zip archives through minizip, with entry contents held in memory. Writing
 * goes to a temporary file that replaces the target after the archive has been closed
 * successfully. Reading walks the entries in archive order, checks sizes before and during
 * unpacking, and stops at the first failure.
 */
#include "ZipArchive.h"

#include <unzip.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace pack {

bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string& error)
{
    const std::string temporary = path + ".partial";
    zipFile archive = zipOpen(temporary.c_str(), APPEND_STATUS_CREATE);
    if (!archive) {
        error = "cannot create " + temporary;
        return false;
    }
    bool ok = true;
    for (const auto& entry : entries) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        info.tmz_date.tm_mday = 1;
        info.tmz_date.tm_mon = 0;
        info.tmz_date.tm_year = 1980;
        // The three calls form one sequence per entry, and the first to fail skips the rest and
        // ends the loop.
        if (zipOpenNewFileInZip(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_BEST_COMPRESSION)
                != ZIP_OK
            || zipWriteInFileInZip(archive, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())) != ZIP_OK
            || zipCloseFileInZip(archive) != ZIP_OK) {
            error = "cannot write entry " + entry.name + " into " + temporary;
            ok = false;
            break;
        }
    }
    // Closing runs even after a failed entry, because it releases the archive handle. Testing `ok`
    // last keeps the earlier, more specific message.
    if (zipClose(archive, nullptr) != ZIP_OK && ok) {
        error = "cannot finish " + temporary;
        ok = false;
    }
    std::error_code code;
    if (ok) {
        std::filesystem::rename(temporary, path, code);
        if (code) {
            error = "cannot rename " + temporary + " to " + path + ": " + code.message();
            ok = false;
        }
    }
    // Reached after a failed write, close or rename, so no partial file is left behind and the
    // target is not replaced.
    if (!ok)
        std::filesystem::remove(temporary, code);
    return ok;
}

// On failure `entries` may still hold those read before the problem, so callers should rely on the
// return value.
bool readZip(const std::string& path, std::vector<ZipEntry>& entries, std::string& error, std::size_t maxEntryBytes,
             std::size_t maxEntries)
{
    entries.clear();
    unzFile archive = unzOpen(path.c_str());
    if (!archive) {
        error = "not a readable zip archive";
        return false;
    }
    unz_global_info global;
    if (unzGetGlobalInfo(archive, &global) != UNZ_OK) {
        unzClose(archive);
        error = "cannot read the archive's directory";
        return false;
    }
    if (global.number_entry > maxEntries) {
        unzClose(archive);
        error = "holds " + std::to_string(global.number_entry) + " entries, at most " + std::to_string(maxEntries)
            + " are read";
        return false;
    }
    bool ok = true;
    // An empty archive starts at the end-of-list status, so it skips the loop and succeeds with no
    // entries.
    int status = global.number_entry > 0 ? unzGoToFirstFile(archive) : UNZ_END_OF_LIST_OF_FILE;
    while (ok && status == UNZ_OK) {
        char name[512];
        unz_file_info info;
        if (unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            error = "cannot read an entry's header";
            ok = false;
            break;
        }
        // This tests the size the header declares, before anything is unpacked; the loop below
        // limits the bytes that really arrive.
        if (info.uncompressed_size > maxEntryBytes) {
            error = std::string("entry ") + name + " is larger than " + std::to_string(maxEntryBytes) + " bytes";
            ok = false;
            break;
        }
        if (unzOpenCurrentFile(archive) != UNZ_OK) {
            error = std::string("cannot open entry ") + name;
            ok = false;
            break;
        }
        ZipEntry entry;
        entry.name = name;
        char chunk[8192];
        int got;
        while ((got = unzReadCurrentFile(archive, chunk, sizeof chunk)) > 0) {
            entry.bytes.append(chunk, static_cast<std::size_t>(got));
            if (entry.bytes.size() > maxEntryBytes)
                break;
        }
        const int closeStatus = unzCloseCurrentFile(archive);
        // Closing an entry that was read to its end reports a CRC mismatch, so its status counts
        // as well as the last read. The size comparison catches data shorter or longer than
        // declared.
        if (got < 0 || closeStatus != UNZ_OK || entry.bytes.size() != info.uncompressed_size) {
            error = std::string("entry ") + name + " is damaged (read or CRC check failed)";
            ok = false;
            break;
        }
        entries.push_back(std::move(entry));
        status = unzGoToNextFile(archive);
    }
    // The loop also ends when moving on fails; only the end-of-list status means the whole
    // directory was visited.
    if (ok && status != UNZ_END_OF_LIST_OF_FILE) {
        error = "cannot move to the next entry";
        ok = false;
    }
    unzClose(archive);
    return ok;
}

} // namespace pack
