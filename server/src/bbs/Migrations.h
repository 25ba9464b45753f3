#pragma once

#include <span>

namespace bbs {

// One schema step, written for each back end. The steps are numbered by their place in the list;
// a store records how many it has applied. Steps are never edited once released, only appended.
struct Migration {
    const char* sqlite;
    const char* postgresql;
};

std::span<const Migration> migrations();

} // namespace bbs
