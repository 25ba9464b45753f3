// Game objects: chocolate pieces, answer slots, coins, boxes and packages, the claw, the map
// arrow, the level badge, the loading animation, the default friend picture and the logo.
#include "Recipes.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

// A chocolate piece that carries a letter (the letter is a label the program adds); "eaten"
// shows the piece with a bite taken out and crumbs, and no room for a letter.
void chocolateRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    bool eaten = e.param("state") == "eaten";
    Colour base = eaten ? palette::milkChocolate.shade(-0.2) : palette::chocolate;
    cairo_push_group(cr);
    drawChocolatePiece(cr, 2, 2, w - 4, h - 4, base);
    if (eaten) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        circle(cr, w * 0.86, h * 0.14, w * 0.3);
        circle(cr, w * 0.52, h * 0.02, w * 0.16);
        circle(cr, w * 0.98, h * 0.5, w * 0.14);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    if (eaten) {
        // Crumbs and tooth marks.
        setColour(cr, palette::darkChocolate);
        Random random(7);
        for (int i = 0; i < 7; ++i)
            circle(cr, random.uniform(w * 0.2, w * 0.7), random.uniform(h * 0.55, h * 0.85), random.uniform(1.5, 3.5));
        cairo_fill(cr);
        cairo_arc(cr, w * 0.86, h * 0.14, w * 0.3 + 1, M_PI * 0.5, M_PI * 1.05);
        setColour(cr, palette::darkChocolate.withAlpha(0.7));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
}

// An empty answer slot: a caramel tile with a sunken centre, dark enough for white letters.
void slotRecipe(Canvas& canvas, const ManifestEntry&)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    roundedRect(cr, 2, 2, w - 4, h - 4, w * 0.18);
    setColour(cr, palette::lightCream);
    cairo_fill(cr);
    roundedRect(cr, 6, 6, w - 12, h - 12, w * 0.14);
    fillVertical(cr, palette::milkChocolate.shade(-0.25), palette::caramel, 6, h - 6);
    roundedRect(cr, 6, 6, w - 12, h - 12, w * 0.14);
    setColour(cr, palette::darkChocolate.withAlpha(0.5));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void coinRecipe(Canvas& canvas, const ManifestEntry&)
{
    double w = canvas.width(), h = canvas.height();
    drawCoin(canvas.cr(), w / 2, h / 2 - h * 0.03, std::min(w, h) / 2 - std::max(1.0, h * 0.05));
}

void giftRecipe(Canvas& canvas, const ManifestEntry& e)
{
    double w = canvas.width(), h = canvas.height();
    cairo_t* cr = canvas.cr();
    drawGiftBox(cr, w * 0.04, h * 0.14, w * 0.92, h * 0.84, colourParam(e, "color", palette::chocolate),
                colourParam(e, "ribbon", palette::gold));
    std::string label = e.param("label");
    if (!label.empty()) {
        TextStyle style { h * 0.13, true, palette::white, palette::darkChocolate, 3, w * 0.36 };
        roundedRect(cr, w * 0.06, h * 0.62, w * 0.34, h * 0.16, 8);
        setColour(cr, palette::lightCream.withAlpha(0.9));
        cairo_fill(cr);
        style.fill = palette::chocolate;
        style.outlineWidth = 0;
        drawText(cr, label, w * 0.23, h * 0.70, style);
    }
    if (e.param("sparkle") == "yes") {
        setColour(cr, palette::gold.shade(0.3));
        star(cr, w * 0.12, h * 0.12, h * 0.08, h * 0.03, 4);
        star(cr, w * 0.9, h * 0.2, h * 0.06, h * 0.025, 4);
        cairo_fill(cr);
    }
}

// The title screen's chocolate bar on which the package stands.
void chocolateBarRecipe(Canvas& canvas, const ManifestEntry&)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    // A cream plate under a broken bar of squares.
    cairo_save(cr);
    cairo_translate(cr, w / 2, h * 0.78);
    cairo_scale(cr, w / 2 - 4, h * 0.2);
    circle(cr, 0, 0, 1);
    cairo_restore(cr);
    fillVertical(cr, palette::lightCream, palette::cream.shade(-0.15), h * 0.58, h);
    int columns = 6, rows = 3;
    double pw = (w * 0.9) / columns, ph = (h * 0.55) / rows;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            if ((row == 0 && column >= 4) || (row == 1 && column == 5))
                continue; // the broken corner
            drawChocolatePiece(cr, w * 0.05 + column * pw + 2, h * 0.12 + row * ph + 2, pw - 4, ph - 4,
                               palette::chocolate);
        }
}

void presentRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    roundedRect(cr, 3, 3, w - 6, h - 6, w * 0.2);
    setColour(cr, palette::lightCream);
    cairo_fill_preserve(cr);
    setColour(cr, palette::caramel);
    cairo_set_line_width(cr, 4);
    static const double dash[] = { 8, 6 };
    cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    drawGiftBox(cr, w * 0.22, h * 0.24, w * 0.56, h * 0.56, colourParam(e, "color", palette::strawberry),
                palette::gold);
}

