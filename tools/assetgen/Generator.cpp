/*
 * Turns a manifest into asset files by handing its entries to drawing or file recipes, then reads
 * the results back to check them. generateAssets selects and orders the entries, runs produce on
 * several threads, makes the copies afterwards on the calling thread, and passes the whole
 * selection to checkProduced. Problems travel as text, where an empty string means success. The
 * contact sheet, and after it the stamp, are written only while the list of problems is empty. In
 * the drawing pass the threads share that list under a lock; the other parallel passes give each
 * index its own result slot.
 */
#include "Generator.h"

#include "Canvas.h"
#include "Recipes.h"

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace assetgen {

namespace fs = std::filesystem;

namespace {

// Decides which recipe table an entry uses: these kinds get a canvas and are stored as PNG or
// JPEG, other kinds go to the file recipes.
bool isPictureKind(const std::string& kind)
{
    return kind == "picture" || kind == "jpeg";
}

// Runs work(0) .. work(count - 1) on up to `jobs` threads (the calling one included).
template <typename Work>
void forEachInParallel(size_t count, unsigned jobs, Work work)
{
    // The shared counter hands out the indices: each increment claims one for a single thread, so
    // no index runs twice and a thread that finishes early simply takes the next.
    std::atomic<size_t> next { 0 };
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    // No more threads than items, but at least one: 8 jobs for 3 items become 3, of which 2 are
    // new threads. With no items the calling thread finds nothing to do and returns.
    jobs = std::max(1u, std::min<unsigned>(jobs, unsigned(count)));
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j)
        threads.emplace_back(worker);
    worker();
    // The threads use next and work by reference, so they have to end before this function
    // returns.
    for (std::thread& thread : threads)
        thread.join();
}

// The manager must stay the first member: libjpeg keeps only a pointer to it, and onJpegError
// casts that pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's own handler, which ends the program. The library expects this function not to
// return, so it jumps back to the setjmp of the function that made the call.
void onJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

// Writes the canvas flattened on white as a baseline JPEG (quality 90, no extra markers).
bool writeJpeg(const Canvas& canvas, const std::string& path)
{
    // Completes pending drawing, so that the pixel memory read below is up to date.
    cairo_surface_flush(canvas.surface());
    const unsigned char* data = cairo_image_surface_get_data(canvas.surface());
    int stride = cairo_image_surface_get_stride(canvas.surface());
    std::vector<unsigned char> row(size_t(canvas.width()) * 3);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    // Returns zero when first called; an error in a libjpeg call below brings control back here
    // with a non-zero value. The zeroed info lets the destroy call work even if creating the
    // compressor failed.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(canvas.width());
    info.image_height = JDIMENSION(canvas.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before; the quality adjusts
    // the default tables, so it comes after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < canvas.height(); ++y) {
        // Rows are found by stride, since cairo may pad them beyond four bytes per pixel.
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < canvas.width(); ++x) {
            std::uint32_t p = pixels[x];
            // A premultiplied channel is never above its alpha, so the sum stays within 255.
            // Half-transparent red, stored as alpha 128 and red 128, becomes red 128 + 127 = 255
            // and green and blue 0 + 127 = 127.
            unsigned a = p >> 24;
            // Premultiplied colour over white.
            row[size_t(x) * 3 + 0] = static_cast<unsigned char>(((p >> 16) & 0xff) + (255 - a));
            row[size_t(x) * 3 + 1] = static_cast<unsigned char>(((p >> 8) & 0xff) + (255 - a));
            row[size_t(x) * 3 + 2] = static_cast<unsigned char>((p & 0xff) + (255 - a));
        }
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing writes out the last buffered bytes, so a full disk may show only here.
    return std::fclose(file) == 0;
}

// Decodes a JPEG into a cairo picture (for the contact sheet); null when it does not decode.
cairo_surface_t* readJpeg(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    jpeg_decompress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    cairo_surface_t* surface = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        if (surface)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Reading the header picks a default output colour space, so the choice of RGB has to follow
    // it and come before decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is settled by starting the decompression, so the surface cannot be created
    // earlier.
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(info.output_width), int(info.output_height));
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> row(size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = { row.data() };
        // Taken before the read, because reading a line advances output_scanline.
        unsigned y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        auto* pixels = reinterpret_cast<std::uint32_t*>(data + size_t(y) * size_t(stride));
        for (unsigned x = 0; x < info.output_width; ++x)
            pixels[x] = 0xff000000u | (std::uint32_t(row[x * 3]) << 16) | (std::uint32_t(row[x * 3 + 1]) << 8)
                | row[x * 3 + 2];
    }
    // Tells cairo that the pixels were changed behind its back, so it does not use stale cached
    // data.
    cairo_surface_mark_dirty(surface);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return surface;
}

