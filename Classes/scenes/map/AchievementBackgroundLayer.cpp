/*
 * Draws the achievement scene's pictures and lets two rows of friends slide in from the left under
 * simulated gravity. initWithUsers cuts each list to what fits, requests the pictures, builds the
 * static parts, and then makes the cells and one ball and one wall per row. From then on update
 * steps the world and copies each ball's position to its row, whose cells move along as children.
 * Picture addresses and picture sprites share one index, beaters first and helpers after, and
 * onImageDownloaderCallback relies on that to find the sprite to reload.
 */
#include "scenes/map/AchievementBackgroundLayer.h"

#include "download/ZuImageDownloader.h"
#include "frame/NotificationNames.h"
#include "model/Player.h"
#include "Utils/FriendPicture.h"

#include "stage/ActionComposite.h"
#include "stage/ActionInterval.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/Label.h"
#include "stage/NineSliceSprite.h"
#include "stage/NotificationCenter.h"
#include "stage/Sprite.h"
#include "stage/TextureCache.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr stage::Color3B kPanelTextColour { 156, 51, 0 };
constexpr float kSwingSeconds = 1.5f;
constexpr float kSwingerWidth = 120;

// Rotates between `from` and `to` and bobs by `rise` points (first up when positive), for ever.
void swing(stage::Node* node, float from, float to, float rise)
{
    // RotateTo takes absolute angles, so the node's starting rotation affects just the first
    // swing. Both endless actions last 3 seconds a round (1.5 + 1.5), which keeps the turning and
    // the bobbing in step.
    node->runAction(stage::RepeatForever::create(stage::Sequence::create(stage::RotateTo::create(kSwingSeconds, from),
                                                                         stage::RotateTo::create(kSwingSeconds, to))));
    // The second move undoes the first, so the node returns to its starting height after each
    // round and does not drift.
    node->runAction(stage::RepeatForever::create(stage::Sequence::create(
        stage::MoveBy::create(kSwingSeconds, { 0, rise }), stage::MoveBy::create(kSwingSeconds, { 0, -rise }))));
}

// Gives null when the picture cannot be loaded; the callers then leave that background out.
stage::NineSliceSprite* stretched(const char* file, stage::Size size, stage::Vec2 anchor, stage::Vec2 position)
{
    stage::NineSliceSprite* sprite = stage::NineSliceSprite::create(file);
    if (!sprite)
        return nullptr;
    sprite->setPreferredSize(size);
    sprite->setAnchorPoint(anchor);
    sprite->setPosition(position);
    return sprite;
}

} // namespace

AchievementBackgroundLayer* AchievementBackgroundLayer::create(const std::vector<User>& beaters,
                                                               const std::vector<User>& helpers)
{
    auto* layer = new AchievementBackgroundLayer;
    return stage::autoreleaseIfInitialised(layer, layer->initWithUsers(beaters, helpers));
}

// Observing starts in the constructor and ends in the destructor, so the two stay paired even when
// initialisation fails halfway. A notification that comes before the cells exist is dropped by the
// callback's range check.
AchievementBackgroundLayer::AchievementBackgroundLayer()
{
    stage::NotificationCenter::getInstance()->addObserver(this, &AchievementBackgroundLayer::onImageDownloaderCallback,
                                                          IMAGE_UPDATE_EVENT);
}

AchievementBackgroundLayer::~AchievementBackgroundLayer()
{
    stage::NotificationCenter::getInstance()->removeObserver(this, IMAGE_UPDATE_EVENT);
}

// The share is a fraction: 0.1234 gives 12.34%. The doubled percent sign prints a single one.
std::string AchievementBackgroundLayer::wonText(float won)
{
    char text[64];
    std::snprintf(text, sizeof text, "You beat  %.2f%% of the players", static_cast<double>(won) * 100);
    return text;
}

