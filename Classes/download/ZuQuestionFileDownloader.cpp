#include "download/ZuQuestionFileDownloader.h"

#include "download/DownloadThreads.h"
#include "download/MultiTransfer.h"
#include "download/QuestionFileDownloaderProcedure.h"
#include "frame/NotificationHandler.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kEntryNameBuffer = 512;
constexpr std::size_t kReadChunk = 8192;

std::mutex& settingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Set by the runner; empty until then.
std::string& contentServerBase()
{
    static std::string base;
    return base;
}

ZuQuestionFileDownloader::UnpackLimits& sharedUnpackLimits()
{
    static ZuQuestionFileDownloader::UnpackLimits limits;
    return limits;
}

bool fileCanBeRead(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// One archive open for reading; closed on every way out.
struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

// The compression methods the unpacker reads; others would come out as raw packed bytes.
constexpr uLong kMethodStored = 0;
constexpr uLong kMethodDeflate = Z_DEFLATED;
// General-purpose flag bit 0: the entry is encrypted.
constexpr uLong kFlagEncrypted = 1;
// A size of all ones in the directory stands for a size in the entry's zip64 extra field.
constexpr ZPOS64_T kZip64Size = 0xffffffffu;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// The largest extra field an entry can have.
constexpr std::size_t kExtraFieldBuffer = 0xffff;

std::uint64_t littleEndian(std::string_view bytes, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t k = count; k-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[k]);
    return value;
}

// The unpacked size in the zip64 record of a directory extra field. That record holds, in order,
// the sizes whose directory fields are all ones: the unpacked size comes first, and the packed one
// is then in the directory itself (checkEntry refuses the other case).
std::optional<std::uint64_t> zip64UnpackedSize(std::string_view extra)
{
    while (extra.size() >= 4) {
        auto id = static_cast<std::uint16_t>(littleEndian(extra, 2));
        auto length = static_cast<std::size_t>(littleEndian(extra.substr(2), 2));
        if (length > extra.size() - 4)
            return std::nullopt;
        if (id == kZip64ExtraId)
            return length >= 8 ? std::optional(littleEndian(extra.substr(4), 8)) : std::nullopt;
        extra.remove_prefix(4 + length);
    }
    return std::nullopt;
}

struct EntryCheck {
    // Why the entry is skipped; null when it may be unpacked.
    const char* refusal = nullptr;
    // The unpacked size its bytes must have.
    std::uint64_t size = 0;
};

EntryCheck checkEntry(const unz_file_info64& info, std::string_view extra, bool plainName)
{
    if (!plainName)
        return { "not a plain file name" };
    if (info.flag & kFlagEncrypted)
        return { "encrypted" };
    if (info.compression_method != kMethodStored && info.compression_method != kMethodDeflate)
        return { "compressed neither stored nor deflate" };
    // The unzip library reads an entry by the packed size of its directory record; one given only
    // in the zip64 field would make it read past the entry.
    if (info.compressed_size == kZip64Size)
        return { "packed size only in a zip64 field, which is not read" };
    if (info.uncompressed_size != kZip64Size)
        return { nullptr, info.uncompressed_size };
    std::optional<std::uint64_t> size = zip64UnpackedSize(extra);
    if (!size)
        return { "zip64 size missing" };
    return { nullptr, *size };
}

