// Buttons, panels, speech-bubble hints, text pictures, tick boxes, frames and digits.
#include "Recipes.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

Colour colourParam(const ManifestEntry& entry, const std::string& key, const Colour& fallback)
{
    Colour c = fallback;
    std::string name = entry.param(key);
    if (!name.empty() && !colourByName(name, c))
        return fallback;
    return c;
}

namespace {

// The body of a button: a raised rounded shape with a darker rim below and a gloss on top. A
// pressed button sits on its rim (moved down by the rim's height), darker and without gloss.
struct ButtonBody {
    double x, y, w, h, radius;
};

ButtonBody drawButtonBody(cairo_t* cr, double width, double height, const std::string& shape, Colour base,
                          const std::string& state)
{
    double rim = std::max(4.0, std::round(height * 0.08));
    bool pressed = state == "pressed";
    bool disabled = state == "disabled";
    if (disabled)
        base = palette::stone;
    if (pressed)
        base = base.shade(-0.18);
    double x = 2, w = width - 4, h = height - 4 - rim;
    double y = pressed ? 2 + rim : 2;
    double radius = shape == "circle" ? std::min(w, h) / 2 : shape == "square" ? h * 0.18 : h * 0.32;

    auto outline = [&](double oy) {
        if (shape == "circle")
            circle(cr, x + w / 2, oy + h / 2, std::min(w, h) / 2);
        else
            roundedRect(cr, x, oy, w, h, radius);
    };
    // Soft shadow and rim.
    if (!pressed) {
        outline(2 + rim);
        setColour(cr, base.shade(-0.45));
        cairo_fill(cr);
    } else {
        outline(2 + rim);
        setColour(cr, base.shade(-0.35));
        cairo_fill(cr);
    }
    outline(y);
    fillVertical(cr, base.shade(pressed ? -0.05 : 0.28), base.shade(pressed ? -0.12 : -0.08), y, y + h);
    // Cream edge all round.
    outline(y);
    setColour(cr, palette::lightCream.withAlpha(pressed ? 0.55 : 0.85));
    cairo_set_line_width(cr, std::max(2.0, height * 0.035));
    cairo_stroke(cr);
    if (!pressed && !disabled) {
        cairo_save(cr);
        outline(y);
        cairo_clip(cr);
        roundedRect(cr, x + w * 0.08, y + h * 0.08, w * 0.84, h * 0.36, radius * 0.7);
        setColour(cr, palette::white.withAlpha(0.28));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    if (pressed) {
        // An inner shadow along the top edge makes the press read at a glance.
        cairo_save(cr);
        outline(y);
        cairo_clip(cr);
        cairo_pattern_t* shadow = cairo_pattern_create_linear(0, y, 0, y + h * 0.35);
        cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.35);
        cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
        cairo_set_source(cr, shadow);
        cairo_paint(cr);
        cairo_pattern_destroy(shadow);
        cairo_restore(cr);
    }
    return { x, y, w, h, radius };
}

void buttonRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double width = canvas.width(), height = canvas.height();
    std::string state = e.param("state", "normal");
    ButtonBody body = drawButtonBody(cr, width, height, e.param("shape", "rounded"),
                                     colourParam(e, "color", palette::chocolate), state);
    std::string text = unescapeNewlines(e.param("text"));
    std::string icon = e.param("icon");
    Colour ink = colourParam(e, "ink", palette::white);
    if (state == "disabled")
        ink = palette::lightCream.shade(-0.2);
    double cy = body.y + body.h / 2;
    double textSize = e.number("textsize", std::min(body.h * 0.42, 40.0));
    std::string iconPosition = e.param("iconpos", "centre");
    if (!icon.empty() && text.empty()) {
        double size = std::min(body.w, body.h) * e.number("iconscale", 0.62);
        if (iconPosition == "upper")
            drawIcon(cr, icon, body.x + body.w / 2, body.y + body.h * 0.33, body.h * 0.62, ink);
        else if (iconPosition == "left")
            drawIcon(cr, icon, body.x + body.h * 0.12 + body.h * 0.36, cy, body.h * 0.72, ink);
        else
            drawIcon(cr, icon, body.x + body.w / 2, cy, size, ink);
    } else if (!icon.empty()) {
        double iconSize = std::min(body.h * 0.62, body.w * 0.3);
        if (iconPosition == "top") {
            drawIcon(cr, icon, body.x + body.w / 2, body.y + body.h * 0.36, body.h * 0.44, ink);
            TextStyle style { textSize * 0.8, true, ink, palette::darkChocolate, 2.5, body.w * 0.9 };
            drawText(cr, text, body.x + body.w / 2, body.y + body.h * 0.76, style);
        } else {
            double iconX = body.x + body.h * 0.18 + iconSize / 2;
            drawIcon(cr, icon, iconX, cy, iconSize, ink);
            double left = iconX + iconSize / 2 + 4;
            double right = body.x + body.w - body.h * 0.18;
            TextStyle style { textSize, true, ink, palette::darkChocolate, 2.5, right - left };
            drawText(cr, text, (left + right) / 2, cy, style);
        }
    } else if (!text.empty()) {
        TextStyle style { textSize, true, ink, palette::darkChocolate, 2.5, body.w * 0.86, body.h * 0.9 };
        style.wrap = text.find('\n') == std::string::npos && e.param("wrap") == "yes";
        drawText(cr, text, body.x + body.w / 2, cy, style);
    }
    // A strip at the bottom for a price the program writes (item buttons).
    if (e.param("pricestrip") == "yes") {
        roundedRect(cr, body.x + body.w * 0.12, body.y + body.h * 0.62, body.w * 0.76, body.h * 0.28, body.h * 0.12);
        setColour(cr, palette::darkChocolate.withAlpha(0.55));
        cairo_fill(cr);
    }
}

