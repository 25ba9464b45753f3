/*
 * Checks and forwards calls from the core to the host. call() parses the method's JNI signature,
 * compares it with the arguments, passes the call to the current channel and checks the kind of
 * the answer; the typed forms wrap it and turn a missing answer into a default. The only shared
 * state is the pointer to the installed channel, with the native registry used while it is null.
 */
#include "host/HostChannel.h"

#include "host/HostLog.h"
#include "host/NativeHost.h"

#include <atomic>

namespace host {

namespace {

std::atomic<Channel*> installed { nullptr };

// Reads one type at `position`; advances past it.
std::optional<JavaType> readType(std::string_view text, std::size_t& position, bool isReturn)
{
    // Reached with nothing left when the return type is missing, as in "()".
    if (position >= text.size())
        return std::nullopt;
    char letter = text[position++];
    switch (letter) {
    // Void is valid only as a return type, so "(V)V" is refused.
    case 'V': return isReturn ? std::optional(JavaType::Void) : std::nullopt;
    case 'Z': return JavaType::Boolean;
    case 'I': return JavaType::Int;
    case 'J': return JavaType::Long;
    case 'L': {
        std::size_t end = text.find(';', position);
        // Refuses a class name with no closing semicolon, and the empty name in "L;".
        if (end == std::string_view::npos || end == position)
            return std::nullopt;
        std::string_view className = text.substr(position, end - position);
        position = end + 1;
        if (className == "java/lang/String")
            return JavaType::Text;
        if (className == "java/util/ArrayList")
            return JavaType::TextList;
        // Any other class counts as a plain object, accepted only as a return type; call() then
        // allows it for object getters alone.
        return isReturn ? std::optional(JavaType::Object) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

} // namespace

// For "(JLjava/lang/String;)V", J is read at 1, the class name runs from 3 to the semicolon at 19,
// the bracket is at 20 and V at 21. The position ends at 22, the length of the text, so the
// signature is accepted.
std::optional<MethodSignature> parseSignature(std::string_view text)
{
    if (text.empty() || text.front() != '(')
        return std::nullopt;
    MethodSignature signature;
    std::size_t position = 1;
    while (position < text.size() && text[position] != ')') {
        auto type = readType(text, position, false);
        if (!type)
            return std::nullopt;
        signature.parameters.push_back(*type);
    }
    // The text ended before the closing bracket.
    if (position >= text.size())
        return std::nullopt;
    ++position;
    auto returnType = readType(text, position, true);
    // Text after the return type, as in "()VI", makes the whole signature invalid.
    if (!returnType || position != text.size())
        return std::nullopt;
    // A list is only ever handed to the host, never returned.
    if (*returnType == JavaType::TextList)
        return std::nullopt;
    signature.returnType = *returnType;
    return signature;
}

// The numbers are positions in the Argument variant, so reordering its alternatives means changing
// this switch too.
JavaType typeOf(const Argument& argument)
{
    switch (argument.index()) {
    case 0: return JavaType::Long;
    case 1: return JavaType::Int;
    case 2: return JavaType::Boolean;
    case 3: return JavaType::Text;
    default: return JavaType::TextList;
    }
}

// An object return also expects an empty result, as Result has no alternative that could carry an
// object.
bool resultMatches(const Result& result, JavaType returnType)
{
    switch (returnType) {
    case JavaType::Void:
    case JavaType::Object: return std::holds_alternative<std::monostate>(result);
    case JavaType::Boolean: return std::holds_alternative<bool>(result);
    case JavaType::Int: return std::holds_alternative<std::int32_t>(result);
    case JavaType::Long: return std::holds_alternative<std::int64_t>(result);
    case JavaType::Text: return std::holds_alternative<std::string>(result);
    case JavaType::TextList: return false;
    }
    return false;
}

Channel& channel()
{
    // The acquire load pairs with the release store in installChannel, so a thread that sees the
    // pointer also sees the channel fully built.
    if (Channel* current = installed.load(std::memory_order_acquire))
        return *current;
    return NativeHost::shared();
}

void installChannel(Channel* channel)
{
    installed.store(channel, std::memory_order_release);
}

// Both signatures are checked before the channel is touched, so a malformed call never reaches a
// backend.
std::optional<Result> call(const HostMethod& method, const Arguments& arguments)
{
    const MethodKey& key = method.method;
    auto signature = parseSignature(key.signature);
    bool matches
        = signature && signature->returnType != JavaType::Object && signature->parameters.size() == arguments.size();
    // The match is exact, with no widening: a 32-bit argument for a J parameter is refused. An
    // unparsed signature or a different count has already made matches false, so the indexing
    // stays in range.
    for (std::size_t i = 0; matches && i < arguments.size(); ++i)
        matches = signature->parameters[i] == typeOf(arguments[i]);
    if (!matches) {
        log("host call %s.%s%s: arguments do not match the signature", key.classPath.c_str(), key.name.c_str(),
            key.signature.c_str());
        return std::nullopt;
    }
    if (method.objectGetter) {
        auto getterSignature = parseSignature(method.objectGetter->signature);
        if (!getterSignature || !getterSignature->parameters.empty()
            || getterSignature->returnType != JavaType::Object) {
            log("host call %s.%s%s: the object getter must take nothing and return an object", key.classPath.c_str(),
                key.name.c_str(), key.signature.c_str());
            return std::nullopt;
        }
    }
    auto result = channel().call(method, *signature, arguments);
    // An answer of the wrong kind is dropped without a log line, unlike wrong arguments.
    if (result && !resultMatches(*result, signature->returnType))
        return std::nullopt;
    return result;
}

// True means the call was answered. The method need not be void; an answer of another kind is
// ignored.
bool callVoid(const HostMethod& method, const Arguments& arguments)
{
    return call(method, arguments).has_value();
}

// A false answer and no answer look the same here; use call() to tell them apart.
bool callBoolean(const HostMethod& method, const Arguments& arguments)
{
    auto result = call(method, arguments);
    const bool* value = result ? std::get_if<bool>(&*result) : nullptr;
    return value && *value;
}

// Zero also comes back when the method's signature returns another type, such as J.
std::int32_t callInt(const HostMethod& method, const Arguments& arguments)
{
    auto result = call(method, arguments);
    const std::int32_t* value = result ? std::get_if<std::int32_t>(&*result) : nullptr;
    return value ? *value : 0;
}

std::int64_t callLong(const HostMethod& method, const Arguments& arguments)
{
    auto result = call(method, arguments);
    const std::int64_t* value = result ? std::get_if<std::int64_t>(&*result) : nullptr;
    return value ? *value : 0;
}

// The pointer is not const so that the text can be moved out of the local result instead of
// copied.
std::string callText(const HostMethod& method, const Arguments& arguments)
{
    auto result = call(method, arguments);
    std::string* value = result ? std::get_if<std::string>(&*result) : nullptr;
    return value ? std::move(*value) : std::string();
}

} // namespace host