// A folder inside the question folder that a pack is unpacked into; locked while it exists, so that
// a cleanup never takes it for a leftover, and removed with what is left in it at the end.
class StagingFolder {
public:
    explicit StagingFolder(const std::string& parent)
        : lock(MultiTransfer::createTemporaryFolder(parent, path))
    {
    }
    ~StagingFolder()
    {
        if (!path.empty()) {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
        if (lock >= 0)
            ::close(lock);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool made() const { return lock >= 0; }
    // Ends in "/".
    const std::string& folder() const { return path; }

private:
    std::string path;
    int lock;
};

// Copies the archive's current entry to `destination`, checking the bytes against the size and
// checksum of the directory. Returns false when unpacking must stop; the reason has been logged.
bool unpackCurrentEntry(unzFile archive, const std::string& archivePath, const std::string& destination,
                        const unz_file_info64& info, std::uint64_t expectedSize, std::uint64_t& budget)
{
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        stage::log("can not open file %s", destination.c_str());
        return false;
    }
    std::FILE* output = std::fopen(destination.c_str(), "wb");
    if (!output) {
        stage::log("can not open destination file %s", destination.c_str());
        unzCloseCurrentFile(archive);
        return false;
    }
    auto abandon = [&] {
        std::fclose(output);
        unzCloseCurrentFile(archive);
        return false;
    };

    std::vector<char> buffer(kReadChunk);
    std::uint64_t size = 0;
    uLong checksum = crc32(0, nullptr, 0);
    for (;;) {
        int read = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read == 0)
            break;
        if (read < 0) {
            stage::log("can not read zip file %s, error code is %d", archivePath.c_str(), read);
            return abandon();
        }
        if (static_cast<std::uint64_t>(read) > budget) {
            stage::log("zip file %s unpacks to more than %llu bytes, stopped", archivePath.c_str(),
                       static_cast<unsigned long long>(ZuQuestionFileDownloader::unpackLimits().maxUnpackedBytes));
            return abandon();
        }
        budget -= static_cast<std::uint64_t>(read);
        size += static_cast<std::uint64_t>(read);
        checksum = crc32(checksum, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(read));
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(read), output) != static_cast<std::size_t>(read)) {
            stage::log("can not write destination file %s", destination.c_str());
            return abandon();
        }
    }
    // The library checks the checksum only of an entry read to its declared end; a stream that ends
    // early, or bytes that differ, are caught here.
    if (size != expectedSize || checksum != info.crc) {
        stage::log("can not read zip file %s, error code is %d: %llu bytes with checksum %08lx, the directory "
                   "says %llu bytes with %08lx",
                   archivePath.c_str(), UNZ_CRCERROR, static_cast<unsigned long long>(size), checksum,
                   static_cast<unsigned long long>(expectedSize), info.crc);
        return abandon();
    }
    int closed = unzCloseCurrentFile(archive);
    if (closed != UNZ_OK) {
        stage::log("can not read zip file %s, error code is %d", archivePath.c_str(), closed);
        std::fclose(output);
        return false;
    }
    bool flushed = std::fflush(output) == 0;
    ::fchmod(::fileno(output), 0644);
    if (std::fclose(output) != 0 || !flushed) {
        stage::log("can not write destination file %s", destination.c_str());
        return false;
    }
    return true;
}

} // namespace

void ZuQuestionFileDownloader::setContentServerBase(std::string base)
{
    if (!base.empty() && base.back() != '/')
        base.push_back('/');
    std::lock_guard lock(settingsMutex());
    contentServerBase() = std::move(base);
}

std::string ZuQuestionFileDownloader::failureNotificationName(const std::string& name)
{
    return name + "_FAILED";
}

std::string ZuQuestionFileDownloader::getContentServerBase()
{
    {
        std::lock_guard lock(settingsMutex());
        if (!contentServerBase().empty())
            return contentServerBase();
    }
    if (const char* fromEnvironment = std::getenv("BONBRIX_CONTENT_BASE_URL"); fromEnvironment && *fromEnvironment) {
        std::string base = fromEnvironment;
        if (base.back() != '/')
            base.push_back('/');
        return base;
    }
    // The reference server's content below its default address.
    return "http://127.0.0.1:28080/content/";
}

ZuQuestionFileDownloader::UnpackLimits ZuQuestionFileDownloader::unpackLimits()
{
    std::lock_guard lock(settingsMutex());
    return sharedUnpackLimits();
}

void ZuQuestionFileDownloader::setUnpackLimits(UnpackLimits limits)
{
    std::lock_guard lock(settingsMutex());
    sharedUnpackLimits() = limits;
}

std::vector<std::string> ZuQuestionFileDownloader::choosePackPaths(const std::vector<std::string>& packList,
                                                                   std::int32_t level, bool chapterOpened)
{
    // The 0-based chapter of the player's current question (division truncates toward zero).
    std::int64_t chapter = (static_cast<std::int64_t>(level) - 1) / Question::kQuestionsPerChapter;
    std::int64_t first = chapterOpened ? chapter : chapter - 1;
    std::vector<std::string> chosen;
    for (std::int64_t index = first; index <= chapter + 1; ++index) {
        if (index >= 0 && index < static_cast<std::int64_t>(packList.size()))
            chosen.push_back(packList[static_cast<std::size_t>(index)]);
    }
    return chosen;
}

void ZuQuestionFileDownloader::downloadQuestions(const std::string& notificationName)
{
    Player* player = Player::shareInstance();
    std::int32_t level = static_cast<std::int32_t>(std::strtol(player->level.c_str(), nullptr, 10));
    std::vector<std::string> paths
        = choosePackPaths(GameData::shareInstance()->chapterFilesUrlList, level, player->chapterOpened);
    std::string base = getContentServerBase();
    std::vector<std::string> urls;
    urls.reserve(paths.size());
    for (const std::string& path : paths)
        urls.push_back(base + path);
    std::string folder = QuestionFileDownloaderProcedure::shareInstance()->resolveDownloadDir();
    startMultiDownload(std::move(urls), std::move(folder), notificationName);
}

