/*
 * Builds the lower layer of a question's board: makeQuestionPanel assembles panel, picture and
 * category header from the question's data, and init adds the result to the layer once the base
 * class has set itself up. The builder is static and touches no layer, so the same panel can be
 * made elsewhere under prefixed names. The destructor drops the picture's texture from the shared
 * cache.
 */
#include "scenes/game/GameBackgroundLayer.h"

#include "model/Player.h"
#include "model/Question.h"
#include "scenes/game/QuestionBoard.h"

#include "stage/Label.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// Room kept free at each end of the category header.
constexpr float kCategoryMargin = 18;

} // namespace

GameBackgroundLayer* GameBackgroundLayer::create(int questionNumber)
{
    auto* layer = new GameBackgroundLayer();
    // Set before init runs, which reads it for both the panel and the badge.
    layer->questionNumber = questionNumber;
    return stage::autoreleaseIfInitialised(layer, layer->init());
}

std::string GameBackgroundLayer::pictureFileName(int pictureNumber)
{
    char name[32];
    // Padded to five digits: picture 42 gives "__00042.png".
    std::snprintf(name, sizeof name, "__%05d.png", pictureNumber);
    return name;
}

GameBackgroundLayer::QuestionPanel GameBackgroundLayer::makeQuestionPanel(int questionNumber, stage::Size visible,
                                                                          const std::string& namePrefix)
{
    // With the prefix "guide", "questionPanel" becomes "guideQuestionPanel". The name must not be
    // empty, since its first character is read.
    auto named = [&namePrefix](std::string name) {
        if (!namePrefix.empty())
            name = namePrefix + static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))) + name.substr(1);
        return name;
    };
    const float width = visible.width;
    const float height = visible.height;
    const Player* player = Player::shareInstance();

    // The question's members are read by position: the picture number first, the category fourth.
    stage::JsonItem question = Question::shareInstance()->getQuestion(questionNumber);
    const std::string pictureNumber = QuestionBoard::questionMember(question, 0);
    const std::string category = QuestionBoard::questionMember(question, 3);

    QuestionPanel made;
    made.panel = stage::Sprite::create("view_white_background.png");
    stage::Sprite* panel = made.panel;
    if (!panel)
        return made;
    const stage::Size panelSize = panel->getContentSize();
    // Children are placed in the panel's unscaled size and shrink or grow with it. At a width of
    // 640 a 400 point panel gets 0.615 * 640 / 400 = 0.984.
    panel->setScale(0.615f * width / panelSize.width);
    // Anchored at the middle of its top edge, so the panel starts 200 points below the top
    // whatever its scaled height.
    panel->setAnchorPoint({ 0.5f, 1 });
    panel->setPosition(width / 2, height - 200);
    panel->setName(named("questionPanel"));

    // Text without a leading number reads as 0, which asks for "__00000.png".
    made.picture = stage::Sprite::create(pictureFileName(std::atoi(pictureNumber.c_str())));
    if (stage::Sprite* picture = made.picture) {
        picture->setScale((width - 280) / picture->getContentSize().width);
        picture->setPosition(panelSize.width / 2, panelSize.height / 2 + 5);
        picture->setName(named("questionPicture"));
        panel->addChild(picture);
    }

    made.categoryHeader = stage::Sprite::create(player->hasPromotionActivity ? "view_question_catagory_event.png"
                                                                             : "view_question_catagory.png");
    if (stage::Sprite* header = made.categoryHeader) {
        header->setPosition(panelSize.width / 2, panelSize.height + 5);
        header->setName(named("categoryHeader"));
        const stage::Size headerSize = header->getContentSize();
        stage::Label* label = stage::Label::create(category, "Thonburi", 28);
        label->setPosition(headerSize.width / 2, headerSize.height / 2 + 10);
        // A long category is drawn smaller rather than past the header's rounded ends.
        const float room = headerSize.width - 2 * kCategoryMargin;
        // A header 300 wide leaves 300 - 36 = 264 points of room, so a text of 330 is scaled to
        // 0.8.
        const float textWidth = label->getContentSize().width;
        if (textWidth > room)
            label->setScale(room / textWidth);
        label->setName(named("categoryLabel"));
        header->addChild(label);
        panel->addChild(header);
        made.categoryLabel = label;
    }
    return made;
}

GameBackgroundLayer::~GameBackgroundLayer()
{
    // Sprites still showing it (a board of the same question that replaces this one) keep it.
    if (picture)
        stage::TextureCache::shared().removeTexture(picture->getTexture());
}

bool GameBackgroundLayer::init()
{
    if (!BackgroundBaseLayer::init())
        return false;
    QuestionPanel made = makeQuestionPanel(questionNumber, size);
    panel = made.panel;
    picture = made.picture;
    categoryHeader = made.categoryHeader;
    categoryLabel = made.categoryLabel;
    if (panel)
        addChild(panel);

    // The badge shows the question being played, not the player's level.
    if (levelLabel)
        levelLabel->setString(std::to_string(questionNumber));
    return true;
}
