/*
 * Pins down the conventions of the geometry types with small worked numbers: rectangles include
 * their edges, positive angles turn clockwise with y pointing up, and concat applies the left
 * transform first. Changing any of these would shift results for code that relies on them.
 */
#include "stage/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using stage::AffineTransform;
using stage::Rect;
using stage::Vec2;

// Rotations go through floating-point sine and cosine, so points are compared with a small
// tolerance.
void expectNear(Vec2 actual, Vec2 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
}

TEST(GeometryTests, RectContainsAndIntersectsIncludeEdges)
{
    // Spans x from 10 to 40 and y from 20 to 60, the limits that the cases below sit on or just
    // beyond.
    const Rect rect { 10, 20, 30, 40 };
    EXPECT_EQ(rect.getMidX(), 25);
    EXPECT_EQ(rect.getMaxY(), 60);
    struct Case {
        Vec2 point;
        bool inside;
    } cases[] = {
        { { 10, 20 }, true },    { { 40, 60 }, true },     { { 25, 40 }, true },
        { { 9.9f, 30 }, false }, { { 40.1f, 30 }, false }, { { 20, 60.1f }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rect.containsPoint(c.point), c.inside) << c.point.x << "," << c.point.y;

    EXPECT_TRUE(rect.intersectsRect({ 40, 60, 5, 5 })); // touching corner
    EXPECT_TRUE(rect.intersectsRect({ 0, 0, 100, 100 })); // enclosing
    EXPECT_FALSE(rect.intersectsRect({ 41, 20, 5, 5 }));
    EXPECT_FALSE(rect.intersectsRect({ 10, 61, 5, 5 }));
}

TEST(GeometryTests, RotationIsClockwiseAndConcatAppliesLeftFirst)
{
    expectNear(AffineTransform::rotation(90).apply(Vec2 { 1, 0 }), { 0, -1 }, "90 clockwise takes +x to -y");
    expectNear(AffineTransform::rotation(-90).apply(Vec2 { 1, 0 }), { 0, 1 }, "-90 takes +x to +y");

    // Scale then move is not move then scale.
    const auto scaleThenMove = AffineTransform::scaling(2, 3).concat(AffineTransform::translation(10, 20));
    // (1, 1) scales to (2, 3) and moves to (12, 23). The other order moves to (11, 21) first and
    // scales to (22, 63).
    expectNear(scaleThenMove.apply(Vec2 { 1, 1 }), { 12, 23 }, "scale then move");
    const auto moveThenScale = AffineTransform::translation(10, 20).concat(AffineTransform::scaling(2, 3));
    expectNear(moveThenScale.apply(Vec2 { 1, 1 }), { 22, 63 }, "move then scale");
}

TEST(GeometryTests, InverseUndoesTheTransformAndSingularGivesIdentity)
{
    const auto transform = AffineTransform::scaling(2, 0.5f)
                               .concat(AffineTransform::rotation(33))
                               .concat(AffineTransform::translation(-7, 12));
    const Vec2 point { 3.5f, -8 };
    expectNear(transform.inverted().apply(transform.apply(point)), point, "round trip");
    // A zero scale flattens x and can't be undone.
    EXPECT_TRUE(AffineTransform::scaling(0, 1).inverted().isIdentity());
}

TEST(GeometryTests, RectThroughRotationGivesAxisAlignedBounds)
{
    // Turned clockwise about the origin, the corners land at (0, 0), (1.41, -1.41), (2.83, 0) and
    // (1.41, 1.41). The box around them is 2.83 on a side, starts at x = 0 and is centred on y =
    // 0; a counterclockwise turn would start at x = -1.41.
    const Rect bounds = AffineTransform::rotation(45).apply(Rect { 0, 0, 2, 2 });
    const float diagonal = 2.0f * std::sqrt(2.0f);
    EXPECT_NEAR(bounds.size.width, diagonal, 1e-4);
    EXPECT_NEAR(bounds.size.height, diagonal, 1e-4);
    EXPECT_NEAR(bounds.getMinX(), 0, 1e-4);
    EXPECT_NEAR(bounds.getMidY(), 0, 1e-4);
}

} // namespace
