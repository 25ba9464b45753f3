#pragma once

#include "model/User.h"

#include <cstdint>

// A request from a friend waiting for the player (a bite, an opening, a gift ...).
class FacebookRequest : public User {
public:
    // Reads "id", "action", "type", "amount", "name", "headpic", "time", "title", "subtitle", then
    // ticks the request (`selected`). "level" is not read.
    void parse(const stage::JsonItem& object);

    std::string id;
    // "bite", "open", "bite_help", "system_bite_help", "gift", or a kind the game does not know.
    std::string action;
    std::string type;
    std::string title;
    std::string subtitle;
    int32_t amount = 0;
    // Larger is newer; -1 when the reply gave none.
    int32_t time = -1;
    // Ticked for approval in the friend list.
    bool selected = true;
};

// Newest first: true when a's time stamp is greater than b's. Equal stamps have no set order.
bool facebookrequest_cmp_by_timestamp(const FacebookRequest& a, const FacebookRequest& b);
