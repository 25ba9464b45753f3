#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <sys/time.h>
#include <vector>

// The transfer loop both downloaders share: several HTTP(S) downloads at once through one libcurl
// multi handle, each body written to a temporary file of its own in the target folder, waiting
// with select for at most about one second per round. Every transfer asks for the encodings the
// library can decode (Accept-Encoding), so a body that the server compresses arrives as the
// plain bytes. Used on one download thread; an instance is never shared between threads.
class MultiTransfer {
public:
    // Time and size limits of every transfer. The connect and low-speed limits end a stalled
    // transfer as a failure; a body past `maxBodyBytes` fails too (nothing is kept of it). No
    // transfer runs longer than `transferTimeoutMilliseconds` from its start, however steadily
    // its bytes come: one slow pack cannot hold back the request's notification for long. A
    // transfer cut off there has failed.
    struct Limits {
        long connectTimeoutSeconds = 15;
        long lowSpeedBytesPerSecond = 100;
        long lowSpeedSeconds = 30;
        long transferTimeoutMilliseconds = 3 * 60 * 1000;
        std::uint64_t maxBodyBytes = 64ull * 1024 * 1024;
    };

    // Temporary files and folders start with this prefix and end in six random characters
    // (mkstemp, mkdtemp): no archive or cache file may be named like that.
    static constexpr std::string_view kTemporaryPrefix = ".bbdl-";
    // A temporary file or folder is a leftover of an ended process when no one holds its lock and
    // it was last changed longer ago than this.
    static constexpr long kStaleAfterSeconds = 60;
    // How many first bytes of a body Entry::head keeps.
    static constexpr std::size_t kHeadBytes = 16;

    struct Entry {
        std::string url;
        // Position of the address in the request.
        int index = 0;
        std::string temporaryPath;
        std::FILE* file = nullptr;
        void* easy = nullptr;
        std::uint64_t received = 0;
        std::uint64_t maxBodyBytes = 0;
        bool refusedBody = false;
        // The first kHeadBytes bytes of the body (fewer when it is shorter).
        std::string head;
    };

    // Called once per finished transfer, in completion order, on the thread that runs the loop.
    // The temporary file is closed. On success it holds the whole body and the caller moves it
    // into place; on failure it has already been removed. `stillRunning` is the number of
    // transfers the multi handle still runs at that moment.
    using FinishedHandler = std::function<void(const Entry& entry, bool succeeded, int stillRunning)>;

    explicit MultiTransfer(Limits limits);
    ~MultiTransfer();
    MultiTransfer(const MultiTransfer&) = delete;
    MultiTransfer& operator=(const MultiTransfer&) = delete;

    // Queues `url` with a new, empty temporary file in `folder` (which ends in "/"). False (and a
    // log line) when the file cannot be made; nothing is queued then.
    [[nodiscard]] bool addPending(const std::string& url, int index, const std::string& folder);
    bool empty() const { return entries.empty(); }

    // Runs every queued transfer to its end and reports each through `onFinished`.
    void run(const FinishedHandler& onFinished);

    // The process-wide limits the downloaders use; tests shorten them. Set them before a download
    // starts (the download thread copies them when it begins).
    static Limits defaultLimits();
    static void setDefaultLimits(Limits limits);

    // The longest wait on the sockets before the next round, given the multi handle's timeout
    // (negative: none): 1 second without one; otherwise the timeout itself while its whole
    // seconds are at most 1, and exactly 1 second from 2 whole seconds on.
    static timeval waitTime(long multiTimeoutMilliseconds);

    // Creates a unique temporary file in `folder`, open for reading and writing and locked until
    // it is closed; empty path and null file when it cannot be made.
    static std::FILE* createTemporaryFile(const std::string& folder, std::string& path);
    // Creates a unique temporary folder in `folder` and answers a descriptor that holds its lock
    // until it is closed; `path` ends in "/". -1 and an empty path when it cannot be made.
    static int createTemporaryFolder(const std::string& folder, std::string& path);
    // Removes the temporary files and folders in `folder` that processes which ended mid-transfer
    // or mid-unpack left behind: those no one holds locked and that were not changed for
    // kStaleAfterSeconds. Live ones of downloads running at the same time are kept.
    static void removeStaleTemporaryFiles(const std::string& folder);

private:
    static std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* userData);
    bool setUp(Entry& entry);
    void finish(Entry& entry, int result, const FinishedHandler& onFinished, int stillRunning);

    Limits limits;
    // Pointers stay valid: the list is filled before run and never changes during it.
    std::vector<Entry> entries;
};