// Takes digits from the right and inserts each at the front, so 305 gives 3, 0, 5. The loop body
// runs at least once, so 0 gives a single 0. The sign is dropped, and after four digits the higher
// ones are cut: 12345 gives 2, 3, 4, 5.
std::vector<int> AchievementBackgroundLayer::plaqueDigits(int done)
{
    std::vector<int> digits;
    int rest = std::abs(done);
    do {
        digits.insert(digits.begin(), rest % 10);
        rest /= 10;
    } while (rest > 0 && digits.size() < 4);
    return digits;
}

// Cells and the gaps between them, plus 30 points: three cells 70 wide give 210 + 20 + 30 = 260.
int AchievementBackgroundLayer::wallX(int count, float cellWidth)
{
    return static_cast<int>(cellWidth * static_cast<float>(count) + static_cast<float>(kCellGap * count - kCellGap)
                            + 30);
}

// Adds friends one by one until the next would not fit. With cells 70 wide and edges at 30 and
// 610, seven friends put the wall at 580 and the first centre at 554, so the row ends at 589; an
// eighth would end at 669. The leftmost cell rests at about the same place for each count, so the
// right edge is what limits a row; if the left edge fails for one friend, the row stays empty.
int AchievementBackgroundLayer::friendsShown(int count, float cellWidth, float leftEdge, float rightEdge)
{
    auto fits = [&](int n) {
        // The first cell's centre rests one ball radius left of the wall.
        const float first = static_cast<float>(wallX(n, cellWidth)) - kBallRadius * kPointsPerMetre;
        const float last = first - (cellWidth + kCellGap) * static_cast<float>(n - 1);
        return first + cellWidth / 2 <= rightEdge && last - cellWidth / 2 >= leftEdge;
    };
    int shown = 0;
    while (shown < count && fits(shown + 1))
        ++shown;
    return shown;
}

bool AchievementBackgroundLayer::initWithUsers(const std::vector<User>& beaterList, const std::vector<User>& helperList)
{
    if (!init())
        return false;
    setName("achievementBackgroundLayer");
    const stage::Size visible = stage::Director::getInstance().getVisibleSize();
    const float width = visible.width;
    const float height = visible.height;

    // Each row keeps the friends whose cells rest within the panel (centred on the screen).
    beatersRow = stage::Sprite::create(kCellPicture);
    helpersRow = stage::Sprite::create(kCellPicture);
    stage::Sprite* panelPicture = stage::Sprite::create("view_achievement_description.png");
    if (!beatersRow || !helpersRow || !panelPicture)
        return false;
    // The carrier's picture is the same as the cells', so its width serves as the cell width here
    // and again when the wall is placed. Both must agree, or the rows would rest somewhere other
    // than where friendsShown assumed.
    const float cellWidth = beatersRow->getContentSize().width;
    const float panelWidth = panelPicture->getContentSize().width;
    const float leftEdge = (width - panelWidth) / 2;
    const float rightEdge = (width + panelWidth) / 2;
    for (auto [list, shown] : { std::pair { &beaterList, &beaters }, std::pair { &helperList, &helpers } })
        shown->assign(list->begin(),
                      list->begin() + friendsShown(static_cast<int>(list->size()), cellWidth, leftEdge, rightEdge));

    // Beaters first, then helpers, the order in which initFriendInfoList later adds the sprites.
    // Changing one order without the other would put pictures on the wrong friends.
    for (const std::vector<User>* group : { &beaters, &helpers })
        for (const User& person : *group)
            pictureUrls.push_back(person.headpic);
    ZuImageDownloader::startMultiDownload(pictureUrls, stage::FileUtils::getInstance()->getWritablePath(),
                                          IMAGE_UPDATE_EVENT);

    // Later children are drawn over earlier ones: backgrounds, title, panels and, last of all, the
    // rows.
    addBackgrounds(width, height);
    addTitleAndPlaque(width, height);
    beatersPanel = addPanel("People who beat you : ", width / 2, kBeatersPanelY, "beatersPanel");
    helpersPanel = addPanel("People who helped you :", width / 2, kHelpersPanelY, "helpersPanel");
    if (!beatersPanel || !helpersPanel)
        return false;
    scheduleUpdate();

    // Gravity has no vertical part, so each ball keeps its starting height and slides straight to
    // the right.
    world = std::make_unique<b2World>(b2Vec2(kGravityX, 0));
    world->SetAllowSleeping(true);
    world->SetContinuousPhysics(true);
    // The fixture definition holds a pointer to this shape, so both are members and serve both
    // rows; the world copies the shape when it creates a fixture.
    ballShape.m_radius = kBallRadius;
    ballDef.shape = &ballShape;
    ballDef.density = 1.0f;
    ballDef.restitution = 0.2f;
    ballDef.friction = 0.2f;
    ballDef.restitutionThreshold = kRestitutionThreshold;

    // The carriers' own pictures are hidden because the first cell lies exactly over its carrier.
    beatersRow->setOpacity(0);
    beatersRow->setName("beatersRow");
    helpersRow->setOpacity(0);
    helpersRow->setName("helpersRow");

    initFriendInfoList(beaters, Beaters);
    initFriendInfoList(helpers, Helpers);
    addFriendB2BodyToB2World(beaters, Beaters);
    addFriendB2BodyToB2World(helpers, Helpers);
    return true;
}

