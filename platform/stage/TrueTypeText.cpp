/*
 * Turns a string into positioned lines of single-face runs, then paints such a layout as white
 * pixels with coverage in alpha. layoutText splits the text at newlines, wraps each paragraph by
 * measuring trial lines, builds the final lines with the same measuring code and aligns them last,
 * once the box size is known. Layout and painting share one cache of open faces keyed by file and
 * size. A layout carries file names rather than face pointers, so it can still be drawn after the
 * cache has been emptied. The cache is trimmed only at the start of a layout, because the layouter
 * holds raw face pointers until it is done.
 */
#include "stage/TrueTypeText.h"

#include "stage/FontTable.h"
#include "stage/Log.h"
#include "stage/Utf8.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace stage {

namespace {

constexpr int maxPixelSize = 512;
// Open faces kept between layouts; past this the cache is emptied before the next layout.
constexpr std::size_t maxOpenFaces = 48;

// Owns every open TTF_Font; callers borrow the pointers and must not close them. A pointer is
// valid until the next closeAll.
class FaceCache {
public:
    static FaceCache& shared()
    {
        static FaceCache cache;
        return cache;
    }

    ~FaceCache()
    {
        // Faces must be closed while the font library is still running, so this comes before
        // TTF_Quit.
        closeAll();
        if (TTF_WasInit())
            TTF_Quit();
    }

    // Closes everything when too many faces are open. Called only between layouts, so no
    // caller holds a face across it.
    void trim()
    {
        // Failed opens are stored as null entries and count too. With a limit of 48, the 49th
        // entry triggers the purge at the next layout; one layout may go past the limit meanwhile.
        if (faces.size() > maxOpenFaces)
            closeAll();
    }

    void closeAll()
    {
        for (auto& [key, font] : faces)
            if (font)
                TTF_CloseFont(font);
        faces.clear();
    }

    // The face, or null when the file cannot be opened (reported once per file and size).
    TTF_Font* open(const std::string& file, int pixelSize)
    {
        // The library starts on first use. A failed start is not remembered, so the next call
        // tries again.
        if (!TTF_WasInit() && TTF_Init() != 0) {
            log("cannot start the font library: %s", TTF_GetError());
            return nullptr;
        }
        auto key = std::make_pair(file, pixelSize);
        // A hit may be a stored null: a file that failed to open is not tried or logged again
        // until closeAll forgets it.
        if (auto it = faces.find(key); it != faces.end())
            return it->second;
        TTF_Font* font = TTF_OpenFontIndex(file.c_str(), pixelSize, 0);
        if (!font)
            log("cannot open font %s: %s", file.c_str(), TTF_GetError());
        faces.emplace(std::move(key), font);
        return font;
    }

private:
    std::map<std::pair<std::string, int>, TTF_Font*> faces;
};

bool isSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == 0x3000;
}

// Characters between which a line may break without a space (Chinese, Japanese kana, full-width forms).
bool isIdeographic(char32_t c)
{
    return (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xac00 && c <= 0xd7af) || (c >= 0xf900 && c <= 0xfaff)
        || (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xffef) || (c >= 0x20000 && c <= 0x2fa1f);
}

// Measures text for one font and size while collecting the faces it needs. Trial measuring during
// wrapping and the final line building share the same face list, so a face index means the same in
// both.
class Layouter {
public:
    Layouter(const std::string& fontName, int pixelSize)
        : pixelSize(pixelSize)
    {
        const FontTable& table = FontTable::shared();
        primary = FaceCache::shared().open(table.fileFor(fontName), pixelSize);
        layout.faceFiles.push_back(table.fileFor(fontName));
        layout.pixelSize = pixelSize;
        for (const auto& file : table.getFallbackFiles())
            fallbackFiles.push_back(file);
        fallbackFaces.resize(fallbackFiles.size(), nullptr);
        fallbackLayoutIndex.resize(fallbackFiles.size(), 0);
        if (!primary) {
            // The requested face is missing: the default file stands in before giving up.
            const std::string& fallback = table.getDefaultFile();
            primary = FaceCache::shared().open(fallback, pixelSize);
            // Slot 0 must name the file really opened, since rasterizeText reopens faces by these
            // names.
            layout.faceFiles[0] = fallback;
        }
        layout.missingFont = primary == nullptr;
    }

    TextLayout& result() { return layout; }
    bool usable() const { return primary != nullptr; }

