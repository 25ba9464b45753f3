#pragma once

#include "stage/Geometry.h"
#include "stage/Image.h"
#include "stage/Renderer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace stage {

// The SDL2 drawing backend: a real window, or an offscreen picture drawn by SDL's software
// renderer (no display needed) from which screenshots are taken.
//
// The design space (y up, origin bottom-left) is scaled by beginFrame's scale into the output's
// pixels (y down). Every textured or filled rectangle is drawn as two triangles, so any affine
// node transform (scale, rotation, skew together) is exact. Textures are uploaded once and kept
// in the texture's backend slot until its pixels change. Main thread only.
class SdlRenderer : public Renderer {
public:
    struct Stats {
        std::uint64_t quads = 0; // rectangles drawn since creation
        std::uint64_t uploads = 0; // textures uploaded (first use or changed pixels)
        std::uint64_t skipped = 0; // draws left out (texture too large for the backend)
    };

    // An offscreen output of `width` x `height` pixels. Null with a reason in `error` when SDL
    // cannot make one.
    static std::unique_ptr<SdlRenderer> createOffscreen(int width, int height, std::string* error = nullptr);
    // A window of `width` x `height` pixels; prefers an accelerated renderer with vertical sync
    // and falls back to the software renderer. Null with a reason when there is no display.
    static std::unique_ptr<SdlRenderer> createWindow(const std::string& title, int width, int height,
                                                     std::string* error = nullptr);

    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void beginFrame(Size designSize, float scale) override;
    void endFrame() override;
    void fillRect(const AffineTransform& nodeToWorld, Size size, Color4B color) override;
    void drawTexture(Texture2D& texture, Rect sourceRect, const AffineTransform& nodeToWorld, Size destination,
                     Color4B tint) override;
    void pushClip(Rect world) override;
    void popClip() override;

    // The colour each frame starts from.
    void setClearColor(Color4B color) { clearColor = color; }

    // The output's pixels as last drawn. For a window, the frame that endFrame is about to show
    // is captured by saveScreenshotAtEndOfFrame; reading a window at other times gives whatever
    // its back buffer holds.
    [[nodiscard]] std::optional<Image> readPixels(std::string* error = nullptr);
    // Writes the last drawn frame as a PNG file.
    [[nodiscard]] bool saveScreenshot(const std::string& path, std::string* error = nullptr);
    // For a window: the next endFrame writes its frame to `path` before showing it.
    void saveScreenshotAtEndOfFrame(const std::string& path) { pendingScreenshot = path; }

    int getPixelWidth() const;
    int getPixelHeight() const;
    bool isOffscreen() const;
    // The largest texture side the backend reports; 0 when it reports none (dummy drivers).
    int getMaxTextureSide() const;
    const Stats& getStats() const { return stats; }

private:
    struct Backend;
    explicit SdlRenderer(std::unique_ptr<Backend> backend);

    std::unique_ptr<Backend> backend;
    Color4B clearColor { 0, 0, 0, 255 };
    std::string pendingScreenshot;
    Stats stats;
};

} // namespace stage
