/*
 * Runs a push button: touches and setters change its flags, the flags select a state, and the
 * state selects the background, title and colour shown. The button is registered for touches
 * between entering and leaving the scene. Touch callbacks update the pushed and highlighted flags
 * first and then send events to the attached handlers. Handler records are shared and carry an
 * alive flag, so a dispatch in progress works from its own list while handlers change the
 * button's.
 */
#include "stage/ControlButton.h"

#include "stage/Label.h"

#include <algorithm>

namespace stage {

namespace {

constexpr float kZoomFactor = 1.1f;

// Attaching and sending both walk this list, so it fixes the order of combined events, and an
// event missing from it could be neither attached nor sent.
constexpr ControlEvent kAllEvents[] = {
    ControlEvent::TouchDown,      ControlEvent::DragInside,  ControlEvent::DragOutside,
    ControlEvent::DragEnter,      ControlEvent::DragExit,    ControlEvent::TouchUpInside,
    ControlEvent::TouchUpOutside, ControlEvent::TouchCancel, ControlEvent::ValueChanged,
};

} // namespace

ControlButton::ControlButton() = default;

ControlButton::~ControlButton()
{
    // A dispatch list can share these records, so they are marked dead as well as dropped.
    for (auto& handler : handlers)
        handler->alive = false;
}

ControlButton* ControlButton::create(Node* background)
{
    return create("", "Thonburi", 12, background);
}

ControlButton* ControlButton::create(const std::string& title, const std::string& fontName, float fontSize,
                                     Node* background)
{
    auto* button = new ControlButton();
    if (!button->initWithTitleAndBackground(title, fontName, fontSize, background)) {
        // Gives up the reference from `new`; on success autorelease takes charge of it instead.
        button->release();
        return nullptr;
    }
    button->autorelease();
    return button;
}

// The normal title and colour are filled in because the other states fall back to them. The label
// has to exist before any layout, which does nothing without it.
bool ControlButton::initWithTitleAndBackground(const std::string& title, const std::string& fontName, float fontSize,
                                               Node* background)
{
    if (!Node::init())
        return false;
    setAnchorPoint({ 0.5f, 0.5f });
    titleLabel = Label::create(title, fontName, fontSize);
    if (!titleLabel)
        return false;
    titleLabel->setAnchorPoint({ 0.5f, 0.5f });
    addChild(titleLabel, 1);
    titles[slot(ControlState::Normal)] = title;
    titleColors[slot(ControlState::Normal)] = Color3B::white();
    if (background)
        setBackgroundForState(background, ControlState::Normal);
    needsLayout();
    return true;
}

void ControlButton::setBackgroundForState(Node* background, ControlState state)
{
    RefPtr<Node>& current = backgrounds[slot(state)];
    // Setting the same node again must not remove it and record its already stretched size as its
    // natural one.
    if (current.get() == background)
        return;
    if (current)
        removeChild(current.get(), true);
    current = background;
    if (background) {
        // Read before the layout below resizes the background to the button; afterwards its own
        // size would be lost.
        naturalSizes[slot(state)] = background->getContentSize();
        background->setAnchorPoint({ 0.5f, 0.5f });
        addChild(background, kBackgroundZOrder);
    }
    needsLayout();
}

Node* ControlButton::getBackgroundForState(ControlState state) const
{
    if (Node* own = backgrounds[slot(state)].get())
        return own;
    return backgrounds[slot(ControlState::Normal)].get();
}

void ControlButton::setTitleForState(const std::string& title, ControlState state)
{
    titles[slot(state)] = title;
    needsLayout();
}

std::string ControlButton::getTitleForState(ControlState state) const
{
    // This tests whether a title was set, not whether it has text, so an empty one still counts as
    // the state's own.
    if (const auto& own = titles[slot(state)])
        return *own;
    return titles[slot(ControlState::Normal)].value_or(std::string {});
}

void ControlButton::setTitleColorForState(Color3B color, ControlState state)
{
    titleColors[slot(state)] = color;
    needsLayout();
}

Color3B ControlButton::getTitleColorForState(ControlState state) const
{
    if (const auto& own = titleColors[slot(state)])
        return *own;
    return titleColors[slot(ControlState::Normal)].value_or(Color3B::white());
}

void ControlButton::setPreferredSize(Size size)
{
    preferredSize = size;
    needsLayout();
}

void ControlButton::setMargins(float horizontal, float vertical)
{
    marginH = horizontal;
    marginV = vertical;
    needsLayout();
}

ControlState ControlButton::getState() const
{
    if (!enabled)
        return ControlState::Disabled;
    if (highlighted)
        return ControlState::Highlighted;
    if (selected)
        return ControlState::Selected;
    return ControlState::Normal;
}

// `pushed` is left set, so a touch held at this moment is still followed to its end, where the
// flag is cleared.
void ControlButton::setEnabled(bool enable)
{
    enabled = enable;
    if (!enabled && highlighted)
        highlighted = false;
    applyZoom(false);
    needsLayout();
}

void ControlButton::setSelected(bool select)
{
    if (selected == select)
        return;
    selected = select;
    // The new look is in place before the handlers run. An unchanged value returned above, so it
    // sends no event.
    needsLayout();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void ControlButton::setHighlighted(bool highlight)
{
    highlighted = highlight;
    // Highlighting from code alone does not zoom; a touch must be down as well. Dragging out of
    // the button clears the highlight and so restores the scale.
    applyZoom(highlighted && pushed && zoomOnTouchDown);
    needsLayout();
}

// Repeated calls must not compound: zooming twice from 1 would give 1.21 instead of 1.1. The saved
// scales are written back rather than divided out, so no rounding error builds up.
void ControlButton::applyZoom(bool zoom)
{
    if (zoom == zoomed)
        return;
    if (zoom) {
        scaleBeforeZoomX = getScaleX();
        scaleBeforeZoomY = getScaleY();
        setScaleX(scaleBeforeZoomX * kZoomFactor);
        setScaleY(scaleBeforeZoomY * kZoomFactor);
    } else {
        setScaleX(scaleBeforeZoomX);
        setScaleY(scaleBeforeZoomY);
    }
    zoomed = zoom;
}

void ControlButton::needsLayout()
{
    if (!titleLabel)
        return;
    const ControlState state = getState();
    // Text goes in before the size is worked out, since the label is measured below.
    titleLabel->setString(getTitleForState(state));
    titleLabel->setColor(getTitleColorForState(state));

    Size size = preferredSize;
    // One missing dimension is enough for both to come from the content. With a natural size of
    // 100 by 40, text of 90 by 20 and margins of 12 and 8, the width is max(100, 114) = 114 and
    // the height max(40, 36) = 40.
    if (size.width <= 0 || size.height <= 0) {
        const Size text = titleLabel->getContentSize();
        const Size natural = naturalSizes[slot(ControlState::Normal)];
        // Without text the margins are left out, so a button made of a picture keeps the picture's
        // size.
        const bool hasText = !titleLabel->getString().empty();
        size.width = std::max(natural.width, hasText ? text.width + 2 * marginH : 0.0f);
        size.height = std::max(natural.height, hasText ? text.height + 2 * marginV : 0.0f);
    }
    setContentSize(size);

    const Vec2 centre { size.width / 2, size.height / 2 };
    titleLabel->setPosition(centre);
    Node* shown = getBackgroundForState(state);
    // Hidden backgrounds are resized too. Comparing nodes rather than states leaves the normal one
    // visible for a state that has none of its own.
    for (const RefPtr<Node>& background : backgrounds) {
        if (!background)
            continue;
        background->setContentSize(size);
        background->setPosition(centre);
        background->setVisible(background.get() == shown);
    }
}

void ControlButton::setTouchPriority(int priority)
{
    touchPriority = priority;
    // While the button is not registered the value is only stored, and onEnter passes it on.
    if (TouchDispatcher::getInstance().isRegistered(this))
        TouchDispatcher::getInstance().setPriority(this, priority);
}

bool ControlButton::isTouchInside(const Touch* touch) const
{
    const Vec2 local = convertToNodeSpace(touch->getLocation());
    const Size size = getContentSize();
    // All four edges count as inside.
    return local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
}

void ControlButton::onEnter()
{
    TouchDispatcher::getInstance().addTargetedDelegate(this, touchPriority, Swallow::Yes);
    Node::onEnter();
}

void ControlButton::onExit()
{
    TouchDispatcher::getInstance().removeDelegate(this);
    // No end or cancel can arrive once the delegate is removed, so the press is dropped here
    // without an event. Left set, `pushed` would make the button refuse every later touch.
    if (pushed) {
        pushed = false;
        setHighlighted(false);
    }
    Node::onExit();
}

bool ControlButton::onTouchBegan(Touch* touch)
{
    if (!enabled || pushed || !isRunning() || !hitTest(this, touch->getLocation()))
        return false;
    // Must come before the highlight, because the zoom is applied only while `pushed` is set.
    pushed = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
    return true;
}

void ControlButton::onTouchMoved(Touch* touch)
{
    if (!pushed)
        return;
    if (!enabled) {
        if (highlighted)
            setHighlighted(false);
        return;
    }
    // `highlighted` doubles as the memory of where the touch last was. Dragging out, further away
    // and back in therefore sends DragExit, DragOutside and DragEnter.
    const bool inside = isTouchInside(touch);
    if (inside && !highlighted) {
        setHighlighted(true);
        sendActionsForControlEvents(ControlEvent::DragEnter);
    } else if (inside) {
        sendActionsForControlEvents(ControlEvent::DragInside);
    } else if (highlighted) {
        setHighlighted(false);
        sendActionsForControlEvents(ControlEvent::DragExit);
    } else {
        sendActionsForControlEvents(ControlEvent::DragOutside);
    }
}

void ControlButton::onTouchEnded(Touch* touch)
{
    if (!pushed)
        return;
    // Cleared before the event goes out, so a handler sees the button released.
    pushed = false;
    setHighlighted(false);
    if (!enabled)
        return;
    sendActionsForControlEvents(isTouchInside(touch) ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

// Unlike the touch-up events, the cancel is sent even when the button has been disabled meanwhile.
void ControlButton::onTouchCancelled(Touch* touch)
{
    if (!pushed)
        return;
    pushed = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

// Makes one record per event and looks for duplicates per event. A handler already attached for
// TouchDown and attached again for TouchDown and TouchUpInside gains only the second record.
void ControlButton::addTargetAction(Ref* target, SEL_CONTROL action, ControlEvent events)
{
    if (!target || !action)
        return;
    for (ControlEvent event : kAllEvents) {
        if (!hasEvent(events, event))
            continue;
        const bool present = std::any_of(handlers.begin(), handlers.end(), [&](const auto& handler) {
            return handler->event == event && handler->targetKey == target && handler->action == action;
        });
        if (present)
            continue;
        auto handler = std::make_shared<Handler>();
        handler->id = nextHandlerId++;
        handler->event = event;
        // The weak pointer tells whether the target still exists; the plain address is kept for
        // comparing.
        handler->target = WeakPtr<Ref>(target);
        handler->targetKey = target;
        handler->action = action;
        handlers.push_back(std::move(handler));
    }
}

// A null target or action matches more widely. Records made from functions have no action, so
// naming a target leaves them alone, while two nulls remove them too.
void ControlButton::removeTargetAction(Ref* target, SEL_CONTROL action, ControlEvent events)
{
    std::erase_if(handlers, [&](const std::shared_ptr<Handler>& handler) {
        if (!hasEvent(events, handler->event))
            return false;
        if (target && (!handler->action || handler->targetKey != target))
            return false;
        if (action && handler->action != action)
            return false;
        // A running dispatch may still hold this record, and the flag makes it skip the call.
        handler->alive = false;
        return true;
    });
}

ControlButton::HandlerId ControlButton::addHandler(ControlEvent events, HandlerFunction function)
{
    if (!function)
        return 0;
    // All records of one call share this id, so a single removeHandler detaches them together. Ids
    // start at 1, which leaves 0 to mean that nothing was attached.
    const HandlerId id = nextHandlerId++;
    for (ControlEvent event : kAllEvents) {
        if (!hasEvent(events, event))
            continue;
        auto handler = std::make_shared<Handler>();
        handler->id = id;
        handler->event = event;
        handler->function = function;
        handlers.push_back(std::move(handler));
    }
    return id;
}

void ControlButton::removeHandler(HandlerId id)
{
    std::erase_if(handlers, [&](const std::shared_ptr<Handler>& handler) {
        // Target actions draw ids from the same counter but are detached only by target, so they
        // are passed over here.
        if (handler->action || handler->id != id)
            return false;
        handler->alive = false;
        return true;
    });
}

std::size_t ControlButton::handlerCount(ControlEvent event) const
{
    return static_cast<std::size_t>(std::count_if(handlers.begin(), handlers.end(), [&](const auto& handler) {
        // A record whose target is gone stays in the list until a dispatch clears it, so it is
        // left out of the count.
        return handler->event == event && (!handler->action || handler->target.get());
    }));
}

void ControlButton::sendActionsForControlEvents(ControlEvent events)
{
    // A handler may drop the last other reference to the button, and members are still used after
    // it returns.
    RefPtr<ControlButton> protector(this);
    for (ControlEvent event : kAllEvents) {
        if (!hasEvent(events, event))
            continue;
        // The list is copied anew for each event, so calls that attach or detach cannot disturb
        // the loop. A handler attached during one event can still run for a later event of the
        // same call.
        std::vector<std::shared_ptr<Handler>> current;
        for (const auto& handler : handlers) {
            if (handler->event == event)
                current.push_back(handler);
        }
        for (const auto& handler : current) {
            // Tested just before each call, since an earlier handler may have detached this one.
            if (!handler->alive)
                continue;
            if (handler->action) {
                // Holds the target for the length of the call, even if the handler releases it.
                RefPtr<Ref> target(handler->target.get());
                if (!target) {
                    handler->alive = false; // its target is gone: dropped below
                    continue;
                }
                (target.get()->*(handler->action))(this, event);
            } else {
                HandlerFunction function = handler->function;
                function(this, event);
            }
        }
    }
    std::erase_if(handlers, [](const std::shared_ptr<Handler>& handler) { return !handler->alive; });
}

} // namespace stage