// The claw's handle: a long rod from above the screen to a hub 300 points above the picture's
// bottom, where the two arms hang.
void clawHandleRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    bool festive = e.param("style") == "event";
    double hubY = h - 300; // cairo y grows downwards; the hub sits 300 above the bottom
    cairo_rectangle(cr, w / 2 - 9, 0, 18, hubY);
    cairo_pattern_t* metal = cairo_pattern_create_linear(w / 2 - 9, 0, w / 2 + 9, 0);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.55, 0.55, 0.6);
    cairo_pattern_add_color_stop_rgb(metal, 0.5, 0.92, 0.92, 0.95);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.5, 0.5, 0.55);
    cairo_set_source(cr, metal);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);
    if (festive) {
        setColour(cr, palette::strawberry);
        for (double y = 0; y < hubY - 40; y += 40) {
            cairo_move_to(cr, w / 2 - 9, y);
            cairo_line_to(cr, w / 2 + 9, y + 14);
            cairo_line_to(cr, w / 2 + 9, y + 28);
            cairo_line_to(cr, w / 2 - 9, y + 14);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
    }
    // The hub: a rounded housing with a gold band.
    roundedRect(cr, w / 2 - 50, hubY - 46, 100, 60, 20);
    fillVertical(cr, festive ? palette::strawberry.shade(0.3) : Colour::rgb(200, 200, 210),
                 festive ? palette::strawberry.shade(-0.3) : Colour::rgb(110, 110, 125), hubY - 46, hubY + 14);
    cairo_rectangle(cr, w / 2 - 50, hubY - 22, 100, 10);
    setColour(cr, palette::gold);
    cairo_fill(cr);
    circle(cr, w / 2 - 55 + 0, hubY, 9);
    circle(cr, w / 2 + 55, hubY, 9);
    setColour(cr, Colour::rgb(90, 90, 100));
    cairo_fill(cr);
    if (festive) {
        setColour(cr, palette::gold.shade(0.3));
        star(cr, w / 2, hubY - 30, 14, 6);
        cairo_fill(cr);
    }
}

// One arm of the claw, anchored at its top corner next to the hub; the tip curls inwards.
void clawArmRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    bool left = e.param("side") == "left";
    cairo_save(cr);
    if (!left) {
        cairo_translate(cr, w, 0);
        cairo_scale(cr, -1, 1);
    }
    // Drawn as the left arm: the anchor is the top-right corner, the tip curls to the right.
    cairo_move_to(cr, w - 8, 4);
    cairo_curve_to(cr, w * 0.2, h * 0.3, w * 0.05, h * 0.75, w * 0.55, h - 6);
    cairo_line_to(cr, w - 4, h - 18);
    cairo_curve_to(cr, w * 0.45, h * 0.72, w * 0.5, h * 0.35, w - 2, 16);
    cairo_close_path(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.45, 0.45, 0.5);
    cairo_pattern_add_color_stop_rgb(metal, 0.6, 0.9, 0.9, 0.93);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.55, 0.55, 0.6);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    setColour(cr, Colour::rgb(70, 70, 80));
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    circle(cr, w - 8, 8, 6);
    setColour(cr, Colour::rgb(80, 80, 90));
    cairo_fill(cr);
    cairo_restore(cr);
}

// Soft rays from the centre, for the opening package.
void lightBeamsRecipe(Canvas& canvas, const ManifestEntry&)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    double r = std::min(w, h) / 2;
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        cairo_move_to(cr, w / 2, h / 2);
        cairo_arc(cr, w / 2, h / 2, r, a - 0.11, a + 0.11);
        cairo_close_path(cr);
    }
    cairo_pattern_t* glow = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, r);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.97, 0.75, 0.95);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.85, 0.3, 0);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

// The arrow over the current question: a strawberry arrow pointing down, its tip 30 above the
// picture's bottom edge (the anchor), so that it stops above the button instead of covering it.
void arrowRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width();
    double tip = canvas.height() - e.number("gap", 30);
    double shaft = tip * 0.55;
    auto outline = [&] {
        cairo_move_to(cr, w * 0.3, 4);
        cairo_line_to(cr, w * 0.7, 4);
        cairo_line_to(cr, w * 0.7, shaft);
        cairo_line_to(cr, w - 4, shaft);
        cairo_line_to(cr, w / 2, tip - 2);
        cairo_line_to(cr, 4, shaft);
        cairo_line_to(cr, w * 0.3, shaft);
        cairo_close_path(cr);
    };
    outline();
    fillVertical(cr, palette::strawberry.shade(0.3), palette::strawberry.shade(-0.2), 0, tip);
    outline();
    setColour(cr, palette::white);
    cairo_set_line_width(cr, 4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The level badge: a gold rosette with a chocolate centre for a white number.
void badgeRecipe(Canvas& canvas, const ManifestEntry&)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    double r = std::min(w, h) / 2 - 2;
    star(cr, w / 2, h / 2, r, r * 0.84, 16);
    setColour(cr, palette::darkGold);
    cairo_fill(cr);
    circle(cr, w / 2, h / 2, r * 0.8);
    fillVertical(cr, palette::gold.shade(0.4), palette::gold, 0, h);
    circle(cr, w / 2, h / 2, r * 0.62);
    fillVertical(cr, palette::milkChocolate, palette::darkChocolate, h / 2 - r * 0.6, h / 2 + r * 0.6);
}

