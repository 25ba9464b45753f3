/*
 * Turns a text font description into glyph tables and places text with them. The description is
 * split line by line into a tag and key=value pairs, checked against limits and stored in a font.
 * Loading adds the page textures and keeps the finished font in a map by full path, so a later
 * load of that path returns the same object. Layout walks the text with a pen and moves the glyphs
 * to their final places once the widest line is known. Parsing touches no shared state, while
 * loading and purging share the map without a lock.
 */
#include "stage/BitmapFont.h"

#include "stage/FileUtils.h"
#include "stage/Log.h"
#include "stage/Texture2D.h"
#include "stage/TextureCache.h"
#include "stage/Utf8.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_map>

namespace stage {

namespace {

// One line of a description: its tag and its key=value pairs (values may be quoted).
struct DescriptionLine {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> values;

    // The first pair wins when a key is repeated. The pointer aims into `values`, so it must not
    // outlive this line.
    const std::string* find(const std::string& key) const
    {
        for (const auto& [k, v] : values)
            if (k == key)
                return &v;
        return nullptr;
    }
};

// Scans once from left to right and never fails: a key without '=' gets an empty value, and a
// quoted value with no closing quote runs to the end of the line. For example, page id=0 file="a
// b.png" gives the tag page with id 0 and file a b.png.
DescriptionLine splitLine(const std::string& line)
{
    DescriptionLine result;
    std::size_t at = 0;
    auto skipSpaces = [&] {
        // Lines are cut at '\n' alone, so the '\r' of a CRLF file arrives here and counts as a
        // space.
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
    };
    skipSpaces();
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
        result.tag += line[at++];
    while (true) {
        skipSpaces();
        if (at >= line.size())
            break;
        std::string key;
        while (at < line.size() && line[at] != '=' && line[at] != ' ' && line[at] != '\t')
            key += line[at++];
        std::string value;
        // A stray '=' makes an empty key but is still consumed, so each turn of the loop moves
        // forward.
        if (at < line.size() && line[at] == '=') {
            ++at;
            if (at < line.size() && line[at] == '"') {
                ++at;
                while (at < line.size() && line[at] != '"')
                    value += line[at++];
                if (at < line.size())
                    ++at;
            } else {
                while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
                    value += line[at++];
            }
        }
        result.values.emplace_back(std::move(key), std::move(value));
    }
    return result;
}

// Gives the value, or the fallback when an optional key is absent. An optional key that is present
// but malformed yields nothing, like a missing required one, so damage is not hidden behind the
// fallback.
std::optional<int> number(const DescriptionLine& line, const std::string& key, int fallback, bool required)
{
    const std::string* text = line.find(key);
    if (!text)
        return required ? std::nullopt : std::optional<int>(fallback);
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the first character it cannot use, so the end test is what refuses
    // "12px". Empty text and values too large for an int come back as errors.
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

bool fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

// The map holds a reference to each font, which is what lets load hand out plain pointers.
std::unordered_map<std::string, RefPtr<BitmapFont>>& loadedFonts()
{
    static std::unordered_map<std::string, RefPtr<BitmapFont>> fonts;
    return fonts;
}

} // namespace

BitmapFont::BitmapFont() = default;
BitmapFont::~BitmapFont() = default;

// Tags may come in any order because whatever depends on several lines is checked after the last
// one. A repeated character or kerning pair replaces the earlier one.
RefPtr<BitmapFont> BitmapFont::parse(const std::string& description, std::string* error)
{
    if (description.size() > maxDescriptionBytes) {
        fail(error, "font description too large");
        return nullptr;
    }
    auto font = RefPtr<BitmapFont>::adopt(new BitmapFont);
    bool sawCommon = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    // Reports and returns null in one step. It captures the line number by reference, so the
    // message names the line being read, counted from 1.
    auto bad = [&](const std::string& what) {
        fail(error, "font description line " + std::to_string(lineNumber) + ": " + what);
        return RefPtr<BitmapFont>();
    };
    while (start < description.size()) {
        auto end = description.find('\n', start);
        if (end == std::string::npos)
            end = description.size();
        const DescriptionLine line = splitLine(description.substr(start, end - start));
        // For a last line without '\n' this lands one past the size, which ends the loop.
        start = end + 1;
        ++lineNumber;
        if (line.tag == "common") {
            auto height = number(line, "lineHeight", 0, true);
            auto base = number(line, "base", 0, false);
            auto scaleW = number(line, "scaleW", 0, false);
            auto scaleH = number(line, "scaleH", 0, false);
            auto pages = number(line, "pages", 1, false);
            // The page count is only checked for range; the page lines themselves decide how many
            // pages the font has.
            if (!height || !base || !scaleW || !scaleH || !pages || *height <= 0 || *height > 4096 || *pages < 0
                || *pages > maxPages)
                return bad("bad common line");
            font->lineHeight = *height;
            font->base = *base;
            font->pageWidth = *scaleW;
            font->pageHeight = *scaleH;
            sawCommon = true;
        } else if (line.tag == "page") {
            auto id = number(line, "id", 0, true);
            const std::string* file = line.find("file");
            if (!id || !file || file->empty() || *id < 0 || *id >= maxPages)
                return bad("bad page line");
            // Pages may be listed out of order: id 2 first makes three entries, with 0 and 1 left
            // empty until their own lines fill them.
            if (font->pageFiles.size() <= std::size_t(*id))
                font->pageFiles.resize(std::size_t(*id) + 1);
            font->pageFiles[std::size_t(*id)] = *file;
        } else if (line.tag == "char") {
            BitmapGlyph glyph;
            auto id = number(line, "id", 0, true);
            auto x = number(line, "x", 0, true);
            auto y = number(line, "y", 0, true);
            auto width = number(line, "width", 0, true);
            auto height = number(line, "height", 0, true);
            auto xOffset = number(line, "xoffset", 0, false);
            auto yOffset = number(line, "yoffset", 0, false);
            auto xAdvance = number(line, "xadvance", 0, false);
            auto page = number(line, "page", 0, false);
            if (!id || !x || !y || !width || !height || !xOffset || !yOffset || !xAdvance || !page)
                return bad("bad char line");
            // Positions and sizes must not be negative, while offsets and the advance may be, so
            // those are limited by magnitude. A zero width or height passes, as a space may have
            // no picture.
            if (*id < 0 || *id > 0x10ffff || *x < 0 || *y < 0 || *width < 0 || *height < 0 || *x > 8192 || *y > 8192
                || *width > 4096 || *height > 4096 || *page < 0 || *page >= maxPages || std::abs(*xOffset) > 4096
                || std::abs(*yOffset) > 4096 || std::abs(*xAdvance) > 4096)
                return bad("char values out of range");
            if (font->glyphs.size() >= maxGlyphs)
                return bad("too many characters");
            glyph = { *x, *y, *width, *height, *xOffset, *yOffset, *xAdvance, *page };
            font->glyphs[char32_t(*id)] = glyph;
        } else if (line.tag == "kerning") {
            auto first = number(line, "first", 0, true);
            auto second = number(line, "second", 0, true);
            auto amount = number(line, "amount", 0, true);
            if (!first || !second || !amount || *first < 0 || *second < 0 || std::abs(*amount) > 4096)
                return bad("bad kerning line");
            if (font->kernings.size() >= maxGlyphs)
                return bad("too many kerning pairs");
            font->kernings[{ char32_t(*first), char32_t(*second) }] = *amount;
        }
        // "info", "chars", "kernings" and unknown tags carry nothing the layout needs.
    }
    if (!sawCommon) {
        fail(error, "font description has no common line");
        return nullptr;
    }
    // An empty name here is a gap in the page ids, left by the resize above.
    if (font->pageFiles.empty()
        || std::any_of(font->pageFiles.begin(), font->pageFiles.end(),
                       [](const std::string& file) { return file.empty(); })) {
        fail(error, "font description names no page picture for some page");
        return nullptr;
    }
    // This waits until the end because a char line may come before the line of its page.
    for (const auto& [id, glyph] : font->glyphs)
        if (std::size_t(glyph.page) >= font->pageFiles.size()) {
            fail(error, "character " + std::to_string(unsigned(id)) + " is on a page that does not exist");
            return nullptr;
        }
    return font;
}

// The result is borrowed from the map, so a caller that keeps it past purgeCache needs its own
// reference. Failures are not remembered, and the next call tries again.
BitmapFont* BitmapFont::load(const std::string& fntFile)
{
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fntFile);
    if (path.empty()) {
        log("cannot find bitmap font %s", fntFile.c_str());
        return nullptr;
    }
    auto& fonts = loadedFonts();
    // The key is the resolved path, so two names that lead to the same path share one font.
    if (auto it = fonts.find(path); it != fonts.end())
        return it->second.get();

