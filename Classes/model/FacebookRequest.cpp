/*
 * Fills a request from its reply object and orders requests by time.
 */
#include "model/FacebookRequest.h"

#include "model/RecordReading.h"

void FacebookRequest::parse(const stage::JsonItem& object)
{
    using namespace record_reading;
    readText(object, "id", id);
    readText(object, "action", action);
    readText(object, "type", type);
    readInt(object, "amount", amount);
    readText(object, "name", name);
    readText(object, "headpic", headpic);
    readInt(object, "time", time);
    readText(object, "title", title);
    readText(object, "subtitle", subtitle);
    selected = true;
}

bool facebookrequest_cmp_by_timestamp(const FacebookRequest& a, const FacebookRequest& b)
{
    // Strict, as std::sort requires: two stamps of 5 compare false both ways. A missing time, -1,
    // sorts behind 0.
    return a.time > b.time;
}
