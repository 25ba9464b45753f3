#pragma once

#include "stage/Image.h"
#include "stage/TextAlignment.h"

#include <cstddef>
#include <string>
#include <vector>

namespace stage {

// A piece of one line drawn with one font face.
struct TextRun {
    std::size_t face = 0; // index into TextLayout::faceFiles
    std::string text;
    int x = 0; // from the line's left edge, pixels
    int width = 0;
};

struct TextLine {
    std::vector<TextRun> runs;
    int x = 0; // from the box's left edge, after alignment
    int top = 0; // from the box's top edge, after alignment
    int width = 0;
    int ascent = 0;
    int height = 0;
};

// Text broken into lines and font runs, placed in its box. One pixel per design point.
struct TextLayout {
    std::vector<std::string> faceFiles; // [0] is the requested font, then the fallbacks used
    int pixelSize = 0;
    std::vector<TextLine> lines;
    int width = 0; // the box: its given width, or the widest line when none was given
    int height = 0; // the box: its given height, or the lines' total when none was given
    int textWidth = 0; // the widest line
    int textHeight = 0; // all lines together
    bool missingFont = false; // no font file could be opened: nothing is measured or drawn
};

// Text longer than this many bytes is cut before layout (a label is never a document).
inline constexpr std::size_t maxLabelTextBytes = 16 * 1024;

// Lays out UTF-8 text in the TrueType font the FontTable gives for `fontName` at `fontSize`
// points. A box width above 0 wraps lines at spaces and between Chinese characters (a word
// wider than the box is broken between characters); '\n' always starts a new line. A box
// height above 0 fixes the height; lines that do not fit are cut off at the box edge.
// Characters the font lacks are taken, one by one, from the table's fallback fonts.
// Main thread only (the font library is not thread-safe).
TextLayout layoutText(const std::string& text, const std::string& fontName, float fontSize, float boxWidth = 0,
                      float boxHeight = 0, TextHAlignment horizontal = TextHAlignment::Left,
                      TextVAlignment vertical = TextVAlignment::Top);

// Draws a layout into a picture of its box size: white glyphs whose alpha is their coverage,
// so that drawing tints them with any colour. Empty when the layout is empty. Main thread only.
Image rasterizeText(const TextLayout& layout);

} // namespace stage