// One frame of the loading animation: a chocolate piece turning, with a ring of dots filling up.
void loadingFrameRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    int frame = int(e.number("frame", 1));
    double r = std::min(w, h) / 2 - 12;
    for (int i = 0; i < 10; ++i) {
        double a = -M_PI / 2 + i * M_PI / 5;
        bool lit = i < frame * 2;
        circle(cr, w / 2 + r * std::cos(a), h / 2 + r * std::sin(a), lit ? 9 : 6);
        setColour(cr, lit ? palette::gold : palette::cream.withAlpha(0.5));
        cairo_fill(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_rotate(cr, (frame - 1) * M_PI / 10);
    double s = r * 1.1;
    // The piece squashes as it turns, so the frames read as a spin.
    cairo_scale(cr, 0.55 + 0.45 * std::fabs(std::cos((frame - 1) * M_PI / 5)), 1);
    drawChocolatePiece(cr, -s / 2, -s / 2, s, s, palette::chocolate);
    cairo_restore(cr);
}

// The dots that follow "Loading" and "Processing": one, two or three cream dots.
void dotsRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    int count = int(e.number("count", 1));
    for (int i = 0; i < count; ++i)
        circle(cr, h / 2 + i * (w - h) / 2.0, h / 2, h * 0.32);
    setColour(cr, palette::cream);
    cairo_fill(cr);
}

// The default friend picture: a friendly round face on a warm ground (stored as JPEG, opaque).
void avatarRecipe(Canvas& canvas, const ManifestEntry&)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    cairo_rectangle(cr, 0, 0, w, h);
    fillVertical(cr, palette::caramel.shade(0.45), palette::caramel.shade(0.1), 0, h);
    circle(cr, w / 2, h * 1.05, w * 0.42);
    setColour(cr, palette::milkChocolate);
    cairo_fill(cr);
    circle(cr, w / 2, h * 0.42, w * 0.24);
    setColour(cr, palette::cream);
    cairo_fill(cr);
    circle(cr, w * 0.42, h * 0.4, w * 0.028);
    circle(cr, w * 0.58, h * 0.4, w * 0.028);
    setColour(cr, palette::darkChocolate);
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h * 0.45, w * 0.09, 0.2 * M_PI, 0.8 * M_PI);
    setColour(cr, palette::darkChocolate);
    cairo_set_line_width(cr, w * 0.025);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// The game's logo: "BonBrix" in chunky chocolate letters with a gold edge on a cream ribbon.
void logoRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    roundedRect(cr, w * 0.04, h * 0.16, w * 0.92, h * 0.7, h * 0.32);
    fillVertical(cr, palette::lightCream, palette::cream.shade(-0.12), h * 0.16, h * 0.86);
    roundedRect(cr, w * 0.04, h * 0.16, w * 0.92, h * 0.7, h * 0.32);
    setColour(cr, palette::gold);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    std::string text = e.param("text", "BonBrix");
    TextStyle shadow { h * 0.62, true, palette::darkChocolate.withAlpha(0.35), palette::darkChocolate, 0, w * 0.84 };
    drawText(cr, text, w / 2 + 4, h / 2 + 5, shadow);
    TextStyle letters { h * 0.62, true, palette::chocolate, palette::gold, 5, w * 0.84 };
    drawText(cr, text, w / 2, h / 2, letters);
    TextStyle gloss { h * 0.62, true, palette::milkChocolate.shade(0.1), palette::gold, 0, w * 0.84 };
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h * 0.46);
    cairo_clip(cr);
    drawText(cr, text, w / 2, h / 2, gloss);
    cairo_restore(cr);
    setColour(cr, palette::gold.shade(0.3));
    star(cr, w * 0.09, h * 0.2, h * 0.12, h * 0.05, 4);
    star(cr, w * 0.93, h * 0.78, h * 0.1, h * 0.04, 4);
    cairo_fill(cr);
}

} // namespace

void addItemRecipes(std::map<std::string, DrawRecipe>& recipes)
{
    recipes["chocolate"] = chocolateRecipe;
    recipes["slot"] = slotRecipe;
    recipes["coin"] = coinRecipe;
    recipes["gift"] = giftRecipe;
    recipes["chocolate_bar"] = chocolateBarRecipe;
    recipes["present"] = presentRecipe;
    recipes["claw_handle"] = clawHandleRecipe;
    recipes["claw_arm"] = clawArmRecipe;
    recipes["light_beams"] = lightBeamsRecipe;
    recipes["arrow"] = arrowRecipe;
    recipes["badge"] = badgeRecipe;
    recipes["loading_frame"] = loadingFrameRecipe;
    recipes["dots"] = dotsRecipe;
    recipes["avatar"] = avatarRecipe;
    recipes["logo"] = logoRecipe;
}

} // namespace assetgen
