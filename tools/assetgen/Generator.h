// Runs the manifest's recipes into the assets folder, checks that every named file came out with
// its declared size, and draws the review contact sheet.
#pragma once

#include "Manifest.h"

#include <string>
#include <vector>

namespace assetgen {

struct GenerateOptions {
    std::string manifestPath;
    std::string outputFolder;
    std::string contactSheetPath; // empty: no contact sheet
    std::string stampPath; // written last, only when everything succeeded
    std::string only; // when set, only entries whose name contains it
    unsigned jobs = 0; // 0: one per hardware thread
    bool checkOnly = false; // do not draw: check the files already there (and draw the sheet)
};

// Returns the problems found; empty means every entry was produced and checked.
[[nodiscard]] std::vector<std::string> generateAssets(const GenerateOptions& options);

// An entry that the question packs bring: listed in the manifest, never drawn or checked here.
[[nodiscard]] bool isContent(const ManifestEntry& entry);

// Checks one produced file against its entry: present, decodable, and of the declared size.
// Returns an empty text when it is fine, otherwise what is wrong.
[[nodiscard]] std::string checkProduced(const ManifestEntry& entry, const std::string& outputFolder);

// Pixel size of a PNG or JPEG file read from its contents; false when it does not decode.
[[nodiscard]] bool pictureSize(const std::string& path, int& width, int& height);

[[nodiscard]] bool readTextFile(const std::string& path, std::string& text);

} // namespace assetgen
