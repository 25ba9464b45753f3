#pragma once

#include "stage/Geometry.h"
#include "stage/Layer.h"

#include <string>
#include <vector>

namespace stage {
class Node;
class Sprite;
} // namespace stage

// The new chapter scene's picture: the sunburst backdrop, the level badge, the package stage and
// on it the closed box of the next chapter, named by the finished chapter's question file. Once
// the chapter is opened, runOpenPackageAnimation sends the box away, swings two light beams, grows
// the chapter's picture out of the package and drops the chapter's name plaque in. All of it runs
// on the frame clock. Main thread only.
class NewChapterBackgroundLayer : public stage::Layer {
public:
    // Texts of the next chapter's entry the layer uses.
    static constexpr std::size_t kNameText = 0;
    static constexpr std::size_t kBoxPictureText = 2;
    static constexpr std::size_t kChapterPictureText = 3;

    // Autoreleased; null when initialisation fails.
    static NewChapterBackgroundLayer* create();

    void runOpenPackageAnimation();
    // The beams' endless swings, started once each beam has appeared.
    void onRotateLeftLightBeams(stage::Node* beams);
    void onRotateRightLightBeams(stage::Node* beams);

    // What tests and the gallery read.
    const std::vector<std::string>& getNextChapterEntry() const { return nextChapterEntry; }
    stage::Sprite* getPackageBackground() const { return packageBackground; }
    stage::Sprite* getChapterBox() const { return chapterBox; }
    stage::Sprite* getLeftLightBeams() const { return leftLightBeams; }
    stage::Sprite* getRightLightBeams() const { return rightLightBeams; }

protected:
    NewChapterBackgroundLayer() = default;
    bool initBackgroundLayer();

private:
    // The texts of element 1 of the finished chapter's "chapters" list; empty when the file is
    // missing or does not hold one.
    void readNextChapterEntry();
    std::string entryText(std::size_t index) const;

    // The next chapter's entry: its name, an unused text, the box picture, the chapter picture.
    std::vector<std::string> nextChapterEntry;
    stage::Size size;
    stage::Sprite* packageBackground = nullptr; // children of the layer or of the package
    stage::Sprite* chapterBox = nullptr;
    stage::Sprite* leftLightBeams = nullptr;
    stage::Sprite* rightLightBeams = nullptr;
};
