#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace stage {

// Reference-counted base of every engine object (nodes, actions, server calls, payloads).
//
// An object starts with one reference held by its creator. `release` to zero destroys it.
// `autorelease` hands that reference to the current frame's pool, which releases it when the
// frame ends; `create()` factories return such objects, so a caller that wants to keep one
// retains it (or holds it in a RefPtr).
//
// Counting happens on the main thread. An object may be built on a worker thread and handed
// to the main thread through a locked queue; from then on only the main thread touches it.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&&) = delete;
    Ref& operator=(Ref&&) = delete;

    void retain();
    void release();
    // Puts one reference into the current autorelease pool; returns this.
    Ref* autorelease();
    unsigned getReferenceCount() const { return referenceCount; }

    // Objects of the engine alive now, in every thread (made and not yet destroyed): what a test or
    // the runner's diagnostics compare before and after a screen has come and gone.
    static std::size_t liveCount();

protected:
    Ref();
    virtual ~Ref();

private:
    template <typename T>
    friend class WeakPtr;
    // Shared with every WeakPtr to this object; cleared when the object is destroyed.
    std::shared_ptr<Ref*> weakAnchor() const;

    unsigned referenceCount = 1;
    mutable std::shared_ptr<Ref*> anchor;
};

// A strong reference: retains on copy and construction from a raw pointer, releases on reset.
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) { }
    RefPtr(T* object)
        : pointer(object)
    {
        if (pointer)
            pointer->retain();
    }
    RefPtr(const RefPtr& other)
        : RefPtr(other.pointer)
    {
    }
    RefPtr(RefPtr&& other) noexcept
        : pointer(std::exchange(other.pointer, nullptr))
    {
    }
    template <typename U>
    RefPtr(const RefPtr<U>& other)
        : RefPtr(other.get())
    {
    }
    ~RefPtr() { reset(); }

    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(pointer, other.pointer);
        return *this;
    }

    // Takes over a reference the caller already owns, without retaining.
    static RefPtr adopt(T* object)
    {
        RefPtr result;
        result.pointer = object;
        return result;
    }

    void reset()
    {
        if (T* old = std::exchange(pointer, nullptr))
            old->release();
    }
    T* get() const { return pointer; }
    T* operator->() const { return pointer; }
    T& operator*() const { return *pointer; }
    explicit operator bool() const { return pointer != nullptr; }
    bool operator==(const RefPtr& other) const { return pointer == other.pointer; }
    bool operator==(const T* other) const { return pointer == other; }

private:
    T* pointer = nullptr;
};

// A reference that does not keep its object alive and reads as null once the object is gone.
// Used for anything kept across frames that may die meanwhile (reply handlers, timers, actions).
template <typename T>
class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(T* object)
    {
        if (object)
            anchor = static_cast<const Ref*>(object)->weakAnchor();
        typed = object;
    }
    T* get() const
    {
        auto strong = anchor.lock();
        return (strong && *strong) ? typed : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    bool expired() const { return get() == nullptr; }

private:
    std::weak_ptr<Ref*> anchor;
    T* typed = nullptr;
};

// Holds the references handed over by `autorelease` during a frame and releases them when the
// director drains it at the end of the frame. Objects autoreleased while draining wait for the
// next drain. Main thread only.
class AutoreleasePool {
public:
    static AutoreleasePool& current();

    void add(Ref* object) { objects.push_back(object); }
    // Releases every held reference; returns how many were released.
    std::size_t drain();
    std::size_t size() const { return objects.size(); }
    bool contains(const Ref* object) const;

private:
    std::vector<Ref*> objects;
};

// Ends a `create` factory: hands a freshly built object to the pool when its initialisation
// succeeded, or destroys it and returns null when it failed.
template <typename T>
T* autoreleaseIfInitialised(T* object, bool initialised)
{
    if (!initialised) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

} // namespace stage
