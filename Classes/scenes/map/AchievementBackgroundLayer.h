#pragma once

#include "model/User.h"

#include "stage/Layer.h"
#include "stage/Ref.h"

#include <box2d/box2d.h>

#include <memory>
#include <string>
#include <vector>

namespace stage {
class Ref;
class Sprite;
} // namespace stage

// The picture half of the achievement scene: the share of players beaten on the title, the
// questions done on the plaque between the swinging package and chocolate, and the two rows of
// friends ("People who beat you", "People who helped you"). Each row is one dynamic body in a small
// physics world whose gravity points right; it starts left of the screen and comes to rest
// against an invisible wall. The world steps with the frame's elapsed time, so the same frames
// give the same positions.
//
// The wall of a row stands further right with each friend; a row holds as many friends as leave
// all its cells at rest within its panel (seven on a 640-point screen), the first ones of the
// list.
//
// Observed from initialisation to destruction: "IMAGE_UPDATE_EVENT". Main thread only.
class AchievementBackgroundLayer : public stage::Layer {
public:
    static constexpr float kPointsPerMetre = 30;
    static constexpr float kGravityX = 20;
    static constexpr float kTimeScale = 3;
    static constexpr int kVelocityIterations = 10;
    static constexpr int kPositionIterations = 10;
    static constexpr float kBallRadius = 0.8666667f;
    // Contacts slower than this (m/s) do not bounce. One step of gravity at 60 frames a second
    // already gives 1 m/s, the library's default threshold, so with it a row resting on its wall
    // bounced a little on every step and its body never fell asleep; 3 m/s covers 20 frames a
    // second and up, while the arrival (about 20 m/s) still bounces.
    static constexpr float kRestitutionThreshold = 3;
    static constexpr float kBeatersPanelY = 400;
    static constexpr float kHelpersPanelY = 200;
    static constexpr int kCellGap = 10;
    static constexpr const char* kCellPicture = "view_small_white_background.png";
    enum Group { Beaters = 0, Helpers = 1 };

    // Autoreleased; null when initialisation fails.
    static AchievementBackgroundLayer* create(const std::vector<User>& beaters, const std::vector<User>& helpers);

    // The cells of `users` on the row's carrier (`group` 0 beaters, 1 helpers).
    void initFriendInfoList(const std::vector<User>& users, int group);
    // The row's wall and its moving body; nothing for an empty list.
    void addFriendB2BodyToB2World(const std::vector<User>& users, int group);
    // One step of the world by dt x 3; every body that carries a sprite moves it there.
    void update(float dt) override;
    // A friend's picture has arrived.
    void onImageDownloaderCallback(stage::Ref* object);

    // The title's text for a share `won` (0 to 1) of players beaten.
    static std::string wonText(float won);
    // The digits the plaque shows for `done` questions, most significant first.
    static std::vector<int> plaqueDigits(int done);
    // The x in points where a row's wall stands for `count` cells `cellWidth` wide (truncated to
    // whole points). It stands there exactly: snapped to whole metres it would stand up to 29
    // points further left, and the row's last cell would rest over its panel's left edge.
    static int wallX(int count, float cellWidth);
    // How many of `count` friends a row shows when, at rest, its cells must lie between `leftEdge`
    // and `rightEdge` (the first cell next to the wall, the others to its left).
    static int friendsShown(int count, float cellWidth, float leftEdge, float rightEdge);

    // The moving body of a row; none when the row is empty.
    b2Body* getRowBody(int group) const { return group == Beaters ? beatersBody : helpersBody; }
    stage::Sprite* getRow(int group) const { return (group == Beaters ? beatersRow : helpersRow).get(); }
    const std::vector<User>& getShown(int group) const { return group == Beaters ? beaters : helpers; }
    const std::vector<std::string>& getPictureUrls() const { return pictureUrls; }
    b2World* getWorld() const { return world.get(); }

protected:
    AchievementBackgroundLayer();
    ~AchievementBackgroundLayer() override;
    bool initWithUsers(const std::vector<User>& beaterList, const std::vector<User>& helperList);

private:
    void addBackgrounds(float width, float height);
    void addTitleAndPlaque(float width, float height);
    stage::Sprite* addPanel(const char* text, float x, float y, const char* name);

    std::unique_ptr<b2World> world;
    std::vector<User> beaters;
    std::vector<User> helpers;
    std::vector<std::string> pictureUrls;
    std::vector<stage::Sprite*> pictureSprites; // descendants of the rows
    b2CircleShape ballShape;
    b2FixtureDef ballDef;
    // The rows' invisible carriers, kept here and added to the layer once their bodies exist.
    stage::RefPtr<stage::Sprite> beatersRow;
    stage::RefPtr<stage::Sprite> helpersRow;
    stage::Sprite* beatersPanel = nullptr; // children
    stage::Sprite* helpersPanel = nullptr;
    b2Body* beatersBody = nullptr; // owned by the world
    b2Body* helpersBody = nullptr;
};