void ZuQuestionFileDownloader::downloadFile(const std::string& path, const std::string& notificationName)
{
    std::string folder = QuestionFileDownloaderProcedure::shareInstance()->resolveDownloadDir();
    startMultiDownload({ getContentServerBase() + path }, std::move(folder), notificationName);
}

void ZuQuestionFileDownloader::startMultiDownload(std::vector<std::string> urls, std::string downloadDir,
                                                  std::string notificationName)
{
    std::vector<std::string> chapterFiles = chapterFilesOf(urls);
    auto job = std::make_shared<stage::MainThreadQueue::Job>("question pack download of " + std::to_string(urls.size())
                                                             + " addresses for " + notificationName);
    (void)DownloadThreads::start(
        [job, urls = std::move(urls), downloadDir = std::move(downloadDir),
         notificationName = std::move(notificationName), chapterFiles = std::move(chapterFiles)] {
            const stage::MainThreadQueue::Job::Scope results(*job);
            sendHttpsRequest(urls, downloadDir, notificationName, chapterFiles);
        },
        "question");
}

std::vector<std::string> ZuQuestionFileDownloader::chapterFilesOf(const std::vector<std::string>& urls)
{
    const std::vector<std::string>& packList = GameData::shareInstance()->chapterFilesUrlList;
    const std::string base = getContentServerBase();
    std::vector<std::string> files;
    files.reserve(urls.size());
    for (const std::string& url : urls) {
        auto found = std::find_if(packList.begin(), packList.end(),
                                  [&](const std::string& path) { return !path.empty() && base + path == url; });
        int chapterIndex = static_cast<int>(found - packList.begin());
        files.push_back(found == packList.end()
                            ? std::string()
                            : Question::questionFileName(chapterIndex * Question::kQuestionsPerChapter + 1));
    }
    return files;
}

std::string ZuQuestionFileDownloader::localFileName(std::string_view url)
{
    std::size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

bool ZuQuestionFileDownloader::isUsableLocalName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos
        && !startsWith(name, MultiTransfer::kTemporaryPrefix);
}

bool ZuQuestionFileDownloader::isPlainEntryName(std::string_view name)
{
    if (name.empty() || name == ".")
        return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos
        || name.find("..") != std::string_view::npos || name.find(':') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return false;
    return !startsWith(name, MultiTransfer::kTemporaryPrefix);
}

void ZuQuestionFileDownloader::sendHttpsRequest(const std::vector<std::string>& urls, const std::string& downloadDir,
                                                const std::string& notificationName,
                                                const std::vector<std::string>& chapterFiles)
{
    // The first address is the pack the waiting screen needs; the others are fetched ahead.
    constexpr int kNeeded = 0;
    auto post = [&](bool neededPresent) {
        NotificationHandler::postNotificationOnMainThread(neededPresent ? notificationName
                                                                        : failureNotificationName(notificationName));
    };
    if (downloadDir.empty()) {
        stage::log("no folder to download question packs into");
        post(urls.empty());
        return;
    }
    MultiTransfer::removeStaleTemporaryFiles(downloadDir);
    if (std::string questionDir = Question::shareInstance()->getQuestionDir(); !questionDir.empty()) {
        if (questionDir.back() != '/')
            questionDir += '/';
        if (questionDir != downloadDir)
            MultiTransfer::removeStaleTemporaryFiles(questionDir);
    }

    MultiTransfer transfer(MultiTransfer::defaultLimits());
    bool neededPresent = true;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        std::string name = localFileName(urls[i]);
        if (!isUsableLocalName(name)) {
            // Nothing can be fetched for it; the request goes on as if it were present.
            stage::log("question pack address %s names no file, skipped", urls[i].c_str());
            continue;
        }
        if (fileCanBeRead(downloadDir + name))
            continue;
        bool queued = transfer.addPending(urls[i], static_cast<int>(i), downloadDir);
        if (static_cast<int>(i) == kNeeded)
            neededPresent = false;
        if (!queued)
            stage::log("question pack %s not fetched", urls[i].c_str());
    }

    transfer.run([&](const MultiTransfer::Entry& entry, bool succeeded, int) {
        if (!succeeded)
            return;
        // Unpacked before the archive takes its name: the archive marks the pack as downloaded, so
        // it appears only once the pack's files are in place. One that does not unpack is removed,
        // and the next request fetches the pack again.
        auto index = static_cast<std::size_t>(entry.index);
        const std::string chapterFile = index < chapterFiles.size() ? chapterFiles[index] : std::string();
        if (!uncompress(entry.temporaryPath, chapterFile)) {
            stage::log("removed the download of %s, which did not unpack; it is fetched again next time",
                       entry.url.c_str());
            ::unlink(entry.temporaryPath.c_str());
            return;
        }
        std::string archivePath = downloadDir + localFileName(entry.url);
        if (std::rename(entry.temporaryPath.c_str(), archivePath.c_str()) != 0) {
            stage::log("can not move downloaded file to %s: %s", archivePath.c_str(), std::strerror(errno));
            ::unlink(entry.temporaryPath.c_str());
            return;
        }
        if (entry.index == kNeeded)
            neededPresent = true;
    });
    // Once per request, after every transfer of it has ended and every archive has been unpacked.
    post(neededPresent);
}

