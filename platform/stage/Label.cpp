/*
 * Lays out text in a TrueType or bitmap font, sizes the node to fit and draws it. Every change
 * that affects the layout goes through relayout, which measures at once but only marks the
 * TrueType picture as outdated. That picture is rasterized later, when drawing or a caller of
 * getTexture asks for it, so several changes in a row cost one rasterization. Bitmap text has no
 * picture of its own and is drawn glyph by glyph from the font's pages.
 */
#include "stage/Label.h"

#include "stage/Renderer.h"
#include "stage/Texture2D.h"

#include <algorithm>

namespace stage {

Label::Label() = default;
Label::~Label() = default;

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize, Size dimensions,
                     TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    auto* label = new Label();
    return autoreleaseIfInitialised(label,
                                    label->initWithFont(text, fontName, fontSize, dimensions, hAlignment, vAlignment));
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment hAlignment)
{
    auto* label = new Label();
    return autoreleaseIfInitialised(label, label->initWithBMFont(fntFile, text, hAlignment));
}

bool Label::initWithFont(const std::string& newText, const std::string& newFontName, float newFontSize,
                         Size newDimensions, TextHAlignment newH, TextVAlignment newV)
{
    if (!Node::init())
        return false;
    setAnchorPoint({ 0.5f, 0.5f });
    text = newText;
    fontName = newFontName;
    fontSize = newFontSize;
    dimensions = newDimensions;
    hAlignment = newH;
    vAlignment = newV;
    relayout();
    return true;
}

bool Label::initWithBMFont(const std::string& fntFile, const std::string& newText, TextHAlignment newH)
{
    if (!Node::init())
        return false;
    BitmapFont* font = BitmapFont::load(fntFile);
    if (!font)
        return false;
    setAnchorPoint({ 0.5f, 0.5f });
    // The font must be set before relayout, which chooses between the two kinds of layout by this
    // pointer.
    bitmapFont = font;
    fontName = fntFile;
    text = newText;
    hAlignment = newH;
    relayout();
    return true;
}

void Label::relayout()
{
    textureDirty = true;
    if (bitmapFont) {
        bitmapLayout = bitmapFont->layoutText(text, hAlignment);
        lineCount = bitmapLayout.lineCount;
        const Size own = bitmapLayout.size;
        // Each side is decided separately: a box of 200 x 0 around text measuring 150 x 30 gives
        // 200 x 30.
        const Size box { dimensions.width > 0 ? dimensions.width : own.width,
                         dimensions.height > 0 ? dimensions.height : own.height };
        // The spare space can be negative. Text 150 wide in a box of 100 gives -50, so centred
        // text starts at -25 and sticks out equally on both sides.
        const float spareX = box.width - own.width;
        const float spareY = box.height - own.height;
        bitmapOffset.x = hAlignment == TextHAlignment::Left ? 0
            : hAlignment == TextHAlignment::Center          ? spareX / 2
                                                            : spareX;
        // Y grows upwards, so bottom alignment needs no shift and top alignment takes all the
        // spare height.
        bitmapOffset.y = vAlignment == TextVAlignment::Bottom ? 0
            : vAlignment == TextVAlignment::Center            ? spareY / 2
                                                              : spareY;
        Node::setContentSize(box);
        return;
    }
    textLayout = layoutText(text, fontName, fontSize, dimensions.width, dimensions.height, hAlignment, vAlignment);
    lineCount = int(textLayout.lines.size());
    Node::setContentSize(Size(float(textLayout.width), float(textLayout.height)));
}

void Label::setString(const std::string& newText)
{
    if (newText == text)
        return;
    text = newText;
    relayout();
}

// There is no check for an unchanged box here, so setting the same one again still lays the text
// out and restores a content size that was overridden from outside.
void Label::setDimensions(Size newDimensions)
{
    dimensions = newDimensions;
    relayout();
}

void Label::setHorizontalAlignment(TextHAlignment alignment)
{
    if (alignment == hAlignment)
        return;
    hAlignment = alignment;
    relayout();
}

void Label::setVerticalAlignment(TextVAlignment alignment)
{
    if (alignment == vAlignment)
        return;
    vAlignment = alignment;
    relayout();
}

void Label::setFontName(const std::string& newFontName)
{
    // In a bitmap label fontName holds the .fnt path and the glyphs come from the loaded font, so
    // a new name must not replace it.
    if (bitmapFont || newFontName == fontName)
        return;
    fontName = newFontName;
    relayout();
}

void Label::setFontSize(float newFontSize)
{
    if (bitmapFont || newFontSize == fontSize)
        return;
    fontSize = newFontSize;
    relayout();
}

Texture2D* Label::getTexture(bool prepare)
{
    if (bitmapFont)
        return nullptr;
    if (prepare && textureDirty) {
        // Cleared before rasterizing so that text with an empty picture is not rasterized again on
        // every draw; the next relayout sets it again.
        textureDirty = false;
        Image picture = rasterizeText(textLayout);
        if (picture.empty()) {
            texture.reset();
        } else {
            const int width = picture.getWidth();
            const int height = picture.getHeight();
            // Reusing the texture keeps its identity; the new version makes backends upload again.
            if (!texture || !texture->setPixels(width, height, picture.getPixels()))
                texture = Texture2D::create(width, height, picture.takePixels());
        }
    }
    // While a change is pending the old texture may still be held, but it shows the former text,
    // so null is returned instead.
    return textureDirty ? nullptr : texture.get();
}

void Label::draw(Renderer& renderer, const AffineTransform& nodeToWorld)
{
    // Leaving early also puts off rasterizing: a fully transparent label keeps its outdated mark
    // until it is first drawn visibly.
    if (getDisplayedOpacity() == 0 || text.empty())
        return;
    if (bitmapFont) {
        drawBitmapText(renderer, nodeToWorld);
        return;
    }
    Texture2D* picture = getTexture(true);
    if (!picture)
        return;
    // The tint is applied at draw time, so a change of colour or opacity needs neither a new
    // layout nor a new picture.
    renderer.drawTexture(*picture, Rect(Vec2 {}, picture->getContentSize()), nodeToWorld, picture->getContentSize(),
                         Color4B { getDisplayedColor(), getDisplayedOpacity() });
}

void Label::drawBitmapText(Renderer& renderer, const AffineTransform& nodeToWorld)
{
    const Color4B tint { getDisplayedColor(), getDisplayedOpacity() };
    for (const auto& glyph : bitmapLayout.glyphs) {
        Texture2D* page = bitmapFont->pageTexture(glyph.page);
        // A page without a texture loses only its own glyphs; the rest of the text is still drawn.
        if (!page)
            continue;
        // The glyph is first shifted within the label's own space and then taken through the
        // node's transform, so it follows the label's rotation and scale. A glyph at x = 10 with
        // an offset of 25 lands at 35 before that transform.
        const AffineTransform place = AffineTransform::translation(glyph.destination.origin.x + bitmapOffset.x,
                                                                   glyph.destination.origin.y + bitmapOffset.y);
        renderer.drawTexture(*page, glyph.source, place.concat(nodeToWorld), glyph.destination.size, tint);
    }
}

} // namespace stage
