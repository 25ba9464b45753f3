// Large pictures: the twenty chapter maps, screen backgrounds and tip pictures.
#include "MapPath.h"
#include "Recipes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace assetgen {

namespace {

// Paints whole-canvas pictures with plain functions over cairo, reached through the recipe map
// that is filled at the end. Each recipe reads its options from the manifest entry and paints back
// to front, so the order of the steps is part of the picture. The map recipe picks a look by
// number, and that number also seeds the scatter of hills and props. Road and package positions
// come from mapRoadX and mapPackageY, measured from the bottom and flipped just before drawing.
// Cairo keeps colour, line width and dash between calls, so a step must set or reset what it
// depends on.
enum class Prop { Tree, Pine, Flower, Lollipop, Cactus, Rock, Snowflake, Star, Cloud, Mushroom, Wave, Cupcake };

// The ground is a vertical gradient from top to bottom, hill is laid over it half transparent, and
// road fills the strip between the road's edges. The props are picked with next() % 3, so a change
// in their number must be made there too.
struct Theme {
    Colour top, bottom, hill, road;
    std::array<Prop, 3> props;
};

// One look per chapter picture; chapter c uses picture c mod 20.
const std::array<Theme, 20>& themes()
{
    // An entry's position is its theme number: it selects the colours and seeds the scatter, so
    // inserting or reordering entries changes the picture each number gives. The size is repeated
    // as % 20 in chapterMapRecipe, and the two must change together. The list is built on the
    // first call and lives until the program ends, so references to its entries stay valid.
    static const std::array<Theme, 20> list = { {
        { Colour::rgb(120, 190, 110),
          Colour::rgb(170, 215, 120),
          Colour::rgb(90, 160, 80),
          palette::cream,
          { Prop::Tree, Prop::Flower, Prop::Mushroom } },
        { Colour::rgb(150, 205, 120),
          Colour::rgb(205, 230, 150),
          Colour::rgb(110, 175, 90),
          palette::cream,
          { Prop::Tree, Prop::Pine, Prop::Flower } },
        { Colour::rgb(250, 190, 205),
          Colour::rgb(255, 225, 230),
          Colour::rgb(240, 150, 175),
          palette::lightCream,
          { Prop::Lollipop, Prop::Cupcake, Prop::Cloud } },
        { Colour::rgb(235, 195, 130),
          Colour::rgb(250, 225, 170),
          Colour::rgb(215, 165, 100),
          palette::lightCream,
          { Prop::Cactus, Prop::Rock, Prop::Star } },
        { Colour::rgb(130, 205, 200),
          Colour::rgb(190, 235, 225),
          Colour::rgb(90, 180, 175),
          palette::cream,
          { Prop::Wave, Prop::Rock, Prop::Cloud } },
        { Colour::rgb(225, 150, 80),
          Colour::rgb(245, 200, 120),
          Colour::rgb(200, 115, 60),
          palette::cream,
          { Prop::Tree, Prop::Mushroom, Prop::Rock } },
        { Colour::rgb(200, 225, 245),
          Colour::rgb(240, 248, 255),
          Colour::rgb(170, 200, 230),
          palette::caramel.shade(0.4),
          { Prop::Pine, Prop::Snowflake, Prop::Rock } },
        { Colour::rgb(60, 60, 120),
          Colour::rgb(110, 90, 160),
          Colour::rgb(50, 45, 100),
          palette::gold.shade(0.5),
          { Prop::Star, Prop::Cloud, Prop::Mushroom } },
        { Colour::rgb(120, 190, 235),
          Colour::rgb(250, 225, 160),
          Colour::rgb(240, 205, 130),
          palette::lightCream,
          { Prop::Wave, Prop::Cloud, Prop::Star } },
        { Colour::rgb(190, 160, 220),
          Colour::rgb(225, 205, 240),
          Colour::rgb(160, 125, 200),
          palette::lightCream,
          { Prop::Flower, Prop::Cloud, Prop::Lollipop } },
        { Colour::rgb(150, 95, 60),
          Colour::rgb(200, 140, 90),
          Colour::rgb(120, 70, 40),
          palette::cream,
          { Prop::Cupcake, Prop::Rock, Prop::Mushroom } },
        { Colour::rgb(170, 215, 95),
          Colour::rgb(220, 240, 140),
          Colour::rgb(130, 185, 70),
          palette::cream,
          { Prop::Flower, Prop::Tree, Prop::Cloud } },
        { Colour::rgb(255, 205, 150),
          Colour::rgb(255, 235, 200),
          Colour::rgb(245, 170, 110),
          palette::lightCream,
          { Prop::Cupcake, Prop::Lollipop, Prop::Star } },
        { Colour::rgb(90, 150, 110),
          Colour::rgb(140, 190, 140),
          Colour::rgb(60, 120, 85),
          palette::cream,
          { Prop::Pine, Prop::Rock, Prop::Mushroom } },
        { Colour::rgb(110, 170, 225),
          Colour::rgb(175, 215, 245),
          Colour::rgb(80, 140, 200),
          palette::lightCream,
          { Prop::Wave, Prop::Snowflake, Prop::Cloud } },
        { Colour::rgb(235, 120, 110),
          Colour::rgb(250, 185, 150),
          Colour::rgb(215, 90, 85),
          palette::lightCream,
          { Prop::Lollipop, Prop::Star, Prop::Flower } },
        { Colour::rgb(215, 200, 120),
          Colour::rgb(240, 230, 170),
          Colour::rgb(190, 170, 90),
          palette::lightCream,
          { Prop::Cactus, Prop::Flower, Prop::Rock } },
        { Colour::rgb(80, 110, 160),
          Colour::rgb(140, 170, 210),
          Colour::rgb(60, 90, 140),
          palette::cream,
          { Prop::Snowflake, Prop::Pine, Prop::Star } },
        { Colour::rgb(245, 175, 200),
          Colour::rgb(200, 230, 160),
          Colour::rgb(225, 140, 170),
          palette::lightCream,
          { Prop::Flower, Prop::Cupcake, Prop::Tree } },
        { Colour::rgb(105, 70, 50),
          Colour::rgb(175, 120, 80),
          Colour::rgb(80, 50, 35),
          palette::gold.shade(0.55),
          { Prop::Star, Prop::Cupcake, Prop::Lollipop } },
    } };
    return list;
}

// Draws one prop around (x, y) on a 100-unit grid where negative y points up; at s = 50 the tree's
// 16-wide trunk comes out 8 wide. The outer save and restore keep the scale, line widths and round
// caps from reaching the caller. Only the flower takes a number from random, and because the
// caller shares that generator, a flower shifts the draws that follow it.
void drawProp(cairo_t* cr, Prop prop, double x, double y, double s, Random& random)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, s / 100, s / 100);
    switch (prop) {
    case Prop::Tree:
        cairo_rectangle(cr, -8, 0, 16, 40);
        setColour(cr, palette::milkChocolate);
        cairo_fill(cr);
        circle(cr, 0, -14, 34);
        circle(cr, -24, 4, 24);
        circle(cr, 24, 4, 24);
        setColour(cr, Colour::rgb(60, 140, 60));
        cairo_fill(cr);
        circle(cr, -10, -26, 10);
        setColour(cr, Colour::rgb(120, 190, 100));
        cairo_fill(cr);
        break;
    case Prop::Pine:
        cairo_rectangle(cr, -7, 20, 14, 24);
        setColour(cr, palette::milkChocolate);
        cairo_fill(cr);
        // Three overlapping triangles, each lower and wider: tips at -50, -28 and -6, half widths
        // 34, 40 and 46. They all run the same way round, so cairo's default winding rule fills
        // the overlaps solid.
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, 0, -50 + i * 22);
            cairo_line_to(cr, 34 + i * 6, -10 + i * 20);
            cairo_line_to(cr, -34 - i * 6, -10 + i * 20);
            cairo_close_path(cr);
        }
        setColour(cr, Colour::rgb(40, 110, 70));
        cairo_fill(cr);
        break;
    case Prop::Flower: {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 0, 40);
        setColour(cr, Colour::rgb(70, 150, 60));
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
        static const Colour petals[]
            = { palette::strawberry, palette::gold, palette::white, Colour::rgb(170, 120, 220) };
        // The 4 must match the number of petal colours.
        setColour(cr, petals[random.next() % 4]);
        for (int i = 0; i < 6; ++i)
            circle(cr, 16 * std::cos(i * M_PI / 3), 16 * std::sin(i * M_PI / 3), 12);
        cairo_fill(cr);
        circle(cr, 0, 0, 10);
        setColour(cr, palette::gold.shade(-0.1));
        cairo_fill(cr);
        break;
    }
    case Prop::Lollipop:
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 0, 48);
        setColour(cr, palette::white);
        cairo_set_line_width(cr, 7);
        cairo_stroke(cr);
        circle(cr, 0, -14, 28);
        setColour(cr, palette::strawberry);
        cairo_fill(cr);
        cairo_arc(cr, 0, -14, 16, 0, 4 * M_PI);
        setColour(cr, palette::white);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
        break;
    case Prop::Cactus:
        roundedRect(cr, -12, -40, 24, 84, 12);
        roundedRect(cr, -36, -16, 14, 36, 7);
        roundedRect(cr, 22, -26, 14, 32, 7);
        cairo_rectangle(cr, -30, 10, 20, 10);
        cairo_rectangle(cr, 10, 0, 20, 10);
        setColour(cr, Colour::rgb(80, 150, 80));
        cairo_fill(cr);
        break;
    case Prop::Rock:
        cairo_move_to(cr, -40, 20);
        cairo_curve_to(cr, -40, -20, -10, -30, 10, -24);
        cairo_curve_to(cr, 36, -18, 44, 0, 40, 20);
        cairo_close_path(cr);
        fillVertical(cr, Colour::rgb(180, 170, 160), Colour::rgb(120, 110, 105), -30, 20);
        break;
    case Prop::Snowflake:
        // Cairo transforms points as they are added, and the path survives a restore. So the three
        // spokes, turned 60 degrees apart, gather in one path and are stroked together after the
        // loop.
        for (int i = 0; i < 3; ++i) {
            cairo_save(cr);
            cairo_rotate(cr, i * M_PI / 3);
            cairo_move_to(cr, 0, -30);
            cairo_line_to(cr, 0, 30);
            cairo_restore(cr);
        }
        setColour(cr, palette::white);
        cairo_set_line_width(cr, 6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        break;
    case Prop::Star:
        star(cr, 0, 0, 24, 10);
        setColour(cr, palette::gold.shade(0.3));
        cairo_fill(cr);
        break;
    case Prop::Cloud:
        // The puffs and the flat base share one fill; filled one by one, the translucent white
        // would show brighter where they overlap.
        circle(cr, -22, 4, 20);
        circle(cr, 0, -8, 26);
        circle(cr, 24, 4, 18);
        cairo_rectangle(cr, -22, 4, 46, 18);
        setColour(cr, palette::white.withAlpha(0.85));
        cairo_fill(cr);
        break;
    case Prop::Mushroom:
        cairo_rectangle(cr, -9, 0, 18, 26);
        setColour(cr, palette::lightCream);
        cairo_fill(cr);
        // With y pointing down, the angles from pi to two pi run over the top, and closing the
        // path gives the cap its flat underside.
        cairo_arc(cr, 0, 2, 30, M_PI, 2 * M_PI);
        cairo_close_path(cr);
        setColour(cr, palette::strawberry);
        cairo_fill(cr);
        circle(cr, -12, -12, 5);
        circle(cr, 10, -16, 6);
        setColour(cr, palette::white);
        cairo_fill(cr);
        break;
    case Prop::Wave:
        // Two rows 16 units apart, each of four arches 22 wide, running from -44 to 44. Both
        // control points lie 10 above the row, which lifts an arch by 7.5 at its middle.
        for (int i = 0; i < 2; ++i) {
            cairo_move_to(cr, -44, i * 16);
            for (int k = 0; k < 4; ++k)
                cairo_curve_to(cr, -44 + k * 22 + 6, -10 + i * 16, -44 + k * 22 + 16, -10 + i * 16, -44 + (k + 1) * 22,
                               i * 16);
        }
        setColour(cr, palette::white.withAlpha(0.8));
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        break;
    case Prop::Cupcake:
        cairo_move_to(cr, -26, 0);
        cairo_line_to(cr, 26, 0);
        cairo_line_to(cr, 18, 34);
        cairo_line_to(cr, -18, 34);
        cairo_close_path(cr);
        setColour(cr, palette::caramel);
        cairo_fill(cr);
        circle(cr, -14, -4, 16);
        circle(cr, 14, -4, 16);
        circle(cr, 0, -18, 18);
        setColour(cr, Colour::rgb(255, 200, 215));
        cairo_fill(cr);
        circle(cr, 0, -36, 7);
        setColour(cr, palette::strawberry);
        cairo_fill(cr);
        break;
    }
    cairo_restore(cr);
}

