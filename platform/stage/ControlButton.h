#pragma once

#include "stage/Geometry.h"
#include "stage/Node.h"
#include "stage/Ref.h"
#include "stage/TouchDispatcher.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stage {

class Label;

// The state a control shows. Disabled wins over highlighted, highlighted over selected.
enum class ControlState { Normal, Highlighted, Selected, Disabled };

// What happened to a control; values are bits so that one handler can be attached for several.
enum class ControlEvent : unsigned {
    None = 0,
    TouchDown = 1u << 0, // a touch began on the control
    DragInside = 1u << 1, // the touch moved and is still inside
    DragOutside = 1u << 2, // the touch moved and is still outside
    DragEnter = 1u << 3, // the touch moved from outside to inside
    DragExit = 1u << 4, // the touch moved from inside to outside
    TouchUpInside = 1u << 5, // the touch ended inside: a click
    TouchUpOutside = 1u << 6, // the touch ended outside
    TouchCancel = 1u << 7, // the system took the touch away
    ValueChanged = 1u << 8, // the selected state changed
};
constexpr ControlEvent operator|(ControlEvent a, ControlEvent b)
{
    return static_cast<ControlEvent>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasEvent(ControlEvent set, ControlEvent event)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(event)) != 0;
}

// A member function that handles a control event: the control that sent it and the event.
using SEL_CONTROL = void (Ref::*)(Ref* sender, ControlEvent event);

// A push button: a background per state (any node, usually a NineSliceSprite), a title label
// whose text and colour can differ per state, an optional zoom while it is pressed, a touch
// priority and handlers per control event.
//
// Touches: the button registers with the TouchDispatcher while it is running, at its touch
// priority (0 unless set), swallowing the touches it takes. It takes a touch that begins inside
// its content rectangle while it is enabled and visible (with every ancestor), one touch at a
// time. A button disabled while it is held sends neither touch-up event when the touch ends.
//
// Size: the preferred size when one is set, otherwise the larger of the normal background's own
// size and the title plus margins. Every background is resized to it and centred, and so is the
// title. Backgrounds are children at kBackgroundZOrder, beneath every other child (the button's
// own title label is at z-order 1; labels and badges a screen adds keep showing over any
// background set later).
//
// Handlers run in the order they were attached to that event. A handler may attach or detach
// handlers, disable, remove or destroy the button or its scene: the button is kept alive until
// its dispatch ends, a handler detached meanwhile is not called, one attached meanwhile waits
// for the next event, and a handler whose target has been destroyed is skipped.
class ControlButton : public Node, public TargetedTouchDelegate {
public:
    using HandlerId = std::uint64_t;
    static constexpr int kBackgroundZOrder = -1000;
    using HandlerFunction = std::function<void(Ref* sender, ControlEvent event)>;

    // A button with this background for the normal state and an empty title. Autoreleased.
    static ControlButton* create(Node* background);
    // A button showing `title` in a system font, over `background` (may be null). Autoreleased.
    static ControlButton* create(const std::string& title, const std::string& fontName, float fontSize,
                                 Node* background = nullptr);

    void setBackgroundForState(Node* background, ControlState state);
    // The background set for the state; the normal one for a state that has none.
    Node* getBackgroundForState(ControlState state) const;
    // The background shown now.
    Node* getCurrentBackground() const { return getBackgroundForState(getState()); }

    // An explicit empty title for a state shows no text in that state; a state without a title
    // of its own shows the normal title.
    void setTitleForState(const std::string& title, ControlState state);
    std::string getTitleForState(ControlState state) const;
    void setTitleColorForState(Color3B color, ControlState state);
    Color3B getTitleColorForState(ControlState state) const;
    std::string getCurrentTitle() const { return getTitleForState(getState()); }
    Label* getTitleLabel() const { return titleLabel; }

    // A zero size (the default) lets the content decide.
    void setPreferredSize(Size size);
    Size getPreferredSize() const { return preferredSize; }
    // Margins around the title when there is no preferred size.
    void setMargins(float horizontal, float vertical);

