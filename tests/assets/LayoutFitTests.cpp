// The screens place things by the pictures' own sizes; these rules check, on the generated
// files, that every layout still fits the 640 x 960 design space. A size changed in the manifest
// that breaks a screen fails here with the rule's name.
#include "AssetTestSupport.h"
#include "MapPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using assettest::pngSize;

namespace {

// Doubles, so that quotients such as W / 3 keep their fraction. In the rules y grows upward from
// the bottom edge: H - 70 lies in the top bar.
constexpr double W = 640, H = 960;

// The name is what a failure prints, so it should state the rule in full. The check is stored as a
// function and runs only when the loop at the end of the test calls it.
struct Rule {
    const char* name;
    std::function<bool()> holds;
};

// Interval [a0, a1] and [b0, b1] do not overlap.
bool apart(double a0, double a1, double b0, double b1)
{
    // Intervals that merely touch count as apart: [0, 10] and [10, 20] pass because 10 <= 10.
    return a1 <= b0 || b1 <= a0;
}

} // namespace

// Builds a table of named checks and then runs them all. Most positions are centres, so a rule
// usually adds or subtracts half a picture's size to find an edge. The numbers repeat the screens'
// own placement, so a screen that moves something needs its rule changed with it.
TEST(LayoutFitTests, ScreensFitTheDesignSpace)
{
    auto w = [](const char* name) { return pngSize(name).w; };
    auto h = [](const char* name) { return pngSize(name).h; };

    // The checks capture w and h by reference, so they must be called while this test body is
    // running. The first three rules work out to limits: a piece may be at most 640 / 7 = 91.4
    // wide and 192 / 2 = 96 high, and an answer slot, drawn at 0.9, at most (640 - 120) / 8.1 =
    // 64.2 wide.
    const Rule rules[] = {
        { "seven pieces and eight gaps fill a row of W", [&] { return W - 7 * w("button_chocolate.png") >= 0; } },
        { "two rows of pieces and three gaps fit 0.2H", [&] { return 0.2 * H - 2 * h("button_chocolate.png") >= 0; } },
        { "nine answer slots fit a line of W", [&] { return 9 * 0.9 * w("button_answer.png") + 8 * 15 <= W; } },
        { "two slot lines stay between the pieces and the question panel",
          [&] {
              double piece = h("button_chocolate.png");
              // Two rows and three equal gaps share 0.2H = 192. With pieces 80 high, each gap is
              // (192 - 160) / 3 = 10.67.
              double gy = (0.2 * H - 2 * piece) / 3;
              // Upper edge of the second row, two pieces and two gaps up. With pieces 80 high that
              // is 181.33, cut to 181.
              double top = std::trunc((piece + gy) * 1 + piece / 2 + gy + piece / 2);
              // Half of what is left between the pieces and the panel's assumed lower edge at 960
              // - 603.2 = 356.8. With top at 181 that is 87.9, cut to 87.
              double free = std::trunc((H - (0.63 * W + 200) - top) / 2);
              double slot = h("button_answer.png");
              // Centre of the upper line; the lower one sits a slot height and a gap of 10 beneath
              // it. With top 181, free 87 and slots 70 high the centres are 313 and 233, so the
              // slots cover 198 to 348, inside 181 to 356.8.
              double upper = top + free + slot / 2 + 10;
              double lower = upper - slot - 10;
              // The panel is scaled to a width of 0.615W = 393.6 and its height follows by the
              // same factor, so a change of either side of the picture moves its lower edge.
              double panelScale = 0.615 * W / w("view_white_background.png");
              double panelBottom = H - 200 - h("view_white_background.png") * panelScale;
              return upper + slot / 2 <= panelBottom && lower - slot / 2 >= top;
          } },
        { "the question panel ends where the slot formula assumes (0.63W + 200 from the top)",
          [&] {
              double panelScale = 0.615 * W / w("view_white_background.png");
              // 0.63W is 403.2, so the scaled height must lie between 401.7 and 404.7. The slot
              // rule above computes its free space from 0.63W, not from the picture, and holds
              // only while the two agree.
              return std::fabs(h("view_white_background.png") * panelScale - 0.63 * W) < 1.5;
          } },
        { "the packs' question picture fits inside the panel",
          [&] {
              assettest::Size question = assettest::declaredSize("__00001.png");
              // The test for a width above zero comes first because the next step divides by it.
              // The picture is shown W - 280 = 360 wide with its proportions kept, so a square one
              // needs a panel at least 360 high.
              return question.w > 0 && question.h * (W - 280) / question.w <= h("view_white_background.png")
                  && W - 280 <= w("view_white_background.png");
          } },
        { "the packs' chapter box and its title fit under the level badge and inside the package panel",
          [&] {
              assettest::Size box = assettest::declaredSize("chapter_box_1.png");
              // Without the check for a width above zero, an empty size would pass both
              // comparisons with the panel.
              return box.w > 0 && box.w <= w("view_chapter_package_background.png")
                  && box.h <= h("view_chapter_package_background.png")
                  && 0.8 * H + 10 + h("view_chapter_title.png") / 2 <= H - 110 + h("button_level_normal.png") / 2;
          } },
        { "item buttons stand beside the question panel",
          [&] {
              // The panel's left edge is at 320 - 196.8 = 123.2, which is the widest any of these
              // four buttons may be.
              double panelLeft = W / 2 - 0.615 * W / 2;
              return w("button_clip.png") <= panelLeft && w("button_bite_normal.png") <= panelLeft
                  && w("button_help_normal.png") <= panelLeft && w("button_game_layer_fb_share.png") <= panelLeft;
          } },
        { "clip and bite buttons do not overlap (7H/10 and 11H/20)",
          [&] {
              // The centres are at 672 and 528, 144 apart, so the two heights may add up to at
              // most 288.
              return apart(7 * H / 10 - h("button_clip.png") / 2, 7 * H / 10 + h("button_clip.png") / 2,
                           11 * H / 20 - h("button_bite_normal.png") / 2,
                           11 * H / 20 + h("button_bite_normal.png") / 2);
          } },
        { "share and help buttons do not overlap (3H/4 and 3H/5)",
          [&] {
              // The centres are at 720 and 576, again 144 apart.
              return apart(3 * H / 4 - h("button_game_layer_fb_share.png") / 2,
                           3 * H / 4 + h("button_game_layer_fb_share.png") / 2,
                           3 * H / 5 - h("button_help_normal.png") / 2, 3 * H / 5 + h("button_help_normal.png") / 2);
          } },
        { "the top bar is 120 high", [&] { return h("view_top_bar.png") == 120; } },
        { "back, mail and coin buttons stay inside the top bar",
          [&] {
              // The bar covers 840 to 960 and the buttons are centred at 890. The lower side is
              // the tighter one, with 50 to spare, so a button may be at most 100 high.
              for (const char* name : { "button_back_normal.png", "button_mail_normal.png", "button_coin_normal.png" })
                  if (H - 70 + h(name) / 2 > H || H - 70 - h(name) / 2 < H - 120)
                      return false;
              // Back and mail are centred 100 apart, so their widths may add up to 200. The coin
              // button is centred 100 from the right edge and may be 200 wide.
              return apart(50 - w("button_back_normal.png") / 2, 50 + w("button_back_normal.png") / 2,
                           150 - w("button_mail_normal.png") / 2, 150 + w("button_mail_normal.png") / 2)
                  && W - 100 + w("button_coin_normal.png") / 2 <= W;
          } },
        { "the level badge fits the map's top bar at 55", [&] { return h("button_level_normal.png") / 2 <= 55 + 5; } },
        { "dialog buttons at w/3 - 25 and 2w/3 + 25 do not overlap",
          [&] {
              double bottom = w("view_message_box_bottom.png");
              // The centres are a third of the box's width plus 50 apart. For a box 540 wide they
              // are at 155 and 385, so a button may be up to 230 wide.
              return (2 * bottom / 3 + 25) - (bottom / 3 - 25) >= w("button_message_box_normal.png")
                  && h("button_message_box_normal.png") <= h("view_message_box_bottom.png");
          } },
        { "the three dialog pieces are equally wide",
          [&] {
              return w("view_message_box_top.png") == w("view_message_box_content.png")
                  && w("view_message_box_bottom.png") == w("view_message_box_content.png");
          } },
        { "a dialog fits the screen",
          [&] { return H / 4 + h("view_message_box_top.png") + h("view_message_box_bottom.png") <= H; } },
        { "Help & Info items 70 apart do not overlap",
          [&] { return h("view_message_box_item_bg_normal.png") <= 420 / 6.0; } },
        { "play and log-in buttons 240 apart do not overlap",
          [&] { return w("button_play_normal.png") <= 240 && w("button_fb_login_normal.png") <= 240; } },
        { "the title chocolate ends above the play buttons",
          [&] { return 0.45 * H - h("view_chocolate.png") / 2 >= H / 4 + h("button_play_normal.png") / 2; } },
        { "the logo stays under the line of text at H - 50",
          [&] { return H - 120 + h("view_logo.png") / 2 <= H - 50 - 14; } },
        { "reward confirm and share buttons do not overlap",
          [&] {
              // The centres are at 175 and 465, so half the sum of the two widths may be at most
              // 290.
              return (3 * W / 4 - 15) - (W / 4 + 15)
                  >= (w("button_confirm_normal.png") + w("button_fb_share_normal.png")) / 2;
          } },
        { "game-over buttons 90 apart do not overlap",
          [&] {
              for (const char* name : { "button_experience_normal.png", "button_app_grade_normal.png",
                                        "button_fb_fans_link_normal.png", "button_ending_share_normal.png" })
                  if (h(name) > 90)
                      return false;
              // The share button has the lowest centre, at 240 - 180 = 60 above the bottom edge.
              return H / 4 - 180 - h("button_ending_share_normal.png") / 2 >= 0;
          } },
        { "the congratulations picture ends above the first game-over button",
          [&] {
              // The picture hangs down from 810, and the first button is centred at 330. With a
              // button 90 high the picture may be at most 810 - 375 = 435 high.
              return H - 120 - 30 - h("view_background_congrats.png")
                  >= H / 4 + 90 + h("button_experience_normal.png") / 2;
          } },
        { "the tip picture and the buttons under it fit the screen",
          [&] {
              double top = 3 * H / 5 + h("view_getfreegold.png") / 2;
              // Lower edge of what stands beneath the tip picture: a gap of 50 and then the
              // confirm button at 0.7 of its size. A tip 600 high and a button 100 high leave 576
              // - 300 - 50 - 70 = 156.
              double under = 3 * H / 5 - h("view_getfreegold.png") / 2 - 50 - 0.7 * h("button_confirm_normal.png");
              return top <= H && under >= 0 && w("view_getfreegold.png") <= W;
          } },
        { "the never-show-again caption ends before the confirm button",
          [&] {
              return w("button_check_disable.png") + 20 + w("view_nevershowagain.png")
                  <= w("view_getfreegold.png") - 0.7 * w("button_confirm_normal.png");
          } },
        { "the shop list of 500 x 100 cells fits the shop panel",
          [&] {
              return w("view_purchase_background.png") >= 500 && h("view_purchase_background.png") <= H
                  && w("button_purchase_free_item_normal.png") + 10 <= 500
                  && h("button_purchase_free_item_normal.png") <= 100;
          } },
        { "a chapter picture is the map's width and holds the package and the helper strip",
          [&] {
              // The width must match exactly, as the map is used across the whole screen. The
              // height limit is built on mapPackageY from MapPath.h, so moving the package there
              // moves this limit too.
              return w("view_chapter_map_0.png") == W
                  && h("view_chapter_map_0.png") - 78 - 60 > assetgen::mapPackageY + 60;
          } },
        { "the friend stack pictures fit the white cell", [&] { return w("view_small_white_background.png") >= 55; } },
        { "friend list rows fill the 550-wide panel and its bar",
          [&] {
              // The panel is centred at 380 with the bar on top of it. With a bar 120 high the
              // upper edge would allow a panel of 920, but the lower edge allows only 760, so the
              // bottom decides.
              return w("view_listview_normal.png") == w("view_yellow_bottom_background.png")
                  && w("view_top_bar.png") == w("view_yellow_bottom_background.png")
                  && H / 2 - 100 + h("view_yellow_bottom_background.png") / 2 + h("view_top_bar.png") <= H
                  && H / 2 - 100 - h("view_yellow_bottom_background.png") / 2 >= 0;
          } },
        { "achievement digits 40 apart do not overlap and fit the plaque",
          [&] {
              // Four digits start 40 apart, the last at 120, so digits 40 wide need a plaque at
              // least 160 wide.
              return w("view_number_0.png") <= 40 && 3 * 40 + w("view_number_0.png") <= w("view_achievement_level.png")
                  && h("view_number_0.png") <= h("view_achievement_level.png");
          } },
        { "achievement panels at 400 and 200 do not overlap",
          [&] { return h("view_achievement_description.png") <= 200 && w("view_achievement_description.png") <= W; } },
        { "achievement buttons at W/2 -+ 110 do not overlap",
          [&] { return w("button_share_and_continue_normal.png") / 2 + w("button_continue_normal.png") / 2 <= 220; } },
        { "new-chapter help buttons do not overlap",
          [&] {
              // The centres are W / 3 + 20 = 233.3 apart, which half the sum of the widths must
              // not exceed.
              return (2 * W / 3 + 10) - (W / 3 - 10)
                  >= (w("button_help_fb_normal.png") + w("button_help_coin_normal.png")) / 2;
          } },
        { "the description panel is shown at its own size (0.75W)",
          [&] { return w("view_description_background.png") == 0.75 * W; } },
        { "the package panel ends above the play button at 0.35H",
          [&] {
              // The panel hangs from 768 and the play button is centred at 336. With a button 100
              // high the panel may be at most 768 - 386 = 382 high.
              return 0.8 * H - h("view_chapter_package_background.png") >= 0.35 * H + h("button_play_normal.png") / 2;
          } },
        { "the package panel ends left of the bonus button on the new-chapter screen",
          [&] { return W / 2 + w("view_chapter_package_background.png") / 2 <= W - w("button_bonus_normal.png"); } },
        { "the presents stand above the help buttons that cover the description panel's lower part",
          [&] {
              double scale = 0.75 * W / w("view_description_background.png");
              double bottom = 0.15 * H - h("view_description_background.png") * scale / 2;
              // The presents are centred 120 below the panel's top, measured in the picture's own
              // pixels and then scaled. For a panel 300 high at scale 1, bottom is 144 - 150 = -6
              // and the presents are at 174.
              double presents = bottom + (h("view_description_background.png") - 120) * scale;
              double buttonsTop = 0.08 * H + h("button_help_fb_normal.png") / 2;
              // An overlap of up to 8 with the help buttons is accepted.
              return presents - h("view_present.png") / 2 >= buttonsTop - 8;
          } },
        { "share-sheet buttons do not overlap",
          [&] {
              // The centres move towards each other here, to W / 3 - 30 = 183.3 apart, so these
              // buttons have less room than the reward ones.
              return (2 * W / 3 - 15) - (W / 3 + 15)
                  >= w("button_share_fb_normal.png") / 2 + w("button_line_normal.png") / 2;
          } },
        { "the claw's handle reaches the hub 300 above its bottom and the top of the screen",
          [&] { return h("view_arm_handle.png") > 300 + 80 && h("view_arm_handle.png") / 2 + 80 + 40 >= H / 2; } },
    };
    // EXPECT rather than ASSERT, so one changed size reports every rule it breaks in a single run.
    for (const Rule& rule : rules)
        EXPECT_TRUE(rule.holds()) << rule.name;
}