// cairo's y grows downwards; the map's coordinates count from the bottom.
double down(double yFromBottom)
{
    // So down(0) is the bottom edge of the picture and down(mapHeight) is the top edge, 0.
    return mapHeight - yFromBottom;
}

// Only adds the road's centre line to the path, as short straight pieces 4 units apart; the caller
// strokes it. A cairo stroke uses up the path, which is why each layer of the road calls this
// again.
void roadPath(cairo_t* cr)
{
    cairo_move_to(cr, mapRoadX(0), down(0));
    for (double y = 4; y <= mapHeight; y += 4)
        cairo_line_to(cr, mapRoadX(y), down(y));
}

void chapterMapRecipe(Canvas& canvas, const ManifestEntry& e)
{
    // The ground and hills use the canvas height while the road, props and package use mapHeight,
    // so the entry's height has to equal mapHeight for them to line up.
    cairo_t* cr = canvas.cr();
    // Numbers past the list wrap round, so theme 23 gives look 3; an entry without a theme gets
    // look 0.
    int index = int(e.number("theme", 0)) % 20;
    const Theme& theme = themes()[size_t(index)];
    double w = canvas.width(), h = canvas.height();
    cairo_rectangle(cr, 0, 0, w, h);
    fillVertical(cr, theme.top, theme.bottom, 0, h);

    // The seed depends on the index alone (17 for look 0, 7936 for look 1), which ties the layout
    // to the theme. Hills and props draw from this one sequence, so an extra draw anywhere moves
    // everything placed after it.
    Random random(std::uint64_t(index) * 7919 + 17);
    // Soft hills along both edges.
    for (double y = 120; y < h; y += 260) {
        // Hills alternate sides: y = 120 gives the left edge, 380 the right, 640 the left again.
        // Centres lie 40 outside the canvas, so a radius of 150 to 210 reaches 110 to 170 into the
        // picture.
        double side = (int(y / 260) % 2) ? w + 40 : -40;
        cairo_save(cr);
        cairo_translate(cr, side, y + random.uniform(-40, 40));
        cairo_scale(cr, 1.0, 0.7);
        circle(cr, 0, 0, random.uniform(150, 210));
        cairo_restore(cr);
        setColour(cr, theme.hill.withAlpha(0.55));
        cairo_fill(cr);
    }
    // Scenery away from the road, the package and the helper strip at the top.
    for (int attempt = 0; attempt < 400; ++attempt) {
        // The 400 are tries, not props: a rejected spot is dropped without a replacement.
        // Position, prop and size are drawn before the test, so a rejected try uses up its numbers
        // too. Props are not tested against each other and may overlap.
        double x = random.uniform(20, w - 20);
        double y = random.uniform(30, mapHeight - 40);
        Prop prop = theme.props[random.next() % 3];
        double size = random.uniform(46, 80);
        // The gap grows with the prop: size 60 needs 120 from the centre line at its own height.
        // The checks 40 above and below catch a bend that would bring the road under the prop's
        // top or foot.
        bool nearRoad = std::fabs(x - mapRoadX(y)) < 90 + size / 2 || std::fabs(x - mapRoadX(y + 40)) < 90
            || std::fabs(x - mapRoadX(y - 40)) < 90;
        // y counts from the bottom here, so this drops everything from 110 below the package's
        // centre up to the top edge, which leaves the 90-radius plate clear.
        bool nearTop = y > mapPackageY - 110;
        if (nearRoad || nearTop)
            continue;
        drawProp(cr, prop, x, down(y), size, random);
    }
    // The road: a chocolate edge, the theme's fill and a dashed middle line.
    roadPath(cr);
    setColour(cr, palette::milkChocolate);
    // The 52-wide fill laid over this 64-wide stroke leaves an edge of 6 on either side. The cap
    // and join set here also hold for the two strokes that follow; the round join smooths the
    // corners between the short pieces.
    cairo_set_line_width(cr, 64);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    roadPath(cr);
    setColour(cr, theme.road);
    cairo_set_line_width(cr, 52);
    cairo_stroke(cr);
    roadPath(cr);
    static const double dash[] = { 18, 22 };
    // Dashes of 18 with gaps of 22; the butt cap set above keeps them at exactly that length.
    cairo_set_dash(cr, dash, 2, 0);
    setColour(cr, palette::caramel.withAlpha(0.8));
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    // Back to a solid line, or the gold rim of the plate below would come out dashed.
    cairo_set_dash(cr, nullptr, 0, 0);

    // The chapter's package on a round plate where the road ends, and a banner for the helpers.
    circle(cr, w / 2, down(mapPackageY) + 10, 92);
    setColour(cr, palette::darkChocolate.withAlpha(0.25));
    cairo_fill(cr);
    circle(cr, w / 2, down(mapPackageY), 90);
    setColour(cr, palette::lightCream);
    // Keeps the circle so that the rim can be stroked on it. The rim is 8 wide and centred on the
    // radius, so it reaches out to 94.
    cairo_fill_preserve(cr);
    setColour(cr, palette::gold);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    drawGiftBox(cr, w / 2 - 62, down(mapPackageY) - 58, 124, 112, palette::chocolate, palette::gold);
    // The banner is centred 78 below the top edge: down(mapHeight - 78) is 78, so it covers y from
    // 3 to 153.
    roundedRect(cr, w / 2 - 150, down(mapHeight - 78) - 75, 300, 150, 40);
    setColour(cr, palette::white.withAlpha(0.35));
    cairo_fill(cr);
}

