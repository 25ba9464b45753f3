#include "stage/InputDriver.h"

#include "stage/ControlButton.h"
#include "stage/Director.h"
#include "stage/InputMethod.h"
#include "stage/KeypadDispatcher.h"
#include "stage/Label.h"
#include "stage/Scene.h"
#include "stage/TextField.h"
#include "stage/TouchDispatcher.h"

#include <algorithm>
#include <cmath>

namespace stage {

Node* InputDriver::runningScene()
{
    return Director::getInstance().getRunningScene();
}

Vec2 InputDriver::worldCentre(const Node* node)
{
    const Size size = node->getContentSize();
    return node->convertToWorldSpace({ size.width / 2, size.height / 2 });
}

bool InputDriver::tap(const Node* node)
{
    return node && touch(worldCentre(node));
}

bool InputDriver::touch(Vec2 world)
{
    const bool taken = touchDown(world);
    touchUp(world);
    return taken;
}

bool InputDriver::hold(Vec2 world, float seconds, int fps)
{
    const bool taken = touchDown(world);
    stepFor(seconds, fps);
    touchUp(world);
    return taken;
}

bool InputDriver::drag(Vec2 from, Vec2 to, float seconds, int fps)
{
    const bool taken = touchDown(from);
    const long long moves = std::max(1LL, std::llround(static_cast<double>(std::max(0.0f, seconds)) * fps));
    const float dt = fps > 0 ? 1.0f / static_cast<float>(fps) : 0.0f;
    for (long long i = 1; i <= moves; ++i) {
        step(dt);
        const float t = static_cast<float>(i) / static_cast<float>(moves);
        touchMove(from + (to - from) * t);
    }
    touchUp(to);
    return taken;
}

bool InputDriver::touchDown(Vec2 world)
{
    return TouchDispatcher::getInstance().touchBegan(kFinger, world);
}

bool InputDriver::touchMove(Vec2 world)
{
    return TouchDispatcher::getInstance().touchMoved(kFinger, world);
}

bool InputDriver::touchUp(Vec2 world)
{
    return TouchDispatcher::getInstance().touchEnded(kFinger, world);
}

bool InputDriver::touchCancel()
{
    TouchDispatcher& dispatcher = TouchDispatcher::getInstance();
    const bool down = dispatcher.activeTouchCount() > 0;
    dispatcher.cancelAllTouches();
    return down;
}

bool InputDriver::scrollWheel(Vec2 world, float dy, WheelKind kind)
{
    return WheelDispatcher::getInstance().dispatch({ world, 0, dy, kind });
}

bool InputDriver::backKey()
{
    return KeypadDispatcher::getInstance().dispatchBack();
}

bool InputDriver::enterKey()
{
    return KeypadDispatcher::getInstance().dispatchEnter();
}

bool InputDriver::characterKey(const std::string& character)
{
    return KeypadDispatcher::getInstance().dispatchCharacter(character);
}

bool InputDriver::deleteKey()
{
    return KeypadDispatcher::getInstance().dispatchDelete();
}

void InputDriver::typeText(const std::string& text)
{
    // One character per keystroke, as a keyboard delivers them.
    std::size_t position = 0;
    while (position < text.size()) {
        const auto lead = static_cast<unsigned char>(text[position]);
        std::size_t length = 1;
        if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else if ((lead & 0xF8) == 0xF0)
            length = 4;
        length = std::min(length, text.size() - position);
        InputMethod::getInstance().insertText(text.substr(position, length));
        position += length;
    }
}

void InputDriver::deleteBackward(int times)
{
    for (int i = 0; i < times; ++i)
        InputMethod::getInstance().deleteBackward();
}

void InputDriver::closeKeyboard()
{
    InputMethod::getInstance().keyboardClosedByPlayer();
}

bool InputDriver::isKeyboardOpen() const
{
    return InputMethod::getInstance().isKeyboardOpen();
}

Node* InputDriver::findByTagPath(const std::vector<int>& tags, Node* root)
{
    Node* node = root ? root : runningScene();
    for (int tag : tags) {
        if (!node)
            return nullptr;
        node = node->getChildByTag(tag);
    }
    return node;
}

ControlButton* InputDriver::findButtonByTitle(const std::string& title, Node* root)
{
    for (ControlButton* button : findAll<ControlButton>(root)) {
        if (button->getCurrentTitle() == title)
            return button;
        for (Node* child : button->getChildren()) {
            auto* label = dynamic_cast<Label*>(child);
            if (label && label != button->getTitleLabel() && label->getString() == title)
                return button;
        }
    }
    return nullptr;
}

Node* InputDriver::findByName(const std::string& name, Node* root)
{
    Node* found = nullptr;
    if (name.empty())
        return found;
    walk(root, [&](Node* node) {
        if (!found && node->getName() == name)
            found = node;
    });
    return found;
}

} // namespace stage
