/*
 * Turns encoded pictures into tightly packed 8-bit RGBA pixels and writes such pixels back as PNG.
 * load reads a whole file and passes its bytes to decode, which has SDL_image decode them and
 * fromSurface convert and copy the result. The picture's size is checked in a PNG's header before
 * decoding and again on the decoded surface, whatever its format. Failures come back as an empty
 * optional or false, with the reason in error when the caller passed a string.
 */
#include "stage/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace stage {

namespace {

// Compressed pictures larger than this are refused before decoding.
constexpr std::size_t maxEncodedBytes = 64u * 1024u * 1024u;

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

void initDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}

// A PNG names its size in the header; refusing an absurd one avoids decoding a picture bomb.
bool pngHeaderTooLarge(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // 24 bytes cover the signature (8), the first chunk's length and type (8), and the width and
    // height (4 each), so the reads at 16 and 20 stay in range. Shorter or other data is left to
    // the decoder.
    if (size < 24 || std::memcmp(data, signature, 8) != 0)
        return false;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16)
            | (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
    };
    // Compared unsigned, so a side with its top bit set counts as huge and not as negative.
    return be32(16) > std::uint32_t(Image::maxSide) || be32(20) > std::uint32_t(Image::maxSide);
}

// Takes ownership of the decoded surface and frees it whichever way it returns.
std::optional<Image> fromSurface(SDL_Surface* decoded, std::string* error)
{
    if (!decoded) {
        setError(error, std::string("cannot decode picture: ") + IMG_GetError());
        return std::nullopt;
    }
    if (decoded->w <= 0 || decoded->h <= 0 || decoded->w > Image::maxSide || decoded->h > Image::maxSide) {
        setError(error,
                 "picture size " + std::to_string(decoded->w) + "x" + std::to_string(decoded->h) + " is out of range");
        SDL_FreeSurface(decoded);
        return std::nullopt;
    }
    // RGBA32 puts the bytes in memory as R, G, B, A on any byte order, which is the layout of the
    // image's pixels.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba) {
        setError(error, std::string("cannot convert picture: ") + SDL_GetError());
        return std::nullopt;
    }
    Image image(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
    const std::size_t rowBytes = std::size_t(rgba->w) * 4;
    // Copied row by row because the pitch may include padding: a row of 3 pixels holds 12 bytes of
    // colour but may take 16 in the surface.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(image.getPixels().data() + std::size_t(y) * rowBytes, source + std::size_t(y) * rgba->pitch,
                    rowBytes);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

} // namespace

// A negative side becomes 0 and gives an empty picture. The buffer is sized from the clamped
// members, hence this->, and not from the parameters of the same names.
Image::Image(int width, int height, std::uint32_t rgba)
    : width(width > 0 ? width : 0)
    , height(height > 0 ? height : 0)
    , pixels(std::size_t(this->width) * std::size_t(this->height) * 4)
{
    // The top byte is red: 0xFF8000FF gives the bytes FF, 80, 00, FF.
    const std::uint8_t bytes[4]
        = { std::uint8_t(rgba >> 24), std::uint8_t(rgba >> 16), std::uint8_t(rgba >> 8), std::uint8_t(rgba) };
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        std::memcpy(pixels.data() + i, bytes, 4);
}

std::optional<Image> Image::load(const std::string& path, std::string* error)
{
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) {
        setError(error, "cannot open " + path);
        return std::nullopt;
    }
    const Sint64 size = SDL_RWsize(file);
    if (size <= 0 || std::uint64_t(size) > maxEncodedBytes) {
        SDL_RWclose(file);
        setError(error, size <= 0 ? "empty picture file " + path : "picture file too large: " + path);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const std::size_t got = SDL_RWread(file, bytes.data(), 1, bytes.size());
    SDL_RWclose(file);
    if (got != bytes.size()) {
        setError(error, "cannot read " + path);
        return std::nullopt;
    }
    // A local string, so that the path can be added to decode's reason before it goes to the
    // caller.
    std::string reason;
    auto image = decode(bytes.data(), bytes.size(), &reason);
    if (!image)
        setError(error, reason + " (" + path + ")");
    return image;
}

std::optional<Image> Image::decode(const std::uint8_t* data, std::size_t size, std::string* error)
{
    if (!data || size == 0 || size > maxEncodedBytes) {
        setError(error, "picture data empty or too large");
        return std::nullopt;
    }
    if (pngHeaderTooLarge(data, size)) {
        setError(error, "picture size is out of range");
        return std::nullopt;
    }
    initDecoders();
    SDL_RWops* memory = SDL_RWFromConstMem(data, int(size));
    if (!memory) {
        setError(error, std::string("cannot read picture data: ") + SDL_GetError());
        return std::nullopt;
    }
    // The 1 makes SDL_image close the memory stream, also when decoding fails.
    return fromSurface(IMG_Load_RW(memory, 1), error);
}

bool Image::savePng(const std::string& path, std::string* error) const
{
    if (empty()) {
        setError(error, "cannot save an empty picture");
        return false;
    }
    initDecoders();
    // Wraps the pixels without copying them, so they have to stay in place until the surface is
    // freed. The cast is there because SDL takes a non-const pointer, though saving only reads.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels.data()), width, height,
                                                              32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        setError(error, std::string("cannot wrap picture: ") + SDL_GetError());
        return false;
    }
    const int result = IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    if (result != 0) {
        setError(error, "cannot write " + path + ": " + IMG_GetError());
        return false;
    }
    return true;
}

// Clears the size along with the pixels, so pixelAt then returns 0 and does not index an empty
// buffer.
std::vector<std::uint8_t> Image::takePixels()
{
    width = 0;
    height = 0;
    return std::exchange(pixels, {});
}

std::uint32_t Image::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    // In a picture 4 pixels wide, (1, 2) starts at byte (2 * 4 + 1) * 4 = 36. The result is packed
    // as the constructor takes it, with red in the top byte.
    const std::uint8_t* p = pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace stage
