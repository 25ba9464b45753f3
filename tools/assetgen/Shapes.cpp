// Drawing pieces shared by the recipes: icons on a 100-point grid, the coin, the chocolate piece
// and the gift box.
#include "Recipes.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

// Paints small pieces at any size by building each from layered cairo paths whose measures scale
// with the size asked for. The icon function matches its name against a chain of cases, draws on a
// grid centred on (cx, cy), and calls the coin, chocolate piece and gift box for the icons that
// contain them. Those three take plain coordinates and work equally inside the grid or directly on
// a canvas. They and some icons use fixed palette colours, so the colour argument does not affect
// every icon. An unknown name draws nothing.
void drawIcon(cairo_t* cr, const std::string& icon, double cx, double cy, double s, const Colour& colour)
{
    // Drawn in a group of its own, so that the bites cut out of a piece clear only the icon.
    cairo_push_group(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    double u = s / 100.0; // icons are designed on a 100 x 100 grid around the centre
    // Line widths scale along with the shapes, so a 16-wide stroke is 8 wide in an icon of size
    // 50.
    cairo_scale(cr, u, u);
    auto line = [&](double width) { strokeWith(cr, colour, width); };
    if (icon == "back") {
        cairo_move_to(cr, 18, -30);
        cairo_line_to(cr, -22, 0);
        cairo_line_to(cr, 18, 30);
        line(16);
    } else if (icon == "mail") {
        roundedRect(cr, -40, -28, 80, 56, 8);
        setColour(cr, colour);
        cairo_fill(cr);
        cairo_move_to(cr, -36, -22);
        cairo_line_to(cr, 0, 6);
        cairo_line_to(cr, 36, -22);
        strokeWith(cr, palette::chocolate, 7);
    } else if (icon == "coin") {
        drawCoin(cr, 0, 0, 44);
    } else if (icon == "soundon" || icon == "soundoff") {
        cairo_move_to(cr, -38, -14);
        cairo_line_to(cr, -20, -14);
        cairo_line_to(cr, 2, -34);
        cairo_line_to(cr, 2, 34);
        cairo_line_to(cr, -20, 14);
        cairo_line_to(cr, -38, 14);
        cairo_close_path(cr);
        setColour(cr, colour);
        cairo_fill(cr);
        if (icon == "soundon") {
            // An opening of about 52 degrees either side of straight right. Each arc is stroked on
            // its own, because cairo would join a second arc to the first with a line.
            cairo_arc(cr, 6, 0, 20, -0.9, 0.9);
            line(7);
            cairo_arc(cr, 6, 0, 36, -0.9, 0.9);
            line(7);
        } else {
            cairo_move_to(cr, 14, -16);
            cairo_line_to(cr, 42, 16);
            cairo_move_to(cr, 42, -16);
            cairo_line_to(cr, 14, 16);
            strokeWith(cr, palette::strawberry.shade(0.2), 9);
        }
    } else if (icon == "gear") {
        // Teeth reach from 24 to 44 out from the centre, 45 degrees apart. The disc of radius 30
        // covers their inner ends, so 14 of each stands out. The path keeps the turned points
        // after each restore, so teeth and disc fill together.
        for (int i = 0; i < 8; ++i) {
            cairo_save(cr);
            cairo_rotate(cr, i * M_PI / 4);
            cairo_rectangle(cr, -9, -44, 18, 20);
            cairo_restore(cr);
        }
        circle(cr, 0, 0, 30);
        setColour(cr, colour);
        cairo_fill(cr);
        circle(cr, 0, 0, 12);
        setColour(cr, palette::chocolate);
        cairo_fill(cr);
    } else if (icon == "refresh") {
        // Runs clockwise from -63 to 261 degrees, leaving a 36-degree gap at the top; the
        // arrowhead below sits over the start, at the right of the gap.
        cairo_arc(cr, 0, 0, 30, -M_PI * 0.35, M_PI * 1.45);
        line(12);
        cairo_move_to(cr, 10, -46);
        cairo_line_to(cr, 34, -30);
        cairo_line_to(cr, 8, -14);
        cairo_close_path(cr);
        setColour(cr, colour);
        cairo_fill(cr);
    } else if (icon == "help") {
        TextStyle style { 100, true, colour, palette::darkChocolate, 0 };
        drawText(cr, "?", 0, 2, style);
    } else if (icon == "people") {
        circle(cr, -16, -18, 14);
        circle(cr, 20, -12, 12);
        setColour(cr, colour);
        cairo_fill(cr);
        // The upper half of a circle, closed flat at y = 26, makes the shoulders. Filling leaves
        // the colour set, so both bodies reuse the colour of the heads.
        cairo_arc(cr, -16, 26, 26, M_PI, 2 * M_PI);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_arc(cr, 20, 26, 21, M_PI, 2 * M_PI);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (icon == "chat") {
        roundedRect(cr, -40, -32, 80, 52, 22);
        cairo_move_to(cr, -18, 16);
        cairo_line_to(cr, -26, 38);
        cairo_line_to(cr, 2, 18);
        cairo_close_path(cr);
        setColour(cr, colour);
        cairo_fill(cr);
        for (int i = -1; i <= 1; ++i)
            circle(cr, i * 20, -6, 6);
        setColour(cr, palette::chocolate);
        cairo_fill(cr);
    } else if (icon == "clip") {
        // A claw grabbing a chocolate piece.
        cairo_rectangle(cr, -8, -50, 16, 24);
        setColour(cr, colour);
        cairo_fill(cr);
        circle(cr, 0, -24, 14);
        cairo_fill(cr);
        cairo_move_to(cr, -8, -18);
        cairo_curve_to(cr, -46, -4, -44, 24, -20, 40);
        cairo_move_to(cr, 8, -18);
        cairo_curve_to(cr, 46, -4, 44, 24, 20, 40);
        line(13);
        // Drawn last so that it covers the inner side of the claw's tips and looks held by them.
        drawChocolatePiece(cr, -20, 2, 40, 40, palette::chocolate);
    } else if (icon == "bite") {
        cairo_save(cr);
        drawChocolatePiece(cr, -34, -34, 68, 68, palette::chocolate);
        // Erases whatever the two overlapping circles cover, whatever the current colour, which
        // takes a bite from the top right corner. The restore after the fill brings normal
        // painting back.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        circle(cr, 30, -30, 22);
        circle(cr, 8, -40, 12);
        cairo_fill(cr);
        cairo_restore(cr);
    } else if (icon == "gift") {
        drawGiftBox(cr, -38, -30, 76, 70, palette::strawberry, palette::gold);
    } else if (icon == "star") {
        star(cr, 0, 2, 44, 19);
        setColour(cr, colour);
        cairo_fill(cr);
    } else if (icon == "play") {
        cairo_move_to(cr, -22, -34);
        cairo_line_to(cr, 34, 0);
        cairo_line_to(cr, -22, 34);
        cairo_close_path(cr);
        setColour(cr, colour);
        // Keeping the path lets a stroke in the same colour follow the edge; its round joins
        // soften the corners and add 4 on each side.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 8);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    } else if (icon == "tick") {
        cairo_move_to(cr, -34, 0);
        cairo_line_to(cr, -10, 26);
        cairo_line_to(cr, 36, -28);
        line(16);
    } else if (icon == "cross") {
        cairo_move_to(cr, -28, -28);
        cairo_line_to(cr, 28, 28);
        cairo_move_to(cr, 28, -28);
        cairo_line_to(cr, -28, 28);
        line(16);
    } else if (icon == "package") {
        drawGiftBox(cr, -40, -34, 80, 74, palette::chocolate, palette::gold);
    } else if (icon == "heart") {
        // Two mirrored curves, from the bottom tip up to the notch at (0, -18) and back.
        cairo_move_to(cr, 0, 36);
        cairo_curve_to(cr, -60, -6, -30, -50, 0, -18);
        cairo_curve_to(cr, 30, -50, 60, -6, 0, 36);
        setColour(cr, colour);
        cairo_fill(cr);
    } else if (icon == "bitten") {
        cairo_save(cr);
        drawChocolatePiece(cr, -40, -40, 80, 80, palette::milkChocolate);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        circle(cr, 34, -36, 26);
        circle(cr, 6, -46, 14);
        cairo_fill(cr);
        cairo_restore(cr);
    } else if (icon == "arrowright") {
        cairo_move_to(cr, -34, 0);
        cairo_line_to(cr, 30, 0);
        cairo_move_to(cr, 8, -24);
        cairo_line_to(cr, 32, 0);
        cairo_line_to(cr, 8, 24);
        line(14);
    } else if (icon == "plus") {
        cairo_move_to(cr, 0, -30);
        cairo_line_to(cr, 0, 30);
        cairo_move_to(cr, -30, 0);
        cairo_line_to(cr, 30, 0);
        line(16);
    }
    cairo_restore(cr);
    // Ends the group and brings back the caller's drawing state, but leaves the finished icon as
    // the source, so the caller must set a colour before its next fill.
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

// Layers a dark edge, a shining face, a ring and a star. The edge is the same disc moved down by
// 0.08 r, so the coin reaches below its radius: with r = 50 it ends 54 under the centre.
void drawCoin(cairo_t* cr, double cx, double cy, double r)
{
    circle(cr, cx, cy + r * 0.08, r);
    setColour(cr, palette::darkGold.shade(-0.25));
    cairo_fill(cr);
    circle(cr, cx, cy, r);
    // The bright spot lies up and to the left, while the outer circle is the coin's own, so the
    // last colour stop falls exactly on the rim.
    cairo_pattern_t* shine = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.35, r * 0.1, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(shine, 0, 1.0, 0.93, 0.55);
    cairo_pattern_add_color_stop_rgb(shine, 0.6, palette::gold.r, palette::gold.g, palette::gold.b);
    cairo_pattern_add_color_stop_rgb(shine, 1, palette::darkGold.r, palette::darkGold.g, palette::darkGold.b);
    cairo_set_source(cr, shine);
    cairo_fill(cr);
    // The context holds its own reference while the pattern is its source; this gives up the one
    // from the create call, which would otherwise leak.
    cairo_pattern_destroy(shine);
    circle(cr, cx, cy, r * 0.74);
    setColour(cr, palette::darkGold);
    // The floor of 1 applies below r = 12.5 and counts in the current scale, so inside an icon it
    // means one grid unit, not one pixel.
    cairo_set_line_width(cr, std::max(1.0, r * 0.08));
    cairo_stroke(cr);
    star(cr, cx, cy, r * 0.45, r * 0.2);
    setColour(cr, palette::darkGold.shade(-0.1));
    cairo_fill(cr);
}

void drawChocolatePiece(cairo_t* cr, double x, double y, double w, double h, const Colour& base)
{
    // Corner radius and inset both follow the width. The panel's height is 0.94 h - 0.26 w, so h
    // must be more than about 0.28 w for any panel to remain.
    double r = w * 0.14;
    roundedRect(cr, x, y + h * 0.05, w, h * 0.95, r);
    setColour(cr, base.shade(-0.45));
    cairo_fill(cr);
    // The face stops at 94% of the height, so the bottom 6% of the darker shape behind it shows as
    // the piece's thickness.
    roundedRect(cr, x, y, w, h * 0.94, r);
    fillVertical(cr, base.shade(0.22), base.shade(-0.12), y, y + h);
    double inset = w * 0.13;
    roundedRect(cr, x + inset, y + inset, w - 2 * inset, h * 0.94 - 2 * inset, r * 0.6);
    // The shades run the opposite way to the face's gradient, which makes the panel look pressed
    // in.
    fillVertical(cr, base.shade(-0.08), base.shade(0.12), y + inset, y + h - inset);
    roundedRect(cr, x + inset, y + inset, w - 2 * inset, h * 0.94 - 2 * inset, r * 0.6);
    setColour(cr, base.shade(-0.3).withAlpha(0.6));
    cairo_set_line_width(cr, std::max(1.0, w * 0.025));
    cairo_stroke(cr);
}

void drawGiftBox(cairo_t* cr, double x, double y, double w, double h, const Colour& box, const Colour& ribbon)
{
    // With y = 0 and h = 100 this is 28: the body runs from 28 to 100 and the lid from 9.8 to
    // 37.8, overlapping it. The bow rises above y, by about 9 when w is also 100, so leave room
    // there.
    double lid = h * 0.28;
    roundedRect(cr, x + w * 0.06, y + lid, w * 0.88, h - lid, w * 0.06);
    fillVertical(cr, box.shade(0.15), box.shade(-0.2), y + lid, y + h);
    roundedRect(cr, x, y + lid * 0.35, w, lid, w * 0.06);
    fillVertical(cr, box.shade(0.3), box.shade(0.0), y, y + lid * 1.4);
    cairo_rectangle(cr, x + w * 0.43, y + lid * 0.35, w * 0.14, h - lid * 0.35);
    setColour(cr, ribbon);
    cairo_fill(cr);
    // The bow: two loops and a knot on top of the lid.
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + lid * 0.35);
    for (int side = -1; side <= 1; side += 2) {
        cairo_save(cr);
        cairo_translate(cr, side * w * 0.13, -lid * 0.28);
        cairo_rotate(cr, side * 0.55);
        // Turns the unit circle into an ellipse. The scale is undone before stroking, as a stroke
        // made under it would have an uneven width.
        cairo_scale(cr, w * 0.14, lid * 0.32);
        circle(cr, 0, 0, 1);
        cairo_restore(cr);
    }
    setColour(cr, ribbon);
    cairo_fill_preserve(cr);
    setColour(cr, ribbon.shade(-0.3));
    cairo_set_line_width(cr, std::max(1.0, w * 0.012));
    cairo_stroke(cr);
    // Painted after the loops so that the knot hides where they meet.
    circle(cr, 0, -lid * 0.05, w * 0.055);
    setColour(cr, ribbon.shade(-0.15));
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace assetgen
