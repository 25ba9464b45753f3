#pragma once

#include "stage/Ref.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fetches question packs (zip archives of encrypted chapter files) from the content server on a
// background thread, several at once, unpacks each finished archive into the question folder and
// then posts a named notification on the main thread. An archive's presence in the download
// folder marks its pack as downloaded: it is put there only after its pack unpacked, and one that
// does not unpack is removed, so the pack is fetched again.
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
// No transfer runs longer than MultiTransfer::Limits::transferTimeoutMilliseconds (3 minutes by
// default), so the posting comes within about that time of the request's start, however slowly
// a neighbour pack trickles in.
// The needed pack is the first address of a request: the one pack of downloadFile, and for
// downloadQuestions the pack of the chapter the map opens on (the player's chapter, or the
// chapter before it, when there is one, while the player's chapter is not open). The other
// addresses are neighbours fetched ahead; a neighbour that fails is only logged and fetched again
// by a later request.
// An address whose last part is empty, "." or ".." names no file: it is refused with a log line
// and counts as present, so a request made only of such addresses posts its success name.
//
// downloadQuestions, downloadFile, startMultiDownload and createDirectory run on the main thread;
// sendHttpsRequest and uncompress run on the download thread (and directly in tests and tools).
class ZuQuestionFileDownloader : public stage::Ref {
public:
    // Caps of one pack, generous for real packs (a chapter file is well under a megabyte). Past
    // either, unpacking stops with a log line and nothing of the pack reaches the question folder.
    struct UnpackLimits {
        std::uint64_t maxEntries = 256;
        std::uint64_t maxUnpackedBytes = 64ull * 1024 * 1024;
    };

    // Chooses the packs around the player's position (profile "level" and "chapterOpened", pack
    // list from GameData), resolves the download folder through the host and starts a download.
    static void downloadQuestions(const std::string& notificationName);
    // Resolves the download folder and starts a download of the one pack base + path.
    static void downloadFile(const std::string& path, const std::string& notificationName);
    // Starts a download thread (DownloadThreads::start) on sendHttpsRequest with the values and the
    // chapter files of the addresses (chapterFilesOf); returns at once. The request is a job of the
    // main-thread queue until its notification is posted.
    static void startMultiDownload(std::vector<std::string> urls, std::string downloadDir,
                                   std::string notificationName);
    // For each address, the chapter file its pack must bring to count as unpacked: "q" + N when it
    // is the content server base followed by entry N - 1 of GameData's pack list, else empty (a
    // pack that is no chapter's, such as the promotion pack). Main thread.
    static std::vector<std::string> chapterFilesOf(const std::vector<std::string>& urls);

    // The transfer loop. Packs already in `downloadDir` are skipped; the others are fetched at
    // once, and each finished archive is unpacked (uncompress, with the address's entry of
    // `chapterFiles`; none when the list is shorter) and then renamed into place. When the last
    // transfer has ended, the success or the failure notification is posted once (see the top of
    // this file). A transfer that fails (network error, HTTP error status, stall, the time cap,
    // body too large) leaves no archive, so the pack is fetched again by the next request that
    // chooses it. An address whose file name is empty, "." or ".." (or looks like a temporary
    // file) is refused with a log line. Leftover temporary files of ended processes in the download
    // and question folders are removed first (MultiTransfer::removeStaleTemporaryFiles).
    static void sendHttpsRequest(const std::vector<std::string>& urls, const std::string& downloadDir,
                                 const std::string& notificationName,
                                 const std::vector<std::string>& chapterFiles = {});

    // Unpacks the archive into the question folder (Question::getQuestionDir), each entry under its
    // own name, replacing older copies. The entries are written into a staging folder inside the
    // question folder and moved into place only when the whole pack was read, every entry with
    // the size and checksum its directory gives, within the caps; the chapter file moves last. So
    // a damaged pack or one stopped by a cap changes nothing in the question folder.
    // Entries are skipped with a log line when their names are not plain file names (a "/", "",
    // "..", a drive, or empty: folders and what is in them), when they are encrypted, compressed
    // neither stored nor deflate, or carry zip64 sizes (which are not read; the pack tool never
    // writes them). The pack counts as unpacked when it brought `chapterFile`, or with no chapter
    // file named, at least one entry. Failures are logged and answered false; the download then
    // removes the archive.
    static bool uncompress(const std::string& archivePath, const std::string& chapterFile);
    // As above, for a pack that is no chapter's.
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
};
