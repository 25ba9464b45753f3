// Properties of the pictures that a player relies on: a pressed button looks pressed, an eaten
// piece has a bite out of it, the map pictures differ from one another.
#include "AssetTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

using assettest::assetPath;
using assettest::manifest;

namespace {

struct Stats {
    double luminance = 0; // mean over opaque-ish pixels, 0..255
    double coverage = 0; // share of pixels with alpha above one half
    std::uint64_t hash = 0; // of all pixel values
};

Stats stats(const std::string& name)
{
    Stats s;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(assetPath(name).c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        ADD_FAILURE() << name << " does not decode";
        return s;
    }
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    double sum = 0;
    long opaque = 0;
    s.hash = 1469598103934665603ULL;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = row[x];
            s.hash = (s.hash ^ p) * 1099511628211ULL;
            unsigned a = p >> 24;
            if (a < 128)
                continue;
            ++opaque;
            // Premultiplied; undo it for the brightness.
            double r = ((p >> 16) & 0xff) * 255.0 / a, g = ((p >> 8) & 0xff) * 255.0 / a, b = (p & 0xff) * 255.0 / a;
            sum += 0.299 * r + 0.587 * g + 0.114 * b;
        }
    }
    s.luminance = opaque ? sum / double(opaque) : 0;
    s.coverage = double(opaque) / (double(w) * h);
    cairo_surface_destroy(surface);
    return s;
}

// The pressed partner of a normal picture, by the game's two naming habits.
std::string pressedPartner(const std::string& name)
{
    const std::string normal = "_normal.png";
    if (name.size() > normal.size() && name.compare(name.size() - normal.size(), normal.size(), normal) == 0)
        return name.substr(0, name.size() - normal.size()) + "_pressed.png";
    return name.substr(0, name.size() - 4) + "_pressed.png";
}

} // namespace

TEST(LookTests, EveryPressedPictureIsDarkerThanItsNormalOne)
{
    std::set<std::string> names;
    for (const auto& entry : manifest())
        names.insert(entry.name);
    int pairs = 0;
    for (const auto& entry : manifest()) {
        if (entry.kind != "picture" || entry.name.find("_pressed") != std::string::npos)
            continue;
        std::string pressed = pressedPartner(entry.name);
        if (!names.count(pressed))
            continue;
        // The game-over button uses its pressed picture for the inactive state too; it is a pair
        // all the same.
        ++pairs;
        Stats up = stats(entry.name), down = stats(pressed);
        EXPECT_LT(down.luminance, up.luminance - 8) << pressed << " does not look pressed next to " << entry.name;
    }
    EXPECT_GT(pairs, 30);
}

TEST(LookTests, AnEatenPieceHasABiteOutOfIt)
{
    Stats whole = stats("button_chocolate.png"), eaten = stats("button_chocolate_selected.png");
    EXPECT_LT(eaten.coverage, whole.coverage - 0.08);
}

TEST(LookTests, TheTwentyChapterMapsDifferFromEachOther)
{
    std::set<std::uint64_t> seen;
    std::set<long> brightness;
    for (int i = 0; i < 20; ++i) {
        Stats s = stats("view_chapter_map_" + std::to_string(i) + ".png");
        EXPECT_TRUE(seen.insert(s.hash).second) << "map " << i << " repeats another map";
        EXPECT_GT(s.coverage, 0.99) << "map " << i << " has holes";
        brightness.insert(long(s.luminance / 4));
    }
    // Not only different pixels: different looks.
    EXPECT_GE(brightness.size(), 10u);
}

TEST(LookTests, AnimationFramesDiffer)
{
    std::set<std::uint64_t> loading, dots;
    for (int i = 1; i <= 5; ++i)
        loading.insert(stats("animation_loading_0" + std::to_string(i) + ".png").hash);
    for (int i = 1; i <= 3; ++i)
        dots.insert(stats("view_animatoion_dot_0" + std::to_string(i) + ".png").hash);
    EXPECT_EQ(loading.size(), 5u);
    EXPECT_EQ(dots.size(), 3u);
}
