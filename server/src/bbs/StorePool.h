#pragma once

#include "bbs/Accounts.h"
#include "bbs/Database.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace bbs {

// Connections to one database that serve calls side by side: at most `size`, made as calls need
// them, each used by one call at a time. A call waits while all are in use.
class StorePool {
public:
    // A connection with the server context that runs calls on it.
    struct Slot {
        std::unique_ptr<Database> db;
        std::unique_ptr<ServerContext> ctx;
    };
    using Maker = std::function<std::unique_ptr<Slot>()>;

    // `first` is the connection the server opened (and migrated with); `make` makes the others.
    StorePool(std::size_t size, std::unique_ptr<Slot> first, Maker make);

    // A slot held until this goes away.
    class Lease {
    public:
        Lease(StorePool& pool, std::unique_ptr<Slot> slot)
            : pool(pool)
            , slot(std::move(slot))
        {
        }
        ~Lease() { pool.giveBack(std::move(slot)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Slot* operator->() const { return slot.get(); }

    private:
        StorePool& pool;
        std::unique_ptr<Slot> slot;
    };

    Lease acquire();

private:
    void giveBack(std::unique_ptr<Slot> slot);

    std::size_t size;
    Maker make;
    std::mutex lock;
    std::condition_variable returned;
    std::vector<std::unique_ptr<Slot>> idle;
    std::size_t made = 0;
};

} // namespace bbs
