#pragma once

#include "stage/Geometry.h"
#include "stage/Ref.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stage {

// An image in memory: RGBA8 pixels, rows from the top, width * height * 4 bytes.
//
// A drawing backend may keep its own copy (a GPU texture) in the backend slot: it stores a
// handle and the function that frees it, and compares `getPixelsVersion` with the version it
// uploaded to notice changed pixels. The slot is freed when the texture is destroyed or the
// pixels are replaced.
class Texture2D : public Ref {
public:
    // Largest accepted width or height, in pixels.
    static constexpr int kMaxSide = 8192;

    // A texture of the given pixels, autoreleased; null when a side is not in 1..kMaxSide or the
    // pixel buffer does not hold exactly width * height * 4 bytes.
    static Texture2D* create(int width, int height, std::vector<uint8_t> rgbaPixels);
    // A texture of one colour, autoreleased (same size limits).
    static Texture2D* createFilled(int width, int height, Color4B color);

    // Textures alive now and the bytes of their pixels (their backend copies not counted).
    static std::size_t liveCount();
    static std::size_t livePixelBytes();

    int getPixelsWide() const { return width; }
    int getPixelsHigh() const { return height; }
    // Size in design points (one pixel per point).
    Size getContentSize() const { return { static_cast<float>(width), static_cast<float>(height) }; }
    const std::vector<uint8_t>& getPixels() const { return pixels; }
    // Replaces the pixels (same limits as create); false leaves the texture as it was.
    [[nodiscard]] bool setPixels(int newWidth, int newHeight, std::vector<uint8_t> rgbaPixels);
    uint64_t getPixelsVersion() const { return version; }

    // Where the image came from (a full path set by whoever loaded it), for diagnostics and reloads.
    const std::string& getPath() const { return path; }
    void setPath(std::string newPath) { path = std::move(newPath); }

    using BackendRelease = void (*)(void* handle);
    void setBackendHandle(void* handle, BackendRelease release, uint64_t uploadedVersion);
    void* getBackendHandle() const { return backendHandle; }
    uint64_t getBackendVersion() const { return backendVersion; }
    void releaseBackendHandle();

protected:
    Texture2D();
    ~Texture2D() override;

private:
    static bool validSize(int width, int height, std::size_t bytes);

    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint64_t version = 1;
    std::string path;
    void* backendHandle = nullptr;
    BackendRelease backendRelease = nullptr;
    uint64_t backendVersion = 0;
};

} // namespace stage
