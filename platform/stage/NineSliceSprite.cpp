/*
 * Draws a picture as up to nine textured rectangles, separated by two upright and two level cuts.
 * Initialising stores the texture and insets and takes the picture's size as the content size.
 * draw works the cuts out afresh from the current insets and size each time, so the setters have
 * nothing to refresh. Source rectangles count y downwards in picture pixels while the targets
 * count it upwards in the node's space, and the row tables in draw join the two.
 */
#include "stage/NineSliceSprite.h"

#include "stage/Log.h"
#include "stage/Renderer.h"
#include "stage/Texture2D.h"
#include "stage/TextureCache.h"

#include <algorithm>
#include <cmath>

namespace stage {

NineSliceSprite::NineSliceSprite() = default;
NineSliceSprite::~NineSliceSprite() = default;

NineSliceSprite* NineSliceSprite::create(const std::string& file, Rect insets)
{
    Texture2D* picture = TextureCache::shared().addImage(file);
    if (!picture) {
        log("cannot make a nine-slice sprite of %s", file.c_str());
        return nullptr;
    }
    return createWithTexture(picture, insets);
}

NineSliceSprite* NineSliceSprite::create(const std::string& file)
{
    return create(file, Rect {});
}

NineSliceSprite* NineSliceSprite::createWithTexture(Texture2D* picture, Rect insets)
{
    // Tested here because initWithTexture reads the picture's size without a check.
    if (!picture)
        return nullptr;
    auto* sprite = new NineSliceSprite();
    return autoreleaseIfInitialised(sprite, sprite->initWithTexture(picture, insets));
}

bool NineSliceSprite::initWithTexture(Texture2D* picture, Rect insets)
{
    if (!Node::init())
        return false;
    setAnchorPoint({ 0.5f, 0.5f });
    texture = picture;
    capInsets = insets;
    setContentSize(picture->getContentSize());
    return true;
}

void NineSliceSprite::setCapInsets(Rect insets)
{
    capInsets = insets;
}

Size NineSliceSprite::getOriginalSize() const
{
    return texture ? texture->getContentSize() : Size {};
}

void NineSliceSprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld)
{
    if (!texture || getDisplayedOpacity() == 0)
        return;
    const Size size = getContentSize();
    if (size.width <= 0 || size.height <= 0)
        return;
    const Color4B tint { getDisplayedColor(), getDisplayedOpacity() };
    const float pictureWidth = float(texture->getPixelsWide());
    const float pictureHeight = float(texture->getPixelsHigh());

    Rect centre = capInsets;
    if (centre.size.width <= 0 || centre.size.height <= 0) {
        // The middle third, on whole pixels so that the parts meet without a seam.
        const float thirdWidth = std::floor(pictureWidth / 3);
        const float thirdHeight = std::floor(pictureHeight / 3);
        // The centre takes what the rounding leaves: a side of 32 pixels splits into 10, 12 and
        // 10.
        centre = Rect(thirdWidth, thirdHeight, pictureWidth - 2 * thirdWidth, pictureHeight - 2 * thirdHeight);
    }
    // Insets reaching past the picture are cut to it.
    const float x0 = std::clamp(centre.getMinX(), 0.0f, pictureWidth);
    // The lower bound is x0, not 0, so the centre's width cannot be negative. Insets from 40 to 50
    // on a picture 32 wide give x0 = x1 = 32.
    const float x1 = std::clamp(centre.getMaxX(), x0, pictureWidth);
    const float y0 = std::clamp(centre.getMinY(), 0.0f, pictureHeight);
    const float y1 = std::clamp(centre.getMaxY(), y0, pictureHeight);

    if (x0 <= 0 && y0 <= 0 && x1 >= pictureWidth && y1 >= pictureHeight) {
        // The whole picture is the centre: one piece.
        renderer.drawTexture(*texture, Rect(0, 0, pictureWidth, pictureHeight), nodeToWorld, size, tint);
        return;
    }

    // Border sizes in the picture, and on screen (shrunk when the size cannot hold them).
    float left = x0;
    float right = pictureWidth - x1;
    float top = y0;
    float bottom = pictureHeight - y1;
    // Borders of 20 and 20 in a width of 30 give a fit of 0.75: each is drawn 15 wide and nothing
    // is left for the centre. Since the width is above zero, the division happens only with a
    // positive divisor.
    const float horizontalFit = left + right > size.width ? size.width / (left + right) : 1.0f;
    const float verticalFit = top + bottom > size.height ? size.height / (top + bottom) : 1.0f;
    const float sourceX[4] = { 0, x0, x1, pictureWidth };
    const float sourceY[4] = { 0, y0, y1, pictureHeight }; // y down in the picture
    // A 30 by 30 picture with default insets, drawn at 100 by 60, gives destX 0, 10, 90, 100 and
    // destY 60, 50, 10, 0.
    const float destX[4] = { 0, left * horizontalFit, size.width - right * horizontalFit, size.width };
    // y up on screen: the picture's top row is drawn at the top.
    const float destY[4] = { size.height, size.height - top * verticalFit, bottom * verticalFit, 0 };

    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const Rect source(sourceX[column], sourceY[row], sourceX[column + 1] - sourceX[column],
                              sourceY[row + 1] - sourceY[row]);
            const Size piece(destX[column + 1] - destX[column], destY[row] - destY[row + 1]);
            // Insets touching the picture's edge leave a border with no source, and shrunken
            // borders leave a centre with no target; both are skipped.
            if (source.size.width <= 0 || source.size.height <= 0 || piece.width <= 0 || piece.height <= 0)
                continue;
            // destY falls as the row rises, so row + 1 is the piece's lower edge. The shift is
            // applied in the node's space, before nodeToWorld.
            const AffineTransform place = AffineTransform::translation(destX[column], destY[row + 1]);
            renderer.drawTexture(*texture, source, place.concat(nodeToWorld), piece, tint);
        }
    }
}

} // namespace stage
