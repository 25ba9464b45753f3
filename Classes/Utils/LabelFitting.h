#pragma once

namespace stage {
class Label;
}

// Keeps a one-line system-font label inside a width: lowers its font size, one point at a time,
// until the text is no wider than `maxWidth` or the size reaches `minimumFontSize`. The text is
// never cut or wrapped, so a number in it stays whole. Returns the font size the label has now.
float shrinkLabelToWidth(stage::Label* label, float maxWidth, float minimumFontSize = 12);
