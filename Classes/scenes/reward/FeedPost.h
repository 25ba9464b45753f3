#pragma once

#include "frame/Callbacks.h"

#include "stage/Ref.h"

#include <cstdint>
#include <memory>
#include <string>

class ZuLayerColor;

// What the reward, bonus and game over screens share around a post to the player's feed on the
// social network. Main thread only.
namespace FeedPost {

// The steps before a post, on `layer` (whose buttons the caller has disabled): without network the
// alert "System" / "Problem connecting."; without a social-network token the sign-in dialog,
// opened from `position`, without a callback. Either gives the buttons back when it closes. True
// when neither was needed and the post can be made.
bool readyToPost(ZuLayerColor* layer, const std::string& position);

// "I beat level N in BonBrix. Come and try it yourself!"
std::string beatLevelMessage(int level);

// The host's answer to a post carrying `answer` (none: a post that carries no answer). Code 0 with
// an answer logs "postFeedEvent" with "question" to the analytics service and sends the tracker
// event "postFeedEvent" with the answer as action and label; anything else logs nothing.
void recordPost(std::int32_t result, const std::string* answer);

// The answer of the post as its opaque value, owned by the callback: freed when the host has
// answered, or when a host that cannot post deletes the callback unanswered. The target is held
// weakly, so an answer that comes after its screen has gone does nothing.
template <typename T>
class PostCallback : public FacebookCallbackBase {
public:
    using Method = void (T::*)(std::int32_t, void*);
    PostCallback(T* target, Method method, std::unique_ptr<std::string> answer = nullptr)
        : target(target)
        , method(method)
        , answer(std::move(answer))
    {
    }
    void operator()(std::int32_t result, void*) override
    {
        if (T* alive = target.get())
            (alive->*method)(result, answer.get());
    }
    // What goes to the host as the post's value.
    void* value() const { return answer.get(); }

private:
    stage::WeakPtr<T> target;
    Method method;
    std::unique_ptr<std::string> answer;
};

// Posts through the host with the game's application page as the link.
void post(FacebookCallbackBase* callback, void* value, const std::string& pictureUrl, const std::string& message);

} // namespace FeedPost
