#pragma once

#include <string>

namespace stage {

class Director;
class FrameDriver;

// Writes the running scene as a PNG file of the director's frame size. With an SdlRenderer
// installed, its last drawn frame is saved; otherwise (the null renderer of headless runs) the
// scene is drawn once more, offscreen, in its current state — nothing is stepped. False with a
// reason in `error` when there is no running scene or the file cannot be written. Main thread only.
[[nodiscard]] bool saveScreenshot(Director& director, const std::string& path, std::string* error = nullptr);
[[nodiscard]] bool saveScreenshot(const FrameDriver& driver, const std::string& path, std::string* error = nullptr);

} // namespace stage
