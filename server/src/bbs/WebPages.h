#pragma once

#include "bbs/Accounts.h"

namespace bbs {

// The small HTML pages the game opens in a browser. Everything that came from outside is escaped.
class WebPages {
public:
    explicit WebPages(ServerContext& context)
        : ctx(context)
    {
    }

    Reply terms();
    Reply giftList(const Form& query);
    Reply feedbackForm(const Form& query);
    Reply feedbackSubmit(const Form& form);
    Reply sharedContent(const Form& query);

private:
    ServerContext& ctx;
};

} // namespace bbs
