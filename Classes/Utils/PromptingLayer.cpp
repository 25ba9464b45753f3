/*
 * Shows a tip picture over a dimmed layer with a confirm button and a "never show again" toggle,
 * and reports the player's choice through a callback. The toggle only changes its own selected
 * state, which is read when the player answers. The confirm button, the back key and Enter all end
 * in answer(), so each of them respects the toggle. The layer does not remove itself: that is left
 * to the receiver of the answer.
 */
#include "Utils/PromptingLayer.h"

#include "frame/Callbacks.h"
#include "Utils/PromptingModel.h"
#include "Utils/ZuControlButton.h"

#include "stage/Director.h"
#include "stage/Sprite.h"

PromptingLayer* PromptingLayer::create(BoolCallbackBase* callback)
{
    auto* layer = new PromptingLayer();
    return stage::autoreleaseIfInitialised(layer, layer->initWithCallback(callback));
}

PromptingLayer::~PromptingLayer()
{
    // The layer owns the callback, so it is freed here whether or not an answer was given.
    delete callback;
}

bool PromptingLayer::initWithCallback(BoolCallbackBase* answerCallback)
{
    // Stored before the first step that can fail, so that the destructor frees it in that case
    // too.
    callback = answerCallback;
    if (!initWithColor(stage::Color4B { 0, 0, 0, 200 }))
        return false;
    setName("promptingLayer");
    setKeypadEnabled(true);
    const stage::Size size = stage::Director::getInstance().getVisibleSize();

    stage::Sprite* picture = stage::Sprite::create(PromptingModel::shareInstance()->getPromptingPicName());
    // A missing picture still counts as success: the layer then has no buttons, but the back key
    // and Enter can answer it.
    if (!picture)
        return true;
    picture->setPosition(size.width / 2, 3 * size.height / 5);
    picture->setName("promptingPicture");
    const float pictureWidth = picture->getContentSize().width;

    ZuControlButton* confirm = ZuControlButton::createControlButtonForNon9Patch(
        nullptr, "button_confirm_normal.png", nullptr, "button_confirm_pressed.png", nullptr);
    if (confirm) {
        confirm->setScale(0.7f);
        confirm->setTouchPriority(kTouchPriority);
        // The anchor is the top right corner, placed at the picture's right edge and 50 points
        // below its bottom edge, since a child uses the picture's coordinates. Scaling leaves that
        // corner where it is.
        confirm->setAnchorPoint({ 1, 1 });
        confirm->setPosition(pictureWidth, -50);
        confirm->setName("promptingConfirmButton");
        confirm->addTargetWithActionForControlEvents(this, &PromptingLayer::onConfirmButtonClicked,
                                                     stage::ControlEvent::TouchUpInside);
        picture->addChild(confirm);
    }

    showAgainToggle = ZuControlButton::createControlButtonForNon9Patch(nullptr, "button_check_disable.png",
                                                                       "button_check_selected.png", nullptr, nullptr);
    if (showAgainToggle) {
        showAgainToggle->setTouchPriority(kTouchPriority);
        showAgainToggle->setAnchorPoint({ 0, 1 });
        showAgainToggle->setPosition(0, -50);
        showAgainToggle->setName("promptingShowAgainToggle");
        showAgainToggle->addTargetWithActionForControlEvents(this, &PromptingLayer::onShowAgainButtonCliked,
                                                             stage::ControlEvent::TouchUpInside);
        if (stage::Sprite* caption = stage::Sprite::create("view_nevershowagain.png")) {
            stage::Size box = showAgainToggle->getPreferredSize();
            caption->setAnchorPoint({ 0, 0.5f });
            // Placed in the toggle's coordinates, 20 points to its right and level with its
            // middle: a box of 40 by 40 gives (60, 20).
            caption->setPosition(box.width + 20, box.height / 2);
            caption->setName("promptingNeverShowAgain");
            showAgainToggle->addChild(caption);
        }
        picture->addChild(showAgainToggle);
    }
    addChild(picture);
    return true;
}

void PromptingLayer::onShowAgainButtonCliked(stage::Ref*, stage::ControlEvent)
{
    if (showAgainToggle)
        showAgainToggle->setSelected(!showAgainToggle->getSelected());
}

void PromptingLayer::onConfirmButtonClicked(stage::Ref*, stage::ControlEvent)
{
    answer();
}

void PromptingLayer::keyBackClicked()
{
    answer();
}

void PromptingLayer::pressDefaultButton()
{
    answer();
}

void PromptingLayer::keyEnterClicked()
{
    pressDefaultButton();
}

void PromptingLayer::answer()
{
    // The answer usually removes this layer; it and its callback stay alive until the call returns.
    stage::RefPtr<PromptingLayer> protector(this);
    // The toggle means "never again" while the callback expects "show again", so the state is
    // inverted: selected gives false, and a cleared or missing toggle gives true.
    if (callback)
        (*callback)(!(showAgainToggle && showAgainToggle->getSelected()));
}
