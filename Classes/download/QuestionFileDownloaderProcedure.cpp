#include "download/QuestionFileDownloaderProcedure.h"

#include "frame/Callbacks.h"
#include "frame/DeviceInfoUtils.h"
#include "model/Question.h"

QuestionFileDownloaderProcedure* QuestionFileDownloaderProcedure::shareInstance()
{
    static QuestionFileDownloaderProcedure* instance = new QuestionFileDownloaderProcedure;
    return instance;
}

void QuestionFileDownloaderProcedure::onGetSDcardPath(std::string path)
{
    if (path.empty())
        path = Question::shareInstance()->getQuestionDir();
    // With no question folder either there is no folder at all (never the root "/").
    if (!path.empty() && path.back() != '/')
        path += '/';
    downloadDir = std::move(path);
}

std::string QuestionFileDownloaderProcedure::resolveDownloadDir()
{
    // A host that lacks the method never answers: the archives then go to the question folder,
    // as for an empty answer, instead of to whatever folder an earlier answer named.
    downloadDir.clear();
    DeviceInfoUtils::getSDcardPath(
        new StringCallback<QuestionFileDownloaderProcedure>(this, &QuestionFileDownloaderProcedure::onGetSDcardPath));
    if (downloadDir.empty())
        onGetSDcardPath(std::string());
    return downloadDir;
}
