#pragma once

#include "host/HostChannel.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace host {

// The native backend: C++ handlers offered under the host's class paths, method names and
// signatures. The desktop host and the test hosts register here. A method nobody offers, or an
// instance method whose object getter nobody offers, is answered with nothing, exactly like a
// method the Java host lacks.
class NativeHost : public Channel {
public:
    // Receives the arguments in signature order; returns a value of the method's return type
    // (std::monostate for void). A value of another type makes the call answer nothing.
    using Handler = std::function<Result(const Arguments& arguments)>;

    // The process-wide registry, the channel in use until another is installed.
    static NativeHost& shared();

    // Offers a static or instance method; replaces an earlier handler under the same key.
    void offer(const MethodKey& method, Handler handler);
    // Makes a static object getter (for example GameActivity "getFacebookUtilsObject"
    // "()Ljava/lang/Object;") answer with an object, so that instance methods behind it are reached.
    void offerObject(const MethodKey& getter);
    void withdraw(const MethodKey& method);
    void withdrawObject(const MethodKey& getter);
    // Withdraws every method and object.
    void clear();
    bool offers(const MethodKey& method) const;

    std::optional<Result> call(const HostMethod& method, const MethodSignature& signature,
                               const Arguments& arguments) override;

private:
    mutable std::mutex mutex;
    std::map<MethodKey, Handler> handlers;
    std::set<MethodKey> objects;
};

} // namespace host
