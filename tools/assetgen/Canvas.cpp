/*
 * Draws shapes and text with cairo and Pango onto an in-memory picture that can be written as PNG.
 * The shape functions only add to the current path; strokeWith and fillVertical paint that path
 * and clear it, so each shape is built first and painted after. Text goes through a Pango context
 * of its own for each thread, made on first use, while all threads share one font configuration.
 * Random is separate from the drawing and turns a seed into a repeatable series of numbers.
 */
#include "Canvas.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

namespace assetgen {

namespace {

// The fonts every picture may use, by file, so that a machine with more fonts installed draws the
// same pixels. Pictures carry English only; the Chinese texts are labels the game sets itself.
constexpr const char* fontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// Built once, whichever thread comes first, and kept until the process ends because the threads'
// font maps use it. FcConfigCreate starts empty instead of loading the system's configuration, so
// only the files listed above can be matched.
FcConfig* sharedFontConfig()
{
    static std::once_flag once;
    static FcConfig* config = nullptr;
    std::call_once(once, [] {
        config = FcConfigCreate();
        for (const char* file : fontFiles)
            FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file));
        FcConfigBuildFonts(config);
    });
    return config;
}

// Both pointers stay null until prepareThreadFonts runs in this thread, hence the checks when the
// thread ends.
struct ThreadFonts {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    ~ThreadFonts()
    {
        if (context)
            g_object_unref(context);
        if (fontMap)
            g_object_unref(fontMap);
    }
};

thread_local ThreadFonts threadFonts;

// Prepares the fonts if the thread has not done so, so text still comes out right when nobody
// called prepareThreadFonts beforehand.
PangoContext* fontContext()
{
    if (!threadFonts.context)
        prepareThreadFonts();
    return threadFonts.context;
}

} // namespace

void prepareThreadFonts()
{
    // Makes further calls in the same thread free of effect, so the existing map and context are
    // neither replaced nor leaked.
    if (threadFonts.context)
        return;
    // The FreeType kind is requested explicitly because the next call needs a fontconfig-based map
    // to take the private configuration.
    threadFonts.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(threadFonts.fontMap), sharedFontConfig());
    threadFonts.context = pango_font_map_create_context(threadFonts.fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // Without hinting and rounding, glyph widths grow in proportion to the font size, so the steps
    // by which drawText shrinks a text change its width evenly.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(threadFonts.context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(threadFonts.context, FALSE);
}

PangoLayout* createLayout(cairo_t* cr)
{
    PangoContext* context = fontContext();
    // The thread's layouts share one context, so it has to be matched to this cr's transformation
    // and settings before the layout is made.
    pango_cairo_update_context(cr, context);
    return pango_layout_new(context);
}

Colour Colour::shade(double amount) const
{
    // Moves each channel a fraction of the way to 1 or to 0: 0.4 becomes 0.7 with amount 0.5 and
    // 0.2 with amount -0.5. Alpha is left as it is.
    auto mix = [amount](double v) { return amount >= 0 ? v + (1 - v) * amount : v * (1 + amount); };
    return { mix(r), mix(g), mix(b), a };
}

bool colourByName(const std::string& name, Colour& out)
{
    static const std::map<std::string, Colour> named = {
        { "darkChocolate", palette::darkChocolate },
        { "chocolate", palette::chocolate },
        { "milkChocolate", palette::milkChocolate },
        { "caramel", palette::caramel },
        { "cream", palette::cream },
        { "lightCream", palette::lightCream },
        { "gold", palette::gold },
        { "darkGold", palette::darkGold },
        { "strawberry", palette::strawberry },
        { "mint", palette::mint },
        { "leaf", palette::leaf },
        { "orange", palette::orange },
        { "stone", palette::stone },
        { "sky", palette::sky },
        { "white", palette::white },
        { "black", palette::black },
    };
    if (auto it = named.find(name); it != named.end()) {
        out = it->second;
        return true;
    }
    unsigned red = 0, green = 0, blue = 0;
    // The length check turns away short forms such as "#fff", and all three pairs must be read
    // before out is touched. "#ff8000" gives 255, 128 and 0.
    if (name.size() == 7 && name[0] == '#' && std::sscanf(name.c_str() + 1, "%2x%2x%2x", &red, &green, &blue) == 3) {
        out = Colour::rgb(int(red), int(green), int(blue));
        return true;
    }
    return false;
}

// Members are initialised in the order the class declares them, so target must stay declared
// before context, which is created from it.
Canvas::Canvas(int width, int height)
    : pixelWidth(width)
    , pixelHeight(height)
    , target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
    , context(cairo_create(target))
{
    cairo_set_antialias(context, CAIRO_ANTIALIAS_GRAY);
}