void AchievementBackgroundLayer::addBackgrounds(float width, float height)
{
    if (auto* topBar = stretched("view_top_bar.png", { width, 120 }, { 0, 1 }, { 0, height })) {
        topBar->setName("achievementTopBar");
        addChild(topBar);
    }
    // Made before the yellow background but added after it, so it is drawn on top. Its upper edge
    // meets the top bar: on a screen 960 high it is 750 high and reaches from 90 to 840, where the
    // 120-point bar begins.
    auto* achievement = stretched("view_achievement_background.png", { width, height - 210 }, { 0, 0 }, { 0, 90 });
    if (auto* yellow = stretched("view_yellow_bottom_background.png", { width, height - 120 }, { 0, 0 }, { 0, 0 })) {
        yellow->setName("achievementBottomBackground");
        addChild(yellow);
    }
    if (achievement) {
        achievement->setName("achievementBackground");
        addChild(achievement);
    }
}

void AchievementBackgroundLayer::addTitleAndPlaque(float width, float height)
{
    const Player* player = Player::shareInstance();
    stage::Sprite* title = stage::Sprite::create("view_achievement_title.png");
    // The share label and the plaque with its digits, package and chocolate all hang on the title,
    // so without its picture none of them is shown.
    if (!title)
        return;
    title->setPosition(width / 2, height - 180);
    title->setName("achievementTitle");
    const stage::Size titleSize = title->getContentSize();
    stage::Label* won = stage::Label::create(wonText(player->won), "Thonburi", 30);
    won->setPosition(titleSize.width / 2, titleSize.height / 2 + 5);
    won->setName("achievementWonLabel");
    // The share of a long number must stay on the title.
    if (const float room = titleSize.width - 40; won->getContentSize().width > room)
        won->setScale(room / won->getContentSize().width);
    title->addChild(won);
    addChild(title);

    stage::Sprite* plaque = stage::Sprite::create("view_achievement_level.png");
    if (!plaque)
        return;
    // Relative to the title's lower left corner, so the plaque's centre lies 120 points below the
    // title's bottom edge.
    plaque->setPosition(titleSize.width / 2, -120);
    plaque->setName("achievementPlaque");
    title->addChild(plaque);
    const stage::Size plaqueSize = plaque->getContentSize();

    // The digits are 40 points apart, centred on the plaque.
    const std::vector<int> digits = plaqueDigits(std::atoi(player->level.c_str()) - 1);
    // Half the span of the digits to the left of the centre: three digits start 40 points left of
    // it, a single digit stands right on it.
    const float first = plaqueSize.width / 2 - 20 * static_cast<float>(digits.size() - 1);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "view_number_%d.png", digits[i]);
        stage::Sprite* digit = stage::Sprite::create(file);
        // Positions follow the index, so a missing digit picture leaves a gap and the others stay
        // in place.
        if (!digit)
            continue;
        digit->setPosition(first + 40 * static_cast<float>(i), plaqueSize.height / 2);
        digit->setName("achievementDigit" + std::to_string(i));
        digit->setTag(digits[i]);
        plaque->addChild(digit);
    }

    if (stage::Sprite* package = stage::Sprite::create("view_package.png")) {
        package->setScale(kSwingerWidth / package->getContentSize().width);
        package->setRotation(25);
        package->setPosition(-100, plaqueSize.height / 2);
        package->setName("achievementPackage");
        // The package first sinks while the chocolate first rises by the same 30 points, so the
        // two bob in opposite directions.
        swing(package, 20, 35, -30);
        plaque->addChild(package);
    }
    if (stage::Sprite* chocolate = stage::Sprite::create("button_chocolate_selected.png")) {
        chocolate->setScale(kSwingerWidth / chocolate->getContentSize().width);
        chocolate->setRotation(-25);
        chocolate->setPosition(plaqueSize.width + 100, plaqueSize.height / 2);
        chocolate->setName("achievementChocolate");
        swing(chocolate, -35, -20, 30);
        plaque->addChild(chocolate);
    }
}

