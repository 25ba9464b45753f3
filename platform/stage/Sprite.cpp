/*
 * Shows one rectangle of a texture as a scene node. The create overloads end in initWithTexture,
 * and changes of picture go through setTextureRect, so the content size follows the rectangle.
 * draw hands this state, mirrored where asked, to the renderer. File names become textures through
 * one process-wide callback, so setTextureSource must run before create(fileName) can give a
 * sprite.
 */
#include "stage/Sprite.h"

#include "stage/Renderer.h"

namespace stage {

namespace {
Sprite::TextureSource& textureSource()
{
    // Built on the first call, so a source can be installed even during static initialisation of
    // another file.
    static Sprite::TextureSource source;
    return source;
}
} // namespace

void Sprite::setTextureSource(TextureSource source)
{
    textureSource() = std::move(source);
}

Sprite* Sprite::create()
{
    auto* sprite = new Sprite();
    return autoreleaseIfInitialised(sprite, sprite->init());
}

Sprite* Sprite::create(Texture2D* texture)
{
    if (!texture)
        return nullptr;
    return create(texture, Rect { Vec2 {}, texture->getContentSize() });
}

Sprite* Sprite::create(Texture2D* texture, Rect sourceRect)
{
    if (!texture)
        return nullptr;
    auto* sprite = new Sprite();
    return autoreleaseIfInitialised(sprite, sprite->initWithTexture(texture, sourceRect));
}

Sprite* Sprite::create(const std::string& fileName)
{
    const TextureSource& source = textureSource();
    if (!source)
        return nullptr;
    return create(source(fileName));
}

bool Sprite::init()
{
    return initWithTexture(nullptr, Rect {});
}

bool Sprite::initWithTexture(Texture2D* newTexture, Rect sourceRect)
{
    if (!Node::init())
        return false;
    setAnchorPoint({ 0.5f, 0.5f });
    setDisplayFrame(newTexture, sourceRect);
    return true;
}

void Sprite::setTexture(Texture2D* newTexture)
{
    // Without a texture the rectangle is empty, which also brings the content size to zero.
    setDisplayFrame(newTexture, newTexture ? Rect { Vec2 {}, newTexture->getContentSize() } : Rect {});
}

void Sprite::setTextureRect(Rect sourceRect)
{
    textureRect = sourceRect;
    setContentSize(sourceRect.size);
}

void Sprite::setDisplayFrame(Texture2D* newTexture, Rect sourceRect)
{
    texture = newTexture;
    setTextureRect(sourceRect);
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld)
{
    if (!texture || getDisplayedOpacity() == 0)
        return;
    const Size size = getContentSize();
    AffineTransform toWorld = nodeToWorld;
    // Scaling by -1 throws the picture to the other side of the origin, and the shift by the size
    // brings it back: with width 40 and flipX, x = 10 goes to -10 + 40 = 30.
    if (flipX || flipY) {
        // Mirror the content rectangle onto itself before placing it.
        const AffineTransform mirror { flipX ? -1.0f : 1.0f,      0, 0, flipY ? -1.0f : 1.0f, flipX ? size.width : 0.0f,
                                       flipY ? size.height : 0.0f };
        toWorld = mirror.concat(nodeToWorld);
    }
    renderer.drawTexture(*texture, textureRect, toWorld, size, Color4B { getDisplayedColor(), getDisplayedOpacity() });
}

} // namespace stage
