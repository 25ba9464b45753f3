#pragma once

#include "stage/LayerColor.h"

// The overlay the coin shop shows while a store purchase runs ("Processing" and its dots).
class ProcessingLayer : public stage::LayerColor {
public:
    // Autoreleased; null when the colour layer fails.
    static ProcessingLayer* create();

protected:
    ProcessingLayer() = default;
};
