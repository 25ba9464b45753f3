#pragma once

#include "stage/JsonTree.h"

#include <string>

// A person as replies describe them: display name, picture address and current question number.
// A value type: copies share nothing. Base of Helper, FacebookRequest and the persisted Player and
// GameData singletons.
class User {
public:
    User() = default;
    User(const User&) = default;
    User& operator=(const User&) = default;
    virtual ~User() = default;

    // Fills "name", "headpic" and "level" from one reply object.
    void parse(const stage::JsonItem& object);

    std::string name;
    std::string headpic;
    // The question number in decimal; question n lies in chapter (n - 1) / 40 + 1.
    std::string level;
};
