#pragma once

#include "stage/Geometry.h"

namespace stage {
class Label;
}

// Keeps a one-line system-font label inside a width: lowers its font size, one point at a time,
// until the text is no wider than `maxWidth` or the size reaches `minimumFontSize`. The text is
// never cut or wrapped, so a number in it stays whole. Returns the font size the label has now.
float shrinkLabelToWidth(stage::Label* label, float maxWidth, float minimumFontSize = 12);

// Keeps a wrapped system-font label inside its box: with `box` as its dimensions, the text
// wraps at the box's width and is aligned in its height; while the wrapped lines stand taller
// than the box, the font size goes down one point at a time, to `minimumFontSize` at least.
// Starts again from `fontSize`, so a label reused for another text is fitted afresh. Returns the
// font size the label has now.
float fitLabelInBox(stage::Label* label, stage::Size box, float fontSize, float minimumFontSize = 12);
