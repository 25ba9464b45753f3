/*
 * Draws the stage's rectangles and textures through SDL, into a window or a memory surface. A
 * creation function fills a Backend with the SDL objects, and each frame runs beginFrame, the draw
 * and clip calls, then endFrame, which shows or flushes the result. beginFrame sets the scale and
 * output size that both coordinate conversion and clipping depend on, so it comes first. Textures
 * are uploaded on first draw and cached in a handle that the Texture2D holds; a token shared with
 * the Backend tells whether that handle's renderer still exists. Nested clips form a stack whose
 * top is applied to SDL.
 */
#include "stage/SdlRenderer.h"

#include "stage/Log.h"
#include "stage/Texture2D.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace stage {

namespace {

constexpr std::uint32_t handleMagic = 0x5d1e7e47;

// What a texture's backend slot holds for this backend. The owner token expires with the
// renderer, whose destruction frees its SDL textures itself; a stale handle is then only deleted.
struct TextureHandle {
    std::uint32_t magic = handleMagic;
    SDL_Texture* texture = nullptr;
    const void* owner = nullptr;
    std::weak_ptr<int> ownerAlive;
};

// Passed to setBackendHandle as the way to free a handle. Once the token has expired, the SDL
// texture belongs to the renderer's own teardown, and destroying it here as well would free it
// twice.
void releaseHandle(void* opaque)
{
    auto* handle = static_cast<TextureHandle*>(opaque);
    if (!handle)
        return;
    if (!handle->ownerAlive.expired() && handle->texture)
        SDL_DestroyTexture(handle->texture);
    delete handle;
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

SDL_Color toSdl(Color4B color)
{
    return SDL_Color { color.r, color.g, color.b, color.a };
}

} // namespace

struct SdlRenderer::Backend {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr; // the offscreen picture
    SDL_Renderer* renderer = nullptr;
    // Set only when this object started the video subsystem, so that the destructor doesn't shut
    // it down under other users.
    bool ownsVideo = false;
    // The only lasting strong reference; handles keep weak ones, so dropping it marks them all as
    // stale.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    int maxTextureSide = 0;
    float scale = 1;
    int outputWidth = 0;
    int outputHeight = 0;
    std::vector<SDL_Rect> clips;
    bool clippedOut = false;
    bool reportedOversize = false;
    bool software = false;
    std::vector<std::uint8_t> uploadBuffer;

    // Also runs for a half-built Backend when a creation function fails, hence the null checks.
    // The token goes first so handles stop touching their textures; the renderer goes before the
    // surface or window it draws to, and the video subsystem last.
    ~Backend()
    {
        alive.reset();
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_FreeSurface(surface);
        if (window)
            SDL_DestroyWindow(window);
        if (ownsVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void readCapabilities()
    {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer, &info) == 0) {
            software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
            // Dummy and software drivers may report no limit at all; 0 then means "none known".
            const int limit = std::min(info.max_texture_width, info.max_texture_height);
            // The smaller limit counts: 8192 by 4096 gives 4096. When one is 0 the other is used,
            // and with both 0 the result is 0, which turns off the size check in drawTexture.
            maxTextureSide = limit > 0 ? limit : std::max(info.max_texture_width, info.max_texture_height);
        }
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    }

    // Flips y, because the design space grows upwards and the output downwards: at scale 2 and
    // height 640, world y 100 lands on 440, and y 0 on the bottom edge at 640.
    SDL_FPoint toPixels(Vec2 world) const
    {
        return SDL_FPoint { world.x * scale, float(outputHeight) - world.y * scale };
    }