    // Splits one line of text into runs of one face each and measures them.
    TextLine buildLine(const std::string& text)
    {
        TextLine line;
        std::size_t current = 0;
        std::string runText;
        // Layout indices of the faces in this line; the line's height and ascent are taken over
        // exactly these.
        std::set<std::size_t> used;
        auto flush = [&] {
            if (runText.empty())
                return;
            TextRun run;
            run.face = current;
            run.x = line.width;
            int w = 0;
            int h = 0;
            // The run is measured as a whole string, so kerning between its characters is
            // included, which a sum of single widths would miss.
            TTF_SizeUTF8(faceAt(current), runText.c_str(), &w, &h);
            run.width = w;
            line.width += w;
            run.text = std::move(runText);
            // A moved-from string has no guaranteed content, so it is emptied explicitly before
            // the next run starts.
            runText.clear();
            used.insert(current);
            line.runs.push_back(std::move(run));
        };
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t begin = at;
            const char32_t c = nextCodePoint(text, at);
            // A space inside a line stays with the face before it, so words in a fallback face are
            // not split into extra runs at each gap. Only a space that opens the line is looked
            // up.
            const std::size_t face = (isSpace(c) && !runText.empty()) ? current : faceFor(c);
            // The pending run belongs to the old face, so it must be flushed before `current`
            // changes.
            if (face != current)
                flush();
            current = face;
            runText.append(text, begin, at - begin);
        }
        flush();
        // An empty line still gets the primary face's height, which keeps blank lines visible as
        // gaps.
        if (used.empty())
            used.insert(0);
        int descent = 0;
        line.height = TTF_FontLineSkip(primary);
        for (std::size_t face : used) {
            TTF_Font* font = faceAt(face);
            line.ascent = std::max(line.ascent, TTF_FontAscent(font));
            // SDL_ttf reports descent as a negative number below the baseline, hence the sign
            // change.
            descent = std::max(descent, -TTF_FontDescent(font));
            line.height = std::max(line.height, TTF_FontLineSkip(font));
        }
        // Mixed faces can need more than either line skip. With ascent 20, descent 5 and ascent
        // 16, descent 9, both with skip 26, the line needs 20 + 9 = 29.
        line.height = std::max(line.height, line.ascent + descent);
        return line;
    }

    // Builds the whole line just to measure it, and may open fallback faces and add them to the
    // layout on the way.
    int widthOf(const std::string& text) { return buildLine(text).width; }

private:
    // Maps a layout index back to its face. Fallbacks are numbered in the order they were opened,
    // which can differ from their order in the table, so a search is needed.
    TTF_Font* faceAt(std::size_t index)
    {
        if (index == 0)
            return primary;
        for (std::size_t i = 0; i < fallbackLayoutIndex.size(); ++i)
            if (fallbackLayoutIndex[i] == index)
                return fallbackFaces[i];
        return primary;
    }

    std::size_t faceFor(char32_t c)
    {
        // ASCII goes to the primary face without a glyph lookup, so plain text never opens a
        // fallback.
        if (c < 0x80 || TTF_GlyphIsProvided32(primary, Uint32(c)))
            return 0;
        for (std::size_t i = 0; i < fallbackFiles.size(); ++i) {
            if (!fallbackFaces[i] && fallbackLayoutIndex[i] == 0) {
                fallbackFaces[i] = FaceCache::shared().open(fallbackFiles[i], pixelSize);
                if (!fallbackFaces[i]) {
                    // Marks the file as failed so that later characters skip it instead of asking
                    // again.
                    fallbackLayoutIndex[i] = std::size_t(-1);
                    continue;
                }
                // A fallback joins the list once it opens, even if it turns out to lack this
                // character; its index then stays fixed for the whole layout.
                layout.faceFiles.push_back(fallbackFiles[i]);
                fallbackLayoutIndex[i] = layout.faceFiles.size() - 1;
            }
            if (fallbackFaces[i] && TTF_GlyphIsProvided32(fallbackFaces[i], Uint32(c)))
                return fallbackLayoutIndex[i];
        }
        // No face has the character, so the primary draws its own missing-glyph shape.
        return 0;
    }

    int pixelSize;
    TTF_Font* primary = nullptr;
    std::vector<std::string> fallbackFiles;
    std::vector<TTF_Font*> fallbackFaces;
    std::vector<std::size_t> fallbackLayoutIndex; // 0: not opened yet, -1: cannot be opened
    TextLayout layout;
};

