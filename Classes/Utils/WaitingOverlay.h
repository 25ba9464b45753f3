#pragma once

namespace stage {
class LayerColor;
class Sprite;
} // namespace stage

// What the loading and processing overlays share: black at alpha 200 over the screen, the turning
// piece (five frames of 0.6 s, 200 above the centre), the centre picture and the dots just right
// of it (three frames of 1.0 s). Children in the order: piece, dots, centre picture. Neither
// overlay takes touches or the back key.
namespace waiting_overlay {

// Initialises `layer` as the overlay with `centrePicture`; false when the colour layer fails.
bool build(stage::LayerColor& layer, const char* centrePicture);

// A sprite showing the first of `count` frames named by `pattern` (one "%d" for 1..count) and
// running them forever, `delay` seconds each; with `restoreFirstFrame` each round ends on the
// first frame again. Null when the first frame cannot be read.
stage::Sprite* endlessAnimation(const char* pattern, int count, float delay, bool restoreFirstFrame);

} // namespace waiting_overlay
