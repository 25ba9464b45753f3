/*
 * Turns members of a parsed JSON object into record fields: an absent key returns before the field
 * is touched, while a present value of the wrong kind still overwrites it.
 */
#include "model/RecordReading.h"

#include <cmath>
#include <limits>

namespace record_reading {

void readText(const stage::JsonItem& object, std::string_view key, std::string& field)
{
    stage::JsonItem item = object.get(key);
    if (!item)
        return;
    if (auto text = item.getString())
        field.assign(text->data(), text->size());
    else
        field.clear();
}

int32_t intValue(const stage::JsonItem& item)
{
    if (auto whole = item.getInt())
        return *whole;
    if (auto real = item.getDouble()) {
        // The range is tested after the cut, so 2147483647.9 still fits and gives 2147483647. A
        // NaN fails both comparisons and ends at 0.
        double cut = std::trunc(*real);
        if (cut >= std::numeric_limits<int32_t>::min() && cut <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(cut);
    }
    return 0;
}

void readInt(const stage::JsonItem& object, std::string_view key, int32_t& field)
{
    stage::JsonItem item = object.get(key);
    if (item)
        field = intValue(item);
}

void readFlag(const stage::JsonItem& object, std::string_view key, bool& field)
{
    stage::JsonItem item = object.get(key);
    if (!item)
        return;
    auto flag = item.getBool();
    field = !(flag && !*flag);
}

} // namespace record_reading
