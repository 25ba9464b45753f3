#include "MapPath.h"

#include <cmath>

namespace assetgen {

namespace {
constexpr double swing = 230; // points either side of the centre
constexpr double halfPeriod = 250; // seven half swings between the first and the last button
} // namespace

double mapRoadX(double y)
{
    if (y <= mapFirstButtonY || y >= mapLastButtonY)
        return mapWidth / 2.0;
    return mapWidth / 2.0 + swing * std::sin(M_PI * (y - mapFirstButtonY) / halfPeriod);
}

std::vector<MapPoint> mapButtonCentres()
{
    // Walk the road in small steps and drop a button every 1/39 of its length.
    constexpr int steps = 20000;
    std::vector<double> lengthAt(steps + 1, 0.0);
    double span = mapLastButtonY - mapFirstButtonY;
    for (int i = 1; i <= steps; ++i) {
        double y0 = mapFirstButtonY + span * (i - 1) / steps, y1 = mapFirstButtonY + span * i / steps;
        lengthAt[i] = lengthAt[i - 1] + std::hypot(mapRoadX(y1) - mapRoadX(y0), y1 - y0);
    }
    std::vector<MapPoint> centres;
    int i = 0;
    for (int button = 0; button < mapButtonCount; ++button) {
        double wanted = lengthAt[steps] * button / (mapButtonCount - 1);
        while (i < steps && lengthAt[i] < wanted)
            ++i;
        double y = mapFirstButtonY + span * i / steps;
        centres.push_back({ int(std::lround(mapRoadX(y))), int(std::lround(y)) });
    }
    return centres;
}

} // namespace assetgen
