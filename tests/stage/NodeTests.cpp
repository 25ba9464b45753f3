/*
 * These tests cover the node tree: child order, drawing, transforms, cascading colour and opacity,
 * lifecycle calls, ownership, and the sprites and textures drawn through it. The shared fixture
 * supplies a scene, a driver that advances time, and a log that probe nodes write to. Most tests
 * attach nodes to the scene, step the driver or change the tree, then read back node state, the
 * log or the null renderer's recorded commands. Tests that count destroyed nodes drain the
 * autorelease pool first, because the pool holds references to newly created objects.
 */
#include "StageTestSupport.h"

#include "stage/ActionInterval.h"
#include "stage/LayerColor.h"
#include "stage/NullRenderer.h"
#include "stage/Sprite.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using stage::Node;
using stage::RefPtr;
using stage::Vec2;
using stagetest::ProbeNode;

static_assert(!std::is_copy_constructible_v<Node> && !std::is_copy_assignable_v<Node>, "nodes are never copied");
static_assert(!std::is_move_constructible_v<stage::Sprite>, "nodes are never moved");

class NodeTests : public stagetest::StageTest { };

// Rotations go through floating-point trigonometry, so points are compared with a small tolerance
// instead of exactly.
void expectNear(Vec2 actual, Vec2 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
}

// Tags are handed out in insertion order, so the list of tags shows how the parent has sorted its
// children.
std::vector<int> tagsOf(const Node* parent)
{
    std::vector<int> tags;
    for (const Node* child : parent->getChildren())
        tags.push_back(child->getTag());
    return tags;
}

TEST_F(NodeTests, ChildrenAreOrderedByZThenInsertionAndReorderGoesLastAmongEquals)
{
    auto* parent = Node::create();
    parent->addChild(Node::create(), 0, 1);
    parent->addChild(Node::create(), -1, 2);
    parent->addChild(Node::create(), 0, 3);
    parent->addChild(Node::create(), 5, 4);
    parent->addChild(Node::create(), -1, 5);
    // Tags 2 and 5 share z -1, 1 and 3 share 0, and 4 has 5, so children sort by z and keep
    // insertion order among equals.
    EXPECT_EQ(tagsOf(parent), (std::vector<int> { 2, 5, 1, 3, 4 }));

    // Moving tag 2 to z 0 places it behind 1 and 3, which were already there, as if it had just
    // been added.
    parent->getChildByTag(2)->setZOrder(0);
    EXPECT_EQ(tagsOf(parent), (std::vector<int> { 5, 1, 3, 2, 4 }));
    parent->getChildByTag(4)->setZOrder(-3);
    EXPECT_EQ(tagsOf(parent), (std::vector<int> { 4, 5, 1, 3, 2 }));
}

TEST_F(NodeTests, VisitDrawsNegativeZChildrenThenSelfThenTheRestAndSkipsInvisibleSubtrees)
{
    // Each layer gets its own alpha, which serves as its label in the recorded draw commands.
    auto* root = stage::LayerColor::create({ 0, 0, 0, 10 }, 100, 100);
    auto* behind = stage::LayerColor::create({ 0, 0, 0, 20 }, 10, 10);
    auto* front = stage::LayerColor::create({ 0, 0, 0, 30 }, 10, 10);
    auto* hidden = stage::LayerColor::create({ 0, 0, 0, 40 }, 10, 10);
    // This child is visible itself, so its missing alpha 50 shows that hiding a node skips the
    // whole subtree.
    hidden->addChild(stage::LayerColor::create({ 0, 0, 0, 50 }, 5, 5));
    hidden->setVisible(false);
    root->addChild(front, 1);
    root->addChild(behind, -1);
    root->addChild(hidden, 2);
    scene->addChild(root);

    driver.step(0.016f);
    std::vector<int> alphas;
    for (const auto& command : director().getNullRenderer().frameCommands())
        alphas.push_back(command.color.a);
    EXPECT_EQ(alphas, (std::vector<int> { 20, 10, 30 }));
}

TEST_F(NodeTests, NodeToWorldHonoursAnchorsScalesAndRotations)
{
    auto* parent = Node::create();
    parent->setContentSize({ 200, 100 });
    parent->setAnchorPoint({ 0.5f, 0.5f });
    parent->setPosition(300, 400);
    parent->setScale(2);
    parent->setRotation(90);
    auto* child = Node::create();
    child->setContentSize({ 20, 10 });
    child->setAnchorPoint({ 1, 0 });
    child->setPosition(150, 50); // the child's bottom-right corner sits there in the parent
    parent->addChild(child);
    scene->addChild(parent);

    // Parent point (150,50) is 50 right of and level with the anchor (100,50); scaled by 2 and
    // turned 90 degrees clockwise it lies 100 below the parent's position.
    expectNear(child->convertToWorldSpace({ 20, 0 }), { 300, 300 });
    // The child's top-left corner: 20 left and 10 up in the child, doubled, then turned.
    expectNear(child->convertToWorldSpace({ 0, 10 }), { 300 + 20, 300 + 40 });
    // The reverse conversion takes the first world point back to the child point it came from.
    expectNear(child->convertToNodeSpace({ 300, 300 }), { 20, 0 });

    // The size of 200 by 100 doubles to 400 by 200, and the quarter turn swaps the sides to 200 by
    // 400. The anchor is the middle of the node, so the centre of the box stays at the position
    // (300,400).
    const stage::Rect box = parent->boundingBox();
    EXPECT_NEAR(box.size.width, 200, 1e-3); // rotated: the height doubled
    EXPECT_NEAR(box.size.height, 400, 1e-3);
    EXPECT_NEAR(box.getMidX(), 300, 1e-3);
    EXPECT_NEAR(box.getMidY(), 400, 1e-3);
}