    std::string error;
    RefPtr<BitmapFont> font = parse(FileUtils::getInstance()->getStringFromFile(path), &error);
    if (!font) {
        log("cannot read bitmap font %s: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    // Page pictures are named relative to the description's own folder.
    const auto slash = path.rfind('/');
    // The slash is kept for joining: fonts/a.fnt gives fonts/, and a path without a slash gives an
    // empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (const auto& pageFile : font->pageFiles) {
        if (!FileUtils::isAbsolutePath(pageFile) && !FileUtils::isSafeRelativeName(pageFile)) {
            log("bitmap font %s names a page outside its folder: %s", path.c_str(), pageFile.c_str());
            return nullptr;
        }
        Texture2D* page
            = TextureCache::shared().addImage(FileUtils::isAbsolutePath(pageFile) ? pageFile : folder + pageFile);
        if (!page) {
            log("cannot load page %s of bitmap font %s", pageFile.c_str(), path.c_str());
            return nullptr;
        }
        // Textures are added in the order of the file names, so a glyph's page number indexes both
        // lists.
        font->pages.emplace_back(page);
    }
    // Stored only after the last page has loaded, so the map holds no font with pages missing.
    fonts[path] = font;
    return font.get();
}

void BitmapFont::purgeCache()
{
    loadedFonts().clear();
}

// The pointer aims into the font's own table and must not outlive the font.
const BitmapGlyph* BitmapFont::glyph(char32_t character) const
{
    auto it = glyphs.find(character);
    return it == glyphs.end() ? nullptr : &it->second;
}

// The order of the pair matters: (A, V) and (V, A) are separate entries.
int BitmapFont::kerning(char32_t first, char32_t second) const
{
    auto it = kernings.find({ first, second });
    return it == kernings.end() ? 0 : it->second;
}

Texture2D* BitmapFont::pageTexture(int page) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return page >= 0 && std::size_t(page) < pages.size() ? pages[std::size_t(page)].get() : nullptr;
}

// Works in two passes, since neither the widest line nor the total height is known until the text
// has been read. The first pass keeps each glyph's top and line aside; the second turns them into
// final positions.
BitmapTextLayout BitmapFont::layoutText(const std::string& text, TextHAlignment alignment) const
{
    struct Pending {
        PlacedGlyph glyph;
        int top; // from the line's top, y down
        std::size_t line;
    };
    std::vector<Pending> pending;
    // Starting with one line keeps back() and max_element valid even for empty text.
    std::vector<int> lineWidths { 0 };
    int pen = 0;
    char32_t previous = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = nextCodePoint(text, at);
        if (c == '\n') {
            lineWidths.push_back(0);
            pen = 0;
            // Zero means no previous character, so kerning does not reach across a line break.
            previous = 0;
            continue;
        }
        const BitmapGlyph* g = glyph(c);
        // `previous` stays as it is, so the characters on either side of a skipped one are kerned
        // as neighbours.
        if (!g)
            continue;
        if (previous)
            pen += kerning(previous, c);
        previous = c;
        PlacedGlyph placed;
        placed.page = g->page;
        placed.source = Rect(float(g->x), float(g->y), float(g->width), float(g->height));
        placed.destination = Rect(float(pen + g->xOffset), 0, float(g->width), float(g->height));
        // A glyph without ink, such as a space, still moves the pen but is not emitted.
        if (g->width > 0 && g->height > 0)
            pending.push_back({ placed, g->yOffset, lineWidths.size() - 1 });
        // The line reaches as far as the pen or the last glyph's ink, whichever is further.
        lineWidths.back() = std::max(pen + g->xAdvance, pen + g->xOffset + g->width);
        pen += g->xAdvance;
    }
    BitmapTextLayout layout;
    // Empty text has no lines and no height, although one width is stored. Text ending in '\n'
    // counts the empty line after it: "a\n" has two.
    layout.lineCount = text.empty() ? 0 : int(lineWidths.size());
    const int width = *std::max_element(lineWidths.begin(), lineWidths.end());
    layout.size = Size(float(width), float(lineHeight * layout.lineCount));
    for (auto& p : pending) {
        const int room = width - lineWidths[p.line];
        // The division is on integers, so a centred line with 7 pixels of room moves by 3 and
        // stays on whole pixels.
        const int shift = alignment == TextHAlignment::Left ? 0 : alignment == TextHAlignment::Center ? room / 2 : room;
        p.glyph.destination.origin.x += float(shift);
        // From y down within the line to y up within the whole text.
        const float top = float(int(p.line) * lineHeight + p.top);
        // With a line height of 20 and two lines, a glyph on the second with offset 3 and height
        // 10 has its top at 23, so its bottom edge is at 40 - 23 - 10 = 7.
        p.glyph.destination.origin.y = layout.size.height - top - p.glyph.destination.size.height;
        layout.glyphs.push_back(p.glyph);
    }
    return layout;
}

} // namespace stage
