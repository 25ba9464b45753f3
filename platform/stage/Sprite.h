#pragma once

#include "stage/Node.h"
#include "stage/Texture2D.h"

#include <functional>
#include <string>

namespace stage {

// A node showing a rectangle of a texture at one point per pixel. Centred on its position
// (anchor 0.5, 0.5) unless an anchor is set; its content size is the size of the rectangle.
class Sprite : public Node {
public:
    // A sprite without a texture (draws nothing until one is set).
    static Sprite* create();
    // The whole texture; null when the texture is null.
    static Sprite* create(Texture2D* texture);
    // A rectangle of the texture in pixels (origin top-left of the image); null when the texture
    // is null.
    static Sprite* create(Texture2D* texture, Rect sourceRect);
    // The picture of a file found by the installed texture source (the texture cache); null
    // when there is no source or it has no such picture.
    static Sprite* create(const std::string& fileName);

    // Where `create(fileName)` gets its textures (installed by the texture cache).
    using TextureSource = std::function<Texture2D*(const std::string& fileName)>;
    static void setTextureSource(TextureSource source);

    bool init() override;
    virtual bool initWithTexture(Texture2D* texture, Rect sourceRect);

    Texture2D* getTexture() const { return texture.get(); }
    // Shows the whole new texture (content size follows); null shows nothing.
    void setTexture(Texture2D* newTexture);
    // Shows another rectangle of the current texture (content size follows).
    void setTextureRect(Rect sourceRect);
    Rect getTextureRect() const { return textureRect; }
    // Texture and rectangle at once (animation frames).
    void setDisplayFrame(Texture2D* newTexture, Rect sourceRect);
    bool isFrameDisplayed(const Texture2D* frameTexture, Rect sourceRect) const
    {
        return texture.get() == frameTexture && textureRect == sourceRect;
    }

    void setFlipX(bool flip) { flipX = flip; }
    bool isFlipX() const { return flipX; }
    void setFlipY(bool flip) { flipY = flip; }
    bool isFlipY() const { return flipY; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    Sprite() = default;

private:
    RefPtr<Texture2D> texture;
    Rect textureRect;
    bool flipX = false;
    bool flipY = false;
};

} // namespace stage
