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

private:
    OpenChapterAPI();

    std::vector<std::string> questionOrder;
};
