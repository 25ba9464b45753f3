/*
 * Keeps the fill as the node's ordinary colour and opacity, so that fades and tints, a cascading
 * parent's included, act on it too. The init paths all end in the initWithColor that takes a size,
 * and draw reads the displayed values back.
 */
#include "stage/LayerColor.h"

#include "stage/Director.h"
#include "stage/Renderer.h"

namespace stage {

LayerColor* LayerColor::create(Color4B color)
{
    auto* layer = new LayerColor();
    return autoreleaseIfInitialised(layer, layer->initWithColor(color));
}

LayerColor* LayerColor::create(Color4B color, float width, float height)
{
    auto* layer = new LayerColor();
    return autoreleaseIfInitialised(layer, layer->initWithColor(color, width, height));
}

bool LayerColor::init()
{
    // Alpha 0 makes draw skip the fill until the opacity is raised.
    return initWithColor(Color4B { 0, 0, 0, 0 });
}

bool LayerColor::initWithColor(Color4B color)
{
    const Size window = Director::getInstance().getWinSize();
    return initWithColor(color, window.width, window.height);
}

bool LayerColor::initWithColor(Color4B color, float width, float height)
{
    if (!Layer::init())
        return false;
    // Must follow Layer::init, which sets the window's size.
    setContentSize({ width, height });
    setColor(color.rgb());
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& nodeToWorld)
{
    if (getDisplayedOpacity() == 0)
        return;
    renderer.fillRect(nodeToWorld, getContentSize(), Color4B { getDisplayedColor(), getDisplayedOpacity() });
}

} // namespace stage