// Chooses the format by content, not by file name: PNG is tried first, then JPEG. The caller owns
// the returned surface and must destroy it; null means neither decoder accepted the file.
cairo_surface_t* readPicture(const std::string& path)
{
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS)
        return png;
    // On failure cairo returns an error surface rather than null, and that has to be released as
    // well.
    cairo_surface_destroy(png);
    return readJpeg(path);
}

// "copy of=<pattern>": the file is a byte copy of another entry's file (the pattern is filled
// with this entry's value), made after every drawing recipe has run.
bool isCopy(const ManifestEntry& entry)
{
    return entry.recipe == "copy";
}

std::string copyFile(const ManifestEntry& entry, const std::string& outputFolder)
{
    std::string source = entry.param("of");
    if (source.empty())
        return entry.name + ": copy needs of=<name>";
    // Lets one manifest pattern pair copies with their sources: both names are filled with the
    // same value.
    if (!entry.value.empty())
        source = expandPattern(source, entry.value);
    std::string path = outputFolder + "/" + entry.name;
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    // Overwriting lets a repeated run refresh an older copy. This call also resets the error code,
    // so a folder that could not be made shows up as a failed copy.
    fs::copy_file(outputFolder + "/" + source, path, fs::copy_options::overwrite_existing, error);
    return error ? entry.name + ": cannot copy " + source + ": " + error.message() : std::string();
}

// Makes one entry's file and returns an empty text or the problem. The recipe names that need no
// table are handled first; they would otherwise be reported as unknown.
std::string produce(const ManifestEntry& entry, const std::string& outputFolder)
{
    if (isContent(entry)) {
        // A file of this name left by an older manifest would hide the pack's own picture.
        std::error_code ignored;
        fs::remove(outputFolder + "/" + entry.name, ignored);
        return {};
    }
    // Nothing is made for this entry, yet checkProduced still expects its file. Another entry has
    // to write it, in the way fontRecipe writes a page picture beside its description.
    if (entry.recipe == "-")
        return {};
    if (isCopy(entry))
        return copyFile(entry, outputFolder);
    std::string path = outputFolder + "/" + entry.name;
    // A failure here is not reported by itself: the write into the missing folder fails next and
    // names the file.
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    if (isPictureKind(entry.kind)) {
        auto recipe = drawRecipes().find(entry.recipe);
        if (recipe == drawRecipes().end())
            return entry.name + ": no picture recipe \"" + entry.recipe + "\"";
        prepareThreadFonts();
        // The canvas takes its size from the manifest, the same numbers checkProduced compares
        // later.
        Canvas canvas(entry.width, entry.height);
        recipe->second(canvas, entry);
        bool written = entry.kind == "jpeg" ? writeJpeg(canvas, path) : canvas.writePng(path);
        return written ? std::string() : entry.name + ": cannot write " + path;
    }
    auto recipe = fileRecipes().find(entry.recipe);
    if (recipe == fileRecipes().end())
        return entry.name + ": no file recipe \"" + entry.recipe + "\"";
    std::string error;
    // File recipes write their own output; the entry's name is put in front of their message here.
    if (!recipe->second(entry, path, error))
        return entry.name + ": " + error;
    return {};
}

