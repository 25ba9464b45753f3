/*
 * Checks the rules behind the social screens that turn plain values into texts, heights and
 * yes-or-no answers. Most tests walk a table of inputs and call a static function of the layer for
 * each row, without building a scene. Friend list rows come from one small helper that fills a
 * request. The share test alone changes shared state, the current AppSettings, and has to put it
 * back at its end.
 */
#include "frame/AppSettings.h"
#include "model/FacebookRequest.h"
#include "scenes/game/GameSocialPlay.h"
#include "social/FriendListViewLayer.h"
#include "social/SharePlatformLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

FacebookRequest request(const std::string& id, bool selected, const std::string& title = {},
                        const std::string& subtitle = {})
{
    FacebookRequest made;
    made.id = id;
    made.selected = selected;
    made.title = title;
    made.subtitle = subtitle;
    return made;
}

TEST(FriendListRules, OnlyAPictureAddressWithAnEmptyUserIdIsRefused)
{
    struct Row {
        const char* url;
        bool valid;
    };
    // An address is refused when the first "/picture" in it comes right after another slash, which
    // is where the user id would be missing. In "//picture" the match starts at the second slash,
    // so it is refused; "/picture" has nothing before its match and passes, as does an address
    // without any match.
    const Row rows[] = {
        { "https://graph.social.example//picture?type=large", false },
        { "https://graph.social.example/12345/picture?type=large", true },
        { "https://graph.social.example/picture", true }, // the first "/picture" follows the host
        { "http://127.0.0.1:8080/content/avatars/kit_ann.png", true },
        { "", true },
        { "/picture", true },
        { "//picture", false },
        { "a/b//picture/x/picture", false }, // only the first occurrence counts
        { "a/b/picture//picture", true },
    };
    for (const Row& row : rows)
        EXPECT_EQ(FriendListViewLayer::isFacebookHeadPicValid(row.url), row.valid) << row.url;
}

TEST(FriendListRules, RowHeightsFollowTheTextsBytes)
{
    struct Row {
        std::size_t titleBytes;
        std::size_t subtitleBytes;
        float height;
    };
    // The rows fit a height of 80 plus 40 for each full 25 bytes of title and each full 30 bytes
    // of subtitle. For 30 and 70 bytes that is 80 + 40 + 80 = 200, and 24 and 29 bytes are the
    // last that add nothing.
    const Row rows[] = {
        { 0, 0, 80 }, { 24, 29, 80 }, { 25, 0, 120 }, { 30, 70, 200 }, { 50, 30, 200 }, { 75, 90, 320 },
    };
    for (const Row& row : rows) {
        FacebookRequest r = request("1", true, std::string(row.titleBytes, 'a'), std::string(row.subtitleBytes, 'b'));
        EXPECT_EQ(FriendListViewLayer::rowHeight(r), row.height) << row.titleBytes << "/" << row.subtitleBytes;
    }
    // Bytes, not characters: eight Chinese characters are 24 bytes, nine are 27.
    EXPECT_EQ(FriendListViewLayer::rowHeight(request("1", true, "朋友朋友朋友朋友")), 80);
    EXPECT_EQ(FriendListViewLayer::rowHeight(request("1", true, "朋友朋友朋友朋友朋")), 120);
}

TEST(FriendListRules, TheAnswerListsEveryRowAndAcceptsTheTickedOnes)
{
    struct Row {
        std::vector<bool> ticked;
        const char* accept;
    };
    const Row rows[] = {
        { { true, false, true }, "11,13" },   { { true, false, false }, "11" }, { { false, false, false }, "" },
        { { true, true, true }, "11,12,13" }, { { false, false, true }, "13" },
    };
    for (const Row& row : rows) {
        std::vector<FacebookRequest> list;
        // Ids count up from 11 by position, so the expected texts show directly which rows were
        // taken and that their order was kept.
        for (std::size_t i = 0; i < row.ticked.size(); ++i)
            list.push_back(request(std::to_string(11 + i), row.ticked[i]));
        EXPECT_EQ(FriendListViewLayer::listText(list), "11,12,13") << row.accept;
        EXPECT_EQ(FriendListViewLayer::acceptText(list), row.accept);
    }
    EXPECT_EQ(FriendListViewLayer::listText({}), "");
}

TEST(FriendListRules, EachKindHasItsIconAndConsent)
{
    struct Row {
        const char* action;
        const char* icon;
        bool consent;
    };
    // The action is compared as a whole: "system_bite_help" shares its icon with "bite_help" but
    // asks for no consent. An unknown action gets an empty icon name and no consent.
    const Row rows[] = {
        { "bite", "icon_chocolate_bited.png", true },
        { "open", "icon_package.png", true },
        { "bite_help", "icon_chocolate_bited.png", true },
        { "system_bite_help", "icon_chocolate_bited.png", false },
        { "gift", "view_coin.png", false },
        { "poke", "", false },
        { "", "", false },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FriendListViewLayer::kindIcon(row.action), row.icon) << row.action;
        EXPECT_EQ(FriendListViewLayer::needsConsent(row.action), row.consent) << row.action;
    }
}

TEST(FreeBiteRules, TheCountLabelShowsAtMostNinetyNine)
{
    // 99 is the last count shown as it is; from 100 on the text no longer changes.
    const std::pair<int, const char*> rows[]
        = { { 1, "X1" }, { 9, "X9" }, { 99, "X99" }, { 100, "X99+" }, { 150, "X99+" } };
    for (const auto& [count, text] : rows)
        EXPECT_EQ(GameSocialPlay::freeBiteCountText(count), text) << count;
}

TEST(ShareRules, TheContentIdAndTheAddressesOfAQuestionsPicture)
{
    // The number is filled with zeros to five digits behind two underscores. A longer number is
    // not cut, so 123456 keeps all six digits.
    EXPECT_EQ(SharePlatformLayer::contentId(42), "__00042");
    EXPECT_EQ(SharePlatformLayer::contentId(0), "__00000");
    EXPECT_EQ(SharePlatformLayer::contentId(123456), "__123456");

    AppSettings& settings = AppSettings::current();
    // A copy, while `settings` refers to the shared object. The expectations in between do not end
    // the test when they fail, so the restoring line at the end is still reached and later tests
    // find the old addresses.
    const AppSettings kept = settings;
    settings.sharePictureServerUrl = "https://pics.example/";
    settings.lineSharePageUrl = "https://chat.example/R/msg/text/?";
    EXPECT_EQ(GameSocialPlay::sharePictureUrl(42), "https://pics.example/fb_img/__00042.png");
    // The message is encoded, final line break included; the link follows unchanged.
    EXPECT_EQ(SharePlatformLayer::lineShareAddress("http://h:1/api/event/share?id=__00042&im_type=line&from=ab"),
              "https://chat.example/R/msg/text/?"
              "I%20can%27t%20solve%20this%20by%20myself.%20Please%20tell%20me%20the%20answer%20or%20click%20link%20to%"
              "20help%21%0a"
              "http://h:1/api/event/share?id=__00042&im_type=line&from=ab");
    settings = kept;
}

} // namespace
