/*
 * Maps each notification name to a list of shared observer records and calls them synchronously
 * when that name is posted. Registration appends a record; removal flags it and drops it from the
 * list. A posting walks a copy of the list that shares the same records, so a removal made by a
 * handler still reaches the delivery under way.
 */
#include "stage/NotificationCenter.h"

#include <algorithm>

namespace stage {

NotificationCenter* NotificationCenter::getInstance()
{
    // Never destroyed: observers living in other statics remove themselves at exit.
    static NotificationCenter* instance = new NotificationCenter();
    return instance;
}

bool NotificationCenter::add(const void* target, const std::string& name, std::function<void(Ref*)> handler)
{
    if (observes(target, name))
        return false;
    observers[name].push_back(std::make_shared<Observer>(Observer { target, std::move(handler) }));
    return true;
}

void NotificationCenter::remove(const void* target, const std::string& name)
{
    auto found = observers.find(name);
    if (found == observers.end())
        return;
    auto& list = found->second;
    std::erase_if(list, [target](const std::shared_ptr<Observer>& observer) {
        if (observer->target != target)
            return false;
        // Erasing the pointer does not touch the copy that a running posting walks; this flag, on
        // the record both share, is what stops the later call.
        observer->removed = true;
        return true;
    });
    if (list.empty())
        observers.erase(found);
}

void NotificationCenter::removeAll(const void* target)
{
    for (auto it = observers.begin(); it != observers.end();) {
        std::erase_if(it->second, [target](const std::shared_ptr<Observer>& observer) {
            if (observer->target != target)
                return false;
            observer->removed = true;
            return true;
        });
        // Erasing invalidates the iterator, so the loop header leaves the advance to this line,
        // which continues from the entry that erase returns.
        it = it->second.empty() ? observers.erase(it) : std::next(it);
    }
}

bool NotificationCenter::observes(const void* target, const std::string& name) const
{
    auto found = observers.find(name);
    if (found == observers.end())
        return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [target](const std::shared_ptr<Observer>& observer) { return observer->target == target; });
}

void NotificationCenter::postNotification(const std::string& name, Ref* object)
{
    const RefPtr<Ref> protector(object);
    if (auto found = observers.find(name); found != observers.end()) {
        // Handlers may add and remove observers, post again or drop the last other reference to
        // the object: walk a copy of the list and keep the object alive meanwhile.
        const std::vector<std::shared_ptr<Observer>> snapshot = found->second;
        // From here on `found` must not be used: a handler may erase this name's entry or add
        // names that rehash the map.
        for (const std::shared_ptr<Observer>& observer : snapshot) {
            // With observers A, B and C, when A's handler removes B, the copy still holds B but
            // its flag is set, so only C follows.
            if (!observer->removed)
                observer->handler(object);
        }
    }
    if (postingListener) {
        // A copy: the listener may replace itself.
        const PostingListener listener = postingListener;
        listener(name, object);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const
{
    auto found = observers.find(name);
    return found == observers.end() ? 0 : found->second.size();
}

} // namespace stage
