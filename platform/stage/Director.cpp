#include "stage/Director.h"

#include "stage/InputMethod.h"
#include "stage/KeypadDispatcher.h"
#include "stage/MainThreadQueue.h"
#include "stage/Scene.h"
#include "stage/TextureCache.h"
#include "stage/TouchDispatcher.h"
#include "stage/WheelDispatcher.h"

#include <cassert>
#include <cmath>

namespace stage {

Director& Director::getInstance()
{
    // Kept for the life of the process: nodes destroyed during static destruction still reach
    // the scheduler and the action manager.
    static Director* director = new Director();
    return *director;
}

Director::Director() = default;
Director::~Director() = default;

void Director::runWithScene(Scene* scene)
{
    assert(scene);
    if (!scene)
        return;
    if (runningScene) {
        replaceScene(scene);
        return;
    }
    runningScene = scene;
    scene->onEnter();
}

void Director::replaceScene(Scene* scene)
{
    assert(scene);
    if (!scene)
        return;
    // With no scene running yet, the scene still enters with the next frame. Asking for the
    // running scene itself cancels a pending replacement and changes nothing.
    nextScene = scene == runningScene.get() ? nullptr : scene;
}

void Director::applyNextScene()
{
    if (!nextScene)
        return;
    RefPtr<Scene> entering = std::move(nextScene);
    nextScene = nullptr;
    RefPtr<Scene> leaving = std::move(runningScene);
    runningScene = nullptr;
    if (leaving) {
        leaving->onExit();
        leaving->cleanup();
    }
    runningScene = entering;
    entering->onEnter();
    // The old scene goes after the new one has entered, so the pictures both show stay; then the
    // texture cache lets go of those only the old one showed, beyond its budget.
    leaving.reset();
    TextureCache::shared().trimUnused();
}

void Director::exitRunningScene()
{
    nextScene = nullptr;
    RefPtr<Scene> leaving = std::move(runningScene);
    runningScene = nullptr;
    if (leaving) {
        if (leaving->isRunning())
            leaving->onExit();
        leaving->cleanup();
    }
}

void Director::setFrameSize(float width, float height)
{
    frameSize = { width, height };
    updateResolution();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy newPolicy)
{
    if (width <= 0 || height <= 0)
        return;
    designSize = { width, height };
    policy = newPolicy;
    hasDesignSize = true;
    updateResolution();
}

void Director::updateResolution()
{
    if (!hasDesignSize || frameSize.width <= 0 || frameSize.height <= 0) {
        scaleX = scaleY = 1;
        winSize = visibleSize = hasDesignSize ? designSize : frameSize;
        visibleOrigin = {};
        return;
    }
    const float ratioX = frameSize.width / designSize.width;
    const float ratioY = frameSize.height / designSize.height;
    winSize = designSize;
    switch (policy) {
    case ResolutionPolicy::FixedWidth:
        scaleX = scaleY = ratioX;
        winSize.height = std::ceil(frameSize.height / scaleY);
        break;
    case ResolutionPolicy::FixedHeight:
        scaleX = scaleY = ratioY;
        winSize.width = std::ceil(frameSize.width / scaleX);
        break;
    case ResolutionPolicy::ExactFit:
        scaleX = ratioX;
        scaleY = ratioY;
        break;
    case ResolutionPolicy::ShowAll: scaleX = scaleY = std::min(ratioX, ratioY); break;
    case ResolutionPolicy::NoBorder: scaleX = scaleY = std::max(ratioX, ratioY); break;
    }
    if (policy == ResolutionPolicy::NoBorder) {
        visibleSize = { frameSize.width / scaleX, frameSize.height / scaleY };
        visibleOrigin = { (winSize.width - visibleSize.width) / 2, (winSize.height - visibleSize.height) / 2 };
    } else {
        visibleSize = winSize;
        visibleOrigin = {};
    }
}

Vec2 Director::convertFrameToDesign(Vec2 framePixel) const
{
    // The fixed fits and the stretch put the design origin at the frame's bottom-left corner;
    // the letterboxing fits centre the design size in the frame.
    float offsetX = 0, offsetY = 0;
    if (hasDesignSize && (policy == ResolutionPolicy::ShowAll || policy == ResolutionPolicy::NoBorder)) {
        offsetX = (frameSize.width - winSize.width * scaleX) / 2;
        offsetY = (frameSize.height - winSize.height * scaleY) / 2;
    }
    return { (framePixel.x - offsetX) / scaleX, (frameSize.height - framePixel.y - offsetY) / scaleY };
}

void Director::end()
{
    if (ended)
        return;
    ended = true;
    exitRunningScene();
}

void Director::setRenderer(Renderer* newRenderer)
{
    renderer = newRenderer ? newRenderer : &nullRenderer;
}

void Director::setOverlay(Node* node)
{
    overlay = node;
}

void Director::mainLoop(float dt)
{
    if (ended || !animating)
        return;
    if (dt < 0)
        dt = 0;
    lastDelta = dt;
    ++totalFrames;
    applyNextScene();
    scheduler.update(dt);
    actionManager.update(dt);
    MainThreadQueue::shared().drain();
    if (!ended)
        redraw();
    AutoreleasePool::current().drain();
}

void Director::redraw()
{
    renderer->beginFrame(winSize, scaleX);
    if (runningScene)
        runningScene->visit(*renderer, AffineTransform::identity());
    if (overlay)
        overlay->visit(*renderer, AffineTransform::identity());
    renderer->endFrame();
}

void Director::resetForTests()
{
    // The keyboard switch first (a test's switch may refer to its own locals); the touches and
    // back-key receivers belong to the scenes dropped here.
    InputMethod::getInstance().reset();
    exitRunningScene();
    overlay = nullptr;
    TouchDispatcher::getInstance().reset();
    KeypadDispatcher::getInstance().reset();
    WheelDispatcher::getInstance().reset();
    scheduler.unscheduleAll();
    actionManager.removeAllActions();
    MainThreadQueue::shared().clear();
    // Releasing pooled objects can free nodes that touch the scheduler; drain until quiet.
    while (AutoreleasePool::current().size() > 0)
        AutoreleasePool::current().drain();
    scheduler.unscheduleAll();
    actionManager.removeAllActions();
    renderer = &nullRenderer;
    nullRenderer.resetCounters();
    frameSize = { 640, 960 };
    designSize = {};
    hasDesignSize = false;
    policy = ResolutionPolicy::FixedWidth;
    updateResolution();
    animating = true;
    ended = false;
    totalFrames = 0;
    lastDelta = 0;
}

} // namespace stage
