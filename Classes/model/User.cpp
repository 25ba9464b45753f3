/*
 * Copies a reply object's three text members into a user through the shared reading rules.
 */
#include "model/User.h"

#include "model/RecordReading.h"

void User::parse(const stage::JsonItem& object)
{
    record_reading::readText(object, "name", name);
    record_reading::readText(object, "headpic", headpic);
    record_reading::readText(object, "level", level);
}
