/*
 * Checks reference counting with objects that add one to a caller's counter when they are
 * destroyed. The tests create objects that start with a count of one, pass them through retain,
 * release, autorelease or smart pointers, and compare the counter at each stage. The autorelease
 * pool is the shared current one, so a test drains whatever it puts there.
 */
#include "stage/Ref.h"

#include <gtest/gtest.h>

namespace {

struct Tracked : stage::Ref {
    explicit Tracked(int& destroyed)
        : destroyed(destroyed)
    {
    }
    ~Tracked() override { ++destroyed; }
    int& destroyed;
};

TEST(RefTests, ReleaseToZeroDestroysAndPoolDrainReleasesOnce)
{
    int destroyed = 0;
    auto* object = new Tracked(destroyed);
    object->retain();
    object->autorelease();
    EXPECT_EQ(object->getReferenceCount(), 2u);
    // The count is 1 at creation and 2 after retain; autorelease leaves it at 2, and the drain
    // takes one away.
    EXPECT_EQ(stage::AutoreleasePool::current().drain(), 1u);
    EXPECT_EQ(destroyed, 0);
    object->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefTests, RefPtrKeepsAliveAndWeakPtrSeesDestruction)
{
    int destroyed = 0;
    stage::WeakPtr<Tracked> weak;
    {
        auto strong = stage::RefPtr<Tracked>::adopt(new Tracked(destroyed));
        weak = strong.get();
        stage::RefPtr<Tracked> copy = strong;
        EXPECT_EQ(strong->getReferenceCount(), 2u);
        EXPECT_EQ(weak.get(), strong.get());
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(RefTests, ObjectsAutoreleasedDuringDrainWaitForTheNextDrain)
{
    int destroyed = 0;
    struct Reenter : stage::Ref {
        Reenter(int& destroyed, Tracked* other)
            : destroyed(destroyed)
            , other(other)
        {
        }
        ~Reenter() override
        {
            // Runs inside the first drain, so `later` enters the pool while it is being emptied;
            // that drain still returns 1 and leaves `later` for the second.
            other->autorelease();
            ++destroyed;
        }
        int& destroyed;
        Tracked* other;
    };
    auto* later = new Tracked(destroyed);
    (new Reenter(destroyed, later))->autorelease();
    EXPECT_EQ(stage::AutoreleasePool::current().drain(), 1u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(stage::AutoreleasePool::current().contains(later));
    EXPECT_EQ(stage::AutoreleasePool::current().drain(), 1u);
    EXPECT_EQ(destroyed, 2);
}

static_assert(!std::is_copy_constructible_v<Tracked>, "engine objects are never copied");

} // namespace
