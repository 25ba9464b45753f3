#pragma once

#include "stage/JsonTree.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace stage {

// A JSON document that code builds and writes: null, flag, integer (64-bit), real number, text,
// array or object. Object members keep their insertion order, and setting an existing key
// replaces its value in place. Written styled (indented, multi-line) or compact; real numbers
// are written in the shortest form that reads back to the same double (0.75 stays 0.75, 1.0 stays
// a real number "1.0"). Not thread-safe; a plain value type.
class JsonValue {
public:
    enum class Type { Null, Bool, Int, Double, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) { }
    JsonValue(bool flag)
        : data(flag)
    {
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) JsonValue(T number)
        : data(static_cast<std::int64_t>(number))
    {
    }
    JsonValue(double number)
        : data(number)
    {
    }
    JsonValue(const char* text)
        : data(std::string(text ? text : ""))
    {
    }
    JsonValue(std::string text)
        : data(std::move(text))
    {
    }
    JsonValue(std::string_view text)
        : data(std::string(text))
    {
    }

    static JsonValue makeArray();
    static JsonValue makeObject();
    // A deep copy of a parsed item; none gives null.
    static JsonValue fromItem(JsonItem item);

    Type type() const { return static_cast<Type>(data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isObject() const { return type() == Type::Object; }
    bool isArray() const { return type() == Type::Array; }

    // Object: sets member `key`, replacing an existing one in place or appending a new one.
    // A value that is not an object becomes an empty object first. Returns the stored value.
    JsonValue& set(std::string_view key, JsonValue value);
    // Object: the member called `key`, or nullptr.
    const JsonValue* find(std::string_view key) const;
    // Object: removes member `key`; false when there was none.
    bool remove(std::string_view key);
    // Array: appends an element. A value that is not an array becomes an empty array first.
    JsonValue& append(JsonValue value);

    // Elements of an array or members of an object; 0 for anything else.
    std::size_t size() const;
    // Array element or object member value by position; nullptr when out of range.
    const JsonValue* at(std::size_t index) const;
    const std::vector<Member>* members() const { return std::get_if<std::vector<Member>>(&data); }
    const std::vector<JsonValue>* elements() const { return std::get_if<std::vector<JsonValue>>(&data); }

    // The value when it has that type, std::nullopt otherwise (getDouble also takes integers).
    std::optional<std::string_view> getString() const;
    std::optional<bool> getBool() const;
    std::optional<std::int64_t> getInt64() const;
    std::optional<double> getDouble() const;

    // Indented with four spaces, one member or element per line.
    std::string toStyledString() const;
    // No whitespace at all.
    std::string toCompactString() const;

    bool operator==(const JsonValue& other) const = default;

private:
    // Order matches Type.
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<JsonValue>, std::vector<Member>>
        data;
};

} // namespace stage