// Screen backdrops. "style": plain (cream with faint chocolate squares and a dripping top),
// event (the same, strawberry with confetti), burst (gold rays).
void backdropRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    std::string style = e.param("style", "plain");
    // Burst is a complete picture and returns early, so the squares, confetti and drips below
    // never apply to it. A style that is neither burst nor event is drawn as plain.
    if (style == "burst") {
        cairo_rectangle(cr, 0, 0, w, h);
        fillVertical(cr, palette::gold.shade(0.55), palette::caramel.shade(0.3), 0, h);
        // The radius is the canvas diagonal, so the curved ends of the rays fall outside the
        // picture whatever its shape.
        double cx = w / 2, cy = h * 0.42, r = std::hypot(w, h);
        // Each wedge spans 15 degrees and every second one is left out, giving twelve rays with
        // equal gaps.
        for (int i = 0; i < 24; i += 2) {
            cairo_move_to(cr, cx, cy);
            cairo_arc(cr, cx, cy, r, i * M_PI / 12, (i + 1) * M_PI / 12);
            cairo_close_path(cr);
        }
        setColour(cr, palette::white.withAlpha(0.22));
        cairo_fill(cr);
        return;
    }
    Colour top = style == "event" ? palette::strawberry.shade(0.55) : palette::cream;
    Colour bottom = style == "event" ? palette::strawberry.shade(0.3) : palette::caramel.shade(0.45);
    cairo_rectangle(cr, 0, 0, w, h);
    fillVertical(cr, top, bottom, 0, h);
    setColour(cr, palette::chocolate.withAlpha(0.06));
    // Rows are 80 apart and every other row is shifted by 40: y = 40 starts at x = 0, y = 120 at x
    // = 40. Running on to w + 40 includes squares cut by the right edge.
    for (double y = 40; y < h; y += 80)
        for (double x = (int(y / 80) % 2) ? 40 : 0; x < w + 40; x += 80)
            roundedRect(cr, x - 18, y - 18, 36, 36, 8);
    cairo_fill(cr);
    if (style == "event") {
        Random random(11);
        static const Colour confetti[] = { palette::gold, palette::white, palette::mint, palette::orange };
        for (int i = 0; i < 90; ++i) {
            setColour(cr, confetti[i % 4].withAlpha(0.8));
            cairo_save(cr);
            cairo_translate(cr, random.uniform(0, w), random.uniform(0, h));
            // Half a turn covers every slant, since a rectangle looks the same after 180 degrees.
            cairo_rotate(cr, random.uniform(0, M_PI));
            cairo_rectangle(cr, -6, -3, 12, 6);
            cairo_restore(cr);
            cairo_fill(cr);
        }
    }
    if (e.param("drips", "yes") == "yes") {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 0, 24);
        // A generator of its own, so the drips do not depend on whether confetti was drawn before.
        Random random(5);
        // Each drip is 64 wide and made of two curves, down from 24 to its depth and back to 24,
        // so neighbours meet smoothly. The last may run past the edge: a width of 720 takes twelve
        // drips and ends at 768, outside the canvas.
        for (double x = 0; x < w; x += 64) {
            double depth = random.uniform(34, 70);
            cairo_curve_to(cr, x + 12, 24, x + 18, depth, x + 32, depth);
            cairo_curve_to(cr, x + 46, depth, x + 52, 24, x + 64, 24);
        }
        cairo_line_to(cr, w, 0);
        cairo_close_path(cr);
        setColour(cr, palette::chocolate);
        cairo_fill(cr);
    }
}

