/*
 * Drives text fields through a simulated keyboard and checks their text, their labels and what the
 * delegate hears. Typed text goes from the driver to whichever field is attached with IME; the
 * field asks its delegate, and its string and label change if the delegate agrees. InputMethod is
 * a shared singleton that knows the attached field, so a field must be attached before text can
 * reach it, and attaching a second one takes the keyboard from the first.
 */
#include "InputTestSupport.h"

#include "stage/Label.h"
#include "stage/TextField.h"

using namespace stage;
using inputtest::InputTest;

namespace {

using TextFieldTests = InputTest;

// Logs requests in order and answers attach, detach and delete from the flags; an insertion is
// refused when its text is "!". The entry is written before the answer, so refused requests show
// up in the log too.
class Recording : public TextFieldDelegate {
public:
    bool onTextFieldAttachWithIME(TextField*) override
    {
        log.push_back("attach");
        return allowAttach;
    }
    bool onTextFieldDetachWithIME(TextField* sender) override
    {
        // The string is read at the moment of detaching, which lets a test see that the typed text
        // is still in the field then.
        log.push_back("detach:" + sender->getString());
        return allowDetach;
    }
    bool onTextFieldInsertText(TextField*, const std::string& text) override
    {
        log.push_back("insert:" + text);
        return text != "!";
    }
    bool onTextFieldDeleteBackward(TextField*, const std::string& deleted) override
    {
        log.push_back("delete:" + deleted);
        return allowDelete;
    }
    std::vector<std::string> log;
    bool allowAttach = true;
    bool allowDetach = true;
    bool allowDelete = true;
};

TextField* makeField(Scene* scene)
{
    TextField* field = TextField::create("", "Thonburi", 30, { 400, 150 }, TextHAlignment::Left);
    field->setPosition(320, 480);
    scene->addChild(field);
    return field;
}

TEST_F(TextFieldTests, TypedTextSurvivesClosingAndReopeningTheKeyboard)
{
    TextField* field = makeField(scene);
    Recording delegate;
    field->setDelegate(&delegate);
    std::vector<bool> keyboard;
    // Notes true for an opening and false for a closing, so an extra or missing switch changes the
    // list.
    InputMethod::getInstance().setKeyboardSwitch([&](bool open) { keyboard.push_back(open); });

    ASSERT_TRUE(field->attachWithIME());
    driver.typeText("abc");
    EXPECT_EQ(field->getContentSize(), (Size { 400, 150 })) << "a field with a box keeps its size";
    driver.closeKeyboard();
    EXPECT_FALSE(field->isAttachedWithIME());
    ASSERT_TRUE(field->attachWithIME());
    EXPECT_EQ(field->getString(), "abc");
    EXPECT_EQ(field->getLabel()->getString(), "abc");
    EXPECT_EQ(keyboard, (std::vector<bool> { true, false, true }));
    EXPECT_EQ(delegate.log,
              (std::vector<std::string> { "attach", "insert:a", "insert:b", "insert:c", "detach:abc", "attach" }));
}

TEST_F(TextFieldTests, TheDelegateMayRefuseEachChange)
{
    TextField* field = makeField(scene);
    Recording delegate;
    field->setDelegate(&delegate);

    delegate.allowAttach = false;
    EXPECT_FALSE(field->attachWithIME());
    EXPECT_FALSE(driver.isKeyboardOpen());
    driver.typeText("x");
    EXPECT_EQ(field->getString(), "") << "text goes nowhere while nothing is attached";

    delegate.allowAttach = true;
    ASSERT_TRUE(field->attachWithIME());
    // Characters are offered one at a time, so refusing "!" drops that one and "b" still arrives.
    driver.typeText("a!b");
    EXPECT_EQ(field->getString(), "ab");
    delegate.allowDelete = false;
    driver.deleteBackward();
    EXPECT_EQ(field->getString(), "ab");
    // This refusal binds the field's own detachWithIME(), which returns false and leaves the
    // keyboard up.
    delegate.allowDetach = false;
    EXPECT_FALSE(field->detachWithIME());
    EXPECT_TRUE(driver.isKeyboardOpen());
    driver.closeKeyboard(); // the player can always close it; the delegate is told
    EXPECT_FALSE(driver.isKeyboardOpen());
    EXPECT_EQ(delegate.log.back(), "detach:ab");
}

TEST_F(TextFieldTests, DeletingRemovesOneWholeCharacter)
{
    struct Row {
        const char* name;
        std::string text;
        std::string afterOneDelete;
    };
    // A whole UTF-8 sequence goes at once: the four-byte row shrinks from five bytes to one.
    // Broken text loses a single byte: in "a\xE7\xAB" the lead byte promises three bytes but two
    // are there, so \xAB goes and \xE7 stays. Deleting from an empty string leaves it empty.
    const Row rows[] = {
        { "ascii", "abc", "ab" },
        { "two-byte", "caf\xC3\xA9", "caf" },
        { "three-byte", "\xE7\xAB\xA0\xE7\xAF\x80", "\xE7\xAB\xA0" },
        { "four-byte", "a\xF0\x9F\x8D\xAB", "a" },
        { "stray continuation byte", "ab\x80", "ab" },
        { "truncated sequence", "a\xE7\xAB", "a\xE7" },
        { "empty", "", "" },
    };
    TextField* field = makeField(scene);
    ASSERT_TRUE(field->attachWithIME());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        field->setString(row.text);
        driver.deleteBackward();
        EXPECT_EQ(field->getString(), row.afterOneDelete);
    }
    // Seven bytes, 3 + 3 + 1, count as three characters.
    field->setString("\xE7\xAB\xA0\xE7\xAF\x80x");
    EXPECT_EQ(field->getCharCount(), 3u);
}

