#include "download/ZuImageDownloader.h"

#include "download/DownloadThreads.h"
#include "download/MultiTransfer.h"
#include "frame/NotificationHandler.h"
#include "model/MD5Checksum.h"
#include "stage/FileUtils.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

bool fileCanBeRead(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// The bodies the texture loader reads: PNG and JPEG, known by their first bytes. Anything else that
// comes with a success status (a sign-in page of a captive portal, an empty 204, a body still
// compressed) is not a picture and must not be cached for good.
bool looksLikePicture(const MultiTransfer::Entry& entry)
{
    static constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
    static constexpr std::string_view kJpeg = "\xff\xd8\xff";
    std::string_view head = entry.head;
    return head.substr(0, kPng.size()) == kPng || head.substr(0, kJpeg.size()) == kJpeg;
}

std::string withTrailingSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string ZuImageDownloader::getImageCacheFilePath(const std::string& url, const std::string& fallback)
{
    std::string path = withTrailingSlash(stage::FileUtils::getInstance()->getWritablePath()) + md5(url);
    return fileCanBeRead(path) ? path : fallback;
}

void ZuImageDownloader::startMultiDownload(std::vector<std::string> urls, std::string downloadDir,
                                           std::string notificationName)
{
    auto job = std::make_shared<stage::MainThreadQueue::Job>("picture download of " + std::to_string(urls.size())
                                                             + " addresses for " + notificationName);
    (void)DownloadThreads::start(
        [job, urls = std::move(urls), downloadDir = std::move(downloadDir),
         notificationName = std::move(notificationName)] {
            const stage::MainThreadQueue::Job::Scope results(*job);
            sendHttpsRequest(urls, downloadDir, notificationName);
        },
        "picture");
}

void ZuImageDownloader::sendHttpsRequest(const std::vector<std::string>& urls, const std::string& downloadDir,
                                         const std::string& notificationName)
{
    std::string folder = withTrailingSlash(downloadDir);
    if (folder.empty()) {
        stage::log("no folder to download pictures into");
        return;
    }
    MultiTransfer::removeStaleTemporaryFiles(folder);
    MultiTransfer transfer(MultiTransfer::defaultLimits());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (urls[i].empty() || fileCanBeRead(folder + md5(urls[i])))
            continue;
        (void)transfer.addPending(urls[i], static_cast<int>(i), folder);
    }
    transfer.run([&](const MultiTransfer::Entry& entry, bool succeeded, int) {
        if (!succeeded)
            return;
        if (!looksLikePicture(entry)) {
            stage::log("download of %s failed: %llu bytes that are no PNG or JPEG picture", entry.url.c_str(),
                       static_cast<unsigned long long>(entry.received));
            ::unlink(entry.temporaryPath.c_str());
            return;
        }
        std::string cachePath = folder + md5(entry.url);
        if (std::rename(entry.temporaryPath.c_str(), cachePath.c_str()) != 0) {
            stage::log("can not move downloaded file to %s: %s", cachePath.c_str(), std::strerror(errno));
            ::unlink(entry.temporaryPath.c_str());
            return;
        }
        // Made on this thread and handed over whole: its count is never touched here again.
        auto data = stage::RefPtr<stage::Ref>::adopt(new ImageNotificationData(entry.index, entry.url));
        // In index order, not arrival order, among what reaches the main loop together.
        stage::MainThreadQueue::Job::Scope::placeNextPosts(static_cast<std::uint64_t>(entry.index));
        NotificationHandler::postNotificationOnMainThread(notificationName, std::move(data));
    });
}
