/*
 * Lowers a label's font size step by step, measuring the label again after each step, until it
 * fits.
 */
#include "Utils/LabelFitting.h"

#include "stage/Label.h"

float shrinkLabelToWidth(stage::Label* label, float maxWidth, float minimumFontSize)
{
    if (!label)
        return 0;
    float size = label->getFontSize();
    while (size > minimumFontSize && label->getContentSize().width > maxWidth) {
        size -= 1;
        label->setFontSize(size);
    }
    return size;
}

float fitLabelInBox(stage::Label* label, stage::Size box, float fontSize, float minimumFontSize)
{
    if (!label)
        return 0;
    // Laid out at the box's width alone, the label is as tall as its lines.
    label->setDimensions({ box.width, 0 });
    float size = fontSize;
    label->setFontSize(size);
    while (size > minimumFontSize && label->getContentSize().height > box.height) {
        size -= 1;
        label->setFontSize(size);
    }
    // The height is set only after the loop, because a fixed height would hide how tall the lines
    // really are.
    label->setDimensions(box);
    return size;
}
