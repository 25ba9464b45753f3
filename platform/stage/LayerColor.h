#pragma once

#include "stage/Layer.h"

namespace stage {

// A layer filled with one colour. The colour's alpha becomes the layer's opacity.
class LayerColor : public Layer {
public:
    // Covers the window.
    static LayerColor* create(Color4B color);
    static LayerColor* create(Color4B color, float width, float height);
    bool init() override;
    virtual bool initWithColor(Color4B color);
    virtual bool initWithColor(Color4B color, float width, float height);

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    LayerColor() = default;
};

} // namespace stage
