/*
 * Gives a new layer the window's size and a central anchor for scaling and turning, which its
 * position then ignores.
 */
#include "stage/Layer.h"

#include "stage/Director.h"

namespace stage {

Layer* Layer::create()
{
    auto* layer = new Layer();
    return autoreleaseIfInitialised(layer, layer->init());
}

bool Layer::init()
{
    if (!Node::init())
        return false;
    setAnchorPoint({ 0.5f, 0.5f });
    setIgnoreAnchorPointForPosition(true);
    setContentSize(Director::getInstance().getWinSize());
    return true;
}

} // namespace stage
