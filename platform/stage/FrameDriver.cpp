/*
 * Runs the director's main loop for a counted number of frames, each passing through step, which
 * updates the totals before it calls the after-frame work.
 */
#include "stage/FrameDriver.h"

#include "stage/Director.h"

#include <algorithm>
#include <cmath>

namespace stage {

FrameDriver::FrameDriver(Director& director)
    : director(director)
{
}

FrameDriver::FrameDriver()
    : FrameDriver(Director::getInstance())
{
}

void FrameDriver::step(float dt)
{
    director.mainLoop(dt);
    ++frames;
    seconds += dt;
    if (afterFrame)
        afterFrame(dt);
}

void FrameDriver::stepFor(float totalSeconds, int fps)
{
    if (totalSeconds <= 0 || fps <= 0)
        return;
    // 0.01 seconds at 60 fps rounds 0.6 to 1 frame; 0.005 seconds rounds 0.3 to 0 and is raised to
    // 1.
    const auto count = std::max(1LL, std::llround(static_cast<double>(totalSeconds) * fps));
    const float dt = 1.0f / static_cast<float>(fps);
    for (long long i = 0; i < count; ++i)
        step(dt);
}

bool FrameDriver::stepUntil(const std::function<bool()>& done, float maxSeconds, int fps)
{
    if (fps <= 0)
        return done();
    const float dt = 1.0f / static_cast<float>(fps);
    const auto limit = std::llround(static_cast<double>(std::max(0.0f, maxSeconds)) * fps);
    for (long long i = 0; i < limit; ++i) {
        if (done())
            return true;
        step(dt);
    }
    // Catches a condition that the last allowed frame made true.
    return done();
}

} // namespace stage
