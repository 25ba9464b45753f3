#include "bbs/StorePool.h"

namespace bbs {

StorePool::StorePool(std::size_t poolSize, std::unique_ptr<Slot> first, Maker maker)
    : size(std::max<std::size_t>(poolSize, 1))
    , make(std::move(maker))
{
    idle.push_back(std::move(first));
    made = 1;
}

StorePool::Lease StorePool::acquire()
{
    std::unique_lock hold(lock);
    returned.wait(hold, [this] { return !idle.empty() || made < size; });
    if (!idle.empty()) {
        auto slot = std::move(idle.back());
        idle.pop_back();
        return Lease(*this, std::move(slot));
    }
    ++made;
    hold.unlock();
    // Made outside the lock: connecting takes a round trip or more, and others may return slots.
    return Lease(*this, make());
}

void StorePool::giveBack(std::unique_ptr<Slot> slot)
{
    {
        std::lock_guard hold(lock);
        idle.push_back(std::move(slot));
    }
    returned.notify_one();
}

} // namespace bbs
