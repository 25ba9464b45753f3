#include "scenes/game/GameBackgroundLayer.h"

#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/QuestionBoard.h"

#include "stage/Label.h"
#include "stage/Sprite.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Room kept free at each end of the category header.
constexpr float kCategoryMargin = 18;

} // namespace

GameBackgroundLayer* GameBackgroundLayer::create(int questionNumber)
{
    auto* layer = new GameBackgroundLayer();
    layer->questionNumber = questionNumber;
    return stage::autoreleaseIfInitialised(layer, layer->init());
}

std::string GameBackgroundLayer::pictureFileName(int pictureNumber)
{
    char name[32];
    std::snprintf(name, sizeof name, "__%05d.png", pictureNumber);
    return name;
}

bool GameBackgroundLayer::init()
{
    if (!BackgroundBaseLayer::init())
        return false;
    const float width = size.width;
    const float height = size.height;
    const Player* player = Player::shareInstance();

    // The question's members are read by position: the picture number first, the category fourth.
    stage::JsonItem question = Question::shareInstance()->getQuestion(questionNumber);
    const std::string pictureNumber = QuestionBoard::questionMember(question, 0);
    const std::string category = QuestionBoard::questionMember(question, 3);

    panel = stage::Sprite::create("view_white_background.png");
    if (panel) {
        const stage::Size panelSize = panel->getContentSize();
        panel->setScale(0.615f * width / panelSize.width);
        panel->setAnchorPoint({ 0.5f, 1 });
        panel->setPosition(width / 2, height - 200);
        panel->setName("questionPanel");
        addChild(panel);

        picture = stage::Sprite::create(pictureFileName(std::atoi(pictureNumber.c_str())));
        if (picture) {
            picture->setScale((width - 280) / picture->getContentSize().width);
            picture->setPosition(panelSize.width / 2, panelSize.height / 2 + 5);
            picture->setName("questionPicture");
            panel->addChild(picture);
        }

        categoryHeader = stage::Sprite::create(player->hasPromotionActivity ? "view_question_catagory_event.png"
                                                                            : "view_question_catagory.png");
        if (categoryHeader) {
            categoryHeader->setPosition(panelSize.width / 2, panelSize.height + 5);
            categoryHeader->setName("categoryHeader");
            const stage::Size headerSize = categoryHeader->getContentSize();
            categoryLabel = stage::Label::create(category, "Thonburi", 28);
            categoryLabel->setPosition(headerSize.width / 2, headerSize.height / 2 + 10);
            // A long category is drawn smaller rather than past the header's rounded ends.
            const float room = headerSize.width - 2 * kCategoryMargin;
            const float textWidth = categoryLabel->getContentSize().width;
            if (textWidth > room)
                categoryLabel->setScale(room / textWidth);
            categoryLabel->setName("categoryLabel");
            categoryHeader->addChild(categoryLabel);
            panel->addChild(categoryHeader);
        }
    }

    // The badge shows the question being played, not the player's level.
    if (levelLabel)
        levelLabel->setString(std::to_string(questionNumber));
    return true;
}
