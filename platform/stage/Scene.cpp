/*
 * Creates a window-sized root node whose anchor is the centre but is ignored for positioning; the
 * size is read once, in init.
 */
#include "stage/Scene.h"

#include "stage/Director.h"

namespace stage {

Scene* Scene::create()
{
    auto* scene = new Scene();
    return autoreleaseIfInitialised(scene, scene->init());
}

bool Scene::init()
{
    if (!Node::init())
        return false;
    setAnchorPoint({ 0.5f, 0.5f });
    setIgnoreAnchorPointForPosition(true);
    setContentSize(Director::getInstance().getWinSize());
    return true;
}

} // namespace stage
