/*
 * Offers a scroll step to a list of receivers in order, then to a scroll view if none used it.
 * Destroying a receiver takes it off the list, so the stored raw pointers need no owner here.
 */
#include "stage/WheelDispatcher.h"

#include "stage/ScrollView.h"

#include <algorithm>

namespace stage {

WheelDelegate::~WheelDelegate()
{
    WheelDispatcher::getInstance().removeDelegate(this);
}

WheelDispatcher& WheelDispatcher::getInstance()
{
    static WheelDispatcher dispatcher;
    return dispatcher;
}

void WheelDispatcher::addDelegate(WheelDelegate* delegate)
{
    removeDelegate(delegate);
    entries.insert(entries.begin(), std::make_shared<Entry>(Entry { delegate, true }));
}

void WheelDispatcher::removeDelegate(WheelDelegate* delegate)
{
    // Mark before erasing: a dispatch under way walks its own copy of the list and learns of the
    // removal only through this flag.
    for (auto& entry : entries)
        if (entry->delegate == delegate)
            entry->alive = false;
    std::erase_if(entries, [&](const auto& entry) { return entry->delegate == delegate; });
}

bool WheelDispatcher::isRegistered(const WheelDelegate* delegate) const
{
    return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry->delegate == delegate; });
}

bool WheelDispatcher::dispatch(const WheelEvent& event)
{
    // The copied shared pointers keep the entries valid while receivers change the list.
    const auto receivers = entries;
    for (const auto& entry : receivers) {
        if (entry->alive && entry->delegate->onWheel(event))
            return true;
    }
    // No receiver of its own used it: the scroll view under the pointer scrolls.
    ScrollView* view = ScrollView::findUnder(event.location);
    if (view)
        view->scrollByWheel({ event.dx, event.dy });
    return view != nullptr;
}

} // namespace stage