TEST_F(TextFieldTests, PlaceholderShowsWhileEmptyInItsOwnColour)
{
    TextField* field = TextField::create("Your name", "Thonburi", 30);
    field->setColor({ 0, 0, 0 });
    field->setPlaceholderColor({ 200, 200, 200 });
    scene->addChild(field);
    EXPECT_EQ(field->getLabel()->getString(), "Your name");
    EXPECT_EQ(field->getLabel()->getColor(), (Color3B { 200, 200, 200 }));
    ASSERT_TRUE(field->attachWithIME());
    driver.typeText("Ann");
    EXPECT_EQ(field->getLabel()->getString(), "Ann");
    EXPECT_EQ(field->getLabel()->getColor(), (Color3B { 0, 0, 0 }));
    driver.deleteBackward(3);
    EXPECT_EQ(field->getLabel()->getString(), "Your name");
}

TEST_F(TextFieldTests, ReturnClosesTheKeyboardAndAnotherFieldTakesItOver)
{
    TextField* first = makeField(scene);
    TextField* second = makeField(scene);
    Recording firstDelegate;
    first->setDelegate(&firstDelegate);
    ASSERT_TRUE(first->attachWithIME());
    ASSERT_TRUE(second->attachWithIME());
    EXPECT_FALSE(first->isAttachedWithIME());
    // Nothing was typed into the first field, so no text follows the colon; its delegate still
    // hears of a detach that another field caused.
    EXPECT_EQ(firstDelegate.log.back(), "detach:");
    EXPECT_TRUE(driver.isKeyboardOpen());

    // The newline ends the input instead of joining the string.
    driver.typeText("ok\n");
    EXPECT_EQ(second->getString(), "ok");
    EXPECT_FALSE(driver.isKeyboardOpen());
    EXPECT_EQ(InputMethod::getInstance().keyboardOpenCount(), 1u) << "handing over keeps the keyboard up";
}

TEST_F(TextFieldTests, AFieldLeavingTheScreenGivesTheKeyboardUp)
{
    TextField* field = makeField(scene);
    ASSERT_TRUE(field->attachWithIME());
    field->removeFromParent();
    // From here the test asks the driver and InputMethod, and does not use the field pointer
    // again.
    EXPECT_FALSE(driver.isKeyboardOpen());
    EXPECT_EQ(InputMethod::getInstance().getAttached(), nullptr);
    driver.typeText("lost"); // must not reach a field that has gone
}

} // namespace
