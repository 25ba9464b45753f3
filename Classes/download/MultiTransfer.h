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
// with select for at most about one second per round. Used on one download thread; an instance
// is never shared between threads.
class MultiTransfer {
public:
    // Time and size limits of every transfer. The connect and low-speed limits end a stalled
    // transfer as a failure; a body past `maxBodyBytes` fails too (nothing is kept of it).
    struct Limits {
        long connectTimeoutSeconds = 15;
        long lowSpeedBytesPerSecond = 100;
        long lowSpeedSeconds = 30;
        std::uint64_t maxBodyBytes = 64ull * 1024 * 1024;
    };

    // Temporary files start with this prefix and end in six random characters (mkstemp): no
    // archive or cache file may be named like that.
    static constexpr std::string_view kTemporaryPrefix = ".bbdl-";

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

    // Creates a unique temporary file in `folder`, open for reading and writing; empty path and
    // null file when it cannot be made.
    static std::FILE* createTemporaryFile(const std::string& folder, std::string& path);

private:
    static std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* userData);
    bool setUp(Entry& entry);
    void finish(Entry& entry, int result, const FinishedHandler& onFinished, int stillRunning);

    Limits limits;
    // Pointers stay valid: the list is filled before run and never changes during it.
    std::vector<Entry> entries;
};
