#pragma once

#include "stage/Geometry.h"
#include "stage/Ref.h"
#include "stage/TextAlignment.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace stage {

class Texture2D;

// One character of a bitmap font: where it is on its page and how it sits on the line. Pixels,
// y down from the line's top, as the .fnt file writes them.
struct BitmapGlyph {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int xOffset = 0;
    int yOffset = 0;
    int xAdvance = 0;
    int page = 0;
};

// A glyph placed by layoutText: its source rectangle on its page and its rectangle in the
// text's own space (points, origin bottom-left, y up).
struct PlacedGlyph {
    int page = 0;
    Rect source;
    Rect destination;
};

struct BitmapTextLayout {
    std::vector<PlacedGlyph> glyphs;
    Size size;
    int lineCount = 0;
};

// A bitmap font read from a text-format .fnt description and its page pictures.
class BitmapFont : public Ref {
public:
    // Limits on what a description may declare; past them it is refused as damaged.
    static constexpr std::size_t maxDescriptionBytes = 1024 * 1024;
    static constexpr std::size_t maxGlyphs = 65536;
    static constexpr int maxPages = 16;

    // Reads a description; null with a reason in `error` when it is malformed. The page file
    // names are kept as written. Any thread.
    static RefPtr<BitmapFont> parse(const std::string& description, std::string* error = nullptr);

    // The font of `fntFile` (found through the search paths) with its pages loaded through the
    // texture cache, shared by every label that uses it; null and a log line when the file or
    // one of its pages cannot be read. Main thread only.
    static BitmapFont* load(const std::string& fntFile);
    // Forgets the loaded fonts (labels keep the ones they hold).
    static void purgeCache();

    int getLineHeight() const { return lineHeight; }
    int getBase() const { return base; }
    const std::vector<std::string>& getPageFiles() const { return pageFiles; }
    std::size_t getGlyphCount() const { return glyphs.size(); }
    // Null when the font has no such character.
    const BitmapGlyph* glyph(char32_t character) const;
    int kerning(char32_t first, char32_t second) const;
    // Null before the pages are loaded or for a page that does not exist.
    Texture2D* pageTexture(int page) const;

    // Places the glyphs of UTF-8 text; '\n' starts a new line and lines are aligned within the
    // widest. Characters the font lacks are skipped.
    BitmapTextLayout layoutText(const std::string& text, TextHAlignment alignment = TextHAlignment::Left) const;

private:
    BitmapFont();
    ~BitmapFont() override;

    int lineHeight = 0;
    int base = 0;
    int pageWidth = 0;
    int pageHeight = 0;
    std::vector<std::string> pageFiles;
    std::map<char32_t, BitmapGlyph> glyphs;
    std::map<std::pair<char32_t, char32_t>, int> kernings;
    std::vector<RefPtr<Texture2D>> pages;
};

} // namespace stage
