// Parses any bytes; whatever parses must survive a walk of every accessor, and writing it out
// and parsing it again must give the same document.
#include "stage/JsonTree.h"
#include "stage/JsonValue.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void walk(stage::JsonItem item, int depth)
{
    (void)item.getString();
    (void)item.getBool();
    (void)item.getInt();
    (void)item.getInt64();
    (void)item.getDouble();
    (void)item.get("status");
    (void)item.at(item.size());
    for (std::size_t i = 0; i < item.size() && depth < 64; ++i) {
        walk(item.at(i), depth + 1);
        (void)item.memberName(i);
        walk(item.memberValue(i), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    stage::JsonTree tree;
    if (!tree.parse(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    walk(tree.root(), 0);
    const stage::JsonValue copy = stage::JsonValue::fromItem(tree.root());
    for (const std::string& text : { copy.toCompactString(), copy.toStyledString() }) {
        stage::JsonTree again;
        if (!again.parse(text) || !(stage::JsonValue::fromItem(again.root()) == copy))
            std::abort();
    }
    return 0;
}
