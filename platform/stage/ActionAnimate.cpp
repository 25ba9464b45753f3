/*
 * Plays a list of texture frames on a sprite by mapping action progress to a frame index. Starting
 * remembers the sprite's current frame, updates change the display only when the index changes,
 * and stopping may put the remembered frame back.
 */
#include "stage/ActionAnimate.h"

#include "stage/Sprite.h"

#include <algorithm>
#include <cmath>

namespace stage {

Animation* Animation::create()
{
    auto* animation = new Animation();
    return autoreleaseIfInitialised(animation, true);
}

Animation* Animation::create(float delayPerUnit, unsigned loops)
{
    auto* animation = new Animation();
    animation->setDelayPerUnit(delayPerUnit);
    animation->setLoops(loops);
    return autoreleaseIfInitialised(animation, true);
}

void Animation::addFrame(Texture2D* texture, Rect sourceRect)
{
    if (texture)
        frames.push_back({ texture, sourceRect });
}

void Animation::addFrameWithTexture(Texture2D* texture)
{
    if (texture)
        addFrame(texture, Rect { Vec2 {}, texture->getContentSize() });
}

Animate* Animate::create(Animation* animation)
{
    if (!animation)
        return nullptr;
    auto* animate = new Animate();
    animate->animation = animation;
    // The duration is fixed here, so the animation should have its frames, delay and loops before
    // this call.
    return autoreleaseIfInitialised(animate, animate->initWithDuration(animation->getDuration()));
}

void Animate::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    sprite = dynamic_cast<Sprite*>(node);
    // This value matches no frame index, so the first update always sets the display.
    shown = static_cast<std::size_t>(-1);
    if (sprite) {
        originalTexture = sprite->getTexture();
        originalRect = sprite->getTextureRect();
    }
}

void Animate::stop()
{
    // A target forgotten during its destruction is null here, which keeps the sprite from being
    // touched.
    if (sprite && target && animation->getRestoreOriginalFrame())
        sprite->setDisplayFrame(originalTexture.get(), originalRect);
    sprite = nullptr;
    originalTexture = nullptr;
    ActionInterval::stop();
}

void Animate::update(float progress)
{
    const auto& frames = animation->getFrames();
    if (!sprite || !target || frames.empty())
        return;
    const std::size_t perLoop = frames.size();
    const std::size_t total = perLoop * std::max(1u, animation->getLoops());
    const double position = std::clamp(static_cast<double>(progress), 0.0, 1.0) * static_cast<double>(total);
    // A tiny slack so that a frame boundary reached by summed frame steps shows the new frame.
    auto step = static_cast<std::size_t>(std::floor(position + 1e-6));
    // Four frames in two loops make 8 steps: progress 0.625 gives step 5, frame 1. Progress 1
    // gives 8, capped to 7, so the run ends on frame 3 instead of wrapping to 0.
    step = std::min(step, total - 1);
    const std::size_t index = step % perLoop;
    if (index == shown)
        return;
    shown = index;
    sprite->setDisplayFrame(frames[index].texture.get(), frames[index].sourceRect);
}

} // namespace stage
