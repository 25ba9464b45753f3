#include "frame/NotificationHandler.h"

#include "stage/Director.h"
#include "stage/MainThreadQueue.h"
#include "stage/NotificationCenter.h"

void NotificationHandler::postNotificationOnMainThread(const std::string& name, stage::Ref* object)
{
    postNotificationOnMainThread(name, stage::RefPtr<stage::Ref>(object));
}

void NotificationHandler::postNotificationOnMainThread(const std::string& name, stage::RefPtr<stage::Ref> object)
{
    // The creation reference is the handler's own; its delivery releases it.
    auto* handler = new NotificationHandler(name, std::move(object));
    stage::MainThreadQueue::shared().post([handler] { handler->scheduleDelivery(); });
}

NotificationHandler::NotificationHandler(std::string name, stage::RefPtr<stage::Ref> object)
    : notificationName(std::move(name))
    , postedObject(std::move(object))
{
}

NotificationHandler::~NotificationHandler() = default;

void NotificationHandler::scheduleDelivery()
{
    // Interval 0, no repeat, no delay, not paused: it fires on the scheduler's next tick, and
    // timers fire in the order they were scheduled, which is the order of posting.
    stage::Director::getInstance().getScheduler()->schedule(&NotificationHandler::onDeliveryTimer, this, 0, 0,
                                                           0, false);
}

void NotificationHandler::onDeliveryTimer(float)
{
    postNotification();
}

void NotificationHandler::postNotification()
{
    stage::NotificationCenter::getInstance()->postNotification(notificationName, postedObject.get());
    release();
}
