#pragma once

#include "stage/Ref.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace stage {

// Named notifications delivered synchronously to the observers registered for the name, in
// registration order. Main thread only (other threads hand their postings to the main loop).
//
// Observers are not retained: an observer removes its registrations before it dies (at the
// latest in its destructor). During a delivery, an observer removed by any handler (itself or
// another) is not called later in that delivery; one added during a delivery is first called by
// the next posting. The posted object is kept alive until the delivery ends.
class NotificationCenter {
public:
    static NotificationCenter* getInstance();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Registers `handler` of `target` for `name`. A target observes a name at most once: a
    // second registration for the same target and name is ignored and answers false.
    template <typename T>
    bool addObserver(T* target, void (T::*handler)(Ref*), const std::string& name)
    {
        return add(key(target), name, [target, handler](Ref* object) { (target->*handler)(object); });
    }
    template <typename T>
    void removeObserver(T* target, const std::string& name)
    {
        remove(key(target), name);
    }
    template <typename T>
    void removeAllObservers(T* target)
    {
        removeAll(key(target));
    }
    template <typename T>
    bool isObserving(T* target, const std::string& name) const
    {
        return observes(key(target), name);
    }

    // Calls every observer of `name` with `object` before returning; a name nobody observes
    // does nothing.
    void postNotification(const std::string& name, Ref* object = nullptr);
    std::size_t observerCount(const std::string& name) const;

    // Hears every posting, after its observers ran (with the object still alive), whether or not
    // anyone observes the name: what a test driver records to wait for a posting. One at a time;
    // an empty function removes it.
    using PostingListener = std::function<void(const std::string& name, Ref* object)>;
    void setPostingListener(PostingListener listener) { postingListener = std::move(listener); }

private:
    struct Observer {
        const void* target;
        std::function<void(Ref*)> handler;
        bool removed = false;
    };

    // A target is known by its Ref part when it has one, so that a registration made through a
    // derived class pointer is removed through a base class pointer too.
    template <typename T>
    static const void* key(T* target)
    {
        if constexpr (std::is_base_of_v<Ref, T>)
            return static_cast<const void*>(static_cast<const Ref*>(target));
        else
            return static_cast<const void*>(target);
    }

    bool add(const void* target, const std::string& name, std::function<void(Ref*)> handler);
    void remove(const void* target, const std::string& name);
    void removeAll(const void* target);
    bool observes(const void* target, const std::string& name) const;

    std::unordered_map<std::string, std::vector<std::shared_ptr<Observer>>> observers;
    PostingListener postingListener;
};

} // namespace stage
