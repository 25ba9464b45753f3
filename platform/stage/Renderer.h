#pragma once

#include "stage/Geometry.h"

namespace stage {

class Texture2D;

// The drawing backend the node tree draws through. Coordinates are design-space points with
// y up; `nodeToWorld` maps a node's own content rectangle (origin bottom-left) into them. A
// backend scales the design space to its pixels by the `scale` given to beginFrame.
//
// Main thread only.
class Renderer {
public:
    virtual ~Renderer() = default;

    virtual void beginFrame(Size designSize, float scale) = 0;
    virtual void endFrame() = 0;
    // The rectangle (0,0)-(size) of the node, filled with the colour (alpha included).
    virtual void fillRect(const AffineTransform& nodeToWorld, Size size, Color4B color) = 0;
    // The texture's `sourceRect` (in pixels, origin at the top-left of the image) drawn into the
    // node's rectangle (0,0)-(destination), multiplied by `tint` (alpha is the opacity).
    virtual void drawTexture(Texture2D& texture, Rect sourceRect, const AffineTransform& nodeToWorld, Size destination,
                             Color4B tint)
        = 0;
    // Restricts drawing to the intersection of the current clip and a world rectangle until the
    // matching popClip.
    virtual void pushClip(Rect world) = 0;
    virtual void popClip() = 0;
};

} // namespace stage
