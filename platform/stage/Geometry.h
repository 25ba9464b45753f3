/*
 * Defines small value types for points, sizes, rectangles, colours and 2D affine maps. Their
 * arithmetic returns new values, except for += and -= on Vec2, which change the left side. A Rect
 * stores a Vec2 origin and a Size and derives its other edges from them on each call, so nothing
 * needs refreshing after a change. An AffineTransform maps points, and rectangles through their
 * corners; maps are chained with concat, where the order matters. Equality is exact, component by
 * component, with no tolerance for rounding.
 */
#pragma once

#include <cstdint>

namespace stage {

// Points of the design space, y pointing up, unless a function says otherwise.
struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x, float y)
        : x(x)
        , y(y)
    {
    }

    constexpr Vec2 operator+(Vec2 other) const { return { x + other.x, y + other.y }; }
    constexpr Vec2 operator-(Vec2 other) const { return { x - other.x, y - other.y }; }
    constexpr Vec2 operator-() const { return { -x, -y }; }
    constexpr Vec2 operator*(float factor) const { return { x * factor, y * factor }; }
    constexpr Vec2 operator/(float divisor) const { return { x / divisor, y / divisor }; }
    constexpr Vec2& operator+=(Vec2 other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;

    float length() const;
    float distance(Vec2 other) const { return (*this - other).length(); }
};

struct Size {
    float width = 0;
    float height = 0;

    constexpr Size() = default;
    constexpr Size(float width, float height)
        : width(width)
        , height(height)
    {
    }

    constexpr Size operator*(float factor) const { return { width * factor, height * factor }; }
    constexpr bool operator==(const Size&) const = default;
};

// The origin is the lower left corner as long as width and height are not negative; with a
// negative width getMaxX lies left of getMinX and containsPoint is false for every point.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Vec2 origin, Size size)
        : origin(origin)
        , size(size)
    {
    }
    constexpr Rect(float x, float y, float width, float height)
        : origin(x, y)
        , size(width, height)
    {
    }

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMidX() const { return origin.x + size.width / 2; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMidY() const { return origin.y + size.height / 2; }
    constexpr float getMaxY() const { return origin.y + size.height; }

    // Edges count as inside: a point on the right or top edge is contained.
    constexpr bool containsPoint(Vec2 point) const
    {
        // Two rectangles that share an edge both contain a point on it, and one of zero size
        // contains its own origin.
        return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
    }
    // Rectangles that only touch along an edge intersect.
    constexpr bool intersectsRect(const Rect& other) const
    {
        // Tests the four ways to lie apart and negates the answer: x spans of 0 to 10 and 10 to 20
        // give 10 < 10, which is false, so they are not apart along x.
        return !(getMaxX() < other.getMinX() || other.getMaxX() < getMinX() || getMaxY() < other.getMinY()
                 || other.getMaxY() < getMinY());
    }
    constexpr bool operator==(const Rect&) const = default;
};

// Colour components from 0 to 255.
struct Color3B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;

    constexpr bool operator==(const Color3B&) const = default;

    static constexpr Color3B white() { return { 255, 255, 255 }; }
    static constexpr Color3B black() { return { 0, 0, 0 }; }
};

struct Color4B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
        : r(r)
        , g(g)
        , b(b)
        , a(a)
    {
    }
    // The alpha has no default, so a Color3B does not turn into a Color4B without a stated
    // opacity.
    constexpr Color4B(Color3B color, uint8_t a)
        : r(color.r)
        , g(color.g)
        , b(color.b)
        , a(a)
    {
    }

    constexpr Color3B rgb() const { return { r, g, b }; }
    constexpr bool operator==(const Color4B&) const = default;
};

// A 2D affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    // Braced lists such as those below fill the fields in this order, and an empty list gives the
    // identity through these defaults.
    float a = 1, b = 0, c = 0, d = 1;
    float tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform translation(float x, float y) { return { 1, 0, 0, 1, x, y }; }
    static constexpr AffineTransform scaling(float sx, float sy) { return { sx, 0, 0, sy, 0, 0 }; }
    // Clockwise for positive degrees, as node rotations are.
    static AffineTransform rotation(float degreesClockwise);

    constexpr Vec2 apply(Vec2 point) const
    {
        return { a * point.x + c * point.y + tx, b * point.x + d * point.y + ty };
    }
    // The axis-aligned bounds of the transformed rectangle.
    Rect apply(const Rect& rect) const;
    // This transform followed by `then`.
    constexpr AffineTransform concat(const AffineTransform& then) const
    {
        // The order matters: translation(1, 0) followed by scaling(2, 2) gives tx = 1 * 2 = 2, so
        // (0, 0) lands on (2, 0); scaling first and then translating gives tx = 1, so it lands on
        // (1, 0).
        return { a * then.a + b * then.c,
                 a * then.b + b * then.d,
                 c * then.a + d * then.c,
                 c * then.b + d * then.d,
                 tx * then.a + ty * then.c + then.tx,
                 tx * then.b + ty * then.d + then.ty };
    }
    // The inverse map; a singular transform (a zero scale) gives the identity.
    AffineTransform inverted() const;
    // An exact test: rotation(360) keeps a tiny sine from rounding, so it is not an identity here.
    constexpr bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    constexpr bool operator==(const AffineTransform&) const = default;
};

} // namespace stage