TEST_F(NodeTests, IgnoredAnchorPlacesTheCornerButStillTurnsAroundTheAnchor)
{
    auto* node = Node::create();
    node->setContentSize({ 100, 50 });
    node->setAnchorPoint({ 0.5f, 0.5f });
    // With this set, the position places the bottom-left corner, which puts the centre at (10 +
    // 50, 20 + 25) = (60,45). Scaling by 2 then moves the corner to (60 - 100, 45 - 50) =
    // (-40,-5).
    node->setIgnoreAnchorPointForPosition(true);
    node->setPosition(10, 20);
    expectNear(node->convertToWorldSpace({ 0, 0 }), { 10, 20 });
    node->setScale(2);
    // Scaling around the centre (60,45) pushes the corner out by half the size.
    expectNear(node->convertToWorldSpace({ 0, 0 }), { -40, -5 });
}

TEST_F(NodeTests, OpacityAndColourCascadeOnlyWhereTheParentCascades)
{
    auto* parent = Node::create();
    auto* child = Node::create();
    auto* grandchild = Node::create();
    parent->addChild(child);
    child->addChild(grandchild);
    child->setOpacity(128);
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 128) << "no cascade by default";

    parent->setCascadeOpacityEnabled(true);
    // The parent's opacity multiplies the child's own: 128 * 128 / 255 is about 64.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255) << "the child itself does not cascade";
    child->setCascadeOpacityEnabled(true);
    // The child now passes on its displayed 64, not its own 128, so the effect builds up along the
    // chain.
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 64);
    parent->setOpacity(0);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 0);
    EXPECT_EQ(child->getOpacity(), 128) << "own value is kept";

    parent->setCascadeColorEnabled(true);
    parent->setColor({ 255, 0, 128 });
    child->setColor({ 255, 255, 128 });
    // Each channel is multiplied on its own: 255 stays 255, the parent's 0 wins over 255, and 128
    // with 128 gives 64.
    EXPECT_EQ(child->getDisplayedColor(), (stage::Color3B { 255, 0, 64 }));

    // A removed child shows its own values again; an added one takes the parent's.
    child->removeFromParentAndCleanup(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getDisplayedColor(), (stage::Color3B { 255, 255, 128 }));
    // At full opacity the parent no longer dims anything, so the child shows its own 128 and the
    // grandchild takes that from the child.
    parent->setOpacity(255);
    parent->addChild(child);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 128);
}

TEST_F(NodeTests, EnterExitAndCleanupFollowTheRunningTree)
{
    auto* parent = ProbeNode::create(&log, "p");
    auto* child = ProbeNode::create(&log, "c");
    parent->addChild(child);
    EXPECT_TRUE(log.empty()) << "not running yet";
    scene->addChild(parent);
    EXPECT_EQ(log, (std::vector<std::string> { "p:enter", "c:enter" }));
    EXPECT_TRUE(child->isRunning());

    log.clear();
    parent->removeFromParent();
    // The whole subtree leaves the running state before cleanup begins, and in both passes the
    // parent comes before the child.
    EXPECT_EQ(log, (std::vector<std::string> { "p:exit", "c:exit", "p:cleanup", "c:cleanup" }));
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(parent->getParent(), nullptr);
}

TEST_F(NodeTests, ParentOwnsChildrenAndUserObject)
{
    int destroyed = 0;
    RefPtr<Node> parent = Node::create();
    auto* child = ProbeNode::create(nullptr, "", &destroyed);
    auto* payload = ProbeNode::create(nullptr, "", &destroyed);
    parent->addChild(child);
    parent->setUserObject(payload);
    parent->setUserData(42);
    // Draining gives up the references from creation. Both objects survive it, so the parent must
    // hold its own reference to the child and to the user object.
    stage::AutoreleasePool::current().drain();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(child->getParent(), parent.get());
    EXPECT_EQ(parent->getUserData(), 42);

    parent->removeChildByTag(child->getTag());
    EXPECT_EQ(destroyed, 1);
    // The parent was the payload's last owner, so releasing it brings the count to 2.
    parent.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(NodeTests, RemovingAChildWithoutCleanupKeepsItsActionsForLater)
{
    // The RefPtr keeps the node alive while it is out of the scene and has no parent.
    RefPtr<Node> node = Node::create();
    scene->addChild(node.get());
    // The move covers 100 units in one second, so half a second brings it to 50. Stepping while
    // the node is detached adds nothing, and the half second after it returns finishes at 100.
    node->runAction(stage::MoveBy::create(1, { 100, 0 }));
    driver.stepFor(0.5f, 10);
    node->removeFromParentAndCleanup(false);
    driver.stepFor(0.5f, 10);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3) << "paused while out of the tree";
    scene->addChild(node.get());
    driver.stepFor(0.5f, 10);
    EXPECT_EQ(node->getPositionX(), 100);

    node->runAction(stage::MoveBy::create(1, { 100, 0 }));
    node->removeFromParent();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << "cleanup stops actions";
}

