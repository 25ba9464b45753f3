#pragma once

#include "stage/Geometry.h"
#include "stage/Ref.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace stage {

class Node;

// One finger on the screen. Locations are in world points (the design space, origin bottom-left).
class Touch : public Ref {
public:
    int getId() const { return id; }
    Vec2 getLocation() const { return location; }
    Vec2 getPreviousLocation() const { return previousLocation; }
    Vec2 getStartLocation() const { return startLocation; }
    Vec2 getDelta() const { return location - previousLocation; }

private:
    friend class TouchDispatcher;
    Touch(int id, Vec2 at)
        : id(id)
        , location(at)
        , previousLocation(at)
        , startLocation(at)
    {
    }
    void moveTo(Vec2 at)
    {
        previousLocation = location;
        location = at;
    }

    int id;
    Vec2 location;
    Vec2 previousLocation;
    Vec2 startLocation;
};

enum class Swallow { No, Yes };

// A receiver that is offered each touch alone. It takes a touch by returning true from
// onTouchBegan and then gets every later phase of that touch. A receiver unregisters itself from
// the dispatcher when it is destroyed, so a registration never outlives its receiver.
class TargetedTouchDelegate {
public:
    TargetedTouchDelegate() = default;
    TargetedTouchDelegate(const TargetedTouchDelegate&) = delete;
    TargetedTouchDelegate& operator=(const TargetedTouchDelegate&) = delete;
    virtual ~TargetedTouchDelegate();

    virtual bool onTouchBegan(Touch* touch) = 0;
    virtual void onTouchMoved(Touch* touch) { }
    virtual void onTouchEnded(Touch* touch) { }
    virtual void onTouchCancelled(Touch* touch) { }
};

// A receiver that gets the touches of each phase together, after the targeted receivers, except
// the touches a swallowing targeted receiver took.
class StandardTouchDelegate {
public:
    StandardTouchDelegate() = default;
    StandardTouchDelegate(const StandardTouchDelegate&) = delete;
    StandardTouchDelegate& operator=(const StandardTouchDelegate&) = delete;
    virtual ~StandardTouchDelegate();

    virtual void onTouchesBegan(const std::vector<Touch*>& touches) { }
    virtual void onTouchesMoved(const std::vector<Touch*>& touches) { }
    virtual void onTouchesEnded(const std::vector<Touch*>& touches) { }
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches) { }
};

// Routes touches from the window (or the headless driver) to receivers. Main thread only.
//
// Order: targeted receivers by priority, a lower number first (the game uses -128, -100, 0 and
// 10). Among equal priorities, receivers that are nodes of the running scene go by the scene
// graph: a container (a layer, a list) before the nodes inside it, and otherwise the node drawn
// later (on top) first, so a dialog's buttons come before the screen's buttons under it; a
// control that must come before its own container gets a lower number. Other receivers of equal
// priority follow, in registration order. A swallowing receiver that takes a touch hides it from
// every receiver after it (targeted and standard); a non-swallowing one lets the next receivers
// be offered it too.
//
// Registering or removing receivers from inside a receiver is safe: the receivers of a phase are
// fixed when the phase starts, a receiver added meanwhile waits for the next touch, and a receiver
// removed (or destroyed) meanwhile is not called again, not even for the touch it holds.
// A receiver that is a Ref is kept alive while it is being called.
class TouchDispatcher {
public:
    static TouchDispatcher& getInstance();

    // Registering a receiver that is already registered updates its priority and swallowing.
    void addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, Swallow swallow);
    void addStandardDelegate(StandardTouchDelegate* delegate, int priority);
    void removeDelegate(TargetedTouchDelegate* delegate);
    void removeDelegate(StandardTouchDelegate* delegate);
    void setPriority(TargetedTouchDelegate* delegate, int priority);
    bool isRegistered(const TargetedTouchDelegate* delegate) const;
    bool isRegistered(const StandardTouchDelegate* delegate) const;
    // Which targeted receivers hold the touch with this id (empty when none or no such touch).
    std::vector<TargetedTouchDelegate*> holdersOf(int touchId) const;

    // While disabled, new touches are ignored (touches already down still finish).
    void setDispatchEvents(bool enabled) { dispatchEvents = enabled; }
    bool isDispatchEvents() const { return dispatchEvents; }

    // Input from the window (a desktop runner converts pixels with
    // Director::convertFrameToDesign; a mouse is finger 0). A `began` for an id that is already down first cancels the old touch;
    // moved/ended/cancelled for an unknown id are ignored. Each returns whether any receiver
    // holds (or held, for ended/cancelled) the touch.
    bool touchBegan(int id, Vec2 location);
    bool touchMoved(int id, Vec2 location);
    bool touchEnded(int id, Vec2 location);
    bool touchCancelled(int id, Vec2 location);
    // Cancels every touch that is down (the window lost focus, the app went to the background).
    void cancelAllTouches();
    // Takes a touch that is down away from those of its holders that `which` picks: they get
    // onTouchCancelled now and nothing more of that touch (a list that starts scrolling takes the
    // touch from the controls inside it).
    void cancelTouchFor(int touchId, const std::function<bool(TargetedTouchDelegate*)>& which);
    std::size_t activeTouchCount() const { return active.size(); }

    // Drops every receiver and touch (test start, director reset).
    void reset();

private:
    TouchDispatcher() = default;

    struct Entry {
        TargetedTouchDelegate* targeted = nullptr;
        StandardTouchDelegate* standard = nullptr;
        Ref* owner = nullptr; // the receiver as a Ref, when it is one
        const Node* node = nullptr; // the receiver as a node, when it is one
        int priority = 0;
        Swallow swallow = Swallow::No;
        std::uint64_t order = 0; // registration order, larger is newer
        bool alive = true;
    };
    using EntryPtr = std::shared_ptr<Entry>;

    struct ActiveTouch {
        RefPtr<Touch> touch;
        std::vector<EntryPtr> holders; // targeted receivers that took it, in service order
        std::vector<EntryPtr> standardHolders; // standard receivers that saw it begin
        bool swallowed = false;
    };

    enum class Phase { Moved, Ended, Cancelled };

    void insertSorted(std::vector<EntryPtr>& list, EntryPtr entry);
    // The targeted receivers in the order they are offered a new touch.
    std::vector<EntryPtr> serviceOrder() const;
    bool stillHolds(int id, const EntryPtr& entry) const;
    void dispatchLater(int id, Vec2 location, Phase phase);
    EntryPtr findTargeted(const TargetedTouchDelegate* delegate) const;
    EntryPtr findStandard(const StandardTouchDelegate* delegate) const;

    std::vector<EntryPtr> targetedEntries;
    std::vector<EntryPtr> standardEntries;
    std::map<int, ActiveTouch> active;
    std::uint64_t nextOrder = 1;
    bool dispatchEvents = true;
};

// Hit testing in world space. A node can be hit only while it and every ancestor are visible,
// and only inside every clipping scroll view it is in; the test runs in the node's own space, so
// scale, rotation and anchor are honoured.
bool isVisibleInWorld(const Node* node);
bool hitTest(const Node* node, Vec2 worldPoint);
// A touch's location in a node's own space.
Vec2 convertTouchToNodeSpace(const Node* node, const Touch* touch);

} // namespace stage
