#pragma once

#include <cstdint>
#include <string>

// Callback objects: a single answer carried back to the one object that asked for it. Each base
// is a plain heap object without data whose only operation is the call; the templates bind a
// target and one of its member functions (a virtual member runs the target's override).
//
// Ownership: whoever receives a callback owns it. A host entry point calls it exactly once and
// deletes it; a screen or dialog calls it as its flow says and deletes it at the latest when it
// is destroyed itself. The target is not retained: it must outlive the callback's use.

class BoolCallbackBase {
public:
    virtual ~BoolCallbackBase() = default;
    virtual void operator()(bool value) = 0;
};

class StringCallbackBase {
public:
    virtual ~StringCallbackBase() = default;
    virtual void operator()(std::string value) = 0;
};

class VoidCallbackBase {
public:
    virtual ~VoidCallbackBase() = default;
    virtual void operator()() = 0;
};

class FacebookCallbackBase {
public:
    virtual ~FacebookCallbackBase() = default;
    virtual void operator()(std::int32_t result, void* userData) = 0;
};

class PurchaseDataCallbackBase {
public:
    virtual ~PurchaseDataCallbackBase() = default;
    virtual void operator()(std::string purchaseData, std::string signature, std::string productId, std::int32_t code)
        = 0;
};

template <typename T>
class BoolCallback : public BoolCallbackBase {
public:
    using Method = void (T::*)(bool);
    BoolCallback(T* target, Method method)
        : target(target)
        , method(method)
    {
    }
    void operator()(bool value) override { (target->*method)(value); }

    T* target;
    Method method;
};

template <typename T>
class StringCallback : public StringCallbackBase {
public:
    using Method = void (T::*)(std::string);
    StringCallback(T* target, Method method)
        : target(target)
        , method(method)
    {
    }
    void operator()(std::string value) override { (target->*method)(value); }

    T* target;
    Method method;
};

template <typename T>
class VoidCallback : public VoidCallbackBase {
public:
    using Method = void (T::*)();
    VoidCallback(T* target, Method method)
        : target(target)
        , method(method)
    {
    }
    void operator()() override { (target->*method)(); }

    T* target;
    Method method;
};

template <typename T>
class FacebookCallback : public FacebookCallbackBase {
public:
    using Method = void (T::*)(std::int32_t, void*);
    FacebookCallback(T* target, Method method)
        : target(target)
        , method(method)
    {
    }
    void operator()(std::int32_t result, void* userData) override { (target->*method)(result, userData); }

    T* target;
    Method method;
};

template <typename T>
class PurchaseDataCallback : public PurchaseDataCallbackBase {
public:
    using Method = void (T::*)(std::string, std::string, std::string, std::int32_t);
    PurchaseDataCallback(T* target, Method method)
        : target(target)
        , method(method)
    {
    }
    void operator()(std::string purchaseData, std::string signature, std::string productId, std::int32_t code) override
    {
        (target->*method)(purchaseData, signature, productId, code);
    }

    T* target;
    Method method;
};
