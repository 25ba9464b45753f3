#pragma once

#include "stage/Action.h"
#include "stage/Geometry.h"
#include "stage/Texture2D.h"

#include <vector>

namespace stage {

class Sprite;

// The frames of a sprite animation: each a texture and a rectangle of it in pixels, shown for
// `delayPerUnit` seconds, the whole run `loops` times.
class Animation : public Ref {
public:
    struct Frame {
        RefPtr<Texture2D> texture;
        Rect sourceRect;
    };

    static Animation* create();
    static Animation* create(float delayPerUnit, unsigned loops = 1);

    // Frames with a null texture are ignored.
    void addFrame(Texture2D* texture, Rect sourceRect);
    // The whole texture as one frame.
    void addFrameWithTexture(Texture2D* texture);
    const std::vector<Frame>& getFrames() const { return frames; }

    void setDelayPerUnit(float seconds) { delayPerUnit = seconds < 0 ? 0 : seconds; }
    float getDelayPerUnit() const { return delayPerUnit; }
    void setLoops(unsigned count) { loops = count; }
    unsigned getLoops() const { return loops; }
    // Whether the sprite gets back the frame it had before when the animation ends.
    void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame = restore; }
    bool getRestoreOriginalFrame() const { return restoreOriginalFrame; }
    float getDuration() const { return delayPerUnit * static_cast<float>(frames.size()) * static_cast<float>(loops); }

protected:
    Animation() = default;

private:
    std::vector<Frame> frames;
    float delayPerUnit = 0;
    unsigned loops = 1;
    bool restoreOriginalFrame = false;
};

// Shows the frames of an animation on a sprite (on another node it does nothing). Frame i of a
// loop is shown from i * delay on; the last frame stays at the end unless the animation restores
// the original frame, which happens when the action stops (also at the end of each round of a
// repeat).
class Animate : public ActionInterval {
public:
    // Null when the animation is null.
    static Animate* create(Animation* animation);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;
    Animation* getAnimation() const { return animation.get(); }

protected:
    Animate() = default;

private:
    RefPtr<Animation> animation;
    Sprite* sprite = nullptr;
    RefPtr<Texture2D> originalTexture;
    Rect originalRect;
    std::size_t shown = static_cast<std::size_t>(-1);
};

} // namespace stage