// A plain rounded panel; "corners" = all, top or bottom says which corners are rounded, so that
// a dialog's three pieces join into one box.
void panelRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    Colour fill = colourParam(e, "fill", palette::cream);
    Colour border = colourParam(e, "border", palette::chocolate);
    double borderWidth = e.number("borderwidth", 6);
    double radius = e.number("radius", 24);
    std::string corners = e.param("corners", "all");
    double inset = borderWidth / 2;
    double top = inset, bottom = h - inset;
    // Extend the straight side past the edge so that pieces join without a seam.
    if (corners == "top")
        bottom = h + radius + borderWidth;
    if (corners == "bottom")
        top = -radius - borderWidth;
    if (corners == "none") {
        top = -radius - borderWidth;
        bottom = h + radius + borderWidth;
    }
    roundedRect(cr, inset, top, w - 2 * inset, bottom - top, radius);
    // Pieces that join into one box are flat, so that no seam shows where they meet.
    if (e.param("flat") == "yes") {
        setColour(cr, fill);
        cairo_fill(cr);
    } else {
        fillVertical(cr, fill.shade(0.3), fill.shade(-0.04), 0, h);
    }
    if (e.param("pattern") == "dots") {
        cairo_save(cr);
        roundedRect(cr, inset, top, w - 2 * inset, bottom - top, radius);
        cairo_clip(cr);
        setColour(cr, border.withAlpha(0.07));
        for (double y = 14; y < h; y += 28)
            for (double x = (int(y / 28) % 2) ? 14 : 28; x < w; x += 28)
                circle(cr, x, y, 4);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    if (borderWidth > 0) {
        roundedRect(cr, inset, top, w - 2 * inset, bottom - top, radius);
        setColour(cr, border);
        cairo_set_line_width(cr, borderWidth);
        cairo_stroke(cr);
    }
    std::string title = unescapeNewlines(e.param("title"));
    if (!title.empty()) {
        double band = e.number("titleband", 0);
        if (band > 0) {
            cairo_save(cr);
            roundedRect(cr, inset, top, w - 2 * inset, bottom - top, radius);
            cairo_clip(cr);
            cairo_rectangle(cr, 0, 0, w, band);
            fillVertical(cr, palette::milkChocolate.shade(0.1), palette::chocolate, 0, band);
            cairo_restore(cr);
        }
        TextStyle style { e.number("textsize", 40), true, palette::white, palette::darkChocolate, 3, w * 0.85 };
        drawText(cr, title, w / 2, band > 0 ? band / 2 : e.number("titley", h * 0.12), style);
    }
}