// Null makes initialisation fail, because the physics set-up later reads the panel's position and
// size.
stage::Sprite* AchievementBackgroundLayer::addPanel(const char* text, float x, float y, const char* name)
{
    stage::Sprite* panel = stage::Sprite::create("view_achievement_description.png");
    if (!panel)
        return nullptr;
    panel->setPosition(x, y);
    panel->setName(name);
    const stage::Size size = panel->getContentSize();
    stage::Label* label = stage::Label::create(text, "Thonburi", 32);
    label->setColor(kPanelTextColour);
    label->setAnchorPoint({ 0.5f, 1 });
    label->setPosition(size.width / 2, size.height - 20);
    label->setName(std::string(name) + "Label");
    panel->addChild(label);
    addChild(panel);
    return panel;
}

// Must run for the beaters before the helpers, since each call appends to the one shared list of
// picture sprites.
void AchievementBackgroundLayer::initFriendInfoList(const std::vector<User>& users, int group)
{
    stage::Sprite* row = getRow(group);
    const char* prefix = group == Beaters ? "beater" : "helper";
    for (std::size_t i = 0; i < users.size(); ++i) {
        stage::Sprite* cell = stage::Sprite::create(kCellPicture);
        if (!cell)
            return;
        const stage::Size size = cell->getContentSize();
        const float w = size.width;
        const float h = size.height;
        // The first cell sits on the carrier and the rest extend to its left: with w = 70 the
        // centres are at 35, -45 and -125. The first cell therefore leads as the row slides right.
        cell->setPosition(static_cast<float>(static_cast<int>(w / 2 - (w + kCellGap) * static_cast<float>(i))), h / 2);
        cell->setName(prefix + std::string("Cell") + std::to_string(i));

        stage::Sprite* picture = stage::Sprite::create();
        fitFriendPicture(picture, users[i].headpic, w - 5);
        picture->setPosition(w / 2, h / 2);
        picture->setName(prefix + std::string("Picture") + std::to_string(i));
        cell->addChild(picture);
        // Not owned here; the cell keeps the sprite alive, and the row keeps the cell.
        pictureSprites.push_back(picture);

        if (stage::Sprite* badge = stage::Sprite::create("view_friend_level_background.png")) {
            badge->setAnchorPoint({ 1, 1 });
            // Anchored at its upper right corner, the badge sticks out 5 points to the right of
            // the cell and hangs down from 15 points above the cell's bottom.
            badge->setPosition(w + 5, 15);
            stage::Label* level = stage::Label::create(users[i].level, "Thonburi", 25);
            const stage::Size badgeSize = badge->getContentSize();
            level->setPosition(badgeSize.width / 2, badgeSize.height / 2);
            level->setName(prefix + std::string("Level") + std::to_string(i));
            badge->addChild(level);
            cell->addChild(badge);
        }
        row->addChild(cell);
    }
}

