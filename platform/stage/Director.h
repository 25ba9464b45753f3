#pragma once

#include "stage/ActionManager.h"
#include "stage/Geometry.h"
#include "stage/NullRenderer.h"
#include "stage/Ref.h"
#include "stage/Scheduler.h"

#include <cstdint>

namespace stage {

class Node;
class Renderer;
class Scene;

enum class ResolutionPolicy {
    // The design width fills the frame width; the logical height follows the frame's shape.
    FixedWidth,
    // The design height fills the frame height; the logical width follows the frame's shape.
    FixedHeight,
    // The design size stretched to the frame, each axis on its own.
    ExactFit,
    // The whole design size visible, scaled by the smaller ratio.
    ShowAll,
    // The frame filled, scaled by the larger ratio; part of the design size is cut off.
    NoBorder,
};

// The frame loop and the running scene. One per process (`getInstance`). Main thread only.
//
// One frame (`mainLoop(dt)`), in order:
//   1. a scene replacement asked for since the last frame takes effect: the old scene gets
//      onExit and cleanup, the new one onEnter, then the old one is released and the texture
//      cache trims the pictures nothing shows any more to its budget (TextureCache::trimUnused);
//   2. the scheduler: per-frame updates, then timers;
//   3. the actions;
//   4. the main-thread queue (replies, loaded textures, notifications posted from any thread);
//   5. drawing of the running scene through the renderer;
//   6. the autorelease pool is drained.
// While the loop is stopped (stopAnimation) or ended, mainLoop does nothing at all.
class Director {
public:
    static Director& getInstance();

    // Makes the scene the running one at once (its onEnter runs now). With a scene already
    // running, the same as replaceScene.
    void runWithScene(Scene* scene);
    // The scene replaces the running one at the start of the next frame. Asking again before
    // then replaces the earlier request (that scene is released without ever entering).
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return runningScene.get(); }
    // The scene waiting to replace the running one at the next frame, or null.
    Scene* getNextScene() const { return nextScene.get(); }
    // A node drawn above the running scene in every frame, whatever scene runs (the host's
    // placeholders); null removes it. Kept while set. It is never entered: it runs no actions or
    // timers of its own.
    void setOverlay(Node* node);
    Node* getOverlay() const { return overlay.get(); }

    // The drawing surface in pixels.
    void setFrameSize(float width, float height);
    Size getFrameSize() const { return frameSize; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The logical size of the screen in design points (for FixedWidth: the design width and
    // ceil(frame height / scale)).
    Size getWinSize() const { return winSize; }
    Size getVisibleSize() const { return visibleSize; }
    Vec2 getVisibleOrigin() const { return visibleOrigin; }
    // Texture pixels per design point (textures are made for the design size).
    float getContentScaleFactor() const { return 1.0f; }
    // Frame pixels per design point, horizontally (the drawing scale).
    float getFrameZoom() const { return scaleX; }
    float getFrameZoomY() const { return scaleY; }
    // A point of the frame in pixels (origin top-left, y down) in design points (y up).
    Vec2 convertFrameToDesign(Vec2 framePixel) const;

    void startAnimation() { animating = true; }
    void stopAnimation() { animating = false; }
    bool isAnimating() const { return animating && !ended; }
    // Ends the program's frame loop: the running scene exits and is released now; every later
    // mainLoop does nothing.
    void end();
    bool isEnded() const { return ended; }

    // The renderer frames are drawn with (not owned); null restores the built-in NullRenderer.
    void setRenderer(Renderer* renderer);
    Renderer& getRenderer() const { return *renderer; }
    NullRenderer& getNullRenderer() { return nullRenderer; }

    Scheduler* getScheduler() { return &scheduler; }
    ActionManager* getActionManager() { return &actionManager; }

    void mainLoop(float dt);
    // Draws the running scene as it is now through the renderer, and nothing else of a frame (no
    // timers, actions, queue or scene change): a picture of the tree for a screenshot.
    void redraw();
    uint64_t getTotalFrames() const { return totalFrames; }
    // Seconds of the last frame step.
    float getDeltaTime() const { return lastDelta; }

    // Back to a fresh director: scenes exit and are released, timers, actions, the main-thread
    // queue and the autorelease pool are emptied, sizes and renderer are back to defaults, the
    // loop runs and is not ended.
    void resetForTests();

private:
    Director();
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    void applyNextScene();
    void updateResolution();
    void exitRunningScene();

    Scheduler scheduler;
    ActionManager actionManager;
    NullRenderer nullRenderer;
    Renderer* renderer = &nullRenderer;

    RefPtr<Scene> runningScene;
    RefPtr<Scene> nextScene;
    RefPtr<Node> overlay;

    Size frameSize { 640, 960 };
    Size designSize;
    bool hasDesignSize = false;
    ResolutionPolicy policy = ResolutionPolicy::FixedWidth;
    float scaleX = 1;
    float scaleY = 1;
    Size winSize { 640, 960 };
    Size visibleSize { 640, 960 };
    Vec2 visibleOrigin;

    bool animating = true;
    bool ended = false;
    uint64_t totalFrames = 0;
    float lastDelta = 0;
};

} // namespace stage
