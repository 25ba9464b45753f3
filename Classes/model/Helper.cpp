/*
 * Reads the common user members first, then the flag a helper adds.
 */
#include "model/Helper.h"

#include "model/RecordReading.h"

void Helper::parse(const stage::JsonItem& object)
{
    User::parse(object);
    record_reading::readFlag(object, "by_prop", by_prop);
}
