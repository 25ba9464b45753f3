// Reads every kind of record from any JSON document: from the root and from each member or
// element of it, as the calls do with the lists of a reply. Checks the rules that must hold
// whatever the input: a chapter that is open keeps no helpers, and the newest-first order of
// friends' requests sorts any list without breaking the sort.
#include "model/ChapterInfo.h"
#include "model/FacebookRequest.h"
#include "model/Helper.h"
#include "model/PurchaseItem.h"
#include "model/User.h"

#include "stage/JsonTree.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

void readAll(const stage::JsonItem& object, std::vector<FacebookRequest>& requests)
{
    User user;
    user.parse(object);
    Helper helper;
    helper.parse(object);
    PurchaseItem item;
    item.parse(object);
    ChapterInfo chapter;
    chapter.parse(object);
    if (chapter.opened && !chapter.helpers.empty())
        std::abort();
    FacebookRequest request;
    request.parse(object);
    if (!request.selected)
        std::abort();
    requests.push_back(std::move(request));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    stage::JsonTree tree;
    if (!tree.parse(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    stage::JsonItem root = tree.root();
    std::vector<FacebookRequest> requests;
    readAll(root, requests);
    for (std::size_t i = 0; i < root.size(); ++i) {
        readAll(root.at(i), requests);
        readAll(root.memberValue(i), requests);
    }
    std::sort(requests.begin(), requests.end(), facebookrequest_cmp_by_timestamp);
    if (!std::is_sorted(requests.begin(), requests.end(), facebookrequest_cmp_by_timestamp))
        std::abort();
    return 0;
}
