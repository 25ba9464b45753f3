// Files that are not pictures: synthesized sound effects (MP3), the bitmap font of the map's
// numbers (text font description and its page picture) and the map's layout file.
#include "MapPath.h"
#include "Recipes.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace assetgen {

namespace {

// Samples per second, used both to turn a sample index into time and as the encoder's input and
// output rate. Changing it keeps pitch and length, because the synth functions compute t as i /
// sampleRate; 0.06 s is 2646 samples here.
constexpr int sampleRate = 44100;

// The error text is set only on failure. The folder of the path must already exist; produce
// creates it before it calls a file recipe.
bool writeFile(const std::string& path, const void* data, size_t size, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    // A stream that failed to open ignores the write and stays in its failed state, so this one
    // test covers both steps.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Noise from the deterministic generator, in -1..1.
struct Noise {
    // The fixed seed makes each new Noise repeat the same sequence. Each synth function builds its
    // own, so a sound does not depend on which others were made before it.
    Random random { 99 };
    double operator()() { return random.uniform(-1, 1); }
};

std::vector<float> synthClick()
{
    std::vector<float> s(size_t(sampleRate * 0.06), 0.f);
    Noise noise;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / sampleRate;
        // The tone fades with a time constant of 8 ms and the noise with 3 ms, so the noise is
        // heard only at the onset. The two peaks add up to at most 0.6 + 0.35 = 0.95, which is why
        // no clamp is needed.
        s[i]
            = float(0.6 * std::sin(2 * M_PI * 1800 * t) * std::exp(-t / 0.008) + 0.35 * noise() * std::exp(-t / 0.003));
    }
    return s;
}

std::vector<float> synthBite()
{
    std::vector<float> s(size_t(sampleRate * 0.32), 0.f);
    Noise noise;
    const double starts[] = { 0.0, 0.09, 0.17 };
    // Filter memory carried from one sample to the next, so the samples have to be computed in
    // order and the noise drawn once for each.
    double low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / sampleRate;
        double crunch = 0;
        // Three bursts overlap, each starting at its own time and fading within about 25 ms; the
        // later two are weaker. At t = 0.1 the first has fallen to exp(-4), about 0.02, while the
        // second is at 0.7 * exp(-0.4), about 0.47.
        for (double start : starts)
            if (t >= start)
                crunch += std::exp(-(t - start) / 0.025) * (start == 0 ? 1.0 : 0.7);
        // A one-pole low-pass keeps the crunch warm rather than hissing.
        low += 0.35 * (noise() - low);
        double thump = 0.5 * std::sin(2 * M_PI * 110 * t) * std::exp(-t / 0.04);
        // Near the start the crunch can reach 0.8 and the thump 0.5, together more than full
        // scale, hence the clamp.
        s[i] = float(std::clamp(0.8 * low * crunch + thump, -1.0, 1.0));
    }
    return s;
}

std::vector<float> synthFanfare()
{
    const double notes[] = { 523.25, 659.25, 783.99, 1046.5 };
    const double starts[] = { 0.0, 0.14, 0.28, 0.42 };
    std::vector<float> s(size_t(sampleRate * 1.3), 0.f);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / sampleRate;
        double v = 0;
        // Notes are added rather than replaced, so earlier ones ring on under later ones. Each
        // runs on its own time u, which starts its sine at phase zero.
        for (int n = 0; n < 4; ++n) {
            if (t < starts[n])
                continue;
            double u = t - starts[n];
            double decay = std::exp(-u / (n == 3 ? 0.35 : 0.18));
            // The 5 ms ramp lets a note rise from silence instead of jumping in with an audible
            // click.
            double attack = std::min(1.0, u / 0.005);
            v += attack * decay * (std::sin(2 * M_PI * notes[n] * u) + 0.3 * std::sin(4 * M_PI * notes[n] * u));
        }
        // The factor 0.32 leaves room for the overlap. When the fourth note starts, the decays are
        // about 1, 0.46, 0.21 and 0.10, in sum 1.77; with the 0.3 overtone that is at most 2.30,
        // and 0.32 * 2.30 is about 0.74.
        s[i] = float(std::clamp(0.32 * v, -1.0, 1.0));
    }
    return s;
}

