/*
 * Provides callbacks whose answers and deletions can be counted, so tests can check who owns them.
 * Each factory makes a callback on the heap that enters itself in an AnswerLog and leaves it when
 * deleted. The log must outlive its callbacks, because their destructors write to it.
 */
#pragma once

#include "frame/Callbacks.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// A receiver that counts its answers, and callbacks that count their own destruction.
struct AnswerLog {
    int deleted = 0;
    // Callbacks not deleted yet, with a way to delete each (tests playing the host free the ones
    // the host kept).
    std::map<const void*, std::function<void()>> live;
    ~AnswerLog()
    {
        // Works on a copy because each deleter runs a destructor that erases its own entry from
        // live, which would invalidate the iterator of a loop over live itself.
        auto remaining = live;
        for (auto& entry : remaining)
            entry.second();
    }
    std::vector<std::string> texts;
    std::vector<bool> flags;
    std::vector<std::pair<std::int32_t, void*>> facebookResults;
    std::vector<std::vector<std::string>> purchases;
    std::vector<std::int32_t> purchaseCodes;
    int voidCalls = 0;

    void onText(std::string text) { texts.push_back(text); }
    void onFlag(bool flag) { flags.push_back(flag); }
    void onFacebook(std::int32_t result, void* userData) { facebookResults.emplace_back(result, userData); }
    void onPurchase(std::string data, std::string signature, std::string product, std::int32_t code)
    {
        // The texts form one row and the code goes to purchaseCodes at the same index.
        purchases.push_back({ data, signature, product });
        purchaseCodes.push_back(code);
    }
    void onVoid() { ++voidCalls; }
};

template <typename Base>
struct Counted : Base {
    template <typename... A>
    Counted(A... arguments)
        : Base(arguments...)
    {
        // The deleter calls delete on the object, so a Counted must be made with new and never on
        // the stack.
        this->target->live[this] = [this] { delete this; };
    }
    ~Counted() override
    {
        this->target->live.erase(this);
        // Also counts the deletions made by the log's own destructor, so read the number before
        // that.
        ++this->target->deleted;
    }
};

inline StringCallbackBase* textCallback(AnswerLog& log)
{
    return new Counted<StringCallback<AnswerLog>>(&log, &AnswerLog::onText);
}
inline BoolCallbackBase* flagCallback(AnswerLog& log)
{
    return new Counted<BoolCallback<AnswerLog>>(&log, &AnswerLog::onFlag);
}
inline FacebookCallbackBase* facebookCallback(AnswerLog& log)
{
    return new Counted<FacebookCallback<AnswerLog>>(&log, &AnswerLog::onFacebook);
}
inline PurchaseDataCallbackBase* purchaseCallback(AnswerLog& log)
{
    return new Counted<PurchaseDataCallback<AnswerLog>>(&log, &AnswerLog::onPurchase);
}
inline VoidCallbackBase* voidCallback(AnswerLog& log)
{
    return new Counted<VoidCallback<AnswerLog>>(&log, &AnswerLog::onVoid);
}
