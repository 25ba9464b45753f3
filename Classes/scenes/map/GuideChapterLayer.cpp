/*
 * Covers another layer with a dark veil and three copied buttons, and forwards a press on a copy
 * to a member function of that layer. makeCopy gives the copies one shared handler, which runs the
 * action and then calls ResetNewChapterButtonLayer. That call enables the other layer's buttons,
 * saves the player's level as the last one guided, and takes the veil away.
 */
#include "scenes/map/GuideChapterLayer.h"

#include "model/Player.h"
#include "scenes/map/NewChapterButtonLayer.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/Sprite.h"

#include <cstdlib>

GuideChapterLayer* GuideChapterLayer::create(NewChapterButtonLayer* newChapterLayer, Action refreshAction,
                                             Action helpByFbAction, Action helpByCoinAction)
{
    auto* layer = new GuideChapterLayer;
    // Handed to the pool before initialisation, so a failed layer is freed without a delete here.
    layer->autorelease();
    if (!layer->initGuide(newChapterLayer, refreshAction, helpByFbAction, helpByCoinAction))
        return nullptr;
    return layer;
}

ZuControlButton* GuideChapterLayer::makeCopy(const char* name, const char* normal, const char* pressed, Action action)
{
    ZuControlButton* button
        = ZuControlButton::createControlButtonForNon9Patch(nullptr, normal, nullptr, pressed, nullptr);
    if (!button)
        return nullptr;
    button->setName(name);
    // The real button's action first, then the tutorial closes.
    // The copy may outlive the tutorial (the touch dispatcher holds a pressed button until the touch
    // ends): a press that arrives after the tutorial has gone does nothing.
    button->addHandler(
        stage::ControlEvent::TouchUpInside,
        [guide = stage::WeakPtr<GuideChapterLayer>(this), action](stage::Ref* sender, stage::ControlEvent event) {
            // A strong reference for the whole handler: the action may drop the last other one,
            // and the lines after it still use the layer.
            stage::RefPtr<GuideChapterLayer> self(guide.get());
            if (!self)
                return;
            // Without a layer or an action nothing is forwarded, but the tutorial still closes.
            if (self->newChapterLayer && action)
                (self->newChapterLayer->*action)(sender, event);
            self->ResetNewChapterButtonLayer();
        });
    return button;
}

bool GuideChapterLayer::initGuide(NewChapterButtonLayer* layer, Action refresh, Action helpByFb, Action helpByCoin)
{
    if (!initWithColor(stage::Color4B { 0, 0, 0, 200 }))
        return false;
    setName("guideChapterLayer");
    // A plain pointer that keeps nothing alive, so the layer must outlast the tutorial that calls
    // it.
    newChapterLayer = layer;
    refreshAction = refresh;
    helpByFbAction = helpByFb;
    helpByCoinAction = helpByCoin;
    const stage::Size size = stage::Director::getInstance().getVisibleSize();
    const float w = size.width;
    const float h = size.height;

    refreshButton = makeCopy("guideRefreshButton", "button_refresh.png", nullptr, refreshAction);
    helpByFbButton
        = makeCopy("guideHelpByFbButton", "button_help_fb_normal.png", "button_help_fb_pressed.png", helpByFbAction);
    helpByCoinButton = makeCopy("guideHelpByCoinButton", "button_help_coin_normal.png", "button_help_coin_pressed.png",
                                helpByCoinAction);
    if (!refreshButton || !helpByFbButton || !helpByCoinButton)
        return false;
    const float refreshWidth = refreshButton->getContentSize().width;
    // Brings the picture to a width of 60: one 120 wide gets a scale of 0.5. The test avoids a
    // division by zero for an empty picture.
    if (refreshWidth > 0)
        refreshButton->setScale(60 / refreshWidth);
    // With the anchor in the top right corner, that corner stays 35 from the right edge and 140
    // below the top whatever the scale.
    refreshButton->setAnchorPoint(stage::Vec2(1, 1));
    refreshButton->setPosition(w - 35, h - 140);

    refreshIntro = stage::Sprite::create("view_intro_chapter_refresh.png");
    // The explaining pictures are optional, unlike the buttons: a missing one leaves the tutorial
    // usable.
    if (refreshIntro) {
        refreshIntro->setName("guideRefreshIntro");
        refreshIntro->setAnchorPoint(stage::Vec2(1, 1));
        refreshIntro->setPosition(w - 85, h - 190);
        addChild(refreshIntro);
    }

    // Near the thirds of the width, each pushed outwards by 10: a width of 600 gives 190 and 410.
    helpByFbButton->setPosition(w / 3 - 10, 0.08f * h);
    helpByCoinButton->setPosition(2 * w / 3 + 10, 0.08f * h);
    if (stage::Sprite* help = stage::Sprite::create("view_intro_chapter_help.png")) {
        help->setName("guideHelpIntro");
        help->setAnchorPoint(stage::Vec2(0, 0));
        help->setPosition(-10, helpByFbButton->getContentSize().height + 20);
        // As a child of the button, the picture is placed in the button's own coordinates and
        // moves with it.
        helpByFbButton->addChild(help);
    }

    addChild(refreshButton);
    addChild(helpByFbButton);
    addChild(helpByCoinButton);
    return true;
}

void GuideChapterLayer::ResetNewChapterButtonLayer()
{
    // Runs inside one of its own buttons' handlers: kept alive until the frame's autorelease
    // pool drains, after the button has finished with the touch.
    retain();
    autorelease();
    if (newChapterLayer)
        newChapterLayer->setAllButtonEnabled(true);
    Player* player = Player::shareInstance();
    player->previousGuideLevel = std::atoi(player->level.c_str());
    player->saveDataToLocal();
    removeFromParent();
}
