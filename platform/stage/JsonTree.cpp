#include "stage/JsonTree.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cmath>
#include <limits>

namespace stage {

namespace {

// Forwards the reader's events to the document while counting the nesting depth, and stops the
// parse when the depth passes the limit.
class DepthLimitedBuilder {
public:
    DepthLimitedBuilder(rapidjson::Document& target, std::size_t limit)
        : document(target)
        , maxDepth(limit)
    {
    }

    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned u) { return document.Uint(u); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t u) { return document.Uint64(u); }
    // A number past the range of a double is refused rather than kept as an infinity.
    bool Double(double d)
    {
        if (!std::isfinite(d)) {
            numberOutOfRange = true;
            return false;
        }
        return document.Double(d);
    }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy)
    {
        return document.RawNumber(str, length, copy);
    }
    bool String(const char* str, rapidjson::SizeType length, bool copy) { return document.String(str, length, copy); }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) { return document.Key(str, length, copy); }
    bool StartObject() { return enter() && document.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        --depth;
        return document.EndObject(count);
    }
    bool StartArray() { return enter() && document.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --depth;
        return document.EndArray(count);
    }

    bool tooDeep() const { return depthExceeded; }
    bool outOfRange() const { return numberOutOfRange; }

private:
    bool enter()
    {
        if (++depth > maxDepth) {
            depthExceeded = true;
            return false;
        }
        return true;
    }

    rapidjson::Document& document;
    std::size_t maxDepth;
    std::size_t depth = 0;
    bool depthExceeded = false;
    bool numberOutOfRange = false;
};

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag;
constexpr unsigned kNormalPrecisionParseFlags = rapidjson::kParseIterativeFlag;

// The full-precision number conversion of the JSON library overflows its exponent arithmetic (and
// reads past its table of powers) when a number's digits sit far below the smallest double: its
// decimal exponent minus the count of digits after the point below about -350 (for example a long
// mantissa with "E-331", or hundreds of zeros after "0."). A text holding a number whose exponent
// minus its fraction digits is below -340 is therefore read with the library's normal-precision
// conversion, which handles every exponent. The shortest text of every finite double stays within
// -340 (the smallest subnormal is 4.9406564584124654e-324), so numbers the writer produces keep the
// exact conversion. Scans numbers outside strings only; linear in the text.
bool needsNormalPrecision(std::string_view text)
{
    constexpr long kLowestExactExponent = -340;
    constexpr long kSaturate = 1000000;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (!(c == '-' || (c >= '0' && c <= '9')))
            continue;
        if (c == '-')
            ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        long fractionDigits = 0;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                if (fractionDigits < kSaturate)
                    ++fractionDigits;
                ++i;
            }
        }
        long exponent = 0;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            bool negative = false;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                negative = text[i++] == '-';
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                if (exponent < kSaturate)
                    exponent = exponent * 10 + (text[i] - '0');
                ++i;
            }
            if (negative)
                exponent = -exponent;
        }
        --i; // the loop steps past the number's last character
        if (exponent - fractionDigits < kLowestExactExponent)
            return true;
    }
    return false;
}

} // namespace

JsonItem::Type JsonItem::type() const
{
    if (!value)
        return Type::None;
    switch (value->GetType()) {
    case rapidjson::kNullType: return Type::Null;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return Type::Bool;
    case rapidjson::kObjectType: return Type::Object;
    case rapidjson::kArrayType: return Type::Array;
    case rapidjson::kStringType: return Type::String;
    case rapidjson::kNumberType: return Type::Number;
    }
    return Type::None;
}

bool JsonItem::isInt() const
{
    return value && value->IsInt();
}

bool JsonItem::isInt64() const
{
    return value && value->IsInt64();
}

std::size_t JsonItem::size() const
{
    if (!value)
        return 0;
    if (value->IsArray())
        return value->Size();
    if (value->IsObject())
        return value->MemberCount();
    return 0;
}

JsonItem JsonItem::at(std::size_t index) const
{
    if (!value || !value->IsArray() || index >= value->Size())
        return {};
    return JsonItem(&(*value)[static_cast<rapidjson::SizeType>(index)]);
}

JsonItem JsonItem::get(std::string_view key) const
{
    if (!value || !value->IsObject())
        return {};
    for (auto member = value->MemberBegin(); member != value->MemberEnd(); ++member) {
        const rapidjson::Value& name = member->name;
        if (name.GetStringLength() == key.size() && std::string_view(name.GetString(), key.size()) == key)
            return JsonItem(&member->value);
    }
    return {};
}

std::string_view JsonItem::memberName(std::size_t index) const
{
    if (!value || !value->IsObject() || index >= value->MemberCount())
        return {};
    const rapidjson::Value& name = (value->MemberBegin() + static_cast<std::ptrdiff_t>(index))->name;
    return { name.GetString(), name.GetStringLength() };
}

JsonItem JsonItem::memberValue(std::size_t index) const
{
    if (!value || !value->IsObject() || index >= value->MemberCount())
        return {};
    return JsonItem(&(value->MemberBegin() + static_cast<std::ptrdiff_t>(index))->value);
}

std::optional<std::string_view> JsonItem::getString() const
{
    if (!value || !value->IsString())
        return std::nullopt;
    return std::string_view(value->GetString(), value->GetStringLength());
}

std::optional<bool> JsonItem::getBool() const
{
    if (!value || !value->IsBool())
        return std::nullopt;
    return value->GetBool();
}

std::optional<int> JsonItem::getInt() const
{
    if (!value || !value->IsInt())
        return std::nullopt;
    return value->GetInt();
}

std::optional<std::int64_t> JsonItem::getInt64() const
{
    if (!value || !value->IsInt64())
        return std::nullopt;
    return value->GetInt64();
}

std::optional<double> JsonItem::getDouble() const
{
    if (!value || !value->IsNumber())
        return std::nullopt;
    return value->GetDouble();
}

JsonTree::JsonTree() = default;
JsonTree::~JsonTree() = default;
JsonTree::JsonTree(JsonTree&&) noexcept = default;
JsonTree& JsonTree::operator=(JsonTree&&) noexcept = default;

bool JsonTree::parse(std::string_view text)
{
    // A fresh document: its memory pool drops everything the previous parse allocated.
    document = std::make_unique<rapidjson::Document>();
    valid = false;
    error.clear();
    offset = 0;

    rapidjson::MemoryStream memory(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    rapidjson::Reader reader;
    DepthLimitedBuilder builder(*document, kMaxDepth);
    rapidjson::ParseResult result;
    const bool extreme = needsNormalPrecision(text);
    auto generate = [&](rapidjson::Document&) {
        result = extreme ? reader.Parse<kNormalPrecisionParseFlags>(input, builder)
                         : reader.Parse<kParseFlags>(input, builder);
        return !result.IsError();
    };
    document->Populate(generate);

    if (result.IsError()) {
        offset = result.Offset();
        if (builder.tooDeep())
            error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
        else if (builder.outOfRange())
            error = "number too big for a double";
        else
            error = rapidjson::GetParseError_En(result.Code());
        document->SetNull();
        return false;
    }
    valid = true;
    return true;
}

JsonItem JsonTree::root() const
{
    if (!valid || !document)
        return {};
    return JsonItem(document.get());
}

} // namespace stage