    void applyClip()
    {
        if (clips.empty()) {
            clippedOut = false;
            SDL_RenderSetClipRect(renderer, nullptr);
            return;
        }
        const SDL_Rect& top = clips.back();
        // An empty clip is not handed to SDL; SDL's rectangle stays as it was, and clippedOut
        // makes fillRect and drawTexture return early instead.
        clippedOut = top.w <= 0 || top.h <= 0;
        if (!clippedOut)
            SDL_RenderSetClipRect(renderer, &top);
    }
};

SdlRenderer::SdlRenderer(std::unique_ptr<Backend> newBackend)
    : backend(std::move(newBackend))
{
}

SdlRenderer::~SdlRenderer() = default;

std::unique_ptr<SdlRenderer> SdlRenderer::createOffscreen(int width, int height, std::string* error)
{
    if (width < 1 || height < 1 || width > Image::maxSide || height > Image::maxSide) {
        setError(error, "offscreen size out of range");
        return nullptr;
    }
    auto backend = std::make_unique<Backend>();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // No display is needed: the dummy driver keeps SDL's video state valid without one.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        // Failure here is not fatal: ownsVideo stays false and the surface is tried anyway.
        backend->ownsVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    backend->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!backend->surface) {
        setError(error, std::string("cannot make the offscreen picture: ") + SDL_GetError());
        return nullptr;
    }
    backend->renderer = SDL_CreateSoftwareRenderer(backend->surface);
    if (!backend->renderer) {
        setError(error, std::string("cannot make the software renderer: ") + SDL_GetError());
        return nullptr;
    }
    backend->readCapabilities();
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(backend)));
}

std::unique_ptr<SdlRenderer> SdlRenderer::createWindow(const std::string& title, int width, int height,
                                                       std::string* error)
{
    auto backend = std::make_unique<Backend>();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            setError(error, std::string("no display: ") + SDL_GetError());
            return nullptr;
        }
        backend->ownsVideo = true;
    }
    backend->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                       SDL_WINDOW_SHOWN);
    if (!backend->window) {
        setError(error, std::string("cannot open a window: ") + SDL_GetError());
        return nullptr;
    }
    backend->renderer = SDL_CreateRenderer(backend->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!backend->renderer)
        backend->renderer = SDL_CreateRenderer(backend->window, -1, SDL_RENDERER_ACCELERATED);
    if (!backend->renderer)
        backend->renderer = SDL_CreateRenderer(backend->window, -1, SDL_RENDERER_SOFTWARE);
    if (!backend->renderer) {
        setError(error, std::string("cannot make a renderer: ") + SDL_GetError());
        return nullptr;
    }
    backend->readCapabilities();
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(std::move(backend)));
}

int SdlRenderer::getPixelWidth() const
{
    return backend->outputWidth;
}

int SdlRenderer::getPixelHeight() const
{
    return backend->outputHeight;
}

bool SdlRenderer::isOffscreen() const
{
    return backend->window == nullptr;
}

int SdlRenderer::getMaxTextureSide() const
{
    return backend->maxTextureSide;
}

