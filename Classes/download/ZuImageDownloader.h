#pragma once

#include "stage/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

// The object of a picture notification: which address of the request has arrived.
class ImageNotificationData : public stage::Ref {
public:
    ImageNotificationData(std::int32_t index, std::string url)
        : index(index)
        , url(std::move(url))
    {
    }

    // The address's position in the request's list.
    std::int32_t index;
    std::string url;
};

// Fetches pictures by address on a background thread, several at once, into a file cache named
// by the MD5 digest of each address (32 lower-case hex digits, no extension), and announces each
// picture as soon as it is in the cache. Screens ask getImageCacheFilePath first and start a
// download for what is missing.
//
// getImageCacheFilePath and startMultiDownload run on the main thread (the cache lookup is safe on
// any thread); sendHttpsRequest runs on the download thread.
class ZuImageDownloader : public stage::Ref {
public:
    // The cached picture of `url` (writable folder + digest) when that file exists, else
    // `fallback` unchanged.
    static std::string getImageCacheFilePath(const std::string& url, const std::string& fallback);
    // Starts a download thread (DownloadThreads::start) on sendHttpsRequest with the values;
    // returns at once. The request is a job of the main-thread queue until its thread ends; its
    // pictures' notifications run in the order of their indexes among what one drain hands over.
    static void startMultiDownload(std::vector<std::string> urls, std::string downloadDir,
                                   std::string notificationName);

    // Empty and cached addresses are skipped; the others are fetched at once. Each picture that
    // arrives is renamed to its cache name and announced with an ImageNotificationData (its
    // index and address), in completion order. Only a body that is a PNG or JPEG picture (by its
    // first bytes; an empty one is none) counts as arrived. A failed transfer (network error, HTTP
    // error status, stall, the time cap, body too large, not a picture) caches nothing and
    // announces nothing. Nothing is posted for the request as a whole. Leftover temporary files of
    // ended processes in `downloadDir` are removed first.
    static void sendHttpsRequest(const std::vector<std::string>& urls, const std::string& downloadDir,
                                 const std::string& notificationName);
};
