/*
 * Turns each drawing call into a counter increment and a recorded command, with rectangles already
 * mapped to world bounds, so that a frame's output can be inspected without a display.
 */
#include "stage/NullRenderer.h"

#include <cassert>

namespace stage {

void NullRenderer::beginFrame(Size size, float frameScale)
{
    // Cleared here and not in endFrame, so a finished frame's commands stay readable until the
    // next one begins.
    commands.clear();
    ++begun;
    designSize = size;
    scale = frameScale;
}

void NullRenderer::endFrame()
{
    ++ended;
}

void NullRenderer::fillRect(const AffineTransform& nodeToWorld, Size size, Color4B color)
{
    ++fills;
    commands.push_back({ Kind::FillRect, nodeToWorld.apply(Rect { Vec2 {}, size }), color, nullptr, {} });
}

void NullRenderer::drawTexture(Texture2D& texture, Rect sourceRect, const AffineTransform& nodeToWorld,
                               Size destination, Color4B tint)
{
    ++textures;
    commands.push_back(
        { Kind::DrawTexture, nodeToWorld.apply(Rect { Vec2 {}, destination }), tint, &texture, sourceRect });
}

void NullRenderer::pushClip(Rect world)
{
    ++depth;
    commands.push_back({ Kind::PushClip, world, {}, nullptr, {} });
}

void NullRenderer::popClip()
{
    assert(depth > 0 && "popClip without pushClip");
    // Where assert is compiled out, this keeps the unsigned depth from wrapping below zero.
    if (depth > 0)
        --depth;
    commands.push_back({ Kind::PopClip, {}, {}, nullptr, {} });
}

void NullRenderer::resetCounters()
{
    commands.clear();
    // The last design size and scale are kept.
    begun = ended = fills = textures = depth = 0;
}

} // namespace stage