// Encodes mono samples as a constant-bit-rate MP3 without tags, so the bytes depend only on the
// samples.
bool encodeMp3(const std::vector<float>& samples, const std::string& path, std::string& error)
{
    lame_t lame = lame_init();
    if (!lame) {
        error = "cannot start the MP3 encoder";
        return false;
    }
    // The guard closes the encoder on each return below, including the error paths.
    std::unique_ptr<lame_global_flags, int (*)(lame_t)> guard(lame, lame_close);
    lame_set_num_channels(lame, 1);
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_out_samplerate(lame, sampleRate);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 96);
    lame_set_VBR(lame, vbr_off);
    lame_set_quality(lame, 2);
    // With this tag on, LAME reserves a frame at the start of the stream for an information
    // header, which would then have to be filled in after encoding.
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_write_id3tag_automatic(lame, 0);
    // LAME works out its internal state from the settings here, so they must be made before this
    // call and samples passed only after it.
    if (lame_init_params(lame) < 0) {
        error = "MP3 encoder refused its settings";
        return false;
    }
    // Scaling by 32000 instead of 32767 keeps a little headroom: 0.5 becomes 16000 and full scale
    // stays inside the range of short.
    std::vector<short> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = short(std::lround(std::clamp(samples[i], -1.f, 1.f) * 32000));
    // LAME's worst case for one encode call is 1.25 times the sample count plus 7200 bytes; the
    // second 7200 is for the flush. The 2646 samples of the click give 3307 + 14400 = 17707 bytes.
    std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200 + 7200);
    // The encoder is mono, so the same buffer is passed for both channels.
    int written = lame_encode_buffer(lame, pcm.data(), pcm.data(), int(pcm.size()), out.data(), int(out.size()));
    if (written < 0) {
        error = "MP3 encoding failed";
        return false;
    }
    // The encoder holds back samples until a frame is full. The flush writes that remainder
    // directly behind the bytes already written; without it the end of the sound would be lost.
    int flushed = lame_encode_flush(lame, out.data() + written, int(out.size()) - written);
    if (flushed < 0) {
        error = "MP3 encoding failed at the end";
        return false;
    }
    return writeFile(path, out.data(), size_t(written + flushed), error);
}

bool soundRecipe(const ManifestEntry& e, const std::string& path, std::string& error)
{
    std::string effect = e.param("effect");
    if (effect == "click")
        return encodeMp3(synthClick(), path, error);
    if (effect == "bite")
        return encodeMp3(synthBite(), path, error);
    if (effect == "fanfare")
        return encodeMp3(synthFanfare(), path, error);
    error = "unknown sound effect \"" + effect + "\"";
    return false;
}

bool layoutRecipe(const ManifestEntry&, const std::string& path, std::string& error)
{
    std::string text = "{\n    \"button_coordinate\": [\n";
    std::vector<MapPoint> centres = mapButtonCentres();
    // The separator depends on i + 1, so the last point gets no comma and the JSON stays valid.
    // With three points, 0 and 1 get one. No points at all give an empty array.
    for (size_t i = 0; i < centres.size(); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "        { \"x_point\": %d, \"y_point\": %d }%s\n", centres[i].x, centres[i].y,
                      i + 1 < centres.size() ? "," : "");
        text += line;
    }
    text += "    ]\n}\n";
    return writeFile(path, text.data(), text.size(), error);
}

