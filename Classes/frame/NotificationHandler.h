#pragma once

#include "stage/Ref.h"

#include <string>

// Hands a named notification to the main loop. Postings are accepted from any thread; the
// observers run later, on the main thread, on a later frame than the posting and in posting
// order. The posted object is retained from the posting until every observer has run, so a
// server call that posts itself and then releases its own reference is still alive (with its
// results) when its observers read it.
//
// The way in: the posting is queued on the main-thread queue (a locked queue, safe for any number
// of posting threads); when the frame loop drains it, the handler joins the frame's delivery,
// a one-shot timer on the scheduler that fires on the next frame. A handler is touched by one
// thread at a time: the poster until it is queued, the main loop afterwards.
//
class NotificationHandler : public stage::Ref {
public:
    // Retains `object` (may be null). Call from the main thread, or from a thread that made the
    // object itself and keeps no use of it.
    static void postNotificationOnMainThread(const std::string& name, stage::Ref* object = nullptr);
    // Takes over the caller's reference: the way for another thread to hand over an object it
    // made (the reference count is then never touched off the main thread after the posting).
    static void postNotificationOnMainThread(const std::string& name, stage::RefPtr<stage::Ref> object);

    // The queued step: posts the name with the object to the notification centre, then releases
    // the handler's own reference (and with it the object). Run by the main loop only.
    void postNotification();

    const std::string& getNotificationName() const { return notificationName; }
    stage::Ref* getPostedObject() const { return postedObject.get(); }

private:
    NotificationHandler(std::string name, stage::RefPtr<stage::Ref> object);
    ~NotificationHandler() override;

    void scheduleDelivery();

    std::string notificationName;
    stage::RefPtr<stage::Ref> postedObject;
};
