/*
 * Builds JSON documents in memory, copies parsed ones into that form and turns them into text. A
 * value keeps its content in one variant whose index is also its type, so assigning new content
 * changes the type. One recursive template feeds both the indented and the compact writer, and
 * parsed items come in through a recursive deep copy that no longer needs the tree. Arrays and
 * objects are plain vectors, so a key lookup is linear, and a pointer or reference to an element
 * can dangle once its vector grows or shrinks.
 */
#include "stage/JsonValue.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

namespace stage {

namespace {

template <typename Writer>
void write(const JsonValue& value, Writer& writer)
{
    // The type is the variant's index, so inside each case the matching getter is sure to hold a
    // value and can be dereferenced unchecked.
    switch (value.type()) {
    case JsonValue::Type::Null: writer.Null(); return;
    case JsonValue::Type::Bool: writer.Bool(*value.getBool()); return;
    case JsonValue::Type::Int: writer.Int64(*value.getInt64()); return;
    case JsonValue::Type::Double: {
        // JSON has no spelling for NaN or infinity; they are written as null.
        const double number = *value.getDouble();
        // By default RapidJSON's writer refuses a non-finite double and emits nothing for it,
        // which would leave a key without a value.
        if (std::isfinite(number))
            writer.Double(number);
        else
            writer.Null();
        return;
    }
    case JsonValue::Type::String: {
        const std::string_view text = *value.getString();
        // The length is passed along because the text may contain NUL bytes, where a plain C
        // string would end early.
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return;
    }
    case JsonValue::Type::Array:
        writer.StartArray();
        for (const JsonValue& element : *value.elements())
            write(element, writer);
        writer.EndArray();
        return;
    case JsonValue::Type::Object:
        writer.StartObject();
        for (const auto& [key, member] : *value.members()) {
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            write(member, writer);
        }
        writer.EndObject();
        return;
    }
}

JsonValue copyOf(const rapidjson::Value& item)
{
    switch (item.GetType()) {
    case rapidjson::kNullType: return {};
    case rapidjson::kFalseType: return false;
    case rapidjson::kTrueType: return true;
    case rapidjson::kStringType: return std::string_view(item.GetString(), item.GetStringLength());
    case rapidjson::kNumberType:
        // Integers are tried first so that they stay exact: 3 becomes an Int, while 3.0 becomes a
        // Double. 9223372036854775808 is one past the signed 64-bit range, so it also becomes a
        // Double.
        if (item.IsInt64())
            return item.GetInt64();
        return item.GetDouble();
    case rapidjson::kArrayType: {
        JsonValue array = JsonValue::makeArray();
        for (const rapidjson::Value& element : item.GetArray())
            array.append(copyOf(element));
        return array;
    }
    case rapidjson::kObjectType: {
        // A key that the text repeats keeps its first value, as JsonItem::get reads it.
        JsonValue object = JsonValue::makeObject();
        for (const auto& member : item.GetObject()) {
            const std::string_view key(member.name.GetString(), member.name.GetStringLength());
            // The check comes before set because set replaces an existing member: {"a":1,"a":2}
            // must end with a = 1, not 2.
            if (!object.find(key))
                object.set(key, copyOf(member.value));
        }
        return object;
    }
    }
    return {};
}

} // namespace

JsonValue JsonValue::makeArray()
{
    JsonValue value;
    value.data = std::vector<JsonValue> {};
    return value;
}

JsonValue JsonValue::makeObject()
{
    JsonValue value;
    value.data = std::vector<Member> {};
    return value;
}

JsonValue JsonValue::fromItem(JsonItem item)
{
    // Parsed trees are at most JsonTree::kMaxDepth deep, so the recursion here is bounded.
    if (!item.raw())
        return {};
    return copyOf(*item.raw());
}

// The returned reference allows nested building, but a later set that adds a key may move the
// members and leave it dangling. Calling this on an array, text or number discards that content.
JsonValue& JsonValue::set(std::string_view key, JsonValue value)
{
    if (!isObject())
        data = std::vector<Member> {};
    auto& list = std::get<std::vector<Member>>(data);
    for (Member& member : list) {
        if (member.first == key) {
            // Only the value is replaced, so the member keeps its position in the written text.
            member.second = std::move(value);
            return member.second;
        }
    }
    list.emplace_back(std::string(key), std::move(value));
    return list.back().second;
}

const JsonValue* JsonValue::find(std::string_view key) const
{
    if (const auto* list = members()) {
        for (const Member& member : *list) {
            if (member.first == key)
                return &member.second;
        }
    }
    return nullptr;
}

// Erasing shifts the later members down by one, so their order stays but their positions and any
// pointers to them do not.
bool JsonValue::remove(std::string_view key)
{
    auto* list = std::get_if<std::vector<Member>>(&data);
    if (!list)
        return false;
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->first == key) {
            list->erase(it);
            return true;
        }
    }
    return false;
}

// As with set, the returned reference holds only until the next append, which may move the
// elements, and any content that is not an array is dropped.
JsonValue& JsonValue::append(JsonValue value)
{
    if (!isArray())
        data = std::vector<JsonValue> {};
    auto& list = std::get<std::vector<JsonValue>>(data);
    list.push_back(std::move(value));
    return list.back();
}

std::size_t JsonValue::size() const
{
    if (const auto* list = elements())
        return list->size();
    if (const auto* list = members())
        return list->size();
    return 0;
}

const JsonValue* JsonValue::at(std::size_t index) const
{
    if (const auto* list = elements())
        return index < list->size() ? &(*list)[index] : nullptr;
    // For an object the position follows insertion order, and only the value is returned; the key
    // has to be read through members().
    if (const auto* list = members())
        return index < list->size() ? &(*list)[index].second : nullptr;
    return nullptr;
}

std::optional<std::string_view> JsonValue::getString() const
{
    // The view points into this value's own string, so it ends when the value is changed or
    // destroyed.
    if (const auto* text = std::get_if<std::string>(&data))
        return std::string_view(*text);
    return std::nullopt;
}

std::optional<bool> JsonValue::getBool() const
{
    if (const auto* flag = std::get_if<bool>(&data))
        return *flag;
    return std::nullopt;
}

std::optional<std::int64_t> JsonValue::getInt64() const
{
    if (const auto* number = std::get_if<std::int64_t>(&data))
        return *number;
    return std::nullopt;
}

std::optional<double> JsonValue::getDouble() const
{
    if (const auto* number = std::get_if<double>(&data))
        return *number;
    // Integers beyond 2^53 may be rounded here: 9007199254740993 comes back as 9007199254740992.
    // Use getInt64 where the exact number matters.
    if (const auto* number = std::get_if<std::int64_t>(&data))
        return static_cast<double>(*number);
    return std::nullopt;
}

std::string JsonValue::toStyledString() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    write(*this, writer);
    return { buffer.GetString(), buffer.GetSize() };
}

std::string JsonValue::toCompactString() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write(*this, writer);
    return { buffer.GetString(), buffer.GetSize() };
}

} // namespace stage