    void setZoomOnTouchDown(bool zoom) { zoomOnTouchDown = zoom; }
    bool getZoomOnTouchDown() const { return zoomOnTouchDown; }

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled; }
    virtual void setSelected(bool selected);
    bool isSelected() const { return selected; }
    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted; }
    ControlState getState() const;
    // A touch that began on the button is down.
    bool isPushed() const { return pushed; }

    void setTouchPriority(int priority);
    int getTouchPriority() const { return touchPriority; }
    bool isTouchInside(const Touch* touch) const;

    // Attaches a handler for each event in `events`; attaching one that is already attached to
    // an event leaves it where it is. `T` derives from Ref; the target is not retained.
    template <typename T>
    void addTargetWithActionForControlEvents(T* target, void (T::*action)(Ref*, ControlEvent), ControlEvent events)
    {
        addTargetAction(static_cast<Ref*>(target), static_cast<SEL_CONTROL>(action), events);
    }
    // Detaches the handler from each event in `events`; other handlers stay. A null action
    // detaches every action of the target, a null target every handler of those events.
    template <typename T>
    void removeTargetWithActionForControlEvents(T* target, void (T::*action)(Ref*, ControlEvent), ControlEvent events)
    {
        removeTargetAction(static_cast<Ref*>(target), static_cast<SEL_CONTROL>(action), events);
    }
    void removeTargetWithActionForControlEvents(Ref* target, std::nullptr_t, ControlEvent events)
    {
        removeTargetAction(target, nullptr, events);
    }
    HandlerId addHandler(ControlEvent events, HandlerFunction function);
    void removeHandler(HandlerId id);
    // How many handlers are attached to the event.
    std::size_t handlerCount(ControlEvent event) const;

    // Runs the handlers of each event in `events`, in the order of the event bits.
    void sendActionsForControlEvents(ControlEvent events);

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

    void onEnter() override;
    void onExit() override;

protected:
    ControlButton();
    ~ControlButton() override;
    bool initWithTitleAndBackground(const std::string& title, const std::string& fontName, float fontSize,
                                    Node* background);
    // An empty title over the background, for buttons made of pictures.
    bool initWithBackground(Node* background) { return initWithTitleAndBackground("", "Thonburi", 12, background); }
    // Shows the current state: background, title text and colour, size.
    virtual void needsLayout();

private:
    struct Handler {
        HandlerId id = 0;
        ControlEvent event = ControlEvent::None;
        WeakPtr<Ref> target;
        Ref* targetKey = nullptr; // identity only, never dereferenced
        SEL_CONTROL action = nullptr;
        HandlerFunction function;
        bool alive = true;
    };
    void addTargetAction(Ref* target, SEL_CONTROL action, ControlEvent events);
    void removeTargetAction(Ref* target, SEL_CONTROL action, ControlEvent events);
    void applyZoom(bool zoomed);

    static constexpr std::size_t kStateCount = 4;
    static std::size_t slot(ControlState state) { return static_cast<std::size_t>(state); }

    std::array<RefPtr<Node>, kStateCount> backgrounds;
    std::array<Size, kStateCount> naturalSizes;
    std::array<std::optional<std::string>, kStateCount> titles;
    std::array<std::optional<Color3B>, kStateCount> titleColors;
    Label* titleLabel = nullptr; // a child
    Size preferredSize;
    float marginH = 12;
    float marginV = 8;

    bool zoomOnTouchDown = true;
    bool zoomed = false;
    float scaleBeforeZoomX = 1;
    float scaleBeforeZoomY = 1;
    bool enabled = true;
    bool selected = false;
    bool highlighted = false;
    bool pushed = false;
    int touchPriority = 0;

    std::vector<std::shared_ptr<Handler>> handlers;
    HandlerId nextHandlerId = 1;
};

} // namespace stage
