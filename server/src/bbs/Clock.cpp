/*
 * Reads the system clock as whole seconds, dropping any fraction of one.
 */
#include "bbs/Clock.h"

#include <chrono>

namespace bbs {

std::int64_t SystemClock::nowSeconds() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace bbs
