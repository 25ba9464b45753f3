#pragma once

#include "stage/Node.h"

namespace stage {

// A full-screen grouping node that screens are built from. Its content size is the director's
// window size at creation and its position places its bottom-left corner.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

protected:
    Layer() = default;
};

} // namespace stage
