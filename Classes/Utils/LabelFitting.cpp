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