void AchievementBackgroundLayer::addFriendB2BodyToB2World(const std::vector<User>& users, int group)
{
    const int count = static_cast<int>(users.size());
    // An empty row gets no body and its carrier is not added to the layer, so getRowBody gives
    // null for it.
    if (count == 0)
        return;
    stage::Sprite* row = getRow(group);
    stage::Sprite* panel = group == Beaters ? beatersPanel : helpersPanel;
    const float panelY = panel->getPositionY();

    // A body definition is static by default, so the wall does not move. Its user data stays
    // empty, which is how update tells it from a row's ball.
    b2BodyDef wallDef;
    const auto wallAt = static_cast<float>(wallX(count, row->getContentSize().width));
    wallDef.position.Set(wallAt / kPointsPerMetre, panelY / kPointsPerMetre);
    b2Body* wall = world->CreateBody(&wallDef);
    b2PolygonShape segment;
    // SetAsBox takes half sizes in metres, so the height is divided by 2 and by 30 points per
    // metre: a panel 240 points high gives 4. The zero half width makes the wall a vertical line.
    segment.SetAsBox(0, panel->getContentSize().height / 60);
    b2FixtureDef wallFixture;
    wallFixture.shape = &segment;
    // Box2D uses the lower threshold of the two touching fixtures, so the wall needs the raised
    // value as well as the ball; with the default here the ball's own value would have no effect.
    wallFixture.restitutionThreshold = kRestitutionThreshold;
    wall->CreateFixture(&wallFixture);

    b2BodyDef moving;
    moving.type = b2_dynamicBody;
    // Starts half a panel width left of the screen's edge and 20 points below the panel's centre,
    // leaving room for the label above. For a panel 600 wide that is x = -300 points, or -10
    // metres.
    moving.position.Set(-(panel->getContentSize().width / 2) / kPointsPerMetre, (panelY - 20) / kPointsPerMetre);
    // The world keeps just the bare address; the layer's RefPtr is what keeps the row alive while
    // update uses it.
    moving.userData.pointer = reinterpret_cast<uintptr_t>(row);
    b2Body* body = world->CreateBody(&moving);
    body->CreateFixture(&ballDef);
    (group == Beaters ? beatersBody : helpersBody) = body;
    // Places the row at its start at once, so it does not show at the layer's origin before the
    // first step.
    row->setPosition(moving.position.x * kPointsPerMetre, moving.position.y * kPointsPerMetre);
    addChild(row);
}

void AchievementBackgroundLayer::update(float dt)
{
    // A frame of 1/60 second advances the world by 0.05 seconds, which makes the rows arrive three
    // times as fast.
    world->Step(dt * kTimeScale, kVelocityIterations, kPositionIterations);
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        auto* sprite = reinterpret_cast<stage::Sprite*>(body->GetUserData().pointer);
        if (!sprite)
            continue;
        const b2Vec2 position = body->GetPosition();
        sprite->setPosition(position.x * kPointsPerMetre, position.y * kPointsPerMetre);
    }
}

void AchievementBackgroundLayer::onImageDownloaderCallback(stage::Ref* object)
{
    // Objects of another type and positions outside the sprite list are ignored, which also covers
    // notices for longer lists requested by other screens.
    auto* data = dynamic_cast<ImageNotificationData*>(object);
    if (!data || data->index < 0 || static_cast<std::size_t>(data->index) >= pictureSprites.size())
        return;
    // The position's own address: another screen's download at the same position reloads this
    // row's picture, never shows its own.
    const std::string& url = pictureUrls[static_cast<std::size_t>(data->index)];
    stage::Sprite* sprite = pictureSprites[static_cast<std::size_t>(data->index)];
    // The same width as when the cell was made, its own width less 5, so a reloaded picture keeps
    // its size.
    const float width = sprite->getParent() ? sprite->getParent()->getContentSize().width - 5 : 0;
    fitFriendPicture(sprite, url, width);
}
