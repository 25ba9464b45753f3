#pragma once

#include "stage/LayerColor.h"

// The overlay a screen shows while one of its server calls runs ("Loading" and its dots). The
// screen keeps it in ZuLayerColor's `loadingLayer`; the error handlers take it away on failure.
class LoadingLayer : public stage::LayerColor {
public:
    // Autoreleased; null when the colour layer fails.
    static LoadingLayer* create();

protected:
    LoadingLayer() = default;
};
