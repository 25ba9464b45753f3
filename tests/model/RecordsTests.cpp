/*
 * Checks how the model's plain records fill themselves from JSON replies. Each test parses a text
 * into a tree, hands an item of it to a record's parse() and compares the fields. The conversion
 * rules for texts, integers and flags are each tested through one record, then the chapter,
 * request and purchase records are checked as a whole. A key that is present overwrites its field
 * even when its type is wrong, while an absent key leaves the field as it was, so the values a
 * record has before parse() matter.
 */
#include "model/ChapterInfo.h"
#include "model/FacebookRequest.h"
#include "model/Helper.h"
#include "model/PurchaseItem.h"
#include "model/User.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failed parse the test is marked as failed but goes on with the tree.
stage::JsonTree parsed(const std::string& text)
{
    stage::JsonTree tree;
    EXPECT_TRUE(tree.parse(text)) << text;
    return tree;
}

TEST(RecordsTests, TextsComeOnlyFromJsonStrings)
{
    struct Row {
        const char* json;
        const char* expected;
    };
    const Row rows[] = {
        { R"({"name":"Ann"})", "Ann" }, { R"({"name":12})", "" },
        { R"({"name":null})", "" },     { R"({"name":true})", "" },
        { R"({"name":["x"]})", "" },    { R"({"name":"\u4e2d\u6587"})", "\xE4\xB8\xAD\xE6\x96\x87" },
    };
    for (const Row& row : rows) {
        User user;
        // A value set beforehand shows that a present key of the wrong type clears the text,
        // rather than leaving the old one.
        user.name = "before";
        auto tree = parsed(row.json);
        user.parse(tree.root());
        EXPECT_EQ(user.name, row.expected) << row.json;
    }
    User untouched;
    untouched.level = "7";
    auto tree = parsed(R"({"name":"x"})");
    untouched.parse(tree.root());
    EXPECT_EQ(untouched.level, "7") << "an absent key leaves its field";
}

TEST(RecordsTests, IntegersAreZeroWhenNotANumber)
{
    struct Row {
        const char* json;
        int32_t expected;
    };
    // Fractions are cut toward zero, so 2.9 gives 2. Numbers given as text are not converted, and
    // values too large for int32_t, such as 1e300 or 4294967296, give 0 instead of the largest
    // value.
    const Row rows[] = {
        { R"({"amount":5})", 5 },     { R"({"amount":-3})", -3 },        { R"({"amount":2.9})", 2 },
        { R"({"amount":"5"})", 0 },   { R"({"amount":null})", 0 },       { R"({"amount":true})", 0 },
        { R"({"amount":1e300})", 0 }, { R"({"amount":4294967296})", 0 },
    };
    for (const Row& row : rows) {
        FacebookRequest request;
        auto tree = parsed(row.json);
        request.parse(tree.root());
        EXPECT_EQ(request.amount, row.expected) << row.json;
    }
}

TEST(RecordsTests, FlagsAreTrueUnlessLiteralFalse)
{
    struct Row {
        const char* json;
        bool expected;
    };
    // Any value that is present counts as true except the literal false, even null, 0 and the text
    // "false". In the last row the key is absent, so the result is the false a new Helper starts
    // with.
    const Row rows[] = {
        { R"({"by_prop":true})", true },
        { R"({"by_prop":false})", false },
        { R"({"by_prop":null})", true },
        { R"({"by_prop":0})", true },
        { R"({"by_prop":""})", true },
        { R"({"by_prop":"false"})", true },
        { R"({})", false },
    };
    for (const Row& row : rows) {
        Helper helper;
        auto tree = parsed(row.json);
        helper.parse(tree.root());
        EXPECT_EQ(helper.by_prop, row.expected) << row.json;
    }
}

TEST(RecordsTests, ChapterHelpersAreReadOnlyWhileClosed)
{
    const char* helpers = R"("helpers":[{"name":"a"},{"name":"b","by_prop":true},{"name":"c"}])";
    struct Row {
        std::string json;
        bool opened;
        std::vector<std::string> helperNames;
        bool byProp;
    };
    // Helpers are read only when "opened" is literally false: the second row leaves it out and
    // gets none, although its chapter is closed too. In the third row "b" has by_prop set, so it
    // is taken out of the list and sets the chapter's own flag, leaving "a" and "c". Helpers that
    // are not an array are ignored.
    const Row rows[] = {
        { std::string("{\"opened\":true,") + helpers + "}", true, {}, false },
        { std::string("{") + helpers + "}", false, {}, false },
        { std::string("{\"opened\":false,") + helpers + "}", false, { "a", "c" }, true },
        { R"({"opened":null})", true, {}, false },
        { R"({"opened":0})", true, {}, false },
        { R"({"opened":false,"helpers":{"name":"x"}})", false, {}, false },
    };
    for (const Row& row : rows) {
        ChapterInfo chapter;
        auto tree = parsed(row.json);
        chapter.parse(tree.root());
        EXPECT_EQ(chapter.opened, row.opened) << row.json;
        std::vector<std::string> names;
        for (const Helper& helper : chapter.helpers)
            names.push_back(helper.name);
        EXPECT_EQ(names, row.helperNames) << row.json;
        EXPECT_EQ(chapter.by_prop, row.byProp) << row.json;
    }
}

