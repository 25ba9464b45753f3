#pragma once

#include "stage/Renderer.h"

#include <cstddef>
#include <vector>

namespace stage {

// A renderer that draws nothing and records what it was asked to draw, for tests and headless
// runs. The commands of the current frame are kept (cleared by beginFrame); counters add up over
// all frames.
class NullRenderer : public Renderer {
public:
    enum class Kind { FillRect, DrawTexture, PushClip, PopClip };
    struct Command {
        Kind kind;
        // The drawn rectangle in world coordinates (axis-aligned bounds) or the clip rectangle.
        Rect worldBounds;
        Color4B color;
        const Texture2D* texture = nullptr;
        Rect sourceRect;
    };

    void beginFrame(Size designSize, float scale) override;
    void endFrame() override;
    void fillRect(const AffineTransform& nodeToWorld, Size size, Color4B color) override;
    void drawTexture(Texture2D& texture, Rect sourceRect, const AffineTransform& nodeToWorld, Size destination,
                     Color4B tint) override;
    void pushClip(Rect world) override;
    void popClip() override;

    const std::vector<Command>& frameCommands() const { return commands; }
    std::size_t framesBegun() const { return begun; }
    std::size_t framesEnded() const { return ended; }
    std::size_t fillRectCalls() const { return fills; }
    std::size_t drawTextureCalls() const { return textures; }
    std::size_t clipDepth() const { return depth; }
    Size lastDesignSize() const { return designSize; }
    float lastScale() const { return scale; }
    void resetCounters();

private:
    std::vector<Command> commands;
    std::size_t begun = 0;
    std::size_t ended = 0;
    std::size_t fills = 0;
    std::size_t textures = 0;
    std::size_t depth = 0;
    Size designSize;
    float scale = 1;
};

} // namespace stage
