/*
 * Holds the geometry that needs more than one expression: vector length, rotation, the bounds of a
 * mapped rectangle and the inverse map.
 */
#include "stage/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stage {

float Vec2::length() const
{
    return std::hypot(x, y);
}

AffineTransform AffineTransform::rotation(float degreesClockwise)
{
    // Negated because a positive angle turns counter-clockwise where y points up; 90 degrees here
    // maps (1, 0) to (0, -1).
    const double radians = -static_cast<double>(degreesClockwise) * std::numbers::pi / 180.0;
    const auto cosine = static_cast<float>(std::cos(radians));
    const auto sine = static_cast<float>(std::sin(radians));
    return { cosine, sine, -sine, cosine, 0, 0 };
}

Rect AffineTransform::apply(const Rect& rect) const
{
    // A turn can make any corner the extreme one: turned by 90 degrees, a 2x1 rectangle at the
    // origin gets bounds from (0, -2) to (1, 0).
    const Vec2 corners[4] = {
        apply(Vec2 { rect.getMinX(), rect.getMinY() }),
        apply(Vec2 { rect.getMaxX(), rect.getMinY() }),
        apply(Vec2 { rect.getMinX(), rect.getMaxY() }),
        apply(Vec2 { rect.getMaxX(), rect.getMaxY() }),
    };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    return { minX, minY, maxX - minX, maxY - minY };
}

AffineTransform AffineTransform::inverted() const
{
    const float determinant = a * d - b * c;
    if (determinant == 0)
        return identity();
    const float inverse = 1.0f / determinant;
    // A scale of 2 with a shift of 6 along x inverts to a scale of 0.5 with a shift of -3.
    return {
        d * inverse, -b * inverse, -c * inverse, a * inverse, (c * ty - d * tx) * inverse, (b * tx - a * ty) * inverse
    };
}

} // namespace stage
