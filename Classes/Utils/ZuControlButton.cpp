/*
 * Builds a button from whole pictures on top of the stage control button and adds an optional
 * click sound. The factory hands a new button to initWithPictures, which needs the normal picture
 * and treats the other states as extras. The sound is an ordinary touch-up-inside handler that the
 * button registers on itself, so it runs beside the handlers a screen adds.
 */
#include "Utils/ZuControlButton.h"

#include "model/Player.h"

#include "stage/AudioEngine.h"
#include "stage/Label.h"
#include "stage/Log.h"
#include "stage/NineSliceSprite.h"

namespace {

// The picture as one piece: cap insets over the whole picture, so no part of it is stretched.
stage::NineSliceSprite* wholePicture(const char* file)
{
    stage::NineSliceSprite* sprite = stage::NineSliceSprite::create(file);
    if (!sprite)
        return nullptr;
    stage::Size size = sprite->getOriginalSize();
    sprite->setCapInsets(stage::Rect { 0, 0, size.width, size.height });
    return sprite;
}

} // namespace

ZuControlButton* ZuControlButton::createControlButtonForNon9Patch(stage::Label* title, const char* normalImageFile,
                                                                  const char* selectedImageFile,
                                                                  const char* pressedImageFile,
                                                                  const char* disabledImageFile)
{
    auto* button = new ZuControlButton();
    bool initialised
        = button->initWithPictures(title, normalImageFile, selectedImageFile, pressedImageFile, disabledImageFile);
    return stage::autoreleaseIfInitialised(button, initialised);
}

bool ZuControlButton::initWithPictures(stage::Label* titleLabel, const char* normalImageFile,
                                       const char* selectedImageFile, const char* pressedImageFile,
                                       const char* disabledImageFile)
{
    // An empty name is refused like a null one, before anything is loaded.
    if (!normalImageFile || !*normalImageFile) {
        stage::log("normalImageFile must not be NULL!!");
        return false;
    }
    stage::NineSliceSprite* normal = wholePicture(normalImageFile);
    // The base is initialised with the normal picture first; the title, size and state pictures
    // below are all set on that initialised button.
    if (!normal || !initWithBackground(normal))
        return false;
    title = titleLabel;
    if (title)
        addChild(title);
    // The size comes from the normal picture alone; the title and the other state pictures are not
    // consulted.
    setPreferredSize(normal->getOriginalSize());

    struct StatePicture {
        const char* file;
        stage::ControlState state;
    };
    const StatePicture others[] = {
        { selectedImageFile, stage::ControlState::Selected },
        { pressedImageFile, stage::ControlState::Highlighted },
        { disabledImageFile, stage::ControlState::Disabled },
    };
    for (const StatePicture& picture : others) {
        // A state without a file name is skipped, and so is one whose picture cannot be read;
        // neither makes the button fail.
        if (!picture.file || !*picture.file)
            continue;
        if (stage::NineSliceSprite* sprite = wholePicture(picture.file))
            setBackgroundForState(sprite, picture.state);
    }
    setZoomOnTouchDown(false);
    return true;
}

void ZuControlButton::setSelected(bool selected)
{
    stage::ControlButton::setSelected(selected);
}

void ZuControlButton::setTitleString(const std::string& text)
{
    // Without a title label the text is dropped, and getTitleString goes on returning empty text.
    if (title)
        title->setString(text);
}

std::string ZuControlButton::getTitleString() const
{
    return title ? title->getString() : std::string();
}

void ZuControlButton::addPlayEffect(const std::string& fileName)
{
    // The handler reads this name at the moment of the click, so a later call changes the sound
    // for clicks still to come.
    playEffect = fileName;
    addTargetWithActionForControlEvents(this, &ZuControlButton::onPlayEffectClicked,
                                        stage::ControlEvent::TouchUpInside);
}

void ZuControlButton::removePlayEffect()
{
    // Only the handler is taken off; playEffect keeps its name, so getPlayEffect still returns it
    // afterwards.
    removeTargetWithActionForControlEvents(this, &ZuControlButton::onPlayEffectClicked,
                                           stage::ControlEvent::TouchUpInside);
}

void ZuControlButton::onPlayEffectClicked(stage::Ref*, stage::ControlEvent)
{
    // The setting is read on each click, so switching sound on or off takes effect without
    // registering the handler again.
    if (Player::shareInstance()->isSoundOn)
        stage::AudioEngine::getInstance()->playEffect(playEffect);
}
