#pragma once

#include <rapidjson/fwd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace stage {

// A read-only view of one value inside a parsed JsonTree, or "none" (a missing member, an index
// past the end, a failed parse). Every accessor is safe on every item: asking for the wrong type
// answers std::nullopt (or none / 0 / ""), never aborts. Items are small and copied by value; they
// stay valid as long as the tree they came from is alive and not re-parsed.
class JsonItem {
public:
    enum class Type { None, Null, Bool, Number, String, Array, Object };

    JsonItem() = default;

    Type type() const;
    bool exists() const { return value != nullptr; }
    explicit operator bool() const { return exists(); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }
    // A number written without fraction or exponent that fits in 32 bits (signed).
    bool isInt() const;
    // A number written without fraction or exponent that fits in 64 bits (signed).
    bool isInt64() const;

    // Elements of an array or members of an object; 0 for anything else.
    std::size_t size() const;
    // Element `index` of an array; none when out of range or not an array.
    JsonItem at(std::size_t index) const;
    // The first member called `key` of an object (linear search); none when absent or not an object.
    JsonItem get(std::string_view key) const;
    bool hasMember(std::string_view key) const { return get(key).exists(); }
    // Members by position, in document order; "" / none when out of range or not an object.
    std::string_view memberName(std::size_t index) const;
    JsonItem memberValue(std::size_t index) const;

    // The value when the item has that type, std::nullopt otherwise. getInt/getInt64 accept only
    // integers in range (a 3.5 or a 2^40 is not an int); getDouble accepts every number.
    // The string view points into the tree and may hold NUL bytes from "\u0000".
    std::optional<std::string_view> getString() const;
    std::optional<bool> getBool() const;
    std::optional<int> getInt() const;
    std::optional<std::int64_t> getInt64() const;
    std::optional<double> getDouble() const;

private:
    friend class JsonTree;
    friend class JsonValue;
    explicit JsonItem(const rapidjson::Value* item)
        : value(item)
    {
    }
    const rapidjson::Value* raw() const { return value; }

    const rapidjson::Value* value = nullptr;
};

// A parsed JSON text. Parsing is iterative (no recursion, so hostile nesting cannot exhaust the
// stack) and refuses nesting deeper than kMaxDepth. Numbers are read at full precision; object
// members keep their document order. Main thread or any one thread at a time.
class JsonTree {
public:
    static constexpr std::size_t kMaxDepth = 512;

    JsonTree();
    ~JsonTree();
    JsonTree(JsonTree&&) noexcept;
    JsonTree& operator=(JsonTree&&) noexcept;
    JsonTree(const JsonTree&) = delete;
    JsonTree& operator=(const JsonTree&) = delete;

    // Parses `text` (UTF-8, need not be NUL-terminated), replacing what the tree held before;
    // items taken from it earlier are invalid afterwards. Returns false for anything that is not
    // exactly one JSON value (trailing text included); then root() is none and errorMessage()
    // says why.
    [[nodiscard]] bool parse(std::string_view text);

    JsonItem root() const;
    bool isValid() const { return valid; }
    const std::string& errorMessage() const { return error; }
    // Byte offset in the text where parsing stopped; 0 after a success.
    std::size_t errorOffset() const { return offset; }

private:
    std::unique_ptr<rapidjson::Document> document;
    bool valid = false;
    std::string error;
    std::size_t offset = 0;
};

} // namespace stage
