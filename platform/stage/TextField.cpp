/*
 * A single-line text input drawn by one child label, which shows either the typed text or the
 * placeholder. Changes to text, font, colour or box end in refresh, which brings the label and
 * content size up to date. Typed input arrives through insertText and deleteBackward, where the
 * delegate may refuse it before the text changes. Attaching and detaching go through the shared
 * InputMethod, and a flag set in canDetachWithIME and read in didDetachWithIME keeps the delegate
 * from being asked twice about one detach.
 */
#include "stage/TextField.h"

#include "stage/Label.h"

namespace stage {

namespace {

bool isContinuation(unsigned char byte)
{
    // UTF-8 bytes after the first of a character have the form 10xxxxxx.
    return (byte & 0xC0) == 0x80;
}

// Length of the sequence a lead byte starts, or 0 when it starts none.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

} // namespace

std::size_t lastUtf8CharacterLength(const std::string& text)
{
    if (text.empty())
        return 0;
    const std::size_t size = text.size();
    std::size_t start = size - 1;
    std::size_t continuations = 0;
    // Steps back over at most three continuation bytes, as a UTF-8 character has at most four
    // bytes. For 61 C3 A9 it stops at C3, whose expected length 2 matches one continuation, so the
    // result is 2. For 61 A9 it stops at 61, which expects 1, so only the stray byte counts.
    while (start > 0 && isContinuation(static_cast<unsigned char>(text[start])) && continuations < 3) {
        --start;
        ++continuations;
    }
    const std::size_t expected = sequenceLength(static_cast<unsigned char>(text[start]));
    if (expected == continuations + 1)
        return continuations + 1;
    return 1; // a broken sequence: remove its last byte alone
}

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, float fontSize,
                             Size dimensions, TextHAlignment alignment)
{
    auto* field = new TextField();
    if (!field->initWithPlaceholder(placeholder, fontName, fontSize, dimensions, alignment)) {
        field->release();
        return nullptr;
    }
    field->autorelease();
    return field;
}

bool TextField::initWithPlaceholder(const std::string& placeholderText, const std::string& fontName, float fontSize,
                                    Size dimensions, TextHAlignment alignment)
{
    if (!Node::init())
        return false;
    placeholder = placeholderText;
    box = dimensions;
    label = Label::create(placeholder, fontName, fontSize, dimensions, alignment, TextVAlignment::Center);
    if (!label)
        return false;
    label->setAnchorPoint({ 0, 0 });
    addChild(label);
    setAnchorPoint({ 0.5f, 0.5f });
    refresh();
    return true;
}

void TextField::refresh()
{
    const bool empty = text.empty();
    label->setString(empty ? placeholder : text);
    label->setColor(empty ? placeholderColor : textColor);
    label->setPosition({ 0, 0 });
    // A box without a positive width and height gives way to the label's own size, so this must
    // follow the text change above.
    setContentSize(box.width > 0 && box.height > 0 ? box : label->getContentSize());
}

void TextField::setString(const std::string& value)
{
    text = value;
    refresh();
}

std::size_t TextField::getCharCount() const
{
    std::size_t count = 0;
    std::string rest = text;
    while (!rest.empty()) {
        // At least one byte goes on each turn, so the loop ends even on broken text, where a stray
        // byte counts as one character.
        rest.resize(rest.size() - lastUtf8CharacterLength(rest));
        ++count;
    }
    return count;
}

void TextField::setPlaceHolder(const std::string& value)
{
    placeholder = value;
    refresh();
}

void TextField::setFontName(const std::string& fontName)
{
    label->setFontName(fontName);
    refresh();
}

void TextField::setFontSize(float fontSize)
{
    label->setFontSize(fontSize);
    refresh();
}

void TextField::setHorizontalAlignment(TextHAlignment alignment)
{
    label->setHorizontalAlignment(alignment);
    refresh();
}

void TextField::setDimensions(Size dimensions)
{
    box = dimensions;
    label->setDimensions(dimensions);
    refresh();
}

void TextField::setColor(Color3B color)
{
    textColor = color;
    // Before the label exists the colour is only stored; the refresh at the end of
    // initWithPlaceholder applies it.
    if (label)
        refresh();
}

void TextField::setPlaceholderColor(Color3B color)
{
    placeholderColor = color;
    if (label)
        refresh();
}

bool TextField::attachWithIME()
{
    return InputMethod::getInstance().attach(this);
}

bool TextField::detachWithIME()
{
    return InputMethod::getInstance().detach(this);
}

bool TextField::isAttachedWithIME() const
{
    return InputMethod::getInstance().getAttached() == this;
}

bool TextField::canAttachWithIME()
{
    return !delegate || delegate->onTextFieldAttachWithIME(this);
}

bool TextField::canDetachWithIME()
{
    if (delegate && !delegate->onTextFieldDetachWithIME(this))
        return false;
    // Tells didDetachWithIME that this detach has already been put to the delegate.
    delegateAskedToDetach = true;
    return true;
}

void TextField::didDetachWithIME()
{
    // A detach nobody asked the delegate about (the player closed the keyboard) is still told.
    if (!delegateAskedToDetach && delegate)
        delegate->onTextFieldDetachWithIME(this);
    delegateAskedToDetach = false;
}

void TextField::insertText(const std::string& typed)
{
    RefPtr<TextField> protector(this);
    const std::size_t newline = typed.find('\n');
    // Input ends at the first newline: "ab\ncd" adds "ab", drops "cd" and then detaches the
    // keyboard. Without a newline, npos makes substr take the whole text.
    const std::string part = typed.substr(0, newline);
    if (!part.empty() && (!delegate || delegate->onTextFieldInsertText(this, part))) {
        text += part;
        refresh();
    }
    if (newline != std::string::npos)
        detachWithIME();
}

void TextField::deleteBackward()
{
    const std::size_t length = lastUtf8CharacterLength(text);
    if (length == 0)
        return;
    RefPtr<TextField> protector(this);
    // The delegate is shown the whole character, which may be several bytes, while it is still in
    // the text; a refusal leaves the text as it was.
    const std::string deleted = text.substr(text.size() - length);
    if (delegate && !delegate->onTextFieldDeleteBackward(this, deleted))
        return;
    text.resize(text.size() - length);
    refresh();
}

void TextField::onExit()
{
    // A field that leaves the stage gives up the keyboard, so that typing does not go on reaching
    // it.
    InputMethod::getInstance().forceDetach(this);
    Node::onExit();
}

} // namespace stage
