#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

// A method of the host, named as the host's class path ("com/velorn/pralinko/GameActivity"),
// method name and JNI signature ("(JLjava/lang/String;)V").
struct MethodKey {
    std::string classPath;
    std::string name;
    std::string signature;

    bool operator==(const MethodKey&) const = default;
    auto operator<=>(const MethodKey&) const = default;
};

// How the core reaches a method: static methods directly; instance methods on the object that
// a static getter of the host returns (the getter is called first, on every call).
struct HostMethod {
    std::optional<MethodKey> objectGetter;
    MethodKey method;

    static HostMethod onClass(MethodKey method) { return { std::nullopt, std::move(method) }; }
    static HostMethod onObject(MethodKey getter, MethodKey method) { return { std::move(getter), std::move(method) }; }
};

// The value kinds that cross the bridge, as JNI signature letters: J, I, Z, a text
// (Ljava/lang/String;), a list of texts (Ljava/util/ArrayList;); results may also be void (V) and,
// for getters only, another object.
enum class JavaType { Void, Boolean, Int, Long, Text, TextList, Object };

struct MethodSignature {
    std::vector<JavaType> parameters;
    JavaType returnType = JavaType::Void;
};

// Reads a JNI method signature. Parameters may only be J, I, Z, texts and text lists; any other
// shape (arrays, other object types, malformed text) gives nothing.
std::optional<MethodSignature> parseSignature(std::string_view signature);

// One argument: std::int64_t is a Java long, std::int32_t an int, bool a boolean, std::string a
// text (UTF-8), a vector of texts an ArrayList of texts.
using Argument = std::variant<std::int64_t, std::int32_t, bool, std::string, std::vector<std::string>>;
using Arguments = std::vector<Argument>;

// A result: nothing (void), a boolean, an int, a long or a text.
using Result = std::variant<std::monostate, bool, std::int32_t, std::int64_t, std::string>;

JavaType typeOf(const Argument& argument);
// Whether a result value has the shape of a method's return type.
bool resultMatches(const Result& result, JavaType returnType);

// A backend of the bridge. Implementations answer nothing (std::nullopt) when the class, the
// object or the method is not offered; that is the bridge's silent no-op, never an error.
// Callers go through host::call below, which checks the arguments against the signature first.
class Channel {
public:
    virtual ~Channel() = default;

    virtual std::optional<Result> call(const HostMethod& method, const MethodSignature& signature,
                                       const Arguments& arguments)
        = 0;
};

// The channel every bridge call goes through. Until one is installed, it is the process-wide
// native registry (host::NativeHost::shared()), which starts empty. Install from the main thread
// before the core calls the host; the channel is not owned and must outlive its installation.
Channel& channel();
// nullptr restores the native registry.
void installChannel(Channel* channel);

// Calls a host method. Nothing when the method is not offered, when the arguments do not match
// its signature (logged, a programming error) or when the host answers with a value of another
// type. Main thread only.
std::optional<Result> call(const HostMethod& method, const Arguments& arguments = {});

// Typed forms: whether the call reached the host; the answer, or false / 0 / empty text when the
// host does not offer the method.
bool callVoid(const HostMethod& method, const Arguments& arguments = {});
bool callBoolean(const HostMethod& method, const Arguments& arguments = {});
std::int32_t callInt(const HostMethod& method, const Arguments& arguments = {});
std::int64_t callLong(const HostMethod& method, const Arguments& arguments = {});
std::string callText(const HostMethod& method, const Arguments& arguments = {});

// A pointer widened to a Java long, sign-extended on a 32-bit build, and back.
inline std::int64_t pointerToLong(const void* pointer)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pointer));
}
template <typename T>
T* longToPointer(std::int64_t value)
{
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(value));
}

} // namespace host
