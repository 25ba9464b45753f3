#pragma once

#include "stage/KeypadDispatcher.h"
#include "stage/Node.h"
#include "stage/TouchDispatcher.h"

namespace stage {

// How a layer takes touches: each touch on its own (targeted) or all of a phase together.
enum class TouchMode { OneByOne, AllAtOnce };

// A full-screen grouping node that screens are built from. Its content size is the director's
// window size at creation and its position places its bottom-left corner.
//
// Input (LayerInput.cpp): with touches on, the layer registers with the TouchDispatcher while it
// is running (at equal priority it is served ahead of the nodes inside it): one by one at its
// touch priority (0 unless set), swallowing unless told otherwise, or all at once. With
// the back key on, it is a keypad receiver (see KeypadDispatcher for who gets a press).
class Layer : public Node, public TargetedTouchDelegate, public StandardTouchDelegate, public KeypadDelegate {
public:
    static Layer* create();
    bool init() override;

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled; }
    void setTouchMode(TouchMode mode);
    TouchMode getTouchMode() const { return touchMode; }
    void setTouchPriority(int priority);
    int getTouchPriority() const { return touchPriority; }
    void setSwallowsTouches(bool swallows);
    bool isSwallowsTouches() const { return swallowsTouches; }
    // Registers with the dispatcher as the settings above say; a layer may register otherwise.
    virtual void registerWithTouchDispatcher();

    void setKeypadEnabled(bool enabled);
    bool isKeypadEnabled() const { return keypadEnabled; }

    // One by one: by default a layer takes every touch while it and its ancestors are visible.
    bool onTouchBegan(Touch* touch) override;

    void onEnter() override;
    void onExit() override;

protected:
    Layer() = default;

private:
    bool touchEnabled = false;
    TouchMode touchMode = TouchMode::OneByOne;
    int touchPriority = 0;
    bool swallowsTouches = true;
    bool keypadEnabled = false;
};

} // namespace stage