std::string trimRight(std::string text)
{
    // Going byte by byte is fine in UTF-8, because bytes of multi-byte characters are never equal
    // to a space or tab.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

std::string trimLeft(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Pieces a line may break after: a word with its trailing spaces, or one ideographic character.
std::vector<std::string> breakSegments(const std::string& paragraph)
{
    std::vector<std::string> segments;
    std::string segment;
    bool inTrailingSpace = false;
    for (std::size_t at = 0; at < paragraph.size();) {
        const std::size_t begin = at;
        const char32_t c = nextCodePoint(paragraph, at);
        const bool space = isSpace(c);
        // The `!space` test matters for U+3000, which is both a space and inside the ideographic
        // range: it must stay attached to the piece before it. "ab  cd" gives "ab  " and "cd";
        // "a中b" gives "a", "中" and "b".
        if (!segment.empty() && ((inTrailingSpace && !space) || (isIdeographic(c) && !space))) {
            segments.push_back(std::move(segment));
            segment.clear();
            inTrailingSpace = false;
        }
        segment.append(paragraph, begin, at - begin);
        if (space)
            inTrailingSpace = true;
        else if (isIdeographic(c))
            inTrailingSpace = true; // whatever follows starts a new piece
    }
    if (!segment.empty())
        segments.push_back(std::move(segment));
    return segments;
}

// Greedy filling of lines no wider than `boxWidth` (pixels).
void wrapParagraph(Layouter& layouter, const std::string& paragraph, int boxWidth, std::vector<std::string>& out)
{
    std::string line;
    auto placeOverlong = [&](const std::string& piece) {
        // A piece wider than the box on its own: break it between characters.
        for (std::size_t at = 0; at < piece.size();) {
            const std::size_t begin = at;
            nextCodePoint(piece, at);
            std::string candidate = line + piece.substr(begin, at - begin);
            // The first character is accepted even when it alone is wider than the box, so every
            // line holds at least one character and no empty lines are emitted.
            if (!line.empty() && layouter.widthOf(trimRight(candidate)) > boxWidth) {
                out.push_back(trimRight(line));
                line = piece.substr(begin, at - begin);
            } else {
                line = std::move(candidate);
            }
        }
    };
    for (const std::string& segment : breakSegments(paragraph)) {
        std::string candidate = line + segment;
        // Trailing spaces are left out of the measurement, so a word that fits exactly is not
        // pushed down by the space after it.
        if (layouter.widthOf(trimRight(candidate)) <= boxWidth) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) {
            out.push_back(trimRight(line));
            line.clear();
        }
        // Spaces at a wrap point are dropped so that the new line starts at the left edge.
        const std::string piece = trimLeft(segment);
        if (layouter.widthOf(trimRight(piece)) <= boxWidth)
            line = piece;
        else
            placeOverlong(piece);
    }
    // The last line is always emitted, so an empty paragraph yields one empty line. After an
    // overlong word, its tail is still in `line` and later words may join it.
    out.push_back(trimRight(line));
}

} // namespace