bool ZuQuestionFileDownloader::uncompress(const std::string& archivePath)
{
    return uncompress(archivePath, std::string());
}

bool ZuQuestionFileDownloader::uncompress(const std::string& archivePath, const std::string& chapterFile)
{
    Archive archive(unzOpen(archivePath.c_str()));
    if (!archive) {
        stage::log("can not open downloaded zip file %s", archivePath.c_str());
        return false;
    }
    unz_global_info globalInfo;
    if (unzGetGlobalInfo(archive.get(), &globalInfo) != UNZ_OK) {
        stage::log("can not read file global info of %s", archivePath.c_str());
        return false;
    }
    std::string folder = Question::shareInstance()->getQuestionDir();
    if (folder.empty()) {
        stage::log("can not open destination file %s: no question folder", archivePath.c_str());
        return false;
    }
    if (folder.back() != '/')
        folder += '/';
    UnpackLimits limits = unpackLimits();
    if (globalInfo.number_entry > limits.maxEntries) {
        stage::log("zip file %s holds %lu entries, more than %llu, not unpacked", archivePath.c_str(),
                   globalInfo.number_entry, static_cast<unsigned long long>(limits.maxEntries));
        return false;
    }
    // Nothing reaches the question folder before the whole pack has been read.
    StagingFolder staging(folder);
    if (!staging.made()) {
        stage::log("can not open destination file %s: %s", folder.c_str(), std::strerror(errno));
        return false;
    }

    std::uint64_t budget = limits.maxUnpackedBytes;
    std::set<std::string> written;
    std::vector<char> extra(kExtraFieldBuffer);
    for (uLong i = 0; i < globalInfo.number_entry; ++i) {
        unz_file_info64 info;
        char name[kEntryNameBuffer];
        if (unzGetCurrentFileInfo64(archive.get(), &info, name, sizeof name, extra.data(), extra.size(), nullptr, 0)
            != UNZ_OK) {
            stage::log("can not read file info");
            return false;
        }
        bool nameFits = info.size_filename < sizeof name;
        std::string_view entryName = nameFits ? std::string_view(name, info.size_filename) : std::string_view();
        std::string_view extraField(extra.data(), std::min<std::size_t>(info.size_file_extra, extra.size()));
        EntryCheck check = checkEntry(info, extraField, nameFits && isPlainEntryName(entryName));
        if (const char* refusal = check.refusal) {
            // Archives hold plain files, stored or deflated: anything else would land outside the
            // question folder or come out as packed bytes.
            stage::log("skipped zip entry %s of %s: %s", nameFits ? name : "(name too long)", archivePath.c_str(),
                       refusal);
        } else if (check.size > budget) {
            stage::log("zip file %s unpacks to more than %llu bytes, stopped", archivePath.c_str(),
                       static_cast<unsigned long long>(limits.maxUnpackedBytes));
            return false;
        } else if (!unpackCurrentEntry(archive.get(), archivePath, staging.folder() + std::string(entryName), info,
                                       check.size, budget)) {
            return false;
        } else {
            written.insert(std::string(entryName));
        }
        if (i + 1 < globalInfo.number_entry && unzGoToNextFile(archive.get()) != UNZ_OK) {
            stage::log("can not read next file");
            return false;
        }
    }
    if (chapterFile.empty() ? written.empty() : written.count(chapterFile) == 0) {
        stage::log("zip file %s brings no %s, not unpacked", archivePath.c_str(),
                   chapterFile.empty() ? "file" : chapterFile.c_str());
        return false;
    }
    // The chapter file goes last: while it is missing the pack counts as missing.
    std::vector<std::string> order(written.begin(), written.end());
    std::stable_partition(order.begin(), order.end(), [&](const std::string& name) { return name != chapterFile; });
    for (const std::string& name : order) {
        if (std::rename((staging.folder() + name).c_str(), (folder + name).c_str()) != 0) {
            stage::log("can not open destination file %s: %s", (folder + name).c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool ZuQuestionFileDownloader::createDirectory(const std::string& path)
{
    mode_t previous = ::umask(0);
    int made = ::mkdir(path.c_str(), 0777);
    int error = errno;
    ::umask(previous);
    if (made == 0)
        return true;
    struct stat status;
    return error == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