// A horizontal strip that stretches cleanly: the same at every x, shaded top to bottom.
void stripRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    Colour base = colourParam(e, "color", palette::chocolate);
    cairo_rectangle(cr, 0, 0, w, h);
    fillVertical(cr, base.shade(0.15), base.shade(-0.2), 0, h);
    cairo_rectangle(cr, 0, h - 10, w, 10);
    setColour(cr, palette::darkChocolate);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, h - 14, w, 4);
    setColour(cr, palette::gold);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 6, w, 3);
    setColour(cr, palette::white.withAlpha(0.18));
    cairo_fill(cr);
}

// A cream speech bubble with a brown edge, a tail pointing at the control it explains, and the
// tutorial's text.
void hintRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    std::string tail = e.param("tail", "down");
    double tailPos = e.number("tailpos", 0.5);
    double margin = 18;
    double bx = margin, by = margin, bw = w - 2 * margin, bh = h - 2 * margin;
    double tx = 0, ty = 0, baseA = 0, baseB = 0;
    bool horizontal = tail == "left" || tail == "right";
    if (tail == "up") {
        tx = w * tailPos, ty = 2;
    } else if (tail == "down") {
        tx = w * tailPos, ty = h - 2;
    } else if (tail == "left") {
        tx = 2, ty = h * tailPos;
    } else {
        tx = w - 2, ty = h * tailPos;
    }
    baseA = horizontal ? std::clamp(ty - 16, by + 20, by + bh - 20) : std::clamp(tx - 16, bx + 20, bx + bw - 20);
    baseB = baseA + 32;

    // Shadow, bubble and tail as one shape.
    for (int pass = 0; pass < 2; ++pass) {
        double off = pass == 0 ? 4 : 0;
        roundedRect(cr, bx + off, by + off, bw, bh, 22);
        cairo_new_sub_path(cr);
        if (tail == "up") {
            cairo_move_to(cr, baseA + off, by + 4 + off);
            cairo_line_to(cr, tx + off, ty + off);
            cairo_line_to(cr, baseB + off, by + 4 + off);
        } else if (tail == "down") {
            cairo_move_to(cr, baseA + off, by + bh - 4 + off);
            cairo_line_to(cr, tx + off, ty + off);
            cairo_line_to(cr, baseB + off, by + bh - 4 + off);
        } else if (tail == "left") {
            cairo_move_to(cr, bx + 4 + off, baseA + off);
            cairo_line_to(cr, tx + off, ty + off);
            cairo_line_to(cr, bx + 4 + off, baseB + off);
        } else {
            cairo_move_to(cr, bx + bw - 4 + off, baseA + off);
            cairo_line_to(cr, tx + off, ty + off);
            cairo_line_to(cr, bx + bw - 4 + off, baseB + off);
        }
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        if (pass == 0) {
            setColour(cr, palette::black.withAlpha(0.3));
            cairo_fill(cr);
        } else {
            setColour(cr, palette::lightCream);
            cairo_fill_preserve(cr);
            setColour(cr, palette::chocolate);
            cairo_set_line_width(cr, 5);
            cairo_stroke(cr);
        }
    }
    // Cover the seam between bubble and tail.
    roundedRect(cr, bx + 3, by + 3, bw - 6, bh - 6, 20);
    setColour(cr, palette::lightCream);
    cairo_fill(cr);
    std::string icon = e.param("icon");
    double textLeft = bx + 16;
    if (!icon.empty()) {
        double size = std::min(bh * 0.6, 64.0);
        drawIcon(cr, icon, bx + 16 + size / 2, by + bh / 2, size, palette::chocolate);
        textLeft += size + 10;
    }
    double textRight = bx + bw - 16;
    TextStyle style { e.number("textsize", 26), true,   palette::darkChocolate, palette::white, 0,
                      textRight - textLeft,     bh - 16 };
    style.wrap = true;
    drawText(cr, unescapeNewlines(e.param("text")), (textLeft + textRight) / 2, by + bh / 2, style);
}