TextLayout layoutText(const std::string& text, const std::string& fontName, float fontSize, float boxWidth,
                      float boxHeight, TextHAlignment horizontal, TextVAlignment vertical)
{
    FaceCache::shared().trim();
    // Rounds to whole pixels, half away from zero, then limits the range: 12.5 becomes 13, 0
    // becomes 1 and 900 becomes 512.
    const int pixelSize = std::clamp(int(std::lround(fontSize)), 1, maxPixelSize);
    Layouter layouter(fontName, pixelSize);
    TextLayout& layout = layouter.result();
    // Zero here means no limit. Fractions round up, so a width of 100.2 gives 101 pixels.
    const int width = boxWidth > 0 ? int(std::ceil(boxWidth)) : 0;
    const int height = boxHeight > 0 ? int(std::ceil(boxHeight)) : 0;
    if (!layouter.usable()) {
        layout.width = width;
        layout.height = height;
        return std::move(layout);
    }

    const std::string source = text.size() > maxLabelTextBytes ? text.substr(0, maxLabelTextBytes) : text;
    std::vector<std::string> lineTexts;
    std::size_t start = 0;
    // The `<=` keeps the empty line after a final newline: "a\n" has size 2, and the second pass
    // starts at 2 and yields "".
    while (start <= source.size()) {
        auto end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string paragraph = source.substr(start, end - start);
        // Dropping carriage returns makes "\r\n" act as a single line break.
        paragraph.erase(std::remove(paragraph.begin(), paragraph.end(), '\r'), paragraph.end());
        if (width > 0)
            wrapParagraph(layouter, paragraph, width, lineTexts);
        else
            lineTexts.push_back(std::move(paragraph));
        start = end + 1;
    }
    // Empty text lays out as nothing at all rather than one empty line.
    if (source.empty())
        lineTexts.clear();

    for (const auto& lineText : lineTexts) {
        TextLine line = layouter.buildLine(lineText);
        line.top = layout.textHeight;
        layout.textHeight += line.height;
        layout.textWidth = std::max(layout.textWidth, line.width);
        layout.lines.push_back(std::move(line));
    }
    layout.width = width > 0 ? width : layout.textWidth;
    layout.height = height > 0 ? height : layout.textHeight;

    // Negative when the text is taller than its box. With a 40 pixel box and 60 pixels of text,
    // centring shifts by -10 and cuts both ends, while bottom alignment shifts by -20 and cuts the
    // top.
    const int spare = layout.height - layout.textHeight;
    const int shiftDown = vertical == TextVAlignment::Top ? 0 : vertical == TextVAlignment::Center ? spare / 2 : spare;
    for (auto& line : layout.lines) {
        // Without a given width the box is the widest line, so shorter lines align against it:
        // next to an 80 pixel line, a 50 pixel line aligned right starts at 30.
        const int room = layout.width - line.width;
        line.x = horizontal == TextHAlignment::Left ? 0 : horizontal == TextHAlignment::Center ? room / 2 : room;
        line.top += shiftDown;
    }
    // `layout` is a reference into the layouter, so without the move this would copy every line
    // and run.
    return std::move(layout);
}

Image rasterizeText(const TextLayout& layout)
{
    if (layout.missingFont || layout.width <= 0 || layout.height <= 0)
        return {};
    // The picture is capped at the largest image side; glyph pixels beyond it are dropped by the
    // bounds tests below.
    const int width = std::min(layout.width, Image::maxSide);
    const int height = std::min(layout.height, Image::maxSide);
    Image image(width, height, 0x00000000);
    auto& pixels = image.getPixels();
    const SDL_Color white { 255, 255, 255, 255 };
    for (const auto& line : layout.lines) {
        for (const auto& run : line.runs) {
            TTF_Font* font = FaceCache::shared().open(layout.faceFiles[run.face], layout.pixelSize);
            if (!font || run.text.empty())
                continue;
            SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, run.text.c_str(), white);
            if (!rendered)
                continue;
            // Converted only when needed, so `argb` may be the same surface as `rendered`; the
            // frees below depend on that distinction.
            SDL_Surface* argb = rendered->format->format == SDL_PIXELFORMAT_ARGB8888
                ? rendered
                : SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
            if (argb) {
                SDL_LockSurface(argb);
                const int left = line.x + run.x;
                // Puts all faces on one baseline: in a line with ascent 20, a face with ascent 16
                // starts 4 pixels lower.
                const int top = line.top + (line.ascent - TTF_FontAscent(font));
                for (int y = 0; y < argb->h; ++y) {
                    const int ty = top + y;
                    if (ty < 0 || ty >= height)
                        continue;
                    // Rows are stepped by pitch in bytes, since a surface row may be padded beyond
                    // its width.
                    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels)
                                                                      + std::size_t(y) * std::size_t(argb->pitch));
                    for (int x = 0; x < argb->w; ++x) {
                        const int tx = left + x;
                        const unsigned coverage = row[x] >> 24;
                        if (tx < 0 || tx >= width || coverage == 0)
                            continue;
                        std::uint8_t* p = pixels.data() + (std::size_t(ty) * std::size_t(width) + std::size_t(tx)) * 4;
                        // Source-over of white coverage on what neighbouring runs drew.
                        p[0] = p[1] = p[2] = 255;
                        // Rounded, and never above 255: coverage 128 over alpha 128 gives 128 + 64
                        // = 192, and any coverage over 255 stays 255.
                        p[3] = std::uint8_t(coverage + (p[3] * (255 - coverage) + 127) / 255);
                    }
                }
                SDL_UnlockSurface(argb);
                if (argb != rendered)
                    SDL_FreeSurface(argb);
            }
            SDL_FreeSurface(rendered);
        }
    }
    return image;
}

} // namespace stage