// Clips left over from an unbalanced pushClip in the previous frame are dropped, so they can't cut
// into this one. A scale of zero or less falls back to 1.
void SdlRenderer::beginFrame(Size, float scale)
{
    // A window may have been resized since the last frame.
    SDL_GetRendererOutputSize(backend->renderer, &backend->outputWidth, &backend->outputHeight);
    backend->scale = scale > 0 ? scale : 1;
    backend->clips.clear();
    backend->applyClip();
    SDL_SetRenderDrawColor(backend->renderer, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    SDL_RenderClear(backend->renderer);
}

void SdlRenderer::endFrame()
{
    backend->clips.clear();
    backend->applyClip();
    // Taken before SDL_RenderPresent, since the back buffer's contents are undefined after it. The
    // path is cleared even when saving fails, so one request makes one attempt.
    if (!pendingScreenshot.empty()) {
        std::string error;
        if (!saveScreenshot(pendingScreenshot, &error))
            log("cannot save screenshot %s: %s", pendingScreenshot.c_str(), error.c_str());
        pendingScreenshot.clear();
    }
    // There is nothing to present offscreen, but SDL may batch draw calls, and the flush carries
    // them out on the surface.
    if (backend->window)
        SDL_RenderPresent(backend->renderer);
    else
        SDL_RenderFlush(backend->renderer);
}

void SdlRenderer::fillRect(const AffineTransform& nodeToWorld, Size size, Color4B color)
{
    if (backend->clippedOut || color.a == 0 || size.width <= 0 || size.height <= 0)
        return;
    if (nodeToWorld.b == 0 && nodeToWorld.c == 0) {
        // Axis-aligned: a plain rectangle fill, much cheaper than triangles in software.
        const SDL_FPoint p0 = backend->toPixels(nodeToWorld.apply(Vec2 { 0, 0 }));
        const SDL_FPoint p1 = backend->toPixels(nodeToWorld.apply(Vec2 { size.width, size.height }));
        // The y flip puts p1 above p0, and a negative scale swaps sides, so minimum and absolute
        // difference rebuild the rectangle. A 100 by 50 node at the origin, at scale 1 and height
        // 640, has p0 (0, 640) and p1 (100, 590), giving a top of 590 and a height of 50.
        const SDL_FRect rect { std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x),
                               std::fabs(p1.y - p0.y) };
        SDL_SetRenderDrawColor(backend->renderer, color.r, color.g, color.b, color.a);
        SDL_RenderFillRectF(backend->renderer, &rect);
        ++stats.quads;
        return;
    }
    const SDL_Color c = toSdl(color);
    SDL_Vertex vertices[4];
    const Vec2 corners[4] = { { 0, 0 }, { size.width, 0 }, { size.width, size.height }, { 0, size.height } };
    for (int i = 0; i < 4; ++i)
        vertices[i] = SDL_Vertex { backend->toPixels(nodeToWorld.apply(corners[i])), c, SDL_FPoint { 0, 0 } };
    static const int indices[6] = { 0, 1, 2, 0, 2, 3 };
    SDL_RenderGeometry(backend->renderer, nullptr, vertices, 4, indices, 6);
    ++stats.quads;
}

