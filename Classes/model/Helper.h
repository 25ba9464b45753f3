#pragma once

#include "model/User.h"

// A friend who helped open a chapter, or an opening paid with an item (`by_prop`).
class Helper : public User {
public:
    // Everything User::parse reads, then "by_prop".
    void parse(const stage::JsonItem& object);

    bool by_prop = false;
};
