// Shared helpers of the asset tests: the manifest as built, and picture sizes read from the files.
#pragma once

#include "Manifest.h"

#include <map>
#include <string>
#include <vector>

namespace assettest {

// The repository's manifest, parsed once; the test fails when it does not parse.
const std::vector<assetgen::ManifestEntry>& manifest();

// Path of a generated asset.
std::string assetPath(const std::string& name);

struct Size {
    double w = 0, h = 0;
};

// Pixel size of a generated PNG read from its header; {0, 0} when the file is missing or not a PNG.
Size pngSize(const std::string& name);

// Size the manifest declares for a name (for files the packs bring); {0, 0} when not listed.
Size declaredSize(const std::string& name);

// Runs the generator with the given arguments (bounded by a time limit); returns its exit code.
int runGenerator(const std::string& arguments, std::string* output = nullptr);

std::string makeTempFolder();

} // namespace assettest
