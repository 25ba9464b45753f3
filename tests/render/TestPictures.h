#pragma once

#include "stage/Image.h"

#include <filesystem>
#include <string>

namespace rendertest {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }
    const std::filesystem::path& folder() const { return path; }

private:
    std::filesystem::path path;
};

// A picture split into four coloured quadrants: top-left red, top-right green, bottom-left
// blue, bottom-right white with half alpha.
stage::Image quadrantPicture(int width, int height);

// Writes `image` to `path` as PNG or (for a .jpg name) JPEG; fails the test when it cannot.
void writePicture(const stage::Image& image, const std::string& path);

// True when the two colours (0xRRGGBBAA) differ by at most `tolerance` in every component.
bool near(std::uint32_t actual, std::uint32_t expected, int tolerance = 8);

std::string hex(std::uint32_t rgba);

} // namespace rendertest