// Works in two stages: find or create the SDL texture, then draw it by direct copy or by
// triangles. sourceRect is in texture pixels with its minimum y at the image's top; destination is
// a size in the node's own space, starting at its origin.
void SdlRenderer::drawTexture(Texture2D& texture, Rect sourceRect, const AffineTransform& nodeToWorld, Size destination,
                              Color4B tint)
{
    if (backend->clippedOut || tint.a == 0 || destination.width <= 0 || destination.height <= 0)
        return;
    const int width = texture.getPixelsWide();
    const int height = texture.getPixelsHigh();
    if (width <= 0 || height <= 0)
        return;

    SDL_Texture* sdlTexture = nullptr;
    auto* handle = static_cast<TextureHandle*>(texture.getBackendHandle());
    // The owner is compared by its token as well as its address: a renderer made after another one
    // was destroyed may sit at the same address, and the old handle's SDL texture is gone.
    if (handle && handle->magic == handleMagic && handle->owner == backend.get()
        && handle->ownerAlive.lock() == backend->alive && texture.getBackendVersion() == texture.getPixelsVersion()) {
        sdlTexture = handle->texture;
    } else {
        if (backend->maxTextureSide > 0 && (width > backend->maxTextureSide || height > backend->maxTextureSide)) {
            if (!backend->reportedOversize)
                log("texture %dx%d is larger than the renderer's limit %d; not drawn", width, height,
                    backend->maxTextureSide);
            backend->reportedOversize = true;
            ++stats.skipped;
            return;
        }
        // Textures take the output's own pixel order, which the software blitters handle fastest.
        sdlTexture
            = SDL_CreateTexture(backend->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
        if (!sdlTexture) {
            ++stats.skipped;
            return;
        }
        // The buffer is kept between uploads to reuse its memory. Rows are width * 4 bytes in both
        // formats, without padding.
        backend->uploadBuffer.resize(texture.getPixels().size());
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, texture.getPixels().data(), width * 4,
                          SDL_PIXELFORMAT_ARGB8888, backend->uploadBuffer.data(), width * 4);
        SDL_UpdateTexture(sdlTexture, nullptr, backend->uploadBuffer.data(), width * 4);
        SDL_SetTextureBlendMode(sdlTexture, SDL_BLENDMODE_BLEND);
        // Smooth scaling where the hardware does it for free; the software renderer keeps the
        // nearest pixel, which is several times faster for rotated copies.
        if (!backend->software)
            SDL_SetTextureScaleMode(sdlTexture, SDL_ScaleModeLinear);
        auto* fresh = new TextureHandle;
        fresh->texture = sdlTexture;
        fresh->owner = backend.get();
        fresh->ownerAlive = backend->alive;
        // Recording the pixels version makes the test above fail once the pixels change, which
        // leads to a new upload.
        texture.setBackendHandle(fresh, &releaseHandle, texture.getPixelsVersion());
        ++stats.uploads;
    }

    // Scale and rotation without skew (every single node, and most nested ones) is a rotated,
    // possibly mirrored rectangle: SDL copies it directly. Skewed quads go through triangles.
    const float ax = nodeToWorld.a, ay = nodeToWorld.b, bx = nodeToWorld.c, by = nodeToWorld.d;
    const float xLength = std::sqrt(ax * ax + ay * ay);
    const float yLength = std::sqrt(bx * bx + by * by);
    if (xLength <= 0 || yLength <= 0)
        return;
    const float s = backend->scale;
    // The dot product divided by both lengths is the cosine between the axes, so the limit admits
    // about 0.006 degrees off a right angle at any scale.
    const bool orthogonal = std::fabs(ax * bx + ay * by) <= 1e-4f * xLength * yLength;
    if (orthogonal) {
        // Edges rounded one by one, so that neighbouring pieces (nine-slice parts) share them.
        const int left = int(std::lround(sourceRect.getMinX()));
        const int top = int(std::lround(sourceRect.getMinY()));
        const SDL_Rect source { left, top, int(std::lround(sourceRect.getMaxX())) - left,
                                int(std::lround(sourceRect.getMaxY())) - top };
        if (source.w <= 0 || source.h <= 0)
            return;
        // SDL turns the target about its own centre when no pivot is given, so the unrotated
        // rectangle is laid around the transformed centre.
        const Vec2 centre = nodeToWorld.apply(Vec2 { destination.width / 2, destination.height / 2 });
        const SDL_FPoint centrePixels = backend->toPixels(centre);
        const float w = destination.width * xLength * s;
        const float h = destination.height * yLength * s;
        // Target edges on whole pixels too: a backend that truncates would otherwise lose the last
        // row of a piece whose scaled size falls a hair short (420 drawn as 419.99998), leaving a
        // seam against the piece below.
        const float leftEdge = std::round(centrePixels.x - w / 2);
        const float topEdge = std::round(centrePixels.y - h / 2);
        const SDL_FRect target { leftEdge, topEdge, std::round(centrePixels.x + w / 2) - leftEdge,
                                 std::round(centrePixels.y + h / 2) - topEdge };
        // A negative determinant means the transform mirrors. The angle already follows the x
        // axis, so what remains is a vertical flip: an x scale of -1 gives an angle of -180 and
        // that flip, which together mirror left to right.
        const bool mirrored = ax * by - ay * bx < 0;
        // The x axis's direction, counter-clockwise in the design space, is clockwise on screen.
        const double angle = -std::atan2(double(ay), double(ax)) * 180.0 / 3.14159265358979323846;
        // The modulation stays on the SDL texture, which later draws reuse, so each copy sets it
        // afresh.
        SDL_SetTextureColorMod(sdlTexture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(sdlTexture, tint.a);
        if (!mirrored && std::fabs(angle) < 1e-3)
            SDL_RenderCopyF(backend->renderer, sdlTexture, &source, &target);
        else
            SDL_RenderCopyExF(backend->renderer, sdlTexture, &source, &target, angle, nullptr,
                              mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        ++stats.quads;
        return;
    }

    const float u0 = sourceRect.getMinX() / float(width);
    const float u1 = sourceRect.getMaxX() / float(width);
    const float vTop = sourceRect.getMinY() / float(height);
    const float vBottom = sourceRect.getMaxY() / float(height);
    const SDL_Color c = toSdl(tint);
    const Vec2 corners[4]
        = { { 0, 0 }, { destination.width, 0 }, { destination.width, destination.height }, { 0, destination.height } };
    // Corners start at the bottom left in y-up space while v grows down the image, so the first
    // two take vBottom. Source rows 16 to 48 of a 64-pixel texture give vTop 0.25 and vBottom
    // 0.75.
    const SDL_FPoint uv[4] = { { u0, vBottom }, { u1, vBottom }, { u1, vTop }, { u0, vTop } };
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = SDL_Vertex { backend->toPixels(nodeToWorld.apply(corners[i])), c, uv[i] };
    static const int indices[6] = { 0, 1, 2, 0, 2, 3 };
    // Triangles take their colour from the vertices; the copy path's modulation must not linger.
    SDL_SetTextureColorMod(sdlTexture, 255, 255, 255);
    SDL_SetTextureAlphaMod(sdlTexture, 255);
    SDL_RenderGeometry(backend->renderer, sdlTexture, vertices, 4, indices, 6);
    ++stats.quads;
}

// Rounds outwards so partly covered pixels stay drawable: x from 1 to 3 at scale 1.5 is 1.5 to
// 4.5, which becomes 1 to 5. World maximum y gives the top edge because of the flip. Intersecting
// with the clip already on top means a nested clip can only shrink the area.
void SdlRenderer::pushClip(Rect world)
{
    const float s = backend->scale;
    const int left = int(std::floor(world.getMinX() * s));
    const int right = int(std::ceil(world.getMaxX() * s));
    const int top = int(std::floor(float(backend->outputHeight) - world.getMaxY() * s));
    const int bottom = int(std::ceil(float(backend->outputHeight) - world.getMinY() * s));
    SDL_Rect rect { left, top, std::max(0, right - left), std::max(0, bottom - top) };
    if (!backend->clips.empty()) {
        SDL_Rect both;
        if (SDL_IntersectRect(&rect, &backend->clips.back(), &both) == SDL_TRUE)
            rect = both;
        else
            rect = SDL_Rect { 0, 0, 0, 0 };
    }
    backend->clips.push_back(rect);
    backend->applyClip();
}

// Removing the top brings back the enclosing clip, which was stored already intersected; on an
// empty stack this only lifts clipping.
void SdlRenderer::popClip()
{
    if (!backend->clips.empty())
        backend->clips.pop_back();
    backend->applyClip();
}

std::optional<Image> SdlRenderer::readPixels(std::string* error)
{
    SDL_RenderFlush(backend->renderer);
    Image image(backend->outputWidth, backend->outputHeight);
    if (image.empty()) {
        setError(error, "the output has no pixels");
        return std::nullopt;
    }
    // The clip is lifted for the read and put back whether or not it succeeds, so a call in the
    // middle of a frame leaves clipping unchanged.
    SDL_RenderSetClipRect(backend->renderer, nullptr);
    const int result = SDL_RenderReadPixels(backend->renderer, nullptr, SDL_PIXELFORMAT_RGBA32,
                                            image.getPixels().data(), image.getWidth() * 4);
    backend->applyClip();
    if (result != 0) {
        setError(error, std::string("cannot read the output: ") + SDL_GetError());
        return std::nullopt;
    }
    // The screen is opaque whatever alpha the backend keeps.
    auto& pixels = image.getPixels();
    // Pixels are R, G, B, A bytes, so alpha sits at offsets 3, 7, 11 and so on.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return image;
}

bool SdlRenderer::saveScreenshot(const std::string& path, std::string* error)
{
    auto image = readPixels(error);
    return image && image->savePng(path, error);
}

} // namespace stage