// A full tip picture: a title band, a large illustration and a sentence, on a cream card.
void tipRecipe(Canvas& canvas, const ManifestEntry& e)
{
    cairo_t* cr = canvas.cr();
    double w = canvas.width(), h = canvas.height();
    // The shadow goes first, 2 to the right of the card and 6 lower, so only its rim shows once
    // the card covers it.
    roundedRect(cr, 6, 10, w - 12, h - 16, 36);
    setColour(cr, palette::black.withAlpha(0.3));
    cairo_fill(cr);
    roundedRect(cr, 4, 4, w - 12, h - 16, 36);
    fillVertical(cr, palette::lightCream, palette::cream.shade(-0.08), 0, h);
    roundedRect(cr, 4, 4, w - 12, h - 16, 36);
    setColour(cr, palette::chocolate);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    cairo_save(cr);
    roundedRect(cr, 4, 4, w - 12, h - 16, 36);
    // Cuts the square-cornered band to the card's rounded outline; the restore lifts the clip
    // before the text and picture are drawn.
    cairo_clip(cr);
    // A fifth of the height up to 110: a 400-high card gets 80, an 800-high one 110. The sizes
    // below derive from the band or from the space left under it.
    double band = std::min(110.0, h * 0.2);
    cairo_rectangle(cr, 0, 0, w, band);
    fillVertical(cr, colourParam(e, "color", palette::strawberry).shade(0.2),
                 colourParam(e, "color", palette::strawberry).shade(-0.1), 0, band);
    cairo_restore(cr);
    TextStyle title { band * 0.5, true, palette::white, palette::darkChocolate, 4, w - 80 };
    drawText(cr, unescapeNewlines(e.param("title")), w / 2, band * 0.55, title);
    std::string icon = e.param("icon");
    double rest = h - band;
    // With h = 600 the band is 110 and 490 remain: the picture is centred near 277 and 245 high,
    // so it ends near 399, while the sentence sits at about 507.
    double iconCentre = band + rest * 0.34;
    double iconSize = rest * 0.5;
    if (icon == "coins") {
        // Five overlapping coins, spaced evenly about the middle, with the second and fourth
        // raised. Later coins lie over earlier ones.
        for (int i = 0; i < 5; ++i)
            drawCoin(cr, w / 2 - iconSize * 0.48 + i * iconSize * 0.24,
                     iconCentre + iconSize * 0.1 - (i % 2) * iconSize * 0.2, iconSize * 0.25);
    } else {
        // A name drawIcon does not know paints nothing, leaving the picture's space empty while
        // the title and sentence still appear.
        drawIcon(cr, icon, w / 2, iconCentre, iconSize, palette::chocolate);
    }
    TextStyle body { std::min(38.0, rest * 0.1), true, palette::darkChocolate, palette::white, 0, w - 70, rest * 0.3 };
    body.wrap = true;
    drawText(cr, unescapeNewlines(e.param("text")), w / 2, h - rest * 0.19, body);
}

} // namespace

void addSceneryRecipes(std::map<std::string, DrawRecipe>& recipes)
{
    // The keys are the names used in the manifest's recipe column. Assigning through [] replaces
    // an entry already stored under the same name, so names must differ between families.
    recipes["chapter_map"] = chapterMapRecipe;
    recipes["backdrop"] = backdropRecipe;
    recipes["tip"] = tipRecipe;
}

} // namespace assetgen
