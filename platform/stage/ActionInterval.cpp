/*
 * Implements the actions that change a node's position, rotation, scale, colour or opacity over
 * time. Each startWithTarget reads the node's current value, and each update computes the new
 * value from that fixed start and the progress, so rounding errors do not build up from frame to
 * frame and skipped frames do no harm. The "to" and "by" variants share one update: the derived
 * class runs the base start first, then fills in the end or the difference from the start value
 * just read.
 */
#include "stage/ActionInterval.h"

#include "stage/Node.h"

#include <algorithm>
#include <cmath>

namespace stage {

namespace {

// Returns the end value itself at progress 1, because from + (to - from) can miss it by a rounding
// error. Progress below 0 is not clamped here.
float lerp(float from, float to, float progress)
{
    return progress >= 1 ? to : from + (to - from) * progress;
}

uint8_t lerpByte(uint8_t from, uint8_t to, float progress)
{
    if (progress >= 1)
        return to;
    const float value = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * progress;
    // Rounds to nearest rather than cutting off: 0 to 255 at progress 0.5 gives 127.5, stored as
    // 128. The clamp keeps a progress below 0 from producing a value that does not fit a byte.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

} // namespace

MoveBy* MoveBy::create(float duration, Vec2 delta)
{
    auto* action = new MoveBy();
    action->delta = delta;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

void MoveBy::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    start = node->getPosition();
    // Computed once here, so the last update sets this very value instead of a freshly
    // interpolated one.
    finish = start + delta;
}

void MoveBy::update(float progress)
{
    if (!target)
        return;
    if (progress >= 1)
        target->setPosition(finish);
    else
        target->setPosition(start + delta * progress);
}

MoveTo* MoveTo::create(float duration, Vec2 position)
{
    auto* action = new MoveTo();
    action->end = position;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

void MoveTo::startWithTarget(Node* node)
{
    // The base start must come first, since the offset below needs the start position. The finish
    // it derives from the old offset is then replaced by the requested position.
    MoveBy::startWithTarget(node);
    delta = end - start;
    finish = end;
}

RotateBy* RotateBy::create(float duration, float degrees)
{
    auto* action = new RotateBy();
    action->delta = degrees;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

void RotateBy::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    start = node->getRotation();
}

void RotateBy::update(float progress)
{
    if (target)
        target->setRotation(lerp(start, start + delta, progress));
}

RotateTo* RotateTo::create(float duration, float degrees)
{
    auto* action = new RotateTo();
    action->end = degrees;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

void RotateTo::startWithTarget(Node* node)
{
    RotateBy::startWithTarget(node);
    // Brings the difference into -180 to 180. From 350 to 10, fmod leaves -340, which becomes 20;
    // from 0 to 270, it leaves 270, which becomes -90. A difference of exactly 180 either way
    // keeps its direction.
    float difference = std::fmod(end - start, 360.0f);
    if (difference > 180)
        difference -= 360;
    else if (difference < -180)
        difference += 360;
    delta = difference;
}

void RotateTo::update(float progress)
{
    if (!target)
        return;
    // Start plus difference may be a full turn away from the requested angle: 350 + 20 gives 370,
    // while the node should end on 10.
    if (progress >= 1)
        target->setRotation(end);
    else
        RotateBy::update(progress);
}

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    auto* action = new ScaleTo();
    action->endX = scaleX;
    action->endY = scaleY;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

void ScaleTo::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    startX = node->getScaleX();
    startY = node->getScaleY();
}

void ScaleTo::update(float progress)
{
    if (!target)
        return;
    target->setScaleX(lerp(startX, endX, progress));
    target->setScaleY(lerp(startY, endY, progress));
}

ScaleBy* ScaleBy::create(float duration, float factor)
{
    return create(duration, factor, factor);
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY)
{
    auto* action = new ScaleBy();
    action->factorX = factorX;
    action->factorY = factorY;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

void ScaleBy::startWithTarget(Node* node)
{
    // The end scale depends on the start scale read by the base. Starting again compounds the
    // factor: with factor 1.5, a node at scale 2 ends at 3, and a second run takes it to 4.5.
    ScaleTo::startWithTarget(node);
    endX = startX * factorX;
    endY = startY * factorY;
}

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue)
{
    return create(duration, Color3B { red, green, blue });
}

TintTo* TintTo::create(float duration, Color3B color)
{
    auto* action = new TintTo();
    action->end = color;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

void TintTo::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    start = node->getColor();
}

void TintTo::update(float progress)
{
    if (!target)
        return;
    // The three channels are interpolated independently of each other.
    target->setColor(
        { lerpByte(start.r, end.r, progress), lerpByte(start.g, end.g, progress), lerpByte(start.b, end.b, progress) });
}

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    auto* action = new FadeTo();
    action->end = opacity;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

void FadeTo::startWithTarget(Node* node)
{
    ActionInterval::startWithTarget(node);
    start = node->getOpacity();
}

void FadeTo::update(float progress)
{
    if (target)
        target->setOpacity(lerpByte(start, end, progress));
}

FadeIn* FadeIn::create(float duration)
{
    auto* action = new FadeIn();
    // Only the end is fixed here; the inherited start reads the opacity, so a node at 128 fades
    // from 128 to 255.
    action->end = 255;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

FadeOut* FadeOut::create(float duration)
{
    auto* action = new FadeOut();
    action->end = 0;
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

DelayTime* DelayTime::create(float duration)
{
    auto* action = new DelayTime();
    return autoreleaseIfInitialised(action, action->initWithDuration(duration));
}

} // namespace stage
