/*
 * Downloads a batch of web addresses in parallel on the calling thread and hands each result to a
 * callback. addPending gives each address an Entry with a locked temporary file, and run attaches
 * an easy handle to each entry and drives them through one multi handle. Body bytes reach the file
 * through writeBody, and finish closes the file, decides success and calls back. An entry's open
 * file doubles as its "not yet reported" mark. The default limits are process-wide behind a mutex,
 * while each instance works on its own copy.
 */
#include "download/MultiTransfer.h"

#include "stage/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A function-local static is built on first use, and the language makes that step thread-safe.
std::mutex& limitsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference, so the caller must hold limitsMutex while using it.
MultiTransfer::Limits& sharedLimits()
{
    static MultiTransfer::Limits limits;
    return limits;
}

// Instances may be constructed on several threads at once, and call_once makes the later ones wait
// until the global set-up is complete.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// Examples: -1 gives 1 s, 0 gives no wait, 250 gives 0 s and 250000 us, 1500 gives 1.5 s, and 2500
// gives 1 s with the microseconds left at 0.
timeval MultiTransfer::waitTime(long multiTimeoutMilliseconds)
{
    timeval wait { 1, 0 };
    if (multiTimeoutMilliseconds >= 0) {
        wait.tv_sec = multiTimeoutMilliseconds / 1000;
        if (wait.tv_sec > 1)
            wait.tv_sec = 1;
        else
            wait.tv_usec = (multiTimeoutMilliseconds % 1000) * 1000;
    }
    return wait;
}

MultiTransfer::Limits MultiTransfer::defaultLimits()
{
    // The returned copy is made before the lock is released, so a concurrent setDefaultLimits
    // cannot leave it half old and half new.
    std::lock_guard lock(limitsMutex());
    return sharedLimits();
}

void MultiTransfer::setDefaultLimits(Limits limits)
{
    std::lock_guard lock(limitsMutex());
    sharedLimits() = limits;
}

MultiTransfer::MultiTransfer(Limits limits)
    : limits(limits)
{
    initialiseCurlOnce();
}

// Matters when run was not reached or did not complete: queued files are then still open and get
// deleted here. After a complete run both pointers of each entry are null.
MultiTransfer::~MultiTransfer()
{
    for (Entry& entry : entries) {
        if (entry.file) {
            std::fclose(entry.file);
            ::unlink(entry.temporaryPath.c_str());
        }
        if (entry.easy)
            curl_easy_cleanup(static_cast<CURL*>(entry.easy));
    }
}

std::FILE* MultiTransfer::createTemporaryFile(const std::string& folder, std::string& path)
{
    std::string pattern = folder + std::string(kTemporaryPrefix) + "XXXXXX";
    // mkstemp replaces the X characters in place, so pattern holds the real name afterwards and
    // must be a writable buffer.
    int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        path.clear();
        return nullptr;
    }
    // Held until the file is closed: a cleanup started by another download leaves it alone.
    (void)::flock(descriptor, LOCK_EX | LOCK_NB);
    std::FILE* file = ::fdopen(descriptor, "w+b");
    if (!file) {
        ::close(descriptor);
        ::unlink(pattern.c_str());
        path.clear();
        return nullptr;
    }
    // From here the stream owns the descriptor, and fclose releases the lock along with it.
    path = pattern;
    return file;
}

// The caller owns the descriptor and must close it. Closing ends the lock but leaves the folder on
// disk.
int MultiTransfer::createTemporaryFolder(const std::string& folder, std::string& path)
{
    std::string pattern = folder + std::string(kTemporaryPrefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        path.clear();
        return -1;
    }
    int descriptor = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Unlike for a file, a folder that cannot be locked is given up, since a cleanup could take it
    // for a leftover. It is still empty, so rmdir is enough.
    if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        ::rmdir(pattern.c_str());
        path.clear();
        return -1;
    }
    path = pattern + "/";
    return descriptor;
}