// Words drawn large with an outline, for overlay captions and titles.
void textRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    if (e.param("plate") == "yes") {
        roundedRect(cr, 3, 3, w - 6, h - 6, h * 0.35);
        fillVertical(cr, colourParam(e, "platecolor", palette::chocolate).shade(0.2),
                     colourParam(e, "platecolor", palette::chocolate).shade(-0.15), 0, h);
        roundedRect(cr, 3, 3, w - 6, h - 6, h * 0.35);
        setColour(cr, palette::gold);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
    TextStyle style { e.number("textsize", h * 0.6),
                      true,
                      colourParam(e, "ink", palette::white),
                      colourParam(e, "outline", palette::darkChocolate),
                      e.number("outlinewidth", 3),
                      w * 0.92,
                      h * 0.92 };
    if (e.param("align") == "left") {
        // Pictures anchored at their left edge beside another control start their words there.
        style.anchorX = 0;
        drawText(cr, unescapeNewlines(e.param("text")), 4, h / 2, style);
    } else {
        drawText(cr, unescapeNewlines(e.param("text")), w / 2, h / 2, style);
    }
}

// A square tick box: empty, ticked, or pressed (darker).
void checkboxRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    std::string state = e.param("state", "empty");
    Colour fill = state == "pressed" ? palette::caramel.shade(0.4) : palette::lightCream;
    roundedRect(cr, 4, 4, w - 8, h - 8, w * 0.18);
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    setColour(cr, palette::chocolate);
    cairo_set_line_width(cr, std::max(3.0, w * 0.08));
    cairo_stroke(cr);
    if (state == "ticked" || state == "disabled") {
        Colour tick = state == "ticked" ? palette::leaf : palette::stone;
        if (state == "ticked")
            drawIcon(cr, "tick", w / 2, h / 2, w * 0.72, tick);
    }
}

// Two-state toggles that carry a caption beside a tick box.
void toggleRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    ButtonBody body = drawButtonBody(cr, w, h, "rounded", colourParam(e, "color", palette::caramel), "normal");
    double box = body.h * 0.6;
    double bx = body.x + body.h * 0.25, byTop = body.y + (body.h - box) / 2;
    roundedRect(cr, bx, byTop, box, box, box * 0.2);
    setColour(cr, palette::lightCream);
    cairo_fill_preserve(cr);
    setColour(cr, palette::chocolate);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    if (e.param("state") == "ticked")
        drawIcon(cr, "tick", bx + box / 2, byTop + box / 2, box * 0.9, palette::leaf);
    double left = bx + box + 8, right = body.x + body.w - 10;
    TextStyle style { body.h * 0.4, true, palette::white, palette::darkChocolate, 2.5, right - left };
    drawText(cr, unescapeNewlines(e.param("text")), (left + right) / 2, body.y + body.h / 2, style);
}

// A round picture frame: a ring with a transparent middle (drawn over a friend's picture), or a
// filled rounded square behind it.
void frameRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    Colour colour = colourParam(e, "color", palette::gold);
    if (e.param("style") == "ring") {
        double ring = w * 0.09;
        roundedRect(cr, ring / 2 + 1, ring / 2 + 1, w - ring - 2, h - ring - 2, w * 0.2);
        setColour(cr, colour);
        cairo_set_line_width(cr, ring);
        cairo_stroke(cr);
        roundedRect(cr, ring / 2 + 1, ring / 2 + 1, w - ring - 2, h - ring - 2, w * 0.2);
        setColour(cr, colour.shade(-0.35));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    } else {
        roundedRect(cr, 2, 2, w - 4, h - 4, w * 0.18);
        fillVertical(cr, colour.shade(0.3), colour.shade(-0.1), 0, h);
        roundedRect(cr, 2, 2, w - 4, h - 4, w * 0.18);
        setColour(cr, palette::chocolate);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
}