// A bitmap font in the common text description format: white glyphs with a chocolate outline on
// one page picture, drawn from DejaVu Sans Bold at twice the size the map shows them.
bool fontRecipe(const ManifestEntry& e, const std::string& path, std::string& error)
{
    const std::string characters = e.param("chars", "0123456789");
    const double size = e.number("size", 64);
    const int pageWidth = int(e.number("pagewidth", 512));
    const int pageHeight = int(e.number("pageheight", 256));
    const std::string pageName = e.param("page");
    if (pageName.empty()) {
        error = "font recipe needs page=<picture name>";
        return false;
    }
    const double outline = std::round(size * 0.05);
    // Room around the ink for the outline plus two pixels for its soft edge. Size 64 gives an
    // outline of round(3.2) = 3 and a pad of 5.
    const int pad = int(outline) + 2;

    prepareThreadFonts();
    Canvas page(pageWidth, pageHeight);
    cairo_t* cr = page.cr();
    PangoLayout* layout = createLayout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold");
    // An absolute size is in pixels, not points, so the glyphs do not change with the resolution
    // setting of the font system.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    std::string description;
    int x = 1, y = 1, rowHeight = 0, lineHeight = 0, base = 0;
    std::string charLines;
    int count = 0;
    // Each byte is laid out as a character of its own, so chars must be plain ASCII; the byte is
    // then also the character code written as id.
    for (unsigned char c : characters) {
        char text[2] = { char(c), 0 };
        pango_layout_set_text(layout, text, 1);
        PangoRectangle ink {}, logical {};
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        lineHeight = logical.height;
        base = pango_layout_get_baseline(layout) / PANGO_SCALE;
        int glyphWidth = c == ' ' ? 0 : ink.width + 2 * pad;
        int glyphHeight = c == ' ' ? 0 : ink.height + 2 * pad;
        // Glyphs fill rows from left to right, with a one-pixel margin and two pixels between them
        // so that filtering does not pick up a neighbour. Ink 40 wide with pad 5 takes 50 pixels
        // and a step of 52, so on a 512 page nine fit: the tenth would start at 469 and end past
        // the edge.
        if (x + glyphWidth + 1 > pageWidth) {
            x = 1;
            y += rowHeight + 2;
            rowHeight = 0;
        }
        if (y + glyphHeight + 1 > pageHeight) {
            // The layout is a plain reference, so this early return has to release it as the
            // normal path does.
            g_object_unref(layout);
            error = "font page " + std::to_string(pageWidth) + "x" + std::to_string(pageHeight) + " is too small";
            return false;
        }
        if (c != ' ') {
            // Moves the layout's origin so that the ink, not the logical box, begins at x + pad, y
            // + pad.
            cairo_move_to(cr, x + pad - ink.x, y + pad - ink.y);
            pango_cairo_layout_path(cr, layout);
            setColour(cr, palette::darkChocolate);
            // The stroke is centred on the glyph's edge, so double width leaves the full outline
            // outside. The white fill comes second and covers the inner half; the reverse order
            // would thin the digits.
            cairo_set_line_width(cr, outline * 2);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke_preserve(cr);
            setColour(cr, palette::white);
            cairo_fill(cr);
        }
        char line[200];
        // The offsets take the padding back out: with ink.x 3, pad 5 and logical.x 0, xoffset is
        // -2, so the ink still lands where the font puts it. The advance is the logical width,
        // without the outline. A space has no picture, only an advance.
        std::snprintf(line, sizeof line,
                      "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15\n",
                      int(c), c == ' ' ? 0 : x, c == ' ' ? 0 : y, glyphWidth, glyphHeight, ink.x - pad - logical.x,
                      ink.y - pad - logical.y, logical.width);
        charLines += line;
        ++count;
        x += glyphWidth + 2;
        rowHeight = std::max(rowHeight, glyphHeight);
    }
    g_object_unref(layout);

    // The header is composed after the loop because the line height, baseline and count are known
    // only then.
    char header[512];
    std::snprintf(header, sizeof header,
                  "info face=\"konqa32\" size=%d bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
                  "padding=0,0,0,0 spacing=2,2\n"
                  "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0\n"
                  "page id=0 file=\"%s\"\n"
                  "chars count=%d\n",
                  int(size), lineHeight, base, pageWidth, pageHeight, pageName.c_str(), count);
    description = header + charLines;

    // The description names its page without a folder, so both files go side by side. A path
    // without a slash gives an empty folder, since npos + 1 is 0.
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (!page.writePng(folder + pageName)) {
        error = "cannot write " + folder + pageName;
        return false;
    }
    return writeFile(path, description.data(), description.size(), error);
}

} // namespace

const std::map<std::string, FileRecipe>& fileRecipes()
{
    // Built on the first call; the language makes other threads wait for that, so the workers can
    // look recipes up without a lock.
    static const std::map<std::string, FileRecipe> recipes = {
        { "sound", soundRecipe },
        { "layout", layoutRecipe },
        { "bitmap_font", fontRecipe },
    };
    return recipes;
}

const std::map<std::string, DrawRecipe>& drawRecipes()
{
    // The lambda lets the map be filled by several functions and still be const afterwards, when
    // worker threads read it together.
    static const std::map<std::string, DrawRecipe> recipes = [] {
        std::map<std::string, DrawRecipe> all;
        addWidgetRecipes(all);
        addItemRecipes(all);
        addSceneryRecipes(all);
        return all;
    }();
    return recipes;
}

} // namespace assetgen
