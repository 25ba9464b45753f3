/*
 * Turns a simulated player's actions into calls on the real touch, wheel, keypad and text
 * dispatchers. Each input method first tells the listener one line of text and then dispatches, so
 * the listener hears of an event before its effects. giveEvent goes the other way: it parses such
 * a line and calls the same methods, which report it again. Taps, holds and drags are built from
 * touchDown, touchMove and touchUp, so they are reported as those single phases. The find
 * functions only search the node tree and report nothing.
 */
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
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

namespace stage {

namespace {

// The shortest text that reads back as the same float.
std::string number(float value)
{
    // to_chars ignores the locale, so the decimal mark is a point wherever the line is written or
    // read back.
    char text[32];
    auto [end, problem] = std::to_chars(text, text + sizeof text, value);
    return problem == std::errc() ? std::string(text, end) : std::string("0");
}

std::string point(Vec2 at)
{
    return number(at.x) + " " + number(at.y);
}

bool readNumber(std::istream& in, float& value)
{
    std::string text;
    if (!(in >> text))
        return false;
    // The whole word must be a number: "12px" stops at the p and is refused, and so is "+5", since
    // from_chars takes no leading plus.
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size();
}

std::string escapeCharacter(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (byte < 0x20 || byte == 0x7f || c == ' ') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else
            out += c;
    }
    return out;
}

std::optional<std::string> unescapeCharacter(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the end escapes nothing, so the whole text is refused.
        if (i + 1 >= text.size())
            return std::nullopt;
        const char next = text[++i];
        if (next == '\\')
            out += '\\';
        else if (next == 'n')
            out += '\n';
        else if (next == 'x' && i + 2 < text.size()) {
            unsigned value = 0;
            auto [end, problem] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            // Both digits must be used up; "\x2g" stops after the 2 and is refused.
            if (problem != std::errc() || end != text.data() + i + 3)
                return std::nullopt;
            out += static_cast<char>(value);
            i += 2;
        } else
            return std::nullopt;
    }
    return out;
}

} // namespace

Node* InputDriver::runningScene()
{
    return Director::getInstance().getRunningScene();
}

Vec2 InputDriver::worldCentre(const Node* node)
{
    // Half the size is the centre in the node's own space, (50, 20) for a 100 by 40 node; the
    // conversion then carries it into world points. The node must not be null, which tap checks
    // beforehand.
    const Size size = node->getContentSize();
    return node->convertToWorldSpace({ size.width / 2, size.height / 2 });
}

bool InputDriver::tap(const Node* node)
{
    return node && touch(worldCentre(node));
}

bool InputDriver::touch(Vec2 world)
{
    // The answer comes from the down phase alone. The up phase is sent even when no receiver took
    // the touch, so the reported events stay paired.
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
    return drag(from, to, seconds, fps, [this](float dt) { step(dt); });
}

bool InputDriver::drag(Vec2 from, Vec2 to, float seconds, int fps, const std::function<void(float dt)>& stepFrame)
{
    const bool taken = touchDown(from);
    // One move per frame: 0.5 seconds at 60 fps gives 30. There is at least one, so a zero or
    // negative time, or an fps of 0, still carries the finger to the end point.
    const long long moves = std::max(1LL, std::llround(static_cast<double>(std::max(0.0f, seconds)) * fps));
    const float dt = fps > 0 ? 1.0f / static_cast<float>(fps) : 0.0f;
    for (long long i = 1; i <= moves; ++i) {
        stepFrame(dt);
        // Counting from 1 makes the last fraction exactly 1: four moves go to 0.25, 0.5, 0.75 and
        // 1 of the way.
        const float t = static_cast<float>(i) / static_cast<float>(moves);
        touchMove(from + (to - from) * t);
    }
    touchUp(to);
    return taken;
}

bool InputDriver::touchDown(Vec2 world)
{
    tell("down " + point(world));
    return TouchDispatcher::getInstance().touchBegan(kFinger, world);
}

bool InputDriver::touchMove(Vec2 world)
{
    tell("move " + point(world));
    return TouchDispatcher::getInstance().touchMoved(kFinger, world);
}

bool InputDriver::touchUp(Vec2 world)
{
    tell("up " + point(world));
    return TouchDispatcher::getInstance().touchEnded(kFinger, world);
}

bool InputDriver::touchCancel()
{
    tell("cancel");
    TouchDispatcher& dispatcher = TouchDispatcher::getInstance();
    // Counted before the cancel, so the result tells whether a touch was active when the call
    // came.
    const bool down = dispatcher.activeTouchCount() > 0;
    dispatcher.cancelAllTouches();
    return down;
}

bool InputDriver::scrollWheel(Vec2 world, float dy, WheelKind kind)
{
    tell("wheel " + point(world) + " " + number(dy) + (kind == WheelKind::Notched ? " notched" : " smooth"));
    return WheelDispatcher::getInstance().dispatch({ world, 0, dy, kind });
}

bool InputDriver::backKey()
{
    tell("back");
    return KeypadDispatcher::getInstance().dispatchBack();
}

