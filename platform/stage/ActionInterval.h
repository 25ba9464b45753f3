#pragma once

#include "stage/Action.h"
#include "stage/Geometry.h"

namespace stage {

// Moves a node by an offset from where it stands when the action starts.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    void update(float progress) override;

protected:
    MoveBy() = default;
    Vec2 delta;
    Vec2 start;
    // Where the last update puts the node, exactly.
    Vec2 finish;
};

// Moves a node to a position.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, Vec2 position);
    void startWithTarget(Node* target) override;

protected:
    MoveTo() = default;

private:
    Vec2 end;
};

// Turns a node by degrees (clockwise positive) from its rotation at the start.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float progress) override;

protected:
    RotateBy() = default;
    float delta = 0;
    float start = 0;
};

// Turns a node to a rotation the short way round (at most 180 degrees); it ends on exactly the
// given angle.
class RotateTo : public RotateBy {
public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float progress) override;

protected:
    RotateTo() = default;

private:
    float end = 0;
};

// Scales a node to the given factors.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float progress) override;

protected:
    ScaleTo() = default;
    float endX = 1, endY = 1;
    float startX = 1, startY = 1;
};

// Multiplies a node's scale by the given factors over the duration.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float factorX, float factorY);
    void startWithTarget(Node* target) override;

protected:
    ScaleBy() = default;

private:
    float factorX = 1, factorY = 1;
};

// Changes a node's colour to the given one.
class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    static TintTo* create(float duration, Color3B color);
    void startWithTarget(Node* target) override;
    void update(float progress) override;

protected:
    TintTo() = default;

private:
    Color3B end;
    Color3B start;
};

// Changes a node's opacity from its value at the start to the given one.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float progress) override;

protected:
    FadeTo() = default;
    uint8_t end = 255;
    uint8_t start = 255;
};

// Fades to full opacity (255) from the opacity the node has at the start.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);

protected:
    FadeIn() = default;
};

// Fades to transparent (0) from the opacity the node has at the start.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);

protected:
    FadeOut() = default;
};

// Does nothing for the duration (a pause inside a sequence).
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);

protected:
    DelayTime() = default;
};

} // namespace stage
