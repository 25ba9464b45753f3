#include "frame/NotificationHandler.h"

#include "stage/Director.h"
#include "stage/MainThreadQueue.h"
#include "stage/NotificationCenter.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

// The handlers that reached the main loop during one frame, delivered together by one one-shot
// timer on the next frame. Handlers each hold their own reference; a batch dropped undelivered
// (the scheduler was reset) gives those references up.
struct DeliveryBatch {
    std::vector<NotificationHandler*> handlers;
    std::size_t delivered = 0;
    std::uint64_t frame = 0;
    bool started = false;

    ~DeliveryBatch()
    {
        for (std::size_t i = delivered; i < handlers.size(); ++i)
            handlers[i]->release();
    }
};

std::weak_ptr<DeliveryBatch> openBatch;
std::uint64_t batchSerial = 0;

void deliver(DeliveryBatch& batch)
{
    batch.started = true;
    while (batch.delivered < batch.handlers.size())
        batch.handlers[batch.delivered++]->postNotification();
}

} // namespace

void NotificationHandler::postNotificationOnMainThread(const std::string& name, stage::Ref* object)
{
    postNotificationOnMainThread(name, stage::RefPtr<stage::Ref>(object));
}

void NotificationHandler::postNotificationOnMainThread(const std::string& name, stage::RefPtr<stage::Ref> object)
{
    // The creation reference is the handler's own; its delivery releases it. Until the main loop
    // takes the handler, the queued task holds that reference, so a queue that is cleared
    // without running its tasks gives it up (on the main thread, which clears it).
    struct Pending {
        NotificationHandler* handler;
        ~Pending()
        {
            if (handler)
                handler->release();
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->handler = new NotificationHandler(name, std::move(object));
    stage::MainThreadQueue::shared().post(
        [pending = std::move(pending)] { std::exchange(pending->handler, nullptr)->scheduleDelivery(); });
}

NotificationHandler::NotificationHandler(std::string name, stage::RefPtr<stage::Ref> object)
    : notificationName(std::move(name))
    , postedObject(std::move(object))
{
}

NotificationHandler::~NotificationHandler() = default;

void NotificationHandler::scheduleDelivery()
{
    // One one-shot timer (interval 0, no repeat, no delay, not paused) per frame's worth of
    // handlers: it fires on the scheduler's next tick. Timers fire in the order they were
    // scheduled and a batch keeps its order, so delivery follows the order of posting.
    stage::Director& director = stage::Director::getInstance();
    auto batch = openBatch.lock();
    if (!batch || batch->started || batch->frame != director.getTotalFrames()) {
        batch = std::make_shared<DeliveryBatch>();
        batch->frame = director.getTotalFrames();
        openBatch = batch;
        director.getScheduler()->schedule(
            [batch](float) {
                auto running = batch;
                deliver(*running);
            },
            nullptr, "NotificationHandler.delivery." + std::to_string(++batchSerial), 0, 0, 0, false);
    }
    batch->handlers.push_back(this);
}

void NotificationHandler::postNotification()
{
    stage::NotificationCenter::getInstance()->postNotification(notificationName, postedObject.get());
    release();
}