TEST_F(NodeTests, RemoveAllChildrenExitsAndReleasesEach)
{
    int destroyed = 0;
    scene->addChild(ProbeNode::create(&log, "a", &destroyed));
    scene->addChild(ProbeNode::create(&log, "b", &destroyed));
    // Without this drain the pool would still own the probes, and removing them from the scene
    // would not destroy them at once.
    stage::AutoreleasePool::current().drain();
    log.clear();
    scene->removeAllChildren();
    EXPECT_EQ(destroyed, 2);
    // Each child is finished completely, exit and then cleanup, before the next one is touched.
    EXPECT_EQ(log, (std::vector<std::string> { "a:exit", "a:cleanup", "b:exit", "b:cleanup" }));
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(NodeTests, SpriteDrawsItsRectangleWithDisplayedColourAndOpacity)
{
    auto* texture = stage::Texture2D::createFilled(64, 32, { 255, 255, 255, 255 });
    ASSERT_NE(texture, nullptr);
    auto* sprite = stage::Sprite::create(texture, { 0, 16, 32, 16 });
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), (stage::Size { 32, 16 }));
    sprite->setPosition(100, 100);
    sprite->setColor({ 10, 20, 30 });
    sprite->setOpacity(99);
    scene->addChild(sprite);
    driver.step(0.016f);

    const auto& commands = director().getNullRenderer().frameCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].texture, texture);
    EXPECT_EQ(commands[0].sourceRect, (stage::Rect { 0, 16, 32, 16 }));
    // A 32 by 16 sprite centred on (100,100) has its corner at (100 - 16, 100 - 8) = (84,92).
    EXPECT_EQ(commands[0].worldBounds, (stage::Rect { 84, 92, 32, 16 })) << "centred on its position";
    EXPECT_EQ(commands[0].color, (stage::Color4B { 10, 20, 30, 99 }));

    // The cast picks the overload that takes a texture pointer; without a texture no sprite is
    // made.
    EXPECT_EQ(stage::Sprite::create(static_cast<stage::Texture2D*>(nullptr)), nullptr);
    // Four pixels of four bytes need 16 bytes, so 15 are refused.
    EXPECT_EQ(stage::Texture2D::create(2, 2, std::vector<uint8_t>(15)), nullptr) << "short pixel buffer";
    EXPECT_EQ(stage::Texture2D::createFilled(0, 2, {}), nullptr);
}

TEST_F(NodeTests, TextureFreesItsBackendCopyWhenPixelsChangeAndWhenDestroyed)
{
    // The callbacks capture nothing, so the counter they change has to be static. It is set to
    // zero again below because a static keeps its value if the test is repeated in one process.
    static int freed = 0;
    freed = 0;
    RefPtr<stage::Texture2D> texture = stage::Texture2D::createFilled(2, 2, { 1, 2, 3, 4 });
    EXPECT_EQ(texture->getPixels()[2], 3);
    static int handle = 0;
    // The handle is stored with the version of the pixels it was made from, so that a later change
    // of pixels can be told apart.
    const auto uploaded = texture->getPixelsVersion();
    texture->setBackendHandle(
        &handle, [](void*) { ++freed; }, uploaded);
    // A 3 by 3 image needs 36 bytes. The refused call must leave the old pixels' backend handle in
    // place.
    EXPECT_FALSE(texture->setPixels(3, 3, std::vector<uint8_t>(35))) << "wrong size refused";
    EXPECT_EQ(texture->getBackendHandle(), &handle);
    // Accepted pixels make the uploaded copy stale, so the callback runs once, the handle is
    // cleared and the version changes.
    ASSERT_TRUE(texture->setPixels(1, 1, { 9, 9, 9, 9 }));
    EXPECT_EQ(freed, 1);
    EXPECT_NE(texture->getPixelsVersion(), uploaded);
    EXPECT_EQ(texture->getBackendHandle(), nullptr);
    texture->setBackendHandle(
        &handle, [](void*) { ++freed; }, texture->getPixelsVersion());
    texture.reset();
    // The pool may still hold the texture after the reset above; once the last reference is gone,
    // the second handle is freed too.
    stage::AutoreleasePool::current().drain();
    EXPECT_EQ(freed, 2);
}

} // namespace
