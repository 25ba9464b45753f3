#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stage {

// A decoded picture: RGBA8 pixels, 4 bytes per pixel, rows from the top, no padding, straight
// (not premultiplied) alpha. A plain value; decoding may run on any thread.
class Image {
public:
    // Largest width or height accepted from a file; a picture past it is refused as damaged.
    static constexpr int maxSide = 8192;

    Image() = default;
    // A picture of the given size filled with one colour. Sizes below 0 count as 0.
    Image(int width, int height, std::uint32_t rgba = 0);

    // Decodes a PNG or JPEG file. On failure returns nothing and, when `error` is given, writes
    // a one-line reason there. Thread-safe.
    [[nodiscard]] static std::optional<Image> load(const std::string& path, std::string* error = nullptr);
    // Decodes a PNG or JPEG held in memory, as `load` does.
    [[nodiscard]] static std::optional<Image> decode(const std::uint8_t* data, std::size_t size,
                                                     std::string* error = nullptr);

    // Writes the picture as a PNG file; false (with a reason in `error`) when it could not.
    [[nodiscard]] bool savePng(const std::string& path, std::string* error = nullptr) const;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool empty() const { return width == 0 || height == 0; }
    const std::vector<std::uint8_t>& getPixels() const { return pixels; }
    std::vector<std::uint8_t>& getPixels() { return pixels; }
    // Moves the pixels out, leaving an empty picture.
    std::vector<std::uint8_t> takePixels();

    // The pixel at (x, y) as 0xRRGGBBAA; 0 outside the picture.
    std::uint32_t pixelAt(int x, int y) const;

private:
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

} // namespace stage
