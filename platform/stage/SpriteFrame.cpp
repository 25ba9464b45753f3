/*
 * Makes animation frames, each a held texture with a rectangle checked against it. The file
 * overloads load through the shared texture cache and then rely on createWithTexture for the
 * check, so a frame that exists can be applied to a sprite without checking again.
 */
#include "stage/SpriteFrame.h"

#include "stage/Log.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

namespace stage {

SpriteFrame* SpriteFrame::create(const std::string& file)
{
    Texture2D* picture = TextureCache::shared().addImage(file);
    if (!picture)
        return nullptr;
    return createWithTexture(picture, Rect(Vec2 {}, picture->getContentSize()));
}

SpriteFrame* SpriteFrame::create(const std::string& file, Rect sourceRect)
{
    Texture2D* picture = TextureCache::shared().addImage(file);
    if (!picture)
        return nullptr;
    SpriteFrame* frame = createWithTexture(picture, sourceRect);
    // The picture is known to be loaded here, so null can only mean that the rectangle was
    // refused.
    if (!frame)
        log("frame rectangle %g,%g %gx%g is outside picture %s", sourceRect.origin.x, sourceRect.origin.y,
            sourceRect.size.width, sourceRect.size.height, file.c_str());
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* picture, Rect sourceRect)
{
    // Touching the border is allowed: in a picture 64 pixels wide, x = 32 with width 32 ends at 64
    // and passes, while x = 40 ends at 72 and is refused.
    if (!picture || sourceRect.size.width <= 0 || sourceRect.size.height <= 0 || sourceRect.getMinX() < 0
        || sourceRect.getMinY() < 0 || sourceRect.getMaxX() > float(picture->getPixelsWide())
        || sourceRect.getMaxY() > float(picture->getPixelsHigh()))
        return nullptr;
    auto* frame = new SpriteFrame();
    frame->texture = picture;
    frame->rect = sourceRect;
    frame->autorelease();
    return frame;
}

void SpriteFrame::applyTo(Sprite& sprite) const
{
    sprite.setDisplayFrame(texture.get(), rect);
}

} // namespace stage
