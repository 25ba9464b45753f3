#pragma once

#include "api/APIBase.h"

#include <string>
#include <vector>

// Opens the next chapter on the server ("game/open_chapter") and returns its question order.
class OpenChapterAPI : public APIBase {
public:
    static OpenChapterAPI* create();
    void start() override;
    void onSidErrorHandle() override;
    void parse(stage::HttpClient* client, stage::HttpResponse* response);

    std::vector<std::string> getQuestionOrder() const { return questionOrder; }
    // What a completed opening leaves, each saved: the question bank holds the reply's order, the
    // profile's chapter is open, and the mark of a chapter paid for but not opened yet is gone.
    void keepOpenedChapter() const;

private:
    OpenChapterAPI();

    std::vector<std::string> questionOrder;
};
