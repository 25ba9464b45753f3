#pragma once

#include "stage/Geometry.h"
#include "stage/Ref.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace stage {

class Action;
class Renderer;

// A member function that a scheduler timer calls with the seconds since its last call.
using SEL_SCHEDULE = void (Ref::*)(float);

// Repeat count of a timer that fires until it is unscheduled.
inline constexpr unsigned kRepeatForever = 0xFFFFFFFEu;

// One element of the scene graph.
//
// A parent owns its children (one reference each); a child's parent pointer is raw and cleared
// when the child is removed. Children are kept in drawing order: by z-order, and in insertion
// order among equal z-orders (a child whose z-order changes goes last among its new equals).
//
// A node is running while it is part of the running scene (between onEnter and onExit). Its
// actions and timers are paused while it is not running and resume on onEnter. `cleanup`
// (removal with cleanup, or the end of the scene) stops its actions and timers for good.
//
// Geometry: the position is in the parent's coordinates and places the anchor point, which is a
// fraction of the content size (0,0 bottom-left, 1,1 top-right). Scale and rotation (degrees,
// clockwise positive) turn around the anchor point. With the anchor ignored for position, the
// position places the bottom-left corner instead.
//
// Main thread only.
class Node : public Ref {
public:
    static Node* create();
    virtual bool init();
    // Nodes alive now (scenes, layers and every other kind), main thread only.
    static std::size_t liveCount();

    // Position of the anchor point in the parent's coordinates.
    void setPosition(Vec2 position);
    void setPosition(float x, float y) { setPosition(Vec2 { x, y }); }
    Vec2 getPosition() const { return position; }
    void setPositionX(float x) { setPosition(Vec2 { x, position.y }); }
    void setPositionY(float y) { setPosition(Vec2 { position.x, y }); }
    float getPositionX() const { return position.x; }
    float getPositionY() const { return position.y; }