// One cell of the contact sheet: the picture fitted into a checkered box, its name and size.
std::string drawSheetCell(const ManifestEntry& entry, const std::string& outputFolder, Canvas& cell, int box)
{
    prepareThreadFonts();
    cairo_t* cr = cell.cr();
    double cellWidth = cell.width();
    double boxX = (cellWidth - box) / 2.0, boxY = 6;
    // Squares of 10 pixels alternate by the sum of their column and row, so transparent parts of a
    // picture can be told from light ones. At cx 20, cy 10 the sum is 3, odd, which gives the
    // darker grey.
    for (int cy = 0; cy < box; cy += 10)
        for (int cx = 0; cx < box; cx += 10) {
            cairo_rectangle(cr, boxX + cx, boxY + cy, 10, 10);
            setColour(cr, ((cx + cy) / 10) % 2 ? Colour::rgb(200, 200, 200) : Colour::rgb(235, 235, 235));
            cairo_fill(cr);
        }
    cairo_surface_t* picture = readPicture(outputFolder + "/" + entry.name);
    if (!picture)
        return entry.name + ": cannot be read back for the contact sheet";
    double w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    // Fits the picture into the box, but enlarges it at most twice. In a box of 150, a 300 x 100
    // picture gets min(0.5, 1.5, 2) = 0.5 and is drawn 150 x 50; a 32 x 32 one stops at 2 and is
    // drawn 64 x 64.
    double scale = std::min({ box / w, box / h, 2.0 });
    cairo_save(cr);
    cairo_translate(cr, boxX + (box - w * scale) / 2, boxY + (box - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    // Takes back the shift and scale, so the labels below are placed in cell coordinates.
    cairo_restore(cr);
    cairo_surface_destroy(picture);
    TextStyle label { 11, false, palette::white, palette::black, 0, cellWidth - 6, 30 };
    label.wrap = true;
    drawText(cr, entry.name, cellWidth / 2.0, box + 20, label);
    TextStyle size = label;
    size.fill = palette::gold;
    // Prints the manifest's size; the sheet is drawn only after the checks found the real size
    // equal to it.
    drawText(cr, std::to_string(entry.width) + " x " + std::to_string(entry.height), cellWidth / 2.0, box + 40, size);
    return {};
}

void drawContactSheet(const std::vector<ManifestEntry>& entries, const std::string& outputFolder,
                      const std::string& sheetPath, unsigned jobs, std::vector<std::string>& problems)
{
    std::vector<const ManifestEntry*> pictures;
    for (const ManifestEntry& entry : entries)
        if (isPictureKind(entry.kind) && !isContent(entry))
            pictures.push_back(&entry);
    const int cellWidth = 170, cellHeight = 200, columns = 10, box = 150;
    // Rounds up to whole rows: 23 pictures in 10 columns give 32 / 10 = 3.
    int rows = int((pictures.size() + columns - 1) / columns);
    // One slot per picture lets the threads store results without a lock, and each draws on a
    // canvas of its own because a cairo context must not be used by two threads at once.
    std::vector<std::unique_ptr<Canvas>> cells(pictures.size());
    std::vector<std::string> cellProblems(pictures.size());
    forEachInParallel(pictures.size(), jobs, [&](size_t i) {
        cells[i] = std::make_unique<Canvas>(cellWidth, cellHeight);
        cellProblems[i] = drawSheetCell(*pictures[i], outputFolder, *cells[i], box);
    });
    Canvas sheet(columns * cellWidth, rows * cellHeight + 60);
    cairo_t* cr = sheet.cr();
    cairo_rectangle(cr, 0, 0, sheet.width(), sheet.height());
    setColour(cr, Colour::rgb(60, 56, 52));
    cairo_fill(cr);
    TextStyle heading { 28, true, palette::white, palette::black, 0, double(sheet.width()) - 20 };
    drawText(cr, "Asset contact sheet: " + std::to_string(pictures.size()) + " pictures", sheet.width() / 2.0, 30,
             heading);
    // Cells are joined on the calling thread, in manifest order. Below the heading's 60 pixels,
    // cell 23 goes to column 3, row 2, at x 510 and y 460. A cell with a problem is still painted,
    // without its picture.
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (!cellProblems[i].empty())
            problems.push_back(cellProblems[i]);
        // The row of cell i is a whole number by intent.
        cairo_set_source_surface(cr, cells[i]->surface(), double(i % columns) * cellWidth,
                                 60 + double(i / columns) * cellHeight); // NOLINT(bugprone-integer-division)
        cairo_paint(cr);
    }
    if (!sheet.writePng(sheetPath))
        problems.push_back("cannot write the contact sheet " + sheetPath);
}

} // namespace

// Reads in binary mode, so line ends arrive unchanged. The text is left as it was when the file
// does not open; an empty file counts as read.
bool readTextFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

