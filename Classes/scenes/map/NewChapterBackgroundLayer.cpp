/*
 * Draws the new chapter scene's backdrop, level badge, package and closed box, and later plays the
 * opening of the package. While the layer is built, readNextChapterEntry loads the texts that name
 * the box picture, the chapter picture and the chapter, and entryText hands them out by index.
 * runOpenPackageAnimation then starts several independent action sequences at the same moment, so
 * their delays alone set the order in which things appear. It relies on the package and the box,
 * which a successful create guarantees.
 */
#include "scenes/map/NewChapterBackgroundLayer.h"

#include "model/Player.h"
#include "model/Question.h"

#include "stage/Actions.h"
#include "stage/Director.h"
#include "stage/JsonTree.h"
#include "stage/Label.h"
#include "stage/Log.h"
#include "stage/NineSliceSprite.h"
#include "stage/Sprite.h"

#include <cstdlib>

namespace {

constexpr float kBeamsTilt = 10;
constexpr float kBeamsSwing = 20;
constexpr float kBeamsSwingSeconds = 1.5f;
constexpr float kChapterPictureStartWidth = 30;

} // namespace

NewChapterBackgroundLayer* NewChapterBackgroundLayer::create()
{
    auto* layer = new NewChapterBackgroundLayer;
    layer->autorelease();
    if (!layer->initBackgroundLayer())
        return nullptr;
    return layer;
}

bool NewChapterBackgroundLayer::initBackgroundLayer()
{
    if (!init())
        return false;
    setName("newChapterBackgroundLayer");
    size = stage::Director::getInstance().getVisibleSize();
    const float w = size.width;
    const float h = size.height;

    stage::NineSliceSprite* backdrop = stage::NineSliceSprite::create("view_chapter_background.png");
    // The backdrop, the badge and the box's title are optional: a missing picture is skipped and
    // the scene still comes up. Only the package picture is required.
    if (backdrop) {
        backdrop->setContentSize(stage::Size(w, h));
        // Anchored by its top left corner, so position (0, h) makes it cover the whole visible
        // area.
        backdrop->setAnchorPoint(stage::Vec2(0, 1));
        backdrop->setPosition(0, h);
        addChild(backdrop);
    }

    const std::string& level = Player::shareInstance()->level;
    if (stage::Sprite* badge = stage::Sprite::create("button_level_normal.png")) {
        badge->setName("newChapterLevelBadge");
        badge->setPosition(w / 2, h - 110);
        stage::Label* label = stage::Label::create(level, "Thonburi", 32);
        label->setName("newChapterLevelLabel");
        const stage::Size badgeSize = badge->getContentSize();
        label->setPosition(badgeSize.width / 2, badgeSize.height / 2 + 10);
        badge->addChild(label);
        addChild(badge);
    }

    packageBackground = stage::Sprite::create("view_chapter_package_background.png");
    // The animation measures the package and hangs its beams, picture and plaque on it, so the
    // layer cannot work without one.
    if (!packageBackground)
        return false;
    packageBackground->setName("newChapterPackage");
    packageBackground->setAnchorPoint(stage::Vec2(0.5f, 1));
    packageBackground->setPosition(w / 2, 0.8f * h);
    addChild(packageBackground);

    // Must come before the box is created, since the box's picture name is one of the texts read
    // here.
    readNextChapterEntry();
    chapterBox = stage::Sprite::create(entryText(kBoxPictureText));
    if (!chapterBox) {
        // A pack without its box picture still shows the scene: an empty box of the box's size.
        chapterBox = stage::Sprite::create();
        chapterBox->setContentSize(stage::Size(320, 320));
    }
    chapterBox->setName("newChapterBox");
    chapterBox->setAnchorPoint(stage::Vec2(0.5f, 1));
    // Same anchor and position as the package, and added after it, so the closed box stands in
    // front with both top edges level.
    chapterBox->setPosition(w / 2, 0.8f * h);
    if (stage::Sprite* title = stage::Sprite::create("view_chapter_title.png")) {
        const stage::Size boxSize = chapterBox->getContentSize();
        // Placed in the box's own coordinates, 10 points above its top edge; as a child it leaves
        // together with the box.
        title->setPosition(boxSize.width / 2, boxSize.height + 10);
        chapterBox->addChild(title);
    }
    addChild(chapterBox);
    return true;
}

void NewChapterBackgroundLayer::readNextChapterEntry()
{
    nextChapterEntry.clear();
    const int level = std::atoi(Player::shareInstance()->level.c_str());
    // Only logs. At level 41 the remainder is 40 % 40 = 0 and nothing is reported; at level 45 it
    // is 4, a message is written and the reading goes on.
    if (level - 1 > 39 && (level - 1) % Question::kQuestionsPerChapter != 0)
        stage::log("level must be multiples of 40");
    // Level 41 gives (41 - 1) / 40 = 1, so "q1" is read: the file of the chapter just finished,
    // which also describes the one to come.
    const std::string file = "q" + std::to_string((level - 1) / Question::kQuestionsPerChapter);
    stage::JsonTree tree;
    // On failure the entry stays empty, because it was cleared first, and entryText then answers
    // with empty strings.
    if (!Question::readQuestionFile(file, tree) || !tree.isValid()) {
        stage::log("no chapter entry: %s cannot be read", file.c_str());
        return;
    }
    stage::JsonItem entry = tree.root().get("chapters").at(1);
    // An element that is not a string is stored as an empty text instead of being dropped, so the
    // later texts keep the indices that the k...Text constants expect.
    for (std::size_t i = 0; entry.isArray() && i < entry.size(); ++i)
        nextChapterEntry.emplace_back(entry.at(i).getString().value_or(""));
}

