#pragma once

#include "stage/Node.h"

namespace stage {

// The root of a screen's tree. It covers the window: its content size is the director's window
// size at creation and its position places its bottom-left corner.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

protected:
    Scene() = default;
};

} // namespace stage