TEST(RecordsTests, ChapterReadsAllMembers)
{
    // "open_by_friend" is 0 here and still has to load as true, by the same rule as the other
    // flags.
    auto tree = parsed(R"({"chapter_id":3,"chapter_name":"\u7cd6","opened":false,"open_by_friend":0,
        "headpic":[{"name":"p","headpic":"http://x/p.png","level":"81"},{"name":"q"}]})");
    ChapterInfo chapter;
    chapter.parse(tree.root());
    EXPECT_EQ(chapter.chapter_id, 3);
    EXPECT_EQ(chapter.chapter_name, "\xE7\xB3\x96");
    EXPECT_TRUE(chapter.open_by_friend);
    // Must hold before the two elements are indexed below.
    ASSERT_EQ(chapter.headpic.size(), 2u);
    EXPECT_EQ(chapter.headpic[0].level, "81");
    EXPECT_EQ(chapter.headpic[1].name, "q");

    ChapterInfo empty;
    auto none = parsed("{}");
    empty.parse(none.root());
    // An empty object leaves the starting values in place, and for the identifier that is -1, not
    // 0.
    EXPECT_EQ(empty.chapter_id, -1);
    EXPECT_FALSE(empty.opened);
    EXPECT_FALSE(empty.open_by_friend);
}

TEST(RecordsTests, RequestsParseAllFieldsAndSortNewestFirst)
{
    auto tree = parsed(R"([{"id":"r1","action":"bite","type":"t","amount":2,"name":"n","headpic":"h",
        "time":5,"title":"T","subtitle":"S","level":"9"},{"id":"r2","time":9},{"id":"r3"},{"id":"r4","time":0}])");
    std::vector<FacebookRequest> requests;
    for (std::size_t i = 0; i < tree.root().size(); ++i) {
        FacebookRequest request;
        // Cleared first so that the later check proves that parse() itself selects the request.
        request.selected = false;
        request.parse(tree.root().at(i));
        requests.push_back(request);
    }
    const FacebookRequest& first = requests[0];
    EXPECT_EQ(first.id, "r1");
    EXPECT_EQ(first.action, "bite");
    EXPECT_EQ(first.type, "t");
    EXPECT_EQ(first.amount, 2);
    EXPECT_EQ(first.name, "n");
    EXPECT_EQ(first.headpic, "h");
    EXPECT_EQ(first.title, "T");
    EXPECT_EQ(first.subtitle, "S");
    EXPECT_EQ(first.level, "") << "requests do not read the level";
    EXPECT_TRUE(first.selected);
    // "r3" has no time and keeps -1, which sorts it behind "r4" with its time of 0. The order by
    // falling time is 9, 5, 0, -1.
    EXPECT_EQ(requests[2].time, -1);

    // Has to come after the checks through first: that reference names the first slot of the
    // vector, which holds "r2" once sorted.
    std::sort(requests.begin(), requests.end(), facebookrequest_cmp_by_timestamp);
    std::vector<std::string> order;
    for (const auto& request : requests)
        order.push_back(request.id);
    EXPECT_EQ(order, (std::vector<std::string> { "r2", "r1", "r4", "r3" }));
}

TEST(RecordsTests, PurchaseItemReadsItsSixTexts)
{
    // The reply carries an isFreeItem of 1 on purpose, to show that parse() does not take it over.
    auto tree = parsed(R"({"itemID":"coins_100","title":"100","price":"$0.99","button_item_normal":"n.png",
        "button_item_pressed":"p.png","view_discount":"d.png","isFreeItem":1})");
    PurchaseItem item;
    item.parse(tree.root());
    EXPECT_EQ(item.itemID, "coins_100");
    EXPECT_EQ(item.title, "100");
    EXPECT_EQ(item.price, "$0.99");
    EXPECT_EQ(item.button_item_normal, "n.png");
    EXPECT_EQ(item.button_item_pressed, "p.png");
    EXPECT_EQ(item.view_discount, "d.png");
    EXPECT_EQ(item.isFreeItem, 0) << "the free row marker never comes from a reply";
}

TEST(RecordsTests, CopiesShareNothing)
{
    auto tree = parsed(R"({"opened":false,"helpers":[{"name":"a"}],"headpic":[{"name":"p"}]})");
    ChapterInfo original;
    original.parse(tree.root());
    // The copy's lists and texts are changed below in three ways, an edited element, an added
    // element and a new text, and none of them may reach the original.
    ChapterInfo copy = original;
    copy.helpers[0].name = "changed";
    copy.headpic.push_back(User {});
    copy.chapter_name = "x";
    EXPECT_EQ(original.helpers[0].name, "a");
    EXPECT_EQ(original.headpic.size(), 1u);
    EXPECT_EQ(original.chapter_name, "");

    FacebookRequest request;
    request.title = "t";
    FacebookRequest other = request;
    other.title += "!";
    EXPECT_EQ(request.title, "t");
}

} // namespace
