#pragma once

#include <string>

namespace pack {

// Renders a picture file to a square PNG of size x size pixels: an SVG drawn to fill the square
// (its own aspect kept), a PNG scaled to fit and centred, on a transparent background. The same
// file and size always give the same bytes.
[[nodiscard]] bool renderPicture(const std::string& path, int size, std::string& png, std::string& error);

// Width and height from a PNG's header; false when the bytes are not a PNG.
bool pngSize(const std::string& png, int& width, int& height);

} // namespace pack