// One digit for the achievement plaque: gold with a chocolate outline.
void digitRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    TextStyle style { h * 0.95, true, palette::gold, palette::darkChocolate, 4, w - 2, h - 2 };
    drawText(cr, e.param("digit", e.value), w / 2, h / 2, style);
}

// A picture that shows one icon on a transparent ground (row icons, badges).
void iconRecipe(Canvas& canvas, const ManifestEntry& e)
{
    double w = canvas.width(), h = canvas.height();
    drawIcon(canvas.cr(), e.param("icon"), w / 2, h / 2, std::min(w, h) * e.number("scale", 0.92),
             colourParam(e, "color", palette::chocolate));
}

// A row of the coin shop: a cream bar with an icon on the left and a caramel tag where the
// program writes the price in white; the title is written in brown on the cream part.
void shopRowRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    bool pressed = e.param("state") == "pressed";
    double y = pressed ? 4 : 0;
    roundedRect(cr, 2, 6, w - 4, h - 8, h * 0.25);
    setColour(cr, palette::chocolate.shade(-0.2));
    cairo_fill(cr);
    roundedRect(cr, 2, 2 + y, w - 4, h - 10, h * 0.25);
    Colour bar = pressed ? palette::cream.shade(-0.12) : palette::lightCream;
    fillVertical(cr, bar, bar.shade(-0.06), 0, h);
    roundedRect(cr, 2, 2 + y, w - 4, h - 10, h * 0.25);
    setColour(cr, palette::caramel);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // The price label begins at a third of the width less 50 in the row (the row stands 10 points
    // into its cell, where the label is placed at a third less 40): the tag starts early enough
    // that the text clears its rounded end.
    double tagLeft = w / 3 - 68, tagRight = w / 3 + 90;
    roundedRect(cr, tagLeft, 10 + y, tagRight - tagLeft, h - 26, (h - 26) / 2);
    fillVertical(cr, palette::caramel.shade(0.1), palette::milkChocolate, 10 + y, h - 16 + y);
    int coins = int(e.number("coins", 0));
    std::string icon = e.param("icon");
    if (coins > 0) {
        for (int i = 0; i < coins; ++i)
            drawCoin(cr, 40 + (i % 2) * 12, h / 2 + 14 - i * 9 + y - 4, 20);
    } else if (!icon.empty()) {
        drawIcon(cr, icon, 48, h / 2 + y - 4, h * 0.62, palette::strawberry);
    }
}

// A strawberry starburst badge with a short word, for discounted products.
void burstBadgeRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    star(cr, w / 2, h / 2, std::min(w, h) / 2 - 2, std::min(w, h) * 0.38, 14);
    setColour(cr, palette::strawberry);
    cairo_fill_preserve(cr);
    setColour(cr, palette::white);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    TextStyle style { h * 0.26, true, palette::white, palette::darkChocolate, 2, w * 0.62 };
    drawText(cr, unescapeNewlines(e.param("text", "SALE")), w / 2, h / 2, style);
}

} // namespace

void addWidgetRecipes(std::map<std::string, DrawRecipe>& recipes)
{
    recipes["button"] = buttonRecipe;
    recipes["panel"] = panelRecipe;
    recipes["strip"] = stripRecipe;
    recipes["hint"] = hintRecipe;
    recipes["text"] = textRecipe;
    recipes["checkbox"] = checkboxRecipe;
    recipes["toggle"] = toggleRecipe;
    recipes["frame"] = frameRecipe;
    recipes["digit"] = digitRecipe;
    recipes["icon"] = iconRecipe;
    recipes["shop_row"] = shopRowRecipe;
    recipes["burst_badge"] = burstBadgeRecipe;
}

} // namespace assetgen
