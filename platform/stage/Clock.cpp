/*
 * Reads the time of day and lets another clock stand in for it. The setter and the scoped
 * installer write one shared pointer, and a null there selects a static system clock.
 */
#include "stage/Clock.h"

#include <cmath>
#include <sys/time.h>

namespace stage {

namespace {
Clock* installed = nullptr;
}

Clock& Clock::current()
{
    static SystemClock system;
    return installed ? *installed : system;
}

void Clock::setCurrent(Clock* clock)
{
    installed = clock;
}

double SystemClock::nowSeconds() const
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
}

int64_t SystemClock::millisecondsOfDay() const
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000 + static_cast<int64_t>(now.tv_usec) / 1000;
}

int64_t ManualClock::millisecondsOfDay() const
{
    // Rounds down, also below zero: -0.0005 seconds gives -1.
    return static_cast<int64_t>(std::floor(seconds * 1000.0));
}

ScopedClock::ScopedClock(Clock& clock)
    : previous(installed)
{
    installed = &clock;
}

// Nested scopes must end in reverse order for this to restore the right clock.
ScopedClock::~ScopedClock()
{
    installed = previous;
}

} // namespace stage
