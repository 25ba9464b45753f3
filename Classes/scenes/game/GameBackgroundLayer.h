#pragma once

#include "Utils/BackgroundBaseLayer.h"

#include <string>

namespace stage {
class Label;
class Sprite;
} // namespace stage

// The lower layer of the game scene: the top bar with the question number in the level badge,
// the white panel ("questionPanel") with the question's picture ("questionPicture") and the
// category header ("categoryHeader", its text "categoryLabel") straddling the panel's top edge.
// Main thread only.
class GameBackgroundLayer : public BackgroundBaseLayer {
public:
    // Autoreleased; null when initialisation fails.
    static GameBackgroundLayer* create(int questionNumber);
    bool init() override;

    // The question's picture file: "__%05d.png" filled with the picture number.
    static std::string pictureFileName(int pictureNumber);

    // The question panel of `questionNumber` as this layer shows it in a layer of `visible`
    // size: the panel (autoreleased, not added) and its parts, none when a picture is missing.
    // Its nodes are named "questionPanel", ...; with `namePrefix` "guide": "guideQuestionPanel", ...
    struct QuestionPanel {
        stage::Sprite* panel = nullptr;
        stage::Sprite* picture = nullptr;
        stage::Sprite* categoryHeader = nullptr;
        stage::Label* categoryLabel = nullptr;
    };
    static QuestionPanel makeQuestionPanel(int questionNumber, stage::Size visible, const std::string& namePrefix = {});

    stage::Sprite* getPanel() const { return panel; }
    stage::Sprite* getPicture() const { return picture; }
    stage::Sprite* getCategoryHeader() const { return categoryHeader; }
    stage::Label* getCategoryLabel() const { return categoryLabel; }

    // The question's picture leaves the texture cache with the layer: each question's picture is
    // shown on its own board only, and kept cached it would stay in memory for the rest of the run.
    ~GameBackgroundLayer() override;

protected:
    GameBackgroundLayer() = default;

private:
    int questionNumber = 1;
    // Children of the panel (the label a child of the header); none when a picture is missing.
    stage::Sprite* panel = nullptr;
    stage::Sprite* picture = nullptr;
    stage::Sprite* categoryHeader = nullptr;
    stage::Label* categoryLabel = nullptr;
};