void MultiTransfer::removeStaleTemporaryFiles(const std::string& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    const std::time_t now = std::time(nullptr);
    // Paths are collected first and deleted after the scan, so the directory does not change under
    // readdir.
    std::vector<std::string> stale;
    while (const dirent* item = ::readdir(directory)) {
        std::string_view name = item->d_name;
        if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
            continue;
        std::string path = folder + std::string(name);
        // Never followed: a link is removed itself, whatever it points at.
        int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // O_NOFOLLOW makes open fail on a link, which is then judged by its own age. Other items
        // that cannot be opened are left alone.
        if (descriptor < 0) {
            struct stat status;
            if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)
                && now - status.st_mtime > kStaleAfterSeconds)
                stale.push_back(path);
            continue;
        }
        struct stat status;
        // The lock belongs to the open file, not the process, so this probe also fails for files
        // held by another download of this same process.
        bool unheld = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        if (unheld && ::fstat(descriptor, &status) == 0 && now - status.st_mtime > kStaleAfterSeconds)
            stale.push_back(path);
        ::close(descriptor);
    }
    ::closedir(directory);
    for (const std::string& path : stale) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error)
            stage::log("can not remove the leftover %s: %s", path.c_str(), error.message().c_str());
        else
            stage::log("removed the leftover %s of an ended download", path.c_str());
    }
}

bool MultiTransfer::addPending(const std::string& url, int index, const std::string& folder)
{
    Entry entry;
    entry.url = url;
    entry.index = index;
    entry.maxBodyBytes = limits.maxBodyBytes;
    entry.file = createTemporaryFile(folder, entry.temporaryPath);
    if (!entry.file) {
        stage::log("can not create a temporary file in %s: %s", folder.c_str(), std::strerror(errno));
        return false;
    }
    // Entry has no destructor that closes anything, so the moved-from local leaves the file open
    // for the list's copy.
    entries.push_back(std::move(entry));
    return true;
}

// libcurl takes a return value other than the offered byte count as a write error, so a short
// fwrite, such as on a full disk, also fails the transfer.
std::size_t MultiTransfer::writeBody(char* data, std::size_t size, std::size_t count, void* userData)
{
    auto* entry = static_cast<Entry*>(userData);
    std::size_t bytes = size * count;
    // A body of exactly the limit passes. With a limit of 100 and 90 received, a chunk of 20 makes
    // 110 and is refused whole.
    if (entry->received + bytes > entry->maxBodyBytes) {
        entry->refusedBody = true;
        return 0; // ends the transfer with a write error
    }
    // Chunks can be smaller than the head: after 10 bytes, a chunk of 100 adds just the missing 6.
    if (entry->head.size() < kHeadBytes)
        entry->head.append(data, std::min(bytes, kHeadBytes - entry->head.size()));
    std::size_t written = std::fwrite(data, 1, bytes, entry->file);
    entry->received += written;
    return written;
}

bool MultiTransfer::setUp(Entry& entry)
{
    CURL* easy = curl_easy_init();
    if (!easy)
        return false;
    // Stored before anything else can fail, so that run or the destructor frees the handle.
    entry.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, entry.url.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Addresses come from server data: only web transfers, never local files or other schemes.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect target is chosen by the remote side, so it needs the same restriction as the
    // first address.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &MultiTransfer::writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &entry);
    // Lets run get from a finished handle back to its entry.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &entry);
    // Keeps libcurl from using signals for its timeouts, which do not mix with threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    // Works together with the next option: by default, less than 100 bytes per second for 30
    // seconds ends the transfer.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits.transferTimeoutMilliseconds);
    // Can refuse a body by its announced length. writeBody still has to count, because the length
    // may be absent or describe the compressed form.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    // Every encoding the library decodes is offered, and a compressed body is written decoded. A
    // server that compresses unasked (a static file served from its precompressed copy) then
    // still gives the file's own bytes; the body limit applies to the decoded bytes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    return true;
}

