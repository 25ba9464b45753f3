// The winding path of the chapter map: where the 40 question buttons of a chapter picture stand.
// The map pictures and the layout file "mapButtonCoordinate.json" are both drawn from it, so the
// road in the picture always runs under the buttons.
#pragma once

#include <vector>

namespace assetgen {

struct MapPoint {
    int x = 0; // points from the chapter picture's left edge
    int y = 0; // points from the chapter picture's bottom edge
};

inline constexpr int mapWidth = 640;
inline constexpr int mapHeight = 2200;
inline constexpr int mapPackageY = 1958; // the chapter's package, centred at x = mapWidth / 2
inline constexpr int mapFirstButtonY = 100;
inline constexpr int mapLastButtonY = 1850;
inline constexpr int mapButtonCount = 40;

// x of the road at height y (points from the bottom); the road is at the centre below the first
// button and above the last one, and swings from side to side in between.
double mapRoadX(double y);

// The 40 button centres, equally spaced along the road, first question at the bottom.
std::vector<MapPoint> mapButtonCentres();

} // namespace assetgen
