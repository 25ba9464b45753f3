/*
 * Implements the reference count, the weak anchor and the autorelease pool: an object deletes
 * itself when its count reaches zero, and its destructor clears the anchor through which weak
 * pointers see it.
 */
#include "stage/Ref.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace stage {

namespace {
std::atomic<std::size_t> liveRefs { 0 };
} // namespace

Ref::Ref()
{
    // Atomic because objects may be built on worker threads; relaxed order is enough for a plain
    // tally.
    liveRefs.fetch_add(1, std::memory_order_relaxed);
}

Ref::~Ref()
{
    liveRefs.fetch_sub(1, std::memory_order_relaxed);
    if (anchor)
        *anchor = nullptr;
}

void Ref::retain()
{
    assert(referenceCount > 0 && "retain of a destroyed object");
    ++referenceCount;
}

void Ref::release()
{
    assert(referenceCount > 0 && "release of an object with no references left");
    if (--referenceCount == 0)
        delete this;
}

std::size_t Ref::liveCount()
{
    return liveRefs.load(std::memory_order_relaxed);
}

Ref* Ref::autorelease()
{
    AutoreleasePool::current().add(this);
    return this;
}

std::shared_ptr<Ref*> Ref::weakAnchor() const
{
    // Made on first use and then shared, so one write in the destructor reaches every weak
    // pointer.
    if (!anchor)
        anchor = std::make_shared<Ref*>(const_cast<Ref*>(this));
    return anchor;
}

AutoreleasePool& AutoreleasePool::current()
{
    // Never destroyed: objects still waiting at exit stay reachable instead of being released
    // while other process-wide objects are already gone.
    static auto* pool = new AutoreleasePool();
    return *pool;
}

std::size_t AutoreleasePool::drain()
{
    std::vector<Ref*> releasing;
    // Releasing may run destructors that autorelease more objects; the swap sends those to the
    // emptied member list, not the vector being walked.
    releasing.swap(objects);
    for (Ref* object : releasing)
        object->release();
    return releasing.size();
}

bool AutoreleasePool::contains(const Ref* object) const
{
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

} // namespace stage