bool InputDriver::enterKey()
{
    tell("enter");
    return KeypadDispatcher::getInstance().dispatchEnter();
}

bool InputDriver::characterKey(const std::string& character)
{
    tell("key " + escapeCharacter(character));
    return KeypadDispatcher::getInstance().dispatchCharacter(character);
}

bool InputDriver::deleteKey()
{
    tell("delete-key");
    return KeypadDispatcher::getInstance().dispatchDelete();
}

void InputDriver::typeText(const std::string& text)
{
    // One character per keystroke, as a keyboard delivers them.
    std::size_t position = 0;
    while (position < text.size()) {
        const auto lead = static_cast<unsigned char>(text[position]);
        std::size_t length = 1;
        // The lead byte gives the length of a UTF-8 character: 0xC3 masked with 0xE0 is 0xC0, so
        // two bytes. ASCII, and a byte that can't lead a character, goes out alone.
        if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else if ((lead & 0xF8) == 0xF0)
            length = 4;
        // A character cut off at the end of the text is sent with the bytes it has, and the
        // position never passes the end.
        length = std::min(length, text.size() - position);
        tell("text " + escapeCharacter(text.substr(position, length)));
        InputMethod::getInstance().insertText(text.substr(position, length));
        position += length;
    }
}

void InputDriver::deleteBackward(int times)
{
    // A count of zero or less deletes and reports nothing.
    for (int i = 0; i < times; ++i) {
        tell("delete");
        InputMethod::getInstance().deleteBackward();
    }
}

void InputDriver::closeKeyboard()
{
    tell("close-keyboard");
    InputMethod::getInstance().keyboardClosedByPlayer();
}

// The result tells whether the line was understood, not whether a receiver took the event. Fields
// are checked in full before anything is dispatched, so a malformed line has no effect.
bool InputDriver::giveEvent(const std::string& line)
{
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    // Takes the remainder of the line, inner spaces included, and undoes the escapes. With nothing
    // left the text is empty, which the caller refuses.
    auto rest = [&] {
        std::string text;
        std::getline(in >> std::ws, text);
        return unescapeCharacter(text);
    };
    auto readPoint = [&](Vec2& at) { return readNumber(in, at.x) && readNumber(in, at.y); };
    // Nothing may follow an event's fields.
    auto ended = [&] {
        std::string extra;
        return !(in >> extra);
    };
    Vec2 at;
    if (kind == "down" || kind == "move" || kind == "up") {
        if (!readPoint(at) || !ended())
            return false;
        if (kind == "down")
            touchDown(at);
        else if (kind == "move")
            touchMove(at);
        else
            touchUp(at);
        return true;
    }
    if (kind == "wheel") {
        float dy = 0;
        std::string wheelKind;
        // The reads run from left to right and consume the fields in the order scrollWheel writes
        // them: x, y, amount, kind.
        if (!readPoint(at) || !readNumber(in, dy) || !(in >> wheelKind) || !ended()
            || (wheelKind != "smooth" && wheelKind != "notched"))
            return false;
        scrollWheel(at, dy, wheelKind == "smooth" ? WheelKind::Smooth : WheelKind::Notched);
        return true;
    }
    if (kind == "key" || kind == "text") {
        std::optional<std::string> character = rest();
        if (!character || character->empty())
            return false;
        if (kind == "key")
            characterKey(*character);
        else
            typeText(*character);
        return true;
    }
    // Built once and shared by all drivers, so the entries capture nothing and get the driver as
    // an argument.
    static const std::map<std::string, std::function<void(InputDriver&)>, std::less<>> plain = {
        { "cancel", [](InputDriver& driver) { driver.touchCancel(); } },
        { "back", [](InputDriver& driver) { driver.backKey(); } },
        { "enter", [](InputDriver& driver) { driver.enterKey(); } },
        { "delete-key", [](InputDriver& driver) { driver.deleteKey(); } },
        { "delete", [](InputDriver& driver) { driver.deleteBackward(1); } },
        { "close-keyboard", [](InputDriver& driver) { driver.closeKeyboard(); } },
    };
    auto found = plain.find(kind);
    if (found == plain.end() || !ended())
        return false;
    found->second(*this);
    return true;
}

bool InputDriver::isKeyboardOpen() const
{
    return InputMethod::getInstance().isKeyboardOpen();
}

Node* InputDriver::findByTagPath(const std::vector<int>& tags, Node* root)
{
    Node* node = root ? root : runningScene();
    // The tags {3, 7} lead to the child tagged 7 of the child tagged 3. An empty list gives the
    // starting node itself.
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
            // Only direct children are looked at. The button's own title label is passed over, so
            // its title counts only through getCurrentTitle above.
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
    // An empty name finds nothing, rather than the first node whose name is empty.
    if (name.empty())
        return found;
    walk(root, [&](Node* node) {
        // The walk can't be stopped early, so later matches are ignored to keep the first in tree
        // order.
        if (!found && node->getName() == name)
            found = node;
    });
    return found;
}

} // namespace stage