void MultiTransfer::finish(Entry& entry, int result, const FinishedHandler& onFinished, int stillRunning)
{
    bool succeeded = result == CURLE_OK;
    long status = 0;
    // The handle is queried only after a completed transfer; with CURLE_FAILED_INIT it may be
    // null.
    if (succeeded) {
        curl_easy_getinfo(static_cast<CURL*>(entry.easy), CURLINFO_RESPONSE_CODE, &status);
        // An error page is not the file that was asked for: a 404 or 500 body must not be
        // kept as the archive or the picture.
        succeeded = status >= 200 && status < 300;
    }
    // The last bytes may still sit in the stream's buffer, so a full disk can show up as late as
    // here.
    if (std::fflush(entry.file) != 0)
        succeeded = false;
    std::fclose(entry.file);
    // Marks the entry as reported, so neither the final sweep in run nor the destructor handles it
    // again.
    entry.file = nullptr;
    if (!succeeded) {
        if (result != CURLE_OK)
            stage::log("download of %s failed: %s", entry.url.c_str(),
                       entry.refusedBody ? "body too large" : curl_easy_strerror(static_cast<CURLcode>(result)));
        else
            stage::log("download of %s failed: HTTP status %ld", entry.url.c_str(), status);
        ::unlink(entry.temporaryPath.c_str());
    }
    onFinished(entry, succeeded, stillRunning);
}

void MultiTransfer::run(const FinishedHandler& onFinished)
{
    if (entries.empty())
        return;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        // Even without a multi handle each entry gets its callback, so callers can count on one
        // result per queued address.
        for (Entry& entry : entries)
            finish(entry, CURLE_FAILED_INIT, onFinished, 0);
        return;
    }
    for (Entry& entry : entries) {
        // One entry that cannot start is reported at once and the rest go on.
        if (!setUp(entry) || curl_multi_add_handle(multi, static_cast<CURL*>(entry.easy)) != CURLM_OK)
            finish(entry, CURLE_FAILED_INIT, onFinished, 0);
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    for (;;) {
        int queued = 0;
        // Drained before the check of running: the last transfers finish with running at 0, and
        // leaving first would lose their results.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Entry* entry = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &entry);
            if (entry && entry->file)
                finish(*entry, message->data.result, onFinished, running);
        }
        if (running <= 0)
            break;

        // Stays -1 when libcurl has no timeout set, which waitTime turns into one second.
        long timeout = -1;
        curl_multi_timeout(multi, &timeout);
        timeval wait = waitTime(timeout);
        fd_set readSet;
        fd_set writeSet;
        fd_set errorSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&errorSet);
        // Remains -1 when libcurl has no socket to watch, making the first argument of select 0.
        int maxDescriptor = -1;
        curl_multi_fdset(multi, &readSet, &writeSet, &errorSet, &maxDescriptor);
        // With no descriptors this is a plain wait. An interrupted wait just goes round again;
        // any other failure still lets the handle run, so that a bad descriptor cannot spin.
        int ready = ::select(maxDescriptor + 1, &readSet, &writeSet, &errorSet, &wait);
        // Also runs when select timed out with 0, because libcurl checks its own time limits
        // inside this call.
        if (ready != -1 || errno != EINTR)
            curl_multi_perform(multi, &running);
    }
    // A transfer the handle never reported (it could not be added) has failed.
    for (Entry& entry : entries) {
        if (entry.file)
            finish(entry, CURLE_FAILED_INIT, onFinished, 0);
    }

    // Handles are detached before the multi handle goes away, and freed after it.
    for (Entry& entry : entries) {
        if (entry.easy)
            curl_multi_remove_handle(multi, static_cast<CURL*>(entry.easy));
    }
    curl_multi_cleanup(multi);
    for (Entry& entry : entries) {
        if (entry.easy)
            curl_easy_cleanup(static_cast<CURL*>(entry.easy));
        // Keeps the destructor from freeing the handle a second time.
        entry.easy = nullptr;
    }
}
