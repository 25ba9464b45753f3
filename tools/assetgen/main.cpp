// bonbrix-assetgen: draws every asset the manifest names into the build's assets folder.
//
//   bonbrix-assetgen --manifest FILE --out FOLDER [--contact-sheet FILE] [--stamp FILE]
//                    [--only TEXT] [--jobs N] [--check-only] [--previews FOLDER]
//   bonbrix-assetgen --crop PICTURE X Y W H OUT   (cuts a part of a picture, for reviewing the sheet)
#include "Canvas.h"
#include "Generator.h"
#include "Preview.h"

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Expects argv already moved past the --crop flag: argv[0] is the picture, argv[1] to argv[4] are
// X, Y, W and H, and argv[5] is the output path. It doesn't count them, so main must check that
// six are there first.
int crop(char** argv)
{
    cairo_surface_t* source = cairo_image_surface_create_from_png(argv[0]);
    // Cairo hands back a surface object even when loading fails, so the status has to be tested
    // rather than the pointer.
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot read %s\n", argv[0]);
        return 1;
    }
    // atoi turns text that is not a number into 0, so a bad W or H is caught by the size check
    // below, while a bad X or Y counts as 0.
    int x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        std::fprintf(stderr, "bad crop size\n");
        return 1;
    }
    assetgen::Canvas part(w, h);
    // The negative offset slides the picture so that its pixel (x, y) lands on the canvas origin:
    // with X 100 and Y 50 its top left corner sits at (-100, -50).
    cairo_set_source_surface(part.cr(), source, -x, -y);
    cairo_paint(part.cr());
    // The canvas context may still hold this surface as its source. Cairo counts references, so
    // this gives up only our own.
    cairo_surface_destroy(source);
    return part.writePng(argv[5]) ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: bonbrix-assetgen --manifest FILE --out FOLDER [--contact-sheet FILE] "
                 "[--stamp FILE] [--only TEXT] [--jobs N] [--check-only] [--previews FOLDER]\n"
                 "       bonbrix-assetgen --crop PICTURE X Y W H OUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    assetgen::GenerateOptions options;
    std::string previewFolder;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--check-only") {
            options.checkOnly = true;
            continue;
        }
        if (flag == "--crop") {
            // argc - i - 1 is the number of arguments after the flag. For "--crop a.png 0 0 10 10
            // b.png" argc is 8 and i is 1, which gives 6.
            if (argc - i - 1 != 6)
                return usage();
            return crop(argv + i + 1);
        }
        // The flags handled above are done by now, and what remains needs a value, so a lone last
        // argument ends in the usage text.
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        if (flag == "--manifest")
            options.manifestPath = value;
        else if (flag == "--out")
            options.outputFolder = value;
        else if (flag == "--contact-sheet")
            options.contactSheetPath = value;
        else if (flag == "--stamp")
            options.stampPath = value;
        else if (flag == "--previews")
            previewFolder = value;
        else if (flag == "--only")
            options.only = value;
        else if (flag == "--jobs")
            options.jobs = unsigned(std::strtoul(value.c_str(), nullptr, 10));
        else
            return usage();
    }
    if (options.manifestPath.empty() || options.outputFolder.empty())
        return usage();
    std::vector<std::string> problems = assetgen::generateAssets(options);
    // Previews are drawn from the output folder, so they wait until generation has reported no
    // problems; the list is empty here and can take the preview problems instead.
    if (problems.empty() && !previewFolder.empty()) {
        std::error_code ignored;
        // The error_code overload does not throw, so a failure here does not end the program.
        std::filesystem::create_directories(previewFolder, ignored);
        problems = assetgen::drawPreviews(options.outputFolder, previewFolder);
    }
    for (const std::string& problem : problems)
        std::fprintf(stderr, "assetgen: %s\n", problem.c_str());
    return problems.empty() ? 0 : 1;
}
