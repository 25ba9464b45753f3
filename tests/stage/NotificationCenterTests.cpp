/*
 * These tests check how NotificationCenter delivers a named posting to its registered observers,
 * above all when handlers change the registrations while a delivery is running. Observers write
 * their names to a shared journal, so its order shows who was called and when. Their optional
 * actions remove, add, destroy or post from inside a handler. The fixture owns the center, the
 * journal and the observers it makes.
 */
#include "stage/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using stage::NotificationCenter;
using stage::Ref;

namespace {

// An observer that records its calls in a shared journal and runs an optional action inside
// its handler.
class Observer : public Ref {
public:
    Observer(NotificationCenter& center, std::string name, std::vector<std::string>& journal)
        : center(center)
        , name(std::move(name))
        , journal(journal)
    {
    }
    // Unregisters the observer before it goes away, so the center must still exist whenever an
    // observer is destroyed.
    ~Observer() override { center.removeAllObservers(this); }

    void onEvent(Ref* object)
    {
        // The name is written before the action runs, so a nested posting appears in the journal
        // after its cause.
        journal.push_back(name);
        lastObject = object;
        if (action)
            action();
    }
    void onOther(Ref*) { journal.push_back(name + ":other"); }

    NotificationCenter& center;
    std::string name;
    std::vector<std::string>& journal;
    std::function<void()> action;
    // Takes no reference, so the pointer may outlive its object; the tests only compare its
    // address.
    Ref* lastObject = nullptr;
};

// Reports its destruction through a flag held by the test, which can still be read after the
// object is gone.
class Payload : public Ref {
public:
    explicit Payload(bool& destroyed)
        : destroyed(destroyed)
    {
    }
    ~Payload() override { destroyed = true; }
    bool& destroyed;
};

class NotificationCenterTest : public ::testing::Test {
protected:
    // The new observer starts with one reference, which the fixture keeps and gives up in
    // TearDown. The returned pointer is borrowed.
    Observer* make(const std::string& name)
    {
        observers.push_back(new Observer(center, name, journal));
        return observers.back();
    }
    // Runs before the fixture's members are destroyed, so the observers' destructors still find a
    // live center to unregister from.
    void TearDown() override
    {
        for (Observer* observer : observers)
            observer->release();
    }

    NotificationCenter center;
    std::vector<std::string> journal;
    std::vector<Observer*> observers;
};

} // namespace

TEST_F(NotificationCenterTest, RemovalsDuringDeliveryTakeEffectAtOnce)
{
    Observer* a = make("a");
    Observer* b = make("b");
    Observer* c = make("c");
    Observer* d = make("d");
    for (Observer* observer : { a, b, c, d })
        center.addObserver(observer, &Observer::onEvent, "X");
    a->action = [&] { center.removeObserver(a, "X"); }; // removes itself
    b->action = [&] { center.removeObserver(c, "X"); }; // removes a later one
    d->action = [&] { center.removeAllObservers(b); }; // removes an earlier one

    center.postNotification("X");
    // "c" is missing because "b" removed it before its turn. Removing "b" from within "d" comes
    // too late to undo a call already made.
    EXPECT_EQ(journal, (std::vector<std::string> { "a", "b", "d" }));
    journal.clear();
    center.postNotification("X");
    // By now "a" has removed itself, "b" removed "c", and "d" removed "b", so "d" alone is left.
    EXPECT_EQ(journal, (std::vector<std::string> { "d" }));
    EXPECT_EQ(center.observerCount("X"), 1u);
}

TEST_F(NotificationCenterTest, ObserverDestroyedDuringDeliveryIsNotCalled)
{
    Observer* first = make("first");
    // Created directly and not through make, because the handler below releases its only reference
    // and TearDown would release it a second time.
    auto* doomed = new Observer(center, "doomed", journal);
    center.addObserver(first, &Observer::onEvent, "X");
    center.addObserver(doomed, &Observer::onEvent, "X");
    // Its destructor removes its registrations.
    first->action = [&] { doomed->release(); };
    center.postNotification("X");
    EXPECT_EQ(journal, std::vector<std::string> { "first" });
    EXPECT_EQ(center.observerCount("X"), 1u);
}

