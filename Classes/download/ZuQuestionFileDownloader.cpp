#include "download/ZuQuestionFileDownloader.h"

#include "download/DownloadThreads.h"
#include "download/MultiTransfer.h"
#include "download/QuestionFileDownloaderProcedure.h"
#include "frame/NotificationHandler.h"
#include "model/GameData.h"
#include "model/Player.h"
#include "model/Question.h"
#include "stage/Log.h"

#include <unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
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

// Copies the archive's current entry into `destination` through a temporary file next to it.
// Returns false when unpacking must stop; the reason has been logged.
bool unpackCurrentEntry(unzFile archive, const std::string& archivePath, const std::string& folder,
                        const std::string& entryName, std::uint64_t& budget)
{
    const std::string destination = folder + entryName;
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        stage::log("can not open file %s", entryName.c_str());
        return false;
    }
    std::string temporaryPath;
    std::FILE* output = MultiTransfer::createTemporaryFile(folder, temporaryPath);
    if (!output) {
        stage::log("can not open destination file %s", destination.c_str());
        unzCloseCurrentFile(archive);
        return false;
    }
    auto abandon = [&] {
        std::fclose(output);
        ::unlink(temporaryPath.c_str());
    };

    std::vector<char> buffer(kReadChunk);
    for (;;) {
        int read = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read == 0)
            break;
        if (read < 0) {
            stage::log("can not read zip file %s, error code is %d", archivePath.c_str(), read);
            abandon();
            unzCloseCurrentFile(archive);
            return false;
        }
        if (static_cast<std::uint64_t>(read) > budget) {
            stage::log("zip file %s unpacks to more than %llu bytes, stopped", archivePath.c_str(),
                       static_cast<unsigned long long>(ZuQuestionFileDownloader::unpackLimits().maxUnpackedBytes));
            abandon();
            unzCloseCurrentFile(archive);
            return false;
        }
        budget -= static_cast<std::uint64_t>(read);
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(read), output) != static_cast<std::size_t>(read)) {
            stage::log("can not write destination file %s", destination.c_str());
            abandon();
            unzCloseCurrentFile(archive);
            return false;
        }
    }
    // Closing the entry checks its CRC: a damaged entry never replaces an older copy.
    int closed = unzCloseCurrentFile(archive);
    if (closed != UNZ_OK) {
        stage::log("can not read zip file %s, error code is %d", archivePath.c_str(), closed);
        abandon();
        return false;
    }
    bool flushed = std::fflush(output) == 0;
    ::fchmod(::fileno(output), 0644);
    bool closedOutput = std::fclose(output) == 0;
    if (!flushed || !closedOutput || std::rename(temporaryPath.c_str(), destination.c_str()) != 0) {
        stage::log("can not open destination file %s", destination.c_str());
        ::unlink(temporaryPath.c_str());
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
    auto* arguments
        = new QuestionDownloaderArguments { std::move(urls), std::move(downloadDir), std::move(notificationName) };
    pthread_t thread;
    if (!DownloadThreads::start(&ZuQuestionFileDownloader::ThreadFunction, arguments, "question", thread)) {
        delete arguments;
        return;
    }
    lastThread = thread;
}

void* ZuQuestionFileDownloader::ThreadFunction(void* data)
{
    pthread_detach(pthread_self());
    std::unique_ptr<QuestionDownloaderArguments> arguments(static_cast<QuestionDownloaderArguments*>(data));
    sendHttpsRequest(arguments->urls, arguments->downloadDir, arguments->notificationName);
    arguments.reset();
    DownloadThreads::ended();
    return nullptr;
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
                                                const std::string& notificationName)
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
        std::string archivePath = downloadDir + localFileName(entry.url);
        if (std::rename(entry.temporaryPath.c_str(), archivePath.c_str()) != 0) {
            stage::log("can not move downloaded file to %s: %s", archivePath.c_str(), std::strerror(errno));
            ::unlink(entry.temporaryPath.c_str());
            return;
        }
        // An archive that does not unpack whole is removed, so that the pack counts as missing and the
        // next request fetches it again instead of taking the damaged copy as downloaded.
        if (!uncompress(archivePath)) {
            stage::log("removed %s, which did not unpack; it is fetched again next time", archivePath.c_str());
            ::unlink(archivePath.c_str());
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

    std::uint64_t budget = limits.maxUnpackedBytes;
    for (uLong i = 0; i < globalInfo.number_entry; ++i) {
        unz_file_info info;
        char name[kEntryNameBuffer];
        if (unzGetCurrentFileInfo(archive.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            stage::log("can not read file info");
            return false;
        }
        bool nameFits = info.size_filename < sizeof name;
        std::string_view entryName = nameFits ? std::string_view(name, info.size_filename) : std::string_view();
        if (!nameFits || !isPlainEntryName(entryName)) {
            // Archives hold plain files; anything else would land outside the question folder.
            stage::log("skipped zip entry %s of %s: not a plain file name", nameFits ? name : "(name too long)",
                       archivePath.c_str());
        } else if (info.uncompressed_size > budget) {
            stage::log("zip file %s unpacks to more than %llu bytes, stopped", archivePath.c_str(),
                       static_cast<unsigned long long>(limits.maxUnpackedBytes));
            return false;
        } else if (!unpackCurrentEntry(archive.get(), archivePath, folder, std::string(entryName), budget)) {
            return false;
        }
        if (i + 1 < globalInfo.number_entry && unzGoToNextFile(archive.get()) != UNZ_OK) {
            stage::log("can not read next file");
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