// Decodes the whole picture rather than only its header, so damaged data can be noticed too. Width
// and height are left untouched on failure.
bool pictureSize(const std::string& path, int& width, int& height)
{
    cairo_surface_t* picture = readPicture(path);
    if (!picture)
        return false;
    width = cairo_image_surface_get_width(picture);
    height = cairo_image_surface_get_height(picture);
    cairo_surface_destroy(picture);
    return true;
}

bool isContent(const ManifestEntry& entry)
{
    return entry.recipe == "content";
}

// Goes from the cheap tests to the costly one: present, not empty, then decoded. Kinds other than
// pictures get only the first two.
std::string checkProduced(const ManifestEntry& entry, const std::string& outputFolder)
{
    if (isContent(entry))
        return {};
    std::string path = outputFolder + "/" + entry.name;
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error)
        return entry.name + ": not produced";
    if (size == 0)
        return entry.name + ": empty file";
    if (isPictureKind(entry.kind)) {
        int w = 0, h = 0;
        if (!pictureSize(path, w, h))
            return entry.name + ": does not decode as a picture";
        if (w != entry.width || h != entry.height)
            return entry.name + ": is " + std::to_string(w) + "x" + std::to_string(h) + ", the manifest says "
                + std::to_string(entry.width) + "x" + std::to_string(entry.height);
    }
    return {};
}

std::vector<std::string> generateAssets(const GenerateOptions& options)
{
    std::vector<std::string> problems;
    std::string text;
    if (!readTextFile(options.manifestPath, text))
        return { "cannot read the manifest " + options.manifestPath };
    std::vector<ManifestEntry> entries;
    // A manifest with errors stops the run before any output is touched.
    if (!parseManifest(text, entries, problems))
        return problems;
    // The filter also applies to the sources of copies: a selected copy whose source is not
    // selected takes the source file already in the output folder.
    if (!options.only.empty())
        std::erase_if(entries, [&](const ManifestEntry& e) { return e.name.find(options.only) == std::string::npos; });
    std::error_code ignored;
    fs::create_directories(options.outputFolder, ignored);

    // Large pictures first, so the slowest jobs do not start last.
    std::vector<const ManifestEntry*> order, copies;
    for (const ManifestEntry& entry : entries)
        (isCopy(entry) ? copies : order).push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const ManifestEntry* a, const ManifestEntry* b) {
        // The area is computed in double so that large sizes cannot overflow an int. The stable
        // sort keeps entries of equal area in manifest order.
        return double(a->width) * a->height > double(b->width) * b->height;
    });
    std::mutex problemsLock;
    // The hardware count may be reported as 0 when it is unknown; one job is used then.
    unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Emptying both lists skips the production steps while entries stays complete, so the checks
    // and the sheet below still cover the selection.
    if (options.checkOnly) {
        order.clear();
        copies.clear();
    }
    forEachInParallel(order.size(), jobs, [&](size_t i) {
        std::string problem = produce(*order[i], options.outputFolder);
        if (!problem.empty()) {
            std::lock_guard lock(problemsLock);
            problems.push_back(problem);
        }
    });
    // Runs after the drawing threads have ended, so drawn sources are complete. Copies go one by
    // one in manifest order, which lets a copy use an earlier copy as its source.
    for (const ManifestEntry* entry : copies) {
        std::string problem = produce(*entry, options.outputFolder);
        if (!problem.empty())
            problems.push_back(problem);
    }
    // Threads report in whatever order they finish; sorting makes the output repeatable. The check
    // results added later are already in manifest order.
    std::sort(problems.begin(), problems.end());

    std::vector<std::string> checks(entries.size());
    forEachInParallel(entries.size(), jobs,
                      [&](size_t i) { checks[i] = checkProduced(entries[i], options.outputFolder); });
    // An entry that failed to be made can appear twice, once from produce and once from its check.
    for (const std::string& problem : checks)
        if (!problem.empty())
            problems.push_back(problem);
    if (problems.empty() && !options.contactSheetPath.empty())
        drawContactSheet(entries, options.outputFolder, options.contactSheetPath, jobs, problems);
    // Tested again because the contact sheet may have added a problem. The stamp counts the
    // entries left by the filter, including content entries that were not made here.
    if (problems.empty() && !options.stampPath.empty()) {
        std::ofstream stamp(options.stampPath, std::ios::trunc);
        stamp << entries.size() << " assets\n";
        if (!stamp)
            problems.push_back("cannot write the stamp " + options.stampPath);
    }
    return problems;
}

} // namespace assetgen
