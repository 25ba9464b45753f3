/*
 * Helpers shared by the rendering tests: a temporary folder that cleans up after itself, a picture
 * with four known quarters, and functions to write, compare and print pixels. Colours are packed
 * as red, green, blue, alpha from the top byte down.
 */
#include "TestPictures.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace rendertest {

ScratchFolder::ScratchFolder()
{
    // The process id keeps parallel test processes apart, and the counter keeps folders within one
    // process apart.
    static std::atomic<int> counter { 0 };
    path = std::filesystem::temp_directory_path()
        / ("bonbrix-render-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path);
}

ScratchFolder::~ScratchFolder()
{
    // With an error code, remove_all reports a failure instead of throwing, which a destructor
    // must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

stage::Image quadrantPicture(int width, int height)
{
    stage::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Halves round down: with a width of 5, columns 0 and 1 are left and 2 to 4 are right.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const std::uint32_t colour
                = !bottom ? (right ? 0x00ff00ffu : 0xff0000ffu) : (right ? 0xffffff80u : 0x0000ffffu);
            std::uint8_t* p = image.getPixels().data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            p[0] = std::uint8_t(colour >> 24);
            p[1] = std::uint8_t(colour >> 16);
            p[2] = std::uint8_t(colour >> 8);
            p[3] = std::uint8_t(colour);
        }
    }
    return image;
}

void writePicture(const stage::Image& image, const std::string& path)
{
    if (path.size() > 4 && path.substr(path.size() - 4) == ".jpg") {
        // The surface uses the picture's own bytes without copying them, so the image must outlive
        // it. Other paths fall through to PNG.
        SDL_Surface* surface
            = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.getPixels().data()), image.getWidth(),
                                                 image.getHeight(), 32, image.getWidth() * 4, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface, nullptr);
        const int result = IMG_SaveJPG(surface, path.c_str(), 95);
        // Freed before the check, because a failed ASSERT returns at once. That return leaves this
        // helper, not the calling test.
        SDL_FreeSurface(surface);
        ASSERT_EQ(result, 0) << IMG_GetError();
        return;
    }
    std::string error;
    ASSERT_TRUE(image.savePng(path, &error)) << error;
}

bool near(std::uint32_t actual, std::uint32_t expected, int tolerance)
{
    // Compares each byte, alpha included, on its own; a difference equal to the tolerance still
    // passes.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((actual >> shift) & 0xff);
        const int e = int((expected >> shift) & 0xff);
        if (std::abs(a - e) > tolerance)
            return false;
    }
    return true;
}

std::string hex(std::uint32_t rgba)
{
    // Eight digits and the terminator need 9 characters.
    char text[12];
    std::snprintf(text, sizeof text, "%08x", rgba);
    return text;
}

} // namespace rendertest
