/*
 * Builds the shared waiting overlay on a layer the caller owns. build initialises the colour
 * layer, then asks endlessAnimation for the two moving sprites and adds them around the centre
 * picture. A picture that cannot be loaded is left out and the overlay still counts as built; a
 * failed colour layer is the one thing that makes build return false.
 */
#include "Utils/WaitingOverlay.h"

#include "stage/ActionAnimate.h"
#include "stage/ActionComposite.h"
#include "stage/Director.h"
#include "stage/LayerColor.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <cstdio>
#include <string>

namespace waiting_overlay {

namespace {

std::string frameName(const char* pattern, int index)
{
    // A name longer than 127 characters is cut off to fit.
    char name[128];
    std::snprintf(name, sizeof name, pattern, index);
    return name;
}

} // namespace

stage::Sprite* endlessAnimation(const char* pattern, int count, float delay, bool restoreFirstFrame)
{
    stage::Sprite* sprite = stage::Sprite::create(frameName(pattern, 1));
    if (!sprite)
        return nullptr;
    stage::Animation* animation = stage::Animation::create(delay);
    for (int index = 1; index <= count; ++index)
        animation->addFrameWithTexture(stage::TextureCache::shared().addImage(frameName(pattern, index)));
    animation->setRestoreOriginalFrame(restoreFirstFrame);
    // Without an animate action the sprite is still returned, standing on its first frame.
    if (stage::Animate* animate = stage::Animate::create(animation))
        sprite->runAction(stage::RepeatForever::create(animate));
    return sprite;
}

bool build(stage::LayerColor& layer, const char* centrePicture)
{
    if (!layer.initWithColor(stage::Color4B { 0, 0, 0, 200 }))
        return false;
    layer.setName("waitingOverlay");
    const stage::Size size = stage::Director::getInstance().getVisibleSize();
    const stage::Vec2 centre { size.width / 2, size.height / 2 };

    stage::Sprite* piece = endlessAnimation("animation_loading_0%d.png", 5, 0.6f, true);
    if (piece) {
        piece->setPosition(centre.x, centre.y + 200);
        layer.addChild(piece);
    }
    // Created before the dots because their place depends on its width, but added after them to
    // keep the child order.
    stage::Sprite* picture = stage::Sprite::create(centrePicture);
    float pictureWidth = picture ? picture->getContentSize().width : 0;
    if (stage::Sprite* dots = endlessAnimation("view_animatoion_dot_0%d.png", 3, 1.0f, false)) {
        // A picture 200 wide puts the dots 130 right of the centre; without a picture they stand
        // 30 right of it.
        dots->setPosition(centre.x + pictureWidth / 2 + 30, centre.y);
        layer.addChild(dots);
    }
    if (picture) {
        picture->setPosition(centre);
        layer.addChild(picture);
    }
    return true;
}

} // namespace waiting_overlay
