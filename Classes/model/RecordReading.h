#pragma once

#include "stage/JsonTree.h"

#include <cstdint>
#include <string>
#include <string_view>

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

} // namespace record_reading
