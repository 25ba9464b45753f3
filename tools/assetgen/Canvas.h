// Drawing helpers shared by every picture recipe: the palette, shapes and text set with Pango.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>

namespace assetgen {

struct Colour {
    double r = 0, g = 0, b = 0, a = 1;

    static constexpr Colour rgb(int red, int green, int blue, double alpha = 1.0)
    {
        return { red / 255.0, green / 255.0, blue / 255.0, alpha };
    }
    // Mixes towards white (amount > 0) or black (amount < 0); amount in -1..1.
    [[nodiscard]] Colour shade(double amount) const;
    [[nodiscard]] Colour withAlpha(double alpha) const { return { r, g, b, alpha }; }
};

// One palette for the whole game: warm chocolate browns, cream, gold coins and a strawberry accent.
namespace palette {
inline constexpr Colour darkChocolate = Colour::rgb(74, 37, 17);
inline constexpr Colour chocolate = Colour::rgb(107, 58, 30);
inline constexpr Colour milkChocolate = Colour::rgb(139, 90, 43);
inline constexpr Colour caramel = Colour::rgb(198, 134, 66);
inline constexpr Colour cream = Colour::rgb(255, 243, 214);
inline constexpr Colour lightCream = Colour::rgb(255, 250, 238);
inline constexpr Colour gold = Colour::rgb(245, 184, 0);
inline constexpr Colour darkGold = Colour::rgb(201, 138, 0);
inline constexpr Colour strawberry = Colour::rgb(232, 80, 106);
inline constexpr Colour mint = Colour::rgb(64, 178, 150);
inline constexpr Colour leaf = Colour::rgb(96, 170, 70);
inline constexpr Colour orange = Colour::rgb(245, 140, 30);
inline constexpr Colour stone = Colour::rgb(150, 140, 130);
inline constexpr Colour sky = Colour::rgb(90, 160, 220);
inline constexpr Colour white = Colour::rgb(255, 255, 255);
inline constexpr Colour black = Colour::rgb(0, 0, 0);
} // namespace palette

// Looks a colour up by its palette name ("chocolate", "gold", ...) or "#rrggbb".
// Returns false and leaves `out` unchanged for an unknown name.
[[nodiscard]] bool colourByName(const std::string& name, Colour& out);

// A transparent ARGB picture of a fixed pixel size with a cairo context and a Pango layout source.
// The design space is drawn at one pixel per point. Not shareable between threads.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    [[nodiscard]] cairo_t* cr() const { return context; }
    [[nodiscard]] cairo_surface_t* surface() const { return target; }
    [[nodiscard]] int width() const { return pixelWidth; }
    [[nodiscard]] int height() const { return pixelHeight; }

    // Writes the picture as PNG; false when the file cannot be written.
    [[nodiscard]] bool writePng(const std::string& path) const;

private:
    int pixelWidth;
    int pixelHeight;
    cairo_surface_t* target;
    cairo_t* context;
};

void setColour(cairo_t* cr, const Colour& c);
// Strokes the current path with round caps and joins.
void strokeWith(cairo_t* cr, const Colour& c, double width);
// Turns the two characters \n of a manifest parameter into a line break.
[[nodiscard]] std::string unescapeNewlines(const std::string& text);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void fillVertical(cairo_t* cr, const Colour& top, const Colour& bottom, double y0, double y1);
void circle(cairo_t* cr, double cx, double cy, double radius);
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points = 5, double rotation = 0);

struct TextStyle {
    double size = 24; // pixel height of the em box
    bool bold = true;
    Colour fill = palette::white;
    Colour outline = palette::darkChocolate;
    double outlineWidth = 0; // 0: no outline
    double maxWidth = 0; // 0: unlimited; otherwise the text shrinks to fit
    double maxHeight = 0; // 0: unlimited; wrapped text shrinks to fit
    bool wrap = false; // wrap at maxWidth instead of shrinking on one line
    const char* family = "DejaVu Sans";
    double anchorX = 0.5; // 0: the text starts at cx; 0.5: centred on cx
};

// Draws text centred vertically on cy, placed on cx by anchorX. Returns the width used.
double drawText(cairo_t* cr, const std::string& text, double cx, double cy, const TextStyle& style);

// A Pango layout from this thread's font set-up, matched to `cr`; the caller unrefs it.
PangoLayout* createLayout(cairo_t* cr);

// Makes text rendering independent of the desktop's settings: grey antialiasing, no hinting, and
// only the system's DejaVu Sans and DejaVu Sans Bold. Called once per thread before drawing text.
void prepareThreadFonts();

// Deterministic pseudo-random numbers for scenery placement (a 64-bit LCG; the same seed gives the
// same sequence on every machine).
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state(seed * 6364136223846793005ULL + 1442695040888963407ULL)
    {
    }
    std::uint32_t next();
    double uniform(double low, double high);

private:
    std::uint64_t state;
};

} // namespace assetgen