std::string NewChapterBackgroundLayer::entryText(std::size_t index) const
{
    // A short or empty entry is no error here: callers get an empty string for a text that is not
    // there.
    return index < nextChapterEntry.size() ? nextChapterEntry[index] : std::string();
}

// Each call adds new beams, a new picture and a new plaque to the package. NewChapterButtonLayer
// keeps it to one call per layer with its packageOpened flag.
void NewChapterBackgroundLayer::runOpenPackageAnimation()
{
    const float w = size.width;
    const float h = size.height;
    const stage::Size p = packageBackground->getContentSize();

    // The box dips 90 points, then rises until its top is one box height above the screen. Being
    // anchored at the top, its lower edge then lies exactly at h, just out of view.
    chapterBox->runAction(stage::Sequence::create(
        stage::MoveBy::create(0.5f, stage::Vec2(0, -90)),
        stage::MoveTo::create(1.0f, stage::Vec2(w / 2, h + chapterBox->getContentSize().height))));

    auto makeBeams = [&](const char* name, float rotation, void (NewChapterBackgroundLayer::*swing)(stage::Node*)) {
        stage::Sprite* beams = stage::Sprite::create("view_light_beams.png");
        if (!beams)
            return beams;
        beams->setName(name);
        beams->setRotation(rotation);
        beams->setVisible(false);
        beams->setPosition(p.width / 2, p.height / 2);
        packageBackground->addChild(beams);
        // The beams stay hidden for 1.2 seconds, show at their starting tilt for 0.8, and begin to
        // swing at 2.0 seconds. The swing is started through a callback because it never ends and
        // so cannot be a step of this finite sequence.
        beams->runAction(stage::Sequence::create(stage::DelayTime::create(1.2f), stage::Show::create(),
                                                 stage::DelayTime::create(0.8f),
                                                 stage::CallFuncN::create(this, swing)));
        return beams;
    };
    leftLightBeams
        = makeBeams("newChapterLeftLightBeams", kBeamsTilt, &NewChapterBackgroundLayer::onRotateLeftLightBeams);
    rightLightBeams
        = makeBeams("newChapterRightLightBeams", -kBeamsTilt, &NewChapterBackgroundLayer::onRotateRightLightBeams);

    if (stage::Sprite* picture = stage::Sprite::create(entryText(kChapterPictureText))) {
        picture->setName("newChapterPicture");
        const float width = picture->getContentSize().width;
        // A picture 300 points wide starts at scale 30 / 300 = 0.1, and ScaleBy with 1 / 0.1 = 10
        // brings it back to exactly full size. A picture without width keeps scale 1, which avoids
        // a division by zero.
        const float scale = width > 0 ? kChapterPictureStartWidth / width : 1;
        picture->setScale(scale);
        picture->setPosition(p.width / 2, p.height / 2 - 60);
        packageBackground->addChild(picture);
        picture->runAction(
            stage::Sequence::create(stage::DelayTime::create(0.8f), stage::ScaleBy::create(1.0f, 1 / scale)));
    }

    if (stage::Sprite* plaque = stage::Sprite::create("view_chocolate_category.png")) {
        plaque->setName("newChapterCategory");
        plaque->setVisible(false);
        plaque->setPosition(p.width / 2, p.height + 30);
        stage::Label* name = stage::Label::create(entryText(kNameText), "Thonburi", 40);
        name->setName("newChapterCategoryLabel");
        name->setColor(stage::Color3B { 0, 0, 0 });
        const stage::Size plaqueSize = plaque->getContentSize();
        name->setPosition(plaqueSize.width / 2, plaqueSize.height / 2);
        plaque->addChild(name);
        packageBackground->addChild(plaque);
        // The plaque appears at 1.5 seconds 30 points above the package, hops up another 30, then
        // drops to 60 points below the package's top edge and rests there from 2.3 seconds on.
        plaque->runAction(stage::Sequence::create(
            stage::DelayTime::create(1.5f), stage::Show::create(), stage::MoveBy::create(0.3f, stage::Vec2(0, 30)),
            stage::MoveTo::create(0.5f, stage::Vec2(p.width / 2, p.height - 60))));
    }
}

void NewChapterBackgroundLayer::onRotateLeftLightBeams(stage::Node* beams)
{
    // Starts from a tilt of 10 degrees, so the first leg turns only 10 degrees and the later ones
    // 40, each in 1.5 seconds. The right beam has the opposite signs, which keeps the two
    // mirrored.
    beams->runAction(stage::RepeatForever::create(
        stage::Sequence::create(stage::RotateTo::create(kBeamsSwingSeconds, kBeamsSwing),
                                stage::RotateTo::create(kBeamsSwingSeconds, -kBeamsSwing))));
}

void NewChapterBackgroundLayer::onRotateRightLightBeams(stage::Node* beams)
{
    beams->runAction(stage::RepeatForever::create(
        stage::Sequence::create(stage::RotateTo::create(kBeamsSwingSeconds, -kBeamsSwing),
                                stage::RotateTo::create(kBeamsSwingSeconds, kBeamsSwing))));
}
