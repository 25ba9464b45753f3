#pragma once

#include "stage/Action.h"

#include <functional>

namespace stage {

class Node;

class Show : public ActionInstant {
public:
    static Show* create();

protected:
    Show() = default;
    void execute() override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();

protected:
    Hide() = default;
    void execute() override;
};

using SEL_CALLFUNC = void (Ref::*)();
using SEL_CALLFUNCN = void (Ref::*)(Node*);

// Calls a function once when reached. The target form holds its target weakly: when the target
// is gone by then, nothing is called.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> function);
    static CallFunc* create(Ref* target, SEL_CALLFUNC selector);
    template <typename T>
    static CallFunc* create(T* target, void (T::*selector)())
    {
        return create(static_cast<Ref*>(target), static_cast<SEL_CALLFUNC>(selector));
    }

protected:
    CallFunc() = default;
    void execute() override;

private:
    std::function<void()> function;
    WeakPtr<Ref> selectorTarget;
    SEL_CALLFUNC selector = nullptr;
};

// Calls a function with the node the action runs on, once when reached.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> function);
    static CallFuncN* create(Ref* target, SEL_CALLFUNCN selector);
    template <typename T>
    static CallFuncN* create(T* target, void (T::*selector)(Node*))
    {
        return create(static_cast<Ref*>(target), static_cast<SEL_CALLFUNCN>(selector));
    }

protected:
    CallFuncN() = default;
    void execute() override;

private:
    std::function<void(Node*)> function;
    WeakPtr<Ref> selectorTarget;
    SEL_CALLFUNCN selector = nullptr;
};

} // namespace stage
