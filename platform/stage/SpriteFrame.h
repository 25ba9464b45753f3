#pragma once

#include "stage/Geometry.h"
#include "stage/Ref.h"
#include "stage/Texture2D.h"

#include <string>

namespace stage {

class Sprite;

// One frame of a sprite animation: a texture and the rectangle of it that is shown (pixels,
// origin at the picture's top-left). Main thread only.
class SpriteFrame : public Ref {
public:
    // The whole picture of a file, loaded through the texture cache; null (and a log line) when
    // the picture cannot be loaded. Autoreleased.
    static SpriteFrame* create(const std::string& file);
    // A rectangle of a file's picture; null also when the rectangle is empty or reaches outside
    // the picture.
    static SpriteFrame* create(const std::string& file, Rect sourceRect);
    static SpriteFrame* createWithTexture(Texture2D* texture, Rect sourceRect);

    Texture2D* getTexture() const { return texture.get(); }
    Rect getRect() const { return rect; }
    Size getOriginalSize() const { return rect.size; }

    // Shows this frame on `sprite` (its content size follows the rectangle).
    void applyTo(Sprite& sprite) const;

private:
    SpriteFrame() = default;

    RefPtr<Texture2D> texture;
    Rect rect;
};

} // namespace stage