TEST_F(NotificationCenterTest, ObserverAddedDuringDeliveryWaitsForTheNextPosting)
{
    Observer* a = make("a");
    Observer* late = make("late");
    center.addObserver(a, &Observer::onEvent, "X");
    a->action = [&] { center.addObserver(late, &Observer::onEvent, "X"); };
    center.postNotification("X");
    EXPECT_EQ(journal, std::vector<std::string> { "a" });
    center.postNotification("X");
    // In the second posting the action tries to add "late" again, but it is already registered, so
    // it is called just once.
    EXPECT_EQ(journal, (std::vector<std::string> { "a", "a", "late" }));
}

TEST_F(NotificationCenterTest, NamesKeepTheirOwnObserversAndRegistrationsAreNotDoubled)
{
    Observer* a = make("a");
    Observer* b = make("b");
    EXPECT_TRUE(center.addObserver(a, &Observer::onEvent, "X"));
    EXPECT_FALSE(center.addObserver(a, &Observer::onEvent, "X"));
    // An observer and a name together identify a registration, so a different handler for the same
    // pair is refused, not added or swapped in.
    EXPECT_FALSE(center.addObserver(a, &Observer::onOther, "X"));
    EXPECT_TRUE(center.addObserver(a, &Observer::onOther, "Y"));
    EXPECT_TRUE(center.addObserver(b, &Observer::onEvent, "Y"));
    EXPECT_TRUE(center.isObserving(a, "Y"));

    center.postNotification("X");
    center.postNotification("Y");
    EXPECT_EQ(journal, (std::vector<std::string> { "a", "a:other", "b" }));

    // Removal is by name too: "a" stops hearing "Y" but keeps its registration for "X".
    center.removeObserver(a, "Y");
    EXPECT_TRUE(center.isObserving(a, "X"));
    journal.clear();
    center.postNotification("Y");
    EXPECT_EQ(journal, std::vector<std::string> { "b" });
}

TEST_F(NotificationCenterTest, RemovalThroughABasePointerMatchesTheDerivedRegistration)
{
    Observer* a = make("a");
    center.addObserver(a, &Observer::onEvent, "X");
    // The observer is recognised by its identity as a Ref, so the caller needn't know the type it
    // was registered with.
    center.removeObserver(static_cast<Ref*>(a), "X");
    EXPECT_EQ(center.observerCount("X"), 0u);
}

TEST_F(NotificationCenterTest, PostedObjectLivesUntilTheDeliveryEnds)
{
    bool destroyed = false;
    auto* payload = new Payload(destroyed);
    Observer* dropper = make("dropper");
    Observer* reader = make("reader");
    center.addObserver(dropper, &Observer::onEvent, "CALL");
    center.addObserver(reader, &Observer::onEvent, "CALL");
    // The first observer drops the only other reference, as a finished server call does.
    dropper->action = [&] { payload->release(); };
    reader->action = [&] { EXPECT_FALSE(destroyed); };
    center.postNotification("CALL", payload);
    EXPECT_EQ(reader->lastObject, payload);
    EXPECT_TRUE(destroyed);
}

TEST_F(NotificationCenterTest, UnobservedNameIsANoOpThatLeavesTheObjectAlone)
{
    bool destroyed = false;
    auto* payload = new Payload(destroyed);
    center.postNotification("NOBODY", payload);
    center.postNotification("", nullptr);
    // With nobody listening, the caller's single reference is unchanged after the posting, and
    // releasing it destroys the payload.
    EXPECT_EQ(payload->getReferenceCount(), 1u);
    payload->release();
    EXPECT_TRUE(destroyed);
}

TEST_F(NotificationCenterTest, HandlersMayPostAgain)
{
    Observer* a = make("a");
    Observer* b = make("b");
    center.addObserver(a, &Observer::onEvent, "X");
    center.addObserver(b, &Observer::onEvent, "Y");
    // Posting "Y" from inside the delivery of "X" calls "b" right away, nested within the handler
    // of "a".
    a->action = [&] { center.postNotification("Y"); };
    center.postNotification("X");
    EXPECT_EQ(journal, (std::vector<std::string> { "a", "b" }));
}
