#pragma once

#include "stage/FrameDriver.h"
#include "stage/Geometry.h"
#include "stage/Node.h"
#include "stage/WheelDispatcher.h"

#include <functional>
#include <string>
#include <vector>

namespace stage {

class ControlButton;

// The headless driver with a player's hands: touches, the back key and typing, all through the
// real dispatchers (TouchDispatcher, KeypadDispatcher, InputMethod), plus ways to find nodes on
// screen. Touches use one finger (id 0); locations are world points. Nothing here steps frames
// except drag and hold, which step between the finger's moves.
class InputDriver : public FrameDriver {
public:
    using FrameDriver::FrameDriver;

    static constexpr int kFinger = 0;

    // A touch that begins and ends at the node's world centre / at a world point (a tap there).
    // True when a receiver took it.
    bool tap(const Node* node);
    bool touch(Vec2 world);
    // A finger down, held for `seconds` (frames stepped), then lifted where it went down.
    bool hold(Vec2 world, float seconds, int fps = 60);
    // A finger down at `from`, moved to `to` along a line over `seconds` (one move per frame,
    // a frame stepped before each move), lifted at `to`. True when a receiver took the touch.
    bool drag(Vec2 from, Vec2 to, float seconds, int fps = 60);
    // The same, with each frame stepped by `stepFrame` (given the frame's time), for a driver
    // that waits for outside work before its frames.
    bool drag(Vec2 from, Vec2 to, float seconds, int fps, const std::function<void(float dt)>& stepFrame);

    // Single phases, for tests that need them apart.
    bool touchDown(Vec2 world);
    bool touchMove(Vec2 world);
    bool touchUp(Vec2 world);
    bool touchCancel();

    // A scroll step at a world point (WheelDispatcher): `dy` wheel units, positive away from the
    // user. True when a receiver used it.
    bool scrollWheel(Vec2 world, float dy, WheelKind kind = WheelKind::Notched);

    // The device's back key, and a desktop keyboard's Enter. True when a receiver got it.
    bool backKey();
    bool enterKey();
    // A desktop keyboard's character key and delete key while no text field has the keyboard
    // (see KeypadDelegate). True when a receiver got them.
    bool characterKey(const std::string& character);
    bool deleteKey();

    // The keyboard: types the text one character at a time ("\n" is the return key), deletes
    // characters, closes the keyboard as the player does.
    void typeText(const std::string& text);
    void deleteBackward(int times = 1);
    void closeKeyboard();
    bool isKeyboardOpen() const;

    // Told of every input event given through this driver, as one line of text: "down X Y",
    // "move X Y", "up X Y", "cancel", "wheel X Y DY KIND", "back", "enter", "key C",
    // "delete-key", "text C", "delete", "close-keyboard" (C one character; a line end, a
    // backslash and a non-printing character written as \n, \\ and \xHH). Null: no one.
    void setEventListener(std::function<void(const std::string&)> listener) { eventListener = std::move(listener); }
    // Gives the event one such line describes; false for a line that is none.
    bool giveEvent(const std::string& line);

    // The centre of the node's content rectangle in world points.
    static Vec2 worldCentre(const Node* node);

    // The running scene's node reached from `root` (the running scene when null) by following
    // children with these tags; null when one is missing.
    static Node* findByTagPath(const std::vector<int>& tags, Node* root = nullptr);
    // Every node of type T below `root` (the running scene when null), in tree order.
    template <typename T>
    static std::vector<T*> findAll(Node* root = nullptr)
    {
        std::vector<T*> found;
        walk(root, [&](Node* node) {
            if (auto* typed = dynamic_cast<T*>(node))
                found.push_back(typed);
        });
        return found;
    }
    template <typename T>
    static T* findFirst(Node* root = nullptr)
    {
        auto all = findAll<T>(root);
        return all.empty() ? nullptr : all.front();
    }
    // The first button whose current title, or whose label child's text, is `title`.
    static ControlButton* findButtonByTitle(const std::string& title, Node* root = nullptr);
    // The first node, in tree order, whose stable name (Node::setName) is `name`; null when none.
    static Node* findByName(const std::string& name, Node* root = nullptr);

private:
    void tell(const std::string& event) const
    {
        if (eventListener)
            eventListener(event);
    }
    std::function<void(const std::string&)> eventListener;

    template <typename F>
    static void walk(Node* root, F&& visit)
    {
        Node* start = root ? root : runningScene();
        if (!start)
            return;
        std::vector<Node*> stack { start };
        while (!stack.empty()) {
            Node* node = stack.back();
            stack.pop_back();
            visit(node);
            const auto& children = node->getChildren();
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                stack.push_back(*child);
        }
    }
    static Node* runningScene();
};

} // namespace stage