Canvas::~Canvas()
{
    cairo_destroy(context);
    cairo_surface_destroy(target);
}

// A surface that is already in an error state makes the write report that error, so false does not
// always mean a bad path.
bool Canvas::writePng(const std::string& path) const
{
    cairo_surface_flush(target);
    return cairo_surface_write_to_png(target, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t* cr, const Colour& c)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// The stroke uses up the path, so a shape that also needs filling must be filled first with its
// path preserved. Colour, width, cap and join stay set on cr afterwards.
void strokeWith(cairo_t* cr, const Colour& c, double width)
{
    setColour(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

std::string unescapeNewlines(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks one character ahead only when there is one, so a backslash at the very end is
        // copied as it is. The extra step of i skips the letter n.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    // Keeps opposite corners from overlapping: a box of 100 by 20 with radius 30 gets radius 10
    // and so has fully round ends.
    radius = std::min({ radius, w / 2, h / 2 });
    // Starts afresh so that cairo draws no line from an earlier point to the first arc. The four
    // arcs run clockwise from the top right, and cairo adds the straight sides between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The colours belong to y0 and y1, not to the shape's edges; parts above or below that span take
// the nearer end colour. cairo_set_source holds its own reference, so the pattern can be released
// here.
void fillVertical(cairo_t* cr, const Colour& top, const Colour& bottom, double y0, double y1)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(gradient, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, gradient);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(gradient);
    cairo_new_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double radius)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_close_path(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation)
{
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // The corners alternate between outer and inner radius, half a point apart. With 5 points
        // the step is 36 degrees, and since y grows downwards, starting at -90 degrees puts the
        // first tip straight up.
        double angle = rotation - M_PI / 2 + i * M_PI / points;
        double radius = (i % 2 == 0) ? outer : inner;
        cairo_line_to(cr, cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    cairo_close_path(cr);
}

double drawText(cairo_t* cr, const std::string& text, double cx, double cy, const TextStyle& style)
{
    PangoLayout* layout = createLayout(cr);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);

    double size = style.size;
    PangoRectangle ink {}, logical {};
    // Measures, then shrinks by 6 percent until the text fits. Below size 6 it gives up and draws
    // the text even if it is still too large: from 24 that takes 23 steps, ending near 5.8.
    for (int attempt = 0; attempt < 40; ++attempt) {
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, style.family);
        pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        if (style.wrap && style.maxWidth > 0) {
            pango_layout_set_width(layout, int(style.maxWidth * PANGO_SCALE));
            // Lines break only between words, so one word wider than maxWidth still counts as too
            // wide and makes the text shrink.
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        }
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        bool tooWide = style.maxWidth > 0 && logical.width > style.maxWidth;
        bool tooTall = style.maxHeight > 0 && logical.height > style.maxHeight;
        if ((!tooWide && !tooTall) || size < 6)
            break;
        size *= 0.94;
    }

    cairo_save(cr);
    // Takes off the layout's own offset, which is not zero when lines are centred in a set width.
    // Text 120 wide in a width of 200 has logical.x 40, so for cx 100 the layout starts at 100 -
    // 60 - 40 = 0 and the text spans 40 to 160.
    cairo_move_to(cr, cx - logical.width * style.anchorX - logical.x, cy - logical.height / 2.0 - logical.y);
    pango_cairo_layout_path(cr, layout);
    if (style.outlineWidth > 0) {
        setColour(cr, style.outline);
        // A stroke lies half inside the glyph, where the fill then covers it. Doubling the width
        // leaves the requested amount visible outside: 3 is stroked as 6. The path is preserved
        // because the fill still needs it.
        cairo_set_line_width(cr, style.outlineWidth * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    setColour(cr, style.fill);
    cairo_fill(cr);
    cairo_restore(cr);
    g_object_unref(layout);
    // The width after any shrinking, without the outline.
    return logical.width;
}

std::uint32_t Random::next()
{
    // The unsigned product wraps at 64 bits by design. The shift keeps the upper 31 bits, as the
    // low bits of such a generator repeat after short periods.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return std::uint32_t(state >> 33);
}

// Dividing a 31-bit number by 2 to the power 31 gives a fraction from 0 up to but not including 1,
// so a draw of 1073741824 between 10 and 20 yields 15. Each call uses up one number, so an extra
// call shifts all the values drawn after it.
double Random::uniform(double low, double high)
{
    return low + (high - low) * (next() / double(1U << 31));
}

} // namespace assetgen
