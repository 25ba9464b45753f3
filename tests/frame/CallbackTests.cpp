/*
 * Checks the callback templates, which bind a target object to one of its member functions and are
 * called through a base type that does not know the target. The tests cover overrides, text passed
 * by value, a pointer passed through unchanged and deletion through the base. Each target is
 * declared before its callback and so outlives it.
 */
#include "frame/Callbacks.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Screen {
    virtual ~Screen() = default;
    virtual void onAnswer(std::string text) { received = "base:" + text; }
    void onFacebook(std::int32_t result, void* userData)
    {
        facebookResult = result;
        facebookUserData = userData;
    }
    std::string received;
    std::int32_t facebookResult = 0;
    void* facebookUserData = nullptr;
};

struct DerivedScreen : Screen {
    void onAnswer(std::string text) override { received = "derived:" + text; }
};

} // namespace

TEST(CallbackTest, VirtualMemberRunsTheTargetsOverride)
{
    DerivedScreen screen;
    // The pointer names the member of Screen, but a call through a pointer to a virtual member
    // picks the override of the object's real type.
    std::unique_ptr<StringCallbackBase> callback(new StringCallback<Screen>(&screen, &Screen::onAnswer));
    (*callback)("token");
    EXPECT_EQ(screen.received, "derived:token");
}

TEST(CallbackTest, TextsArePassedAsCopies)
{
    struct Mutating {
        void onText(std::string text)
        {
            text += "!";
            last = text;
        }
        std::string last;
    } target;
    StringCallback<Mutating> callback(&target, &Mutating::onText);
    std::string original = "abc";
    callback(original);
    EXPECT_EQ(original, "abc");
    EXPECT_EQ(target.last, "abc!");
}

TEST(CallbackTest, FacebookCallbackPassesResultAndTheSamePointer)
{
    Screen screen;
    int userData = 0;
    std::unique_ptr<FacebookCallbackBase> callback(new FacebookCallback<Screen>(&screen, &Screen::onFacebook));
    (*callback)(-7, &userData);
    // A negative result shows that the sign survives.
    EXPECT_EQ(screen.facebookResult, -7);
    EXPECT_EQ(screen.facebookUserData, &userData);
}

TEST(CallbackTest, DeletedThroughTheBaseRunsTheDerivedDestructor)
{
    struct Target {
        void onFlag(bool) { }
    } target;
    // Static because a local class cannot use the automatic variables of its enclosing function.
    static int destroyed = 0;
    struct Tracked : BoolCallback<Target> {
        using BoolCallback::BoolCallback;
        ~Tracked() override { ++destroyed; }
    };
    BoolCallbackBase* callback = new Tracked(&target, &Target::onFlag);
    // Reaches ~Tracked only because the base has a virtual destructor; without one this delete
    // would be undefined behaviour.
    delete callback;
    EXPECT_EQ(destroyed, 1);
}
