#pragma once

#include "stage/BitmapFont.h"
#include "stage/Geometry.h"
#include "stage/Node.h"
#include "stage/Ref.h"
#include "stage/TextAlignment.h"
#include "stage/TrueTypeText.h"

#include <string>

namespace stage {

class Renderer;
class Texture2D;

// A line or block of text, drawn either with a TrueType font chosen by name through the
// FontTable, or with a bitmap font (a .fnt description and its page pictures).
//
// Content size: with no box (dimensions 0 x 0) it is the laid-out text's own size, so it grows
// with the text; with a box width the text wraps at that width and the width is the box's; with
// a box height the height is the box's and the text is aligned inside it (else the height is the
// text's). Every setter lays the text out again at once, so getContentSize() is current right
// after it (an outside setContentSize holds only until the next change). The text is drawn white and tinted by the node's displayed colour and opacity
// (setColor / setOpacity), so colour changes cost nothing. Main thread only.
class Label : public Node {
public:
    // A label in a system font; `fontName` is a name from the FontTable ("Thonburi", "Arial")
    // or a font file. An unknown name or a font file that cannot be opened falls back to the
    // table's default font. Autoreleased.
    static Label* create(const std::string& text, const std::string& fontName, float fontSize,
                         Size dimensions = Size {}, TextHAlignment hAlignment = TextHAlignment::Left,
                         TextVAlignment vAlignment = TextVAlignment::Top);
    // A label in the bitmap font described by `fntFile` (found through the search paths); null
    // (and a log line) when the font cannot be read. Autoreleased.
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::Left);

    void setString(const std::string& text);
    const std::string& getString() const { return text; }

    void setDimensions(Size dimensions);
    Size getDimensions() const { return dimensions; }
    void setHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getHorizontalAlignment() const { return hAlignment; }
    void setVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getVerticalAlignment() const { return vAlignment; }

    // System-font labels only; ignored by bitmap-font labels.
    void setFontName(const std::string& fontName);
    const std::string& getFontName() const { return fontName; }
    void setFontSize(float fontSize);
    float getFontSize() const { return fontSize; }

    bool isBitmapFont() const { return bitmapFont.get() != nullptr; }
    // Lines of the current layout.
    int getLineCount() const { return lineCount; }

    // The picture of the text as last drawn or prepared (system fonts); null before the first
    // draw, after a change and for empty text. Prepares it when `prepare` is set.
    Texture2D* getTexture(bool prepare = false);

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    Label();
    ~Label() override;
    bool initWithFont(const std::string& text, const std::string& fontName, float fontSize, Size dimensions,
                      TextHAlignment hAlignment, TextVAlignment vAlignment);
    bool initWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment hAlignment);

private:
    void relayout();
    void drawBitmapText(Renderer& renderer, const AffineTransform& nodeToWorld);

    std::string text;
    std::string fontName;
    float fontSize = 0;
    Size dimensions;
    TextHAlignment hAlignment = TextHAlignment::Left;
    TextVAlignment vAlignment = TextVAlignment::Top;
    int lineCount = 0;

    RefPtr<BitmapFont> bitmapFont;
    BitmapTextLayout bitmapLayout;
    Vec2 bitmapOffset; // where the bitmap text sits in the box
    TextLayout textLayout;
    RefPtr<Texture2D> texture; // system fonts: the rendered text, rebuilt after a change
    bool textureDirty = true;
};

} // namespace stage
