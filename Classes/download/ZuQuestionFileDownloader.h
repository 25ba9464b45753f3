#pragma once

#include "stage/Ref.h"

#include <cstdint>
#include <pthread.h>
#include <string>
#include <string_view>
#include <vector>

// Fetches question packs (zip archives of encrypted chapter files) from the content server on a
// background thread, several at once, unpacks each finished archive into the question folder and
// then posts a named notification on the main thread. An archive's presence in the download
// folder marks its pack as downloaded; an archive that does not unpack is removed again.
//
// What a waiting screen receives. Every request posts exactly one notification, without object,
// through the main-thread queue, after every transfer of the request has ended:
//   - the name it was started with ("QUESTION_FILE_EVENT_NAME", "CHAPTER_FILE_EVENT_NAME") when
//     the request's needed pack is in place (it was already there, or it arrived and unpacked);
//   - that name followed by "_FAILED" (failureNotificationName: "QUESTION_FILE_EVENT_NAME_FAILED",
//     "CHAPTER_FILE_EVENT_NAME_FAILED", constants in frame/NotificationNames.h) when the needed pack
//     is still missing: its transfer failed or was cut off, the server answered with an error
//     status, the archive did not unpack, or there is no folder to download into. The screen
//     then ends its loading overlay; the next request for the pack fetches it again.
// The needed pack is the first address of a request: the one pack of downloadFile, and for
// downloadQuestions the pack of the chapter the map opens on (the player's chapter, or the
// chapter before it while the player's chapter is not open). The other addresses are neighbours
// fetched ahead; a neighbour that fails is only logged and fetched again by a later request.
// An address whose last part is empty, "." or ".." names no file: it is refused with a log line
// and counts as present, so a request made only of such addresses posts its success name.
//
// downloadQuestions, downloadFile, startMultiDownload and createDirectory run on the main thread;
// sendHttpsRequest and uncompress run on the download thread (and directly in tests and tools).
class ZuQuestionFileDownloader : public stage::Ref {
public:
    // What one download thread carries; owned by the thread, released when it ends.
    struct QuestionDownloaderArguments {
        std::vector<std::string> urls;
        std::string downloadDir;
        std::string notificationName;
    };

    // Caps of one pack, generous for real packs (a chapter file is well under a megabyte). Past
    // either, unpacking stops with a log line; what was written before stays.
    struct UnpackLimits {
        std::uint64_t maxEntries = 256;
        std::uint64_t maxUnpackedBytes = 64ull * 1024 * 1024;
    };

    // Chooses the packs around the player's position (profile "level" and "chapterOpened", pack
    // list from GameData), resolves the download folder through the host and starts a download.
    static void downloadQuestions(const std::string& notificationName);
    // Resolves the download folder and starts a download of the one pack base + path.
    static void downloadFile(const std::string& path, const std::string& notificationName);
    // Starts a detached thread on ThreadFunction with the values; returns at once.
    static void startMultiDownload(std::vector<std::string> urls, std::string downloadDir,
                                   std::string notificationName);
    // Detaches its thread, runs sendHttpsRequest, releases the arguments.
    static void* ThreadFunction(void* arguments);

    // The transfer loop. Packs already in `downloadDir` are skipped; the others are fetched at
    // once, each finished archive is renamed into place and unpacked. When the last transfer has
    // ended, the success or the failure notification is posted once (see the top of this file).
    // A transfer that fails (network error, HTTP error status, stall, body too large) leaves no
    // archive, so the pack is fetched again by the next request that chooses it. An address whose
    // file name is empty, "." or ".." (or looks like a temporary file) is refused with a log line.
    static void sendHttpsRequest(const std::vector<std::string>& urls, const std::string& downloadDir,
                                 const std::string& notificationName);

    // Unpacks the archive into the question folder (Question::getQuestionDir), each entry under its
    // own name, replacing older copies. Every entry is written to a temporary file first and moved
    // into place only when it was read completely with the right checksum, so an older copy is
    // never replaced by a damaged one. Entries whose names are not plain file names (a "/", "\",
    // "..", a drive, or empty) are skipped with a log line. Failures are logged and answered false;
    // the download then removes the archive.
    // True when every entry was read whole (plain-name checks may still have skipped some).
    static bool uncompress(const std::string& archivePath);

    // Creates the folder with the permission bits 0777 exactly (the file-creation mask is 0 for the
    // call and restored after). True when the folder was created or already existed.
    static bool createDirectory(const std::string& path);

    // The packs to fetch for a player at `level`: with the chapter open, the player's chapter and
    // the next; otherwise the chapter before, the player's and the next. Indices outside the list
    // are left out. Paths are returned as they are in the list, in request order.
    static std::vector<std::string> choosePackPaths(const std::vector<std::string>& packList, std::int32_t level,
                                                    bool chapterOpened);
    // The local name of an address: the text after its last "/".
    static std::string localFileName(std::string_view url);
    // A local name that may be stored in the download folder.
    static bool isUsableLocalName(std::string_view name);
    // An archive entry name that may be written into the question folder: a plain file name.
    static bool isPlainEntryName(std::string_view name);

    // The content server's base address, an HTTP address ending in "/" (one is added when
    // missing): the one set here, else $BONBRIX_CONTENT_BASE_URL, else the reference server's
    // default "http://127.0.0.1:28080/content/". Any thread.
    static void setContentServerBase(std::string base);
    // The notification a request posts when its needed pack is still missing at its end: `name`
    // followed by "_FAILED".
    static std::string failureNotificationName(const std::string& name);
    static std::string getContentServerBase();

    static UnpackLimits unpackLimits();
    static void setUnpackLimits(UnpackLimits limits);

private:
    // The handle of the most recently started download thread; never used again.
    static inline pthread_t lastThread {};
};
