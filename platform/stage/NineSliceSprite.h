#pragma once

#include "stage/Geometry.h"
#include "stage/Node.h"
#include "stage/Ref.h"

#include <string>

namespace stage {

class Renderer;
class Texture2D;

// A picture cut into nine parts by its cap insets so that it can be drawn at any size: the
// corners keep their size, the edges stretch along one axis and the centre along both.
//
// Cap insets are the centre part's rectangle in the picture's pixels, origin at the picture's
// top-left corner. Empty insets (the default) take the middle third of each side. Insets that
// cover the whole picture make the picture one piece: it is drawn whole, stretched only as far
// as the preferred size differs from the picture (at the picture's own size, not at all).
//
// The preferred size and the content size are the same thing; both start at the picture's
// size. When the size is smaller than the corners, the corners shrink to fit. Main thread only.
class NineSliceSprite : public Node {
public:
    // Null (and a log line) when the picture is missing or cannot be decoded. Autoreleased.
    static NineSliceSprite* create(const std::string& file, Rect capInsets);
    static NineSliceSprite* create(const std::string& file);
    static NineSliceSprite* createWithTexture(Texture2D* texture, Rect capInsets = Rect {});

    void setCapInsets(Rect capInsets);
    Rect getCapInsets() const { return capInsets; }
    void setPreferredSize(Size size) { setContentSize(size); }
    Size getPreferredSize() const { return getContentSize(); }
    // The picture's own size in points.
    Size getOriginalSize() const;
    Texture2D* getTexture() const { return texture.get(); }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    NineSliceSprite();
    ~NineSliceSprite() override;
    bool initWithTexture(Texture2D* texture, Rect capInsets);

private:
    RefPtr<Texture2D> texture;
    Rect capInsets;
};

} // namespace stage
