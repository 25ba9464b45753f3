#pragma once

#include "stage/Geometry.h"
#include "stage/InputMethod.h"
#include "stage/Node.h"
#include "stage/TextAlignment.h"

#include <string>

namespace stage {

class Label;
class TextField;

// Told of a text field's input-method events; each may refuse the change by returning false.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // The keyboard is about to open for the field.
    virtual bool onTextFieldAttachWithIME(TextField* sender) { return true; }
    // The keyboard is about to close. When the player closes it (or the field leaves the
    // screen) the delegate is told but cannot keep it open.
    virtual bool onTextFieldDetachWithIME(TextField* sender) { return true; }
    // `text` (one or more characters, never the return key) is about to be appended.
    virtual bool onTextFieldInsertText(TextField* sender, const std::string& text) { return true; }
    // `deleted` (the last character, whole, in UTF-8) is about to be removed.
    virtual bool onTextFieldDeleteBackward(TextField* sender, const std::string& deleted) { return true; }
};

// A one-line text entry over the input method: a label showing the entered text, or the
// placeholder in the placeholder colour while the text is empty.
//
// The field's content size is its box when one is given, else the shown text's size; the text
// is aligned in the box horizontally as given and centred vertically. The return key closes the
// keyboard. Deleting removes one whole UTF-8 character (a stray byte counts as one character).
// A field that leaves the screen gives the keyboard up.
class TextField : public Node, public InputMethodReceiver {
public:
    static TextField* create(const std::string& placeholder, const std::string& fontName, float fontSize,
                             Size dimensions = Size {}, TextHAlignment alignment = TextHAlignment::Left);

    void setString(const std::string& text);
    const std::string& getString() const { return text; }
    // Characters (not bytes) of the text.
    std::size_t getCharCount() const;
    void setPlaceHolder(const std::string& placeholder);
    const std::string& getPlaceHolder() const { return placeholder; }

    void setFontName(const std::string& fontName);
    void setFontSize(float fontSize);
    void setHorizontalAlignment(TextHAlignment alignment);
    // The box the text is laid out in; zero lets the text decide the size.
    void setDimensions(Size dimensions);
    Size getDimensions() const { return box; }

    // The colour of the entered text; the placeholder has its own.
    void setColor(Color3B color) override;
    Color3B getTextColor() const { return textColor; }
    void setPlaceholderColor(Color3B color);
    Color3B getPlaceholderColor() const { return placeholderColor; }

    void setDelegate(TextFieldDelegate* value) { delegate = value; }
    TextFieldDelegate* getDelegate() const { return delegate; }

    // Open / close the keyboard for this field. False when refused.
    bool attachWithIME();
    bool detachWithIME();
    bool isAttachedWithIME() const;

    Label* getLabel() const { return label; }

    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    void didDetachWithIME() override;
    void insertText(const std::string& typed) override;
    void deleteBackward() override;

    void onExit() override;

protected:
    TextField() = default;
    bool initWithPlaceholder(const std::string& placeholder, const std::string& fontName, float fontSize,
                             Size dimensions, TextHAlignment alignment);

private:
    void refresh();

    Label* label = nullptr; // a child
    std::string text;
    std::string placeholder;
    Size box;
    Color3B textColor = Color3B::white();
    Color3B placeholderColor { 166, 166, 166 };
    TextFieldDelegate* delegate = nullptr;
    bool delegateAskedToDetach = false;
};

// The byte length of the last UTF-8 character of `text` (0 for empty text). A byte that is not
// part of a well-formed sequence counts as a character of its own.
std::size_t lastUtf8CharacterLength(const std::string& text);

} // namespace stage
