/*
 * Copies one chapter object from a reply into the record, sorting its helpers into kept friends
 * and the by_prop mark. Lists are added to, not replaced, so parsing twice repeats their entries.
 */
#include "model/ChapterInfo.h"

#include "model/RecordReading.h"

void ChapterInfo::parse(const stage::JsonItem& object)
{
    using namespace record_reading;
    readInt(object, "chapter_id", chapter_id);
    readText(object, "chapter_name", chapter_name);

    // A reply without "opened" skips the helpers too, even though opened starts as false.
    if (object.hasMember("opened")) {
        readFlag(object, "opened", opened);
        if (!opened) {
            stage::JsonItem list = object.get("helpers");
            std::size_t count = list.isArray() ? list.size() : 0;
            for (std::size_t i = 0; i < count; ++i) {
                Helper helper;
                helper.parse(list.at(i));
                if (helper.by_prop)
                    by_prop = true;
                else
                    helpers.push_back(std::move(helper));
            }
        }
    }

    readFlag(object, "open_by_friend", open_by_friend);

    std::vector<User> people = parseEach<User>(object.get("headpic"));
    headpic.insert(headpic.end(), people.begin(), people.end());
}
