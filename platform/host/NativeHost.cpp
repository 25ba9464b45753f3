/*
 * Answers host calls from a registry of C++ handlers instead of a Java machine. Offers and
 * withdrawals edit two containers, handlers and object getters, under one mutex, and a call
 * consults both before running the handler outside the lock. A handler withdrawn while it runs
 * therefore finishes on its own copy.
 */
#include "host/NativeHost.h"

namespace host {

NativeHost& NativeHost::shared()
{
    static NativeHost registry;
    return registry;
}

void NativeHost::offer(const MethodKey& method, Handler handler)
{
    std::lock_guard lock(mutex);
    handlers[method] = std::move(handler);
}

void NativeHost::offerObject(const MethodKey& getter)
{
    std::lock_guard lock(mutex);
    objects.insert(getter);
}

void NativeHost::withdraw(const MethodKey& method)
{
    std::lock_guard lock(mutex);
    handlers.erase(method);
}

void NativeHost::withdrawObject(const MethodKey& getter)
{
    std::lock_guard lock(mutex);
    objects.erase(getter);
}

void NativeHost::clear()
{
    std::lock_guard lock(mutex);
    handlers.clear();
    objects.clear();
}

bool NativeHost::offers(const MethodKey& method) const
{
    std::lock_guard lock(mutex);
    return handlers.count(method) != 0;
}

std::optional<Result> NativeHost::call(const HostMethod& method, const MethodSignature&, const Arguments& arguments)
{
    Handler handler;
    {
        std::lock_guard lock(mutex);
        // For an instance method the getter must be offered as well: with it withdrawn, the call
        // answers nothing even though the handler is still registered.
        if (method.objectGetter && objects.count(*method.objectGetter) == 0)
            return std::nullopt;
        auto found = handlers.find(method.method);
        if (found == handlers.end())
            return std::nullopt;
        // A copy, so that a handler may offer or withdraw methods (or call the host) itself.
        handler = found->second;
    }
    return handler(arguments);
}

} // namespace host
