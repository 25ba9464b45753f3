// Reading the chapter pack list and resolving content paths.

#include "ServerFixture.h"

using namespace testing_support;

namespace {

TEST(ContentCatalog, ReadsObjectsAndBareStringsAndThePromotion)
{
    TempFolder folder;
    writeFile(folder.path / "packs" / "q1.zip", "1");
    writeFile(folder.path / "packs.json", R"({"chapters": [{"pack": "packs/q1.zip", "name": "動物", "md5": "x"},
        "packs/q2.zip"], "promotion": {"pack": "promo/p.zip"}})");
    std::vector<std::string> warnings;
    const auto catalog = bbs::loadContentCatalog(folder.path, warnings);
    ASSERT_EQ(catalog.releasedChapters(), 2);
    EXPECT_EQ(catalog.maxLevel(), 81);
    EXPECT_EQ(catalog.chapterName(1), "動物");
    EXPECT_EQ(catalog.chapterName(2), "Chapter 2");
    EXPECT_EQ(catalog.chapters[1].pack, "packs/q2.zip");
    EXPECT_EQ(catalog.promotionPack, "promo/p.zip");
    ASSERT_EQ(warnings.size(), 1u) << "q2 is listed but missing";
    EXPECT_NE(warnings[0].find("packs/q2.zip"), std::string::npos);
}

TEST(ContentCatalog, BadListsReleaseNothingOrStopAtTheFirstBadEntry)
{
    struct Case {
        const char* name;
        const char* list; // nullptr: no packs.json at all
        int chapters;
        bool promotion;
    };
    const Case cases[] = {
        { "no file", nullptr, 0, false },
        { "not JSON", "{chapters", 0, false },
        { "an array", "[]", 0, false },
        { "no chapters", R"({"promotion": null})", 0, false },
        { "escaping path stops the list", R"({"chapters": ["a.zip", "../b.zip", "c.zip"]})", 1, false },
        { "absolute path", R"({"chapters": ["/etc/passwd"]})", 0, false },
        { "hidden piece", R"({"chapters": ["packs/.x.zip"]})", 0, false },
        { "number entry", R"({"chapters": [7]})", 0, false },
        { "null promotion", R"({"chapters": ["a.zip"], "promotion": null})", 1, false },
        { "promotion outside", R"({"chapters": ["a.zip"], "promotion": {"pack": "../p.zip"}})", 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (c.list != nullptr) {
            writeFile(folder.path / "packs.json", c.list);
        }
        std::vector<std::string> warnings;
        const auto catalog = bbs::loadContentCatalog(folder.path, warnings);
        EXPECT_EQ(catalog.releasedChapters(), c.chapters);
        EXPECT_EQ(!catalog.promotionPack.empty(), c.promotion);
        EXPECT_FALSE(warnings.empty());
    }
}

TEST(ContentPaths, OnlyPlainRelativePathsInsideTheFolder)
{
    struct Case {
        const char* path;
        bool safe;
    };
    for (const auto& c :
         { Case { "packs/q1.zip", true }, Case { "a", true }, Case { "fb_img/__00001.png", true }, Case { "", false },
           Case { "/abs", false }, Case { "a//b", false }, Case { "a/", false }, Case { "..", false },
           Case { "a/../b", false }, Case { ".hidden", false }, Case { "a\\b", false }, Case { "a\nb", false } }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(bbs::isSafeRelativePath(c.path), c.safe);
    }
    EXPECT_FALSE(bbs::isSafeRelativePath(std::string("a\0b", 3)));
    EXPECT_FALSE(bbs::isSafeRelativePath(std::string(1100, 'a')));

    TempFolder folder;
    TempFolder outside;
    writeFile(folder.path / "in" / "file.zip", "x");
    writeFile(outside.path / "secret", "s");
    std::filesystem::create_symlink(outside.path / "secret", folder.path / "in" / "link");
    std::filesystem::create_symlink(folder.path / "in" / "file.zip", folder.path / "inner-link.zip");
    EXPECT_TRUE(bbs::resolveContentFile(folder.path, "in/file.zip"));
    EXPECT_TRUE(bbs::resolveContentFile(folder.path, "inner-link.zip")) << "a link that stays inside is fine";
    EXPECT_FALSE(bbs::resolveContentFile(folder.path, "in/link"));
    EXPECT_FALSE(bbs::resolveContentFile(folder.path, "in"));
    EXPECT_FALSE(bbs::resolveContentFile(folder.path, "missing"));
}

TEST(FormText, DecodesEscapesAndKeepsTheFirstValue)
{
    const auto form = bbs::parseFormText("a=1&b=x+y%2Bz&a=2&flag&c=%zz&=empty&d=%e4%b8%ad");
    EXPECT_EQ(form.at("a"), "1");
    EXPECT_EQ(form.at("b"), "x y+z");
    EXPECT_EQ(form.at("flag"), "");
    EXPECT_EQ(form.at("c"), "%zz");
    EXPECT_EQ(form.at(""), "empty");
    EXPECT_EQ(form.at("d"), "\xe4\xb8\xad");
    EXPECT_EQ(bbs::parseFormText(std::string(1000, '&') + "k=v").size(), 1u);
    std::string many;
    for (int i = 0; i < 100; ++i) {
        many += "k" + std::to_string(i) + "=v&";
    }
    EXPECT_EQ(bbs::parseFormText(many).size(), 64u) << "a bounded number of fields";

    const auto ids = bbs::parseIdList(R"(["1", "2"] 3,,4)");
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<std::string> { "1", "2", "3", "4" }));
    EXPECT_FALSE(bbs::parseIdList(std::string(65, 'a')));
    EXPECT_FALSE(bbs::parseIdList("1,2,3", 2));
    EXPECT_EQ(bbs::escapeHtml(R"(<a href="x">'&'</a>)"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

} // namespace
