// Review aid: a few screens put together from the generated pictures at the game's positions.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

// Writes preview_*.png into `outputFolder`; returns the problems (a missing picture).
[[nodiscard]] std::vector<std::string> drawPreviews(const std::string& assetsFolder, const std::string& outputFolder);

} // namespace assetgen
