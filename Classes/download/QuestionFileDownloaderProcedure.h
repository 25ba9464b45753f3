#pragma once

#include "stage/Ref.h"

#include <string>

// Holds the folder in which downloaded question packs are kept, as the host reports it. One
// shared instance, created on first use and never freed. Main thread only.
class QuestionFileDownloaderProcedure : public stage::Ref {
public:
    static QuestionFileDownloaderProcedure* shareInstance();

    // The host's answer to DeviceInfoUtils::getSDcardPath. An empty path means the question
    // folder; either way downloadDir becomes the path followed by "/" (not doubled). Empty when
    // neither is known.
    void onGetSDcardPath(std::string path);

    // Asks the host for the storage path (it answers before the call returns) and hands back the
    // resulting download folder; the question folder when the host does not answer.
    std::string resolveDownloadDir();

    std::string getDownloadDir() const { return downloadDir; }

private:
    QuestionFileDownloaderProcedure() = default;

    // Ends in "/" unless empty.
    std::string downloadDir;
};
