#pragma once

#include "host/NativeHost.h"

#include <functional>
#include <vector>

// A native host for tests: offers methods (and the object getters in front of them) on the
// shared registry and records every call with its arguments, in order.
class RecordingHost {
public:
    struct Call {
        host::MethodKey method;
        host::Arguments arguments;
    };

    RecordingHost() { host::NativeHost::shared().clear(); }
    ~RecordingHost() { host::NativeHost::shared().clear(); }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // Offers the method (and its getter); `answer` computes the result, by default the empty value
    // of the return type.
    void offer(const host::HostMethod& method, std::function<host::Result(const host::Arguments&)> answer = {})
    {
        if (method.objectGetter)
            host::NativeHost::shared().offerObject(*method.objectGetter);
        auto signature = host::parseSignature(method.method.signature);
        host::JavaType returnType = signature ? signature->returnType : host::JavaType::Void;
        host::MethodKey key = method.method;
        host::NativeHost::shared().offer(key, [this, key, returnType, answer](const host::Arguments& arguments) {
            calls.push_back({ key, arguments });
            if (answer)
                return answer(arguments);
            return emptyResult(returnType);
        });
    }

    static host::Result emptyResult(host::JavaType type)
    {
        switch (type) {
        case host::JavaType::Boolean: return false;
        case host::JavaType::Int: return std::int32_t(0);
        case host::JavaType::Long: return std::int64_t(0);
        case host::JavaType::Text: return std::string();
        default: return std::monostate();
        }
    }

    std::vector<Call> calls;
};
