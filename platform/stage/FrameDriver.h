#pragma once

#include <functional>

namespace stage {

class Director;

// Drives the director's frame loop by hand, for headless runs and tests: no wall-clock time
// passes between frames, so what a test sees depends only on the steps it asks for.
class FrameDriver {
public:
    explicit FrameDriver(Director& director);
    FrameDriver();

    // One frame of `dt` seconds.
    void step(float dt);
    // round(seconds * fps) frames of 1/fps seconds each (at least one when seconds > 0).
    void stepFor(float seconds, int fps = 60);
    // Frames of 1/fps seconds until `done` is true (checked before each frame) or `maxSeconds`
    // of frame time have passed; true when `done` became true. A watchdog for waits in tests.
    bool stepUntil(const std::function<bool()>& done, float maxSeconds, int fps = 60);

    // Frames run through this driver, and their total time.
    unsigned long long framesRun() const { return frames; }
    double secondsRun() const { return seconds; }

    Director& getDirector() const { return director; }

    // Runs after every frame this driver steps, with the frame's time: the host's own per-frame
    // work, a test clock that moves with the frames. Empty by default.
    void setAfterFrame(std::function<void(float dt)> work) { afterFrame = std::move(work); }

private:
    Director& director;
    std::function<void(float)> afterFrame;
    unsigned long long frames = 0;
    double seconds = 0;
};

} // namespace stage
