#pragma once

#include "model/Helper.h"
#include "model/User.h"

#include "stage/JsonTree.h"

#include <cstdint>
#include <string>
#include <vector>

// The player's current chapter as the user status reply describes it.
struct ChapterInfo {
    // Reads the chapter object. Helpers are read only while the chapter is closed: an opening paid
    // with an item is not kept as a helper but sets `by_prop`.
    void parse(const stage::JsonItem& object);

    int32_t chapter_id = -1;
    std::string chapter_name;
    bool opened = false;
    bool open_by_friend = false;
    // The people shown with the chapter.
    std::vector<User> headpic;
    // Friends who have helped open the chapter.
    std::vector<Helper> helpers;
    // At least one entry of the reply's helpers was an opening paid with an item.
    bool by_prop = false;
};