    void setAnchorPoint(Vec2 anchor);
    Vec2 getAnchorPoint() const { return anchorPoint; }
    Vec2 getAnchorPointInPoints() const
    {
        return { anchorPoint.x * contentSize.width, anchorPoint.y * contentSize.height };
    }
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorPointForPosition; }

    virtual void setContentSize(Size size);
    Size getContentSize() const { return contentSize; }

    void setScale(float scale);
    void setScaleX(float scale);
    void setScaleY(float scale);
    // The horizontal scale; meaningful as "the" scale when both axes are equal.
    float getScale() const { return scaleX; }
    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }

    void setRotation(float degreesClockwise);
    float getRotation() const { return rotation; }

    void setVisible(bool visible) { this->visible = visible; }
    bool isVisible() const { return visible; }

    // Opacity and colour: the displayed value is this node's own value multiplied by the
    // parent's displayed value when the parent cascades, else this node's own value.
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return realOpacity; }
    uint8_t getDisplayedOpacity() const { return displayedOpacity; }
    void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return cascadeOpacity; }
    virtual void setColor(Color3B color);
    Color3B getColor() const { return realColor; }
    Color3B getDisplayedColor() const { return displayedColor; }
    void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return cascadeColor; }

    void setTag(int tag) { this->tag = tag; }
    int getTag() const { return tag; }
    // A stable name by which tests, the keyboard and the gallery find a control ("mapBackButton").
    // Not shown anywhere; empty by default.
    void setName(std::string name) { this->name = std::move(name); }
    const std::string& getName() const { return name; }
    // Changing the z-order of a child moves it in its parent's drawing order.
    void setZOrder(int z);
    int getZOrder() const { return zOrder; }

    void setUserData(intptr_t data) { userData = data; }
    intptr_t getUserData() const { return userData; }
    // Retained until replaced or the node is destroyed.
    void setUserObject(Ref* object) { userObject = object; }
    Ref* getUserObject() const { return userObject.get(); }

    // Adds a child that has no parent (a child that already has one is refused by assert).
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int z);
    virtual void addChild(Node* child, int z, int tag);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeAllChildrenWithCleanup(bool cleanup);
    // The first child (in drawing order) with the tag, or null.
    Node* getChildByTag(int tag) const;
    const std::vector<Node*>& getChildren() const { return children; }
    std::size_t getChildrenCount() const { return children.size(); }
    Node* getParent() const { return parent; }

    // The content rectangle in the parent's coordinates (axis-aligned bounds when rotated).
    Rect boundingBox() const;
    const AffineTransform& nodeToParentTransform() const;
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;

    virtual void onEnter();
    virtual void onExit();
    bool isRunning() const { return running; }
    // Stops this node's actions and timers and those of its descendants.
    virtual void cleanup();

    // Runs the action on this node; returns it. Paused until the node is running.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // Per-frame `update`, ordered by priority (lower first).
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);

    // Timers calling a member function of this node (identity: the member function).
    void schedule(SEL_SCHEDULE selector) { schedule(selector, 0); }
    void schedule(SEL_SCHEDULE selector, float interval) { schedule(selector, interval, kRepeatForever, 0); }
    void schedule(SEL_SCHEDULE selector, float interval, unsigned repeat, float delay);
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    void unschedule(SEL_SCHEDULE selector);
    bool isScheduled(SEL_SCHEDULE selector) const;

    template <typename T>
    void schedule(void (T::*selector)(float))
    {
        schedule(static_cast<SEL_SCHEDULE>(selector));
    }
    template <typename T>
    void schedule(void (T::*selector)(float), float interval)
    {
        schedule(static_cast<SEL_SCHEDULE>(selector), interval);
    }
    template <typename T>
    void schedule(void (T::*selector)(float), float interval, unsigned repeat, float delay)
    {
        schedule(static_cast<SEL_SCHEDULE>(selector), interval, repeat, delay);
    }
    template <typename T>
    void scheduleOnce(void (T::*selector)(float), float delay)
    {
        scheduleOnce(static_cast<SEL_SCHEDULE>(selector), delay);
    }
    template <typename T>
    void unschedule(void (T::*selector)(float))
    {
        unschedule(static_cast<SEL_SCHEDULE>(selector));
    }
    template <typename T>
    bool isScheduled(void (T::*selector)(float)) const
    {
        return isScheduled(static_cast<SEL_SCHEDULE>(selector));
    }

    // Timers calling a function, identified by a key unique for this node.
    void schedule(std::function<void(float)> callback, const std::string& key, float interval = 0,
                  unsigned repeat = kRepeatForever, float delay = 0);
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;

    // Every timer and the per-frame update of this node.
    void unscheduleAllSelectors();
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // Draws this node alone; `nodeToWorld` maps its content rectangle into the design space.
    virtual void draw(Renderer& renderer, const AffineTransform& nodeToWorld);
    // Draws the subtree: children with z < 0, this node, then children with z >= 0. Invisible
    // nodes draw nothing, their children included.
    virtual void visit(Renderer& renderer, const AffineTransform& parentToWorld);

protected:
    Node();
    ~Node() override;

    void updateDisplayedOpacity(uint8_t parentOpacity);
    void updateDisplayedColor(Color3B parentColor);

private:
    void insertChild(Node* child);
    void detachChild(Node* child, bool cleanup);
    void markTransformDirty() { transformDirty = true; }

    Vec2 position;
    Vec2 anchorPoint;
    Size contentSize;
    float scaleX = 1;
    float scaleY = 1;
    float rotation = 0;
    bool ignoreAnchorPointForPosition = false;
    mutable bool transformDirty = true;
    mutable AffineTransform transform;

    bool visible = true;
    uint8_t realOpacity = 255;
    uint8_t displayedOpacity = 255;
    bool cascadeOpacity = false;
    Color3B realColor;
    Color3B displayedColor;
    bool cascadeColor = false;

    int tag = -1;
    std::string name;
    int zOrder = 0;
    intptr_t userData = 0;
    RefPtr<Ref> userObject;

    Node* parent = nullptr;
    std::vector<Node*> children;
    bool running = false;
};

// Tag of a node that was given none.
inline constexpr int kNodeTagInvalid = -1;

} // namespace stage
