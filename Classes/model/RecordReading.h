#pragma once

#include "stage/JsonTree.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The reading rules that every record shares when it fills itself from a reply object. A key that
// is absent leaves the field as it was; callers parse into fresh records, so absence gives the
// record's defaults.
namespace record_reading {

// A text field takes the member's string value; a member that is not a string empties the field.
void readText(const stage::JsonItem& object, std::string_view key, std::string& field);

// An integer field takes the member's integer value (a real number is cut towards zero); a member
// that is not a number, or a number outside the 32-bit range, gives 0.
void readInt(const stage::JsonItem& object, std::string_view key, int32_t& field);

// A flag is true when the member is present with any value other than the literal false:
// null, 0 and "" all read as true.
void readFlag(const stage::JsonItem& object, std::string_view key, bool& field);

// The integer reading of one item, with the same rule as readInt.
int32_t intValue(const stage::JsonItem& item);

// Each element of an array parsed into a fresh record, in order; anything but an array gives none.
template <typename Record>
std::vector<Record> parseEach(const stage::JsonItem& array)
{
    std::vector<Record> records;
    std::size_t count = array.isArray() ? array.size() : 0;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Record record;
        record.parse(array.at(i));
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace record_reading
