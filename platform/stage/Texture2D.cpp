/*
 * Stores RGBA pixels and keeps process-wide atomic totals of live textures and their bytes. Both
 * factories store pixels through setPixels, which checks the size, adjusts the byte total, raises
 * the version and frees the backend copy in one go. The destructor takes the texture's share back
 * out of both totals.
 */
#include "stage/Texture2D.h"

#include <atomic>

namespace stage {

namespace {
// Textures are made on the main thread, but a decoded picture may be turned into one elsewhere.
std::atomic<std::size_t> liveTextures { 0 };
std::atomic<std::size_t> liveBytes { 0 };
} // namespace

Texture2D::Texture2D()
{
    liveTextures.fetch_add(1, std::memory_order_relaxed);
}

std::size_t Texture2D::liveCount()
{
    return liveTextures.load(std::memory_order_relaxed);
}

std::size_t Texture2D::livePixelBytes()
{
    return liveBytes.load(std::memory_order_relaxed);
}

bool Texture2D::validSize(int w, int h, std::size_t bytes)
{
    // The side checks run first, so no negative side reaches the casts, and the largest product is
    // 8192 * 8192 * 4 = 268435456 bytes.
    return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide
        && bytes == static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
}

Texture2D* Texture2D::create(int width, int height, std::vector<uint8_t> rgbaPixels)
{
    auto* texture = new Texture2D();
    const bool ok = texture->setPixels(width, height, std::move(rgbaPixels));
    return autoreleaseIfInitialised(texture, ok);
}

Texture2D* Texture2D::createFilled(int width, int height, Color4B color)
{
    // Checked before allocating, because a negative side cast to size_t would ask for an enormous
    // buffer.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    return create(width, height, std::move(pixels));
}

Texture2D::~Texture2D()
{
    liveTextures.fetch_sub(1, std::memory_order_relaxed);
    liveBytes.fetch_sub(pixels.size(), std::memory_order_relaxed);
    releaseBackendHandle();
}

bool Texture2D::setPixels(int newWidth, int newHeight, std::vector<uint8_t> rgbaPixels)
{
    if (!validSize(newWidth, newHeight, rgbaPixels.size()))
        return false;
    width = newWidth;
    height = newHeight;
    // The old size must be subtracted before the move below replaces the buffer.
    liveBytes.fetch_sub(pixels.size(), std::memory_order_relaxed);
    liveBytes.fetch_add(rgbaPixels.size(), std::memory_order_relaxed);
    pixels = std::move(rgbaPixels);
    ++version;
    releaseBackendHandle();
    return true;
}

void Texture2D::setBackendHandle(void* handle, BackendRelease release, uint64_t uploadedVersion)
{
    // Storing the same handle again only updates its release function and version.
    if (handle != backendHandle)
        releaseBackendHandle();
    backendHandle = handle;
    backendRelease = release;
    backendVersion = uploadedVersion;
}

void Texture2D::releaseBackendHandle()
{
    // The slot is emptied before the release function runs, so a nested call finds nothing to free
    // twice.
    void* handle = backendHandle;
    BackendRelease release = backendRelease;
    backendHandle = nullptr;
    backendRelease = nullptr;
    backendVersion = 0;
    if (handle && release)
        release(handle);
}

} // namespace stage
