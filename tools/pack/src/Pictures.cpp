/*
 * Turns SVG and PNG files into square PNG images held in memory, and reads the dimensions back
 * from PNG bytes. renderPicture checks the size and path, then picks a renderer by file extension.
 * Both renderers draw on a cairo surface of the requested size and finish in the same encoder,
 * which collects the PNG through a write callback.
 */
#include "Pictures.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <filesystem>

namespace pack {

namespace {

// Cairo calls this repeatedly with pieces of the PNG; `closure` is the string passed by encode, so
// the pieces must be appended.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

bool encode(cairo_surface_t* surface, std::string& png, std::string& error)
{
    png.clear();
    if (cairo_surface_write_to_png_stream(surface, appendToString, &png) != CAIRO_STATUS_SUCCESS) {
        error = "cannot encode the PNG";
        return false;
    }
    return true;
}

// The handle and surface are released on the shared path at the end, so a failed drawing must fall
// through to it and not return early.
bool renderSvg(const std::string& path, int size, std::string& png, std::string& error)
{
    GError* failure = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &failure);
    if (!handle) {
        error = "cannot read the SVG " + path + (failure ? std::string(": ") + failure->message : "");
        if (failure)
            g_error_free(failure);
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* context = cairo_create(surface);
    // The document is scaled to fit this viewport, so the SVG's own size does not affect the
    // output size.
    RsvgRectangle viewport { 0, 0, static_cast<double>(size), static_cast<double>(size) };
    bool ok = rsvg_handle_render_document(handle, context, &viewport, &failure);
    if (!ok) {
        error = "cannot draw the SVG " + path + (failure ? std::string(": ") + failure->message : "");
        if (failure)
            g_error_free(failure);
    }
    cairo_destroy(context);
    if (ok)
        ok = encode(surface, png, error);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return ok;
}

bool renderPng(const std::string& path, int size, std::string& png, std::string& error)
{
    cairo_surface_t* source = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the status of a non-null surface, which still has to be
    // destroyed.
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(source);
        error = "cannot read the PNG " + path;
        return false;
    }
    const int width = cairo_image_surface_get_width(source);
    const int height = cairo_image_surface_get_height(source);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* context = cairo_create(surface);
    // The smaller ratio makes the whole picture fit. For 200x100 at size 50 the ratios are 0.25
    // and 0.5, so 0.25 gives 50x25, and the offsets become 0 and 12.5.
    const double scale = std::min(static_cast<double>(size) / width, static_cast<double>(size) / height);
    // Translating before scaling keeps the offset in output pixels; the other order would multiply
    // it by `scale`.
    cairo_translate(context, (size - width * scale) / 2, (size - height * scale) / 2);
    cairo_scale(context, scale, scale);
    cairo_set_source_surface(context, source, 0, 0);
    // The filter belongs to the source pattern, so it must be set after the source is installed.
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_BEST);
    cairo_paint(context);
    cairo_destroy(context);
    const bool ok = encode(surface, png, error);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(source);
    return ok;
}

} // namespace

bool renderPicture(const std::string& path, int size, std::string& png, std::string& error)
{
    if (size < 1 || size > 4096) {
        error = "picture size " + std::to_string(size) + " is outside 1..4096";
        return false;
    }
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        error = "picture " + path + " does not exist";
        return false;
    }
    std::string extension = std::filesystem::path(path).extension().string();
    // The extension is compared in lower case, so ".PNG" works too. Taking unsigned char matters
    // because std::tolower is undefined for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".svg")
        return renderSvg(path, size, png, error);
    if (extension == ".png")
        return renderPng(path, size, png, error);
    error = "picture " + path + " is neither .svg nor .png";
    return false;
}

bool pngSize(const std::string& png, int& width, int& height)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    // A PNG has an 8-byte signature, a 4-byte chunk length and the type "IHDR" at offset 12, then
    // width at 16 and height at 20. Reading both needs 24 bytes.
    if (png.size() < 24 || png.compare(0, 8, signature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
        return false;
    // Joins four bytes, highest first: 00 00 01 00 gives 256. The unsigned casts stop bytes above
    // 127 from sign-extending into the others.
    auto big = [&](std::size_t at) {
        return static_cast<int>(
            (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16)
            | (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]));
    };
    width = big(16);
    height = big(20);
    return true;
}

} // namespace pack
