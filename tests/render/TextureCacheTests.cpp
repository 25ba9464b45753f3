/*
 * Exercises the process-wide texture cache through sprites, sprite frames, direct and asynchronous
 * loads, reloads, removals and trims. The fixture makes a scratch folder the sole search path,
 * with one readable 40 x 30 picture and one undecodable file in it, and diverts log lines into a
 * vector that tests can search. The cache, the main-thread queue and the file utilities outlive a
 * test, so set-up and tear-down save, clear or restore what they touch. References waiting in the
 * autorelease pool count as uses, so a test drains the pool before it asks what is unused.
 */
#include "TestPictures.h"

#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"
#include "stage/Node.h"
#include "stage/Scene.h"
#include "stage/Sprite.h"
#include "stage/SpriteFrame.h"
#include "stage/Texture2D.h"
#include "stage/TextureCache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>

namespace {

using namespace std::chrono_literals;

// gtest builds a new fixture object for each test, so logLines starts empty and scratch is a new
// folder. The folder goes with the member's destructor, after TearDown has put the old search
// paths back.
class TextureCacheTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Callbacks left in the queue by an earlier test would otherwise run at this test's first
        // drain, when the locals they captured are gone.
        stage::MainThreadQueue::shared().clear();
        savedSearchPaths = stage::FileUtils::getInstance()->getSearchPaths();
        stage::FileUtils::getInstance()->setSearchPaths({ scratch.folder().string() });
        rendertest::writePicture(rendertest::quadrantPicture(40, 30), scratch.file("q.png"));
        // The file is found but holds text, so it is the decoding that fails. The temporary stream
        // closes at the end of the statement, which puts the bytes on disk before a test reads
        // them.
        std::ofstream(scratch.file("broken.png")) << "not a picture";
        // The sink captures this fixture, so it must be taken off again before the object is
        // destroyed.
        previousSink = stage::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override
    {
        stage::setLogSink(previousSink);
        // Entries left behind would be counted by the next test, and some tests expect an exact
        // number of textures.
        stage::TextureCache::shared().removeAllTextures();
        stage::TextureCache::shared().setUnusedBudget(stage::TextureCache::kDefaultUnusedBudget);
        stage::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        // Objects from the create calls may still wait in the pool; draining here keeps them from
        // living on into the next test.
        stage::AutoreleasePool::current().drain();
    }
    bool logged(const std::string& piece) const
    {
        for (const auto& line : logLines)
            if (line.find(piece) != std::string::npos)
                return true;
        return false;
    }

    rendertest::ScratchFolder scratch;
    std::vector<std::string> savedSearchPaths;
    stage::LogSink previousSink;
    std::vector<std::string> logLines;
};

TEST_F(TextureCacheTests, SpriteFromFileTakesThePictureSizeAndSharesTheTexture)
{
    auto& cache = stage::TextureCache::shared();
    stage::Sprite* sprite = stage::Sprite::create("q.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), stage::Size(40, 30));
    // The sprite has already loaded the picture, so this call must find the cached object;
    // comparing pointers tells a hit from a second load.
    stage::Texture2D* texture = cache.addImage("q.png");
    EXPECT_EQ(sprite->getTexture(), texture);
    EXPECT_EQ(cache.addImage(scratch.file("q.png")), texture) << "a bare name and its full path are one key";
    EXPECT_EQ(cache.getTextureForKey("q.png"), texture);
    // Byte 0 is the red component of the first pixel, which lies in the red top-left quadrant.
    EXPECT_EQ(texture->getPixels()[0], 0xff);
    EXPECT_EQ(cache.getTextureCount(), 1u);
}

TEST_F(TextureCacheTests, MissingOrUndecodablePictureGivesNoSpriteAndALogLine)
{
    // Three ways to fail: no such file, a file that does not decode, and a path that climbs out of
    // the search folder, although q.png itself exists inside it. The log is cleared for each name,
    // so a line from an earlier round cannot satisfy the check.
    for (const char* name : { "missing.png", "broken.png", "../q.png" }) {
        logLines.clear();
        EXPECT_EQ(stage::Sprite::create(name), nullptr) << name;
        EXPECT_TRUE(logged(name)) << name;
    }
    EXPECT_EQ(stage::TextureCache::shared().getTextureCount(), 0u);
}

TEST_F(TextureCacheTests, AsyncLoadCompletesInTheFrameLoopAndSkipsDestroyedTargets)
{
    auto& cache = stage::TextureCache::shared();
    stage::RefPtr<stage::Node> alive = stage::Node::create();
    stage::RefPtr<stage::Node> doomed = stage::Node::create();
    stage::Texture2D* aliveGot = nullptr;
    int aliveCalls = 0;
    int doomedCalls = 0;
    int missingCalls = 0;
    // A non-null marker that is never dereferenced: the nullptr expected below can then only have
    // come from the callback.
    stage::Texture2D* missingGot = reinterpret_cast<stage::Texture2D*>(1);
    cache.addImageAsync("q.png", alive.get(), [&](stage::Texture2D* t) {
        aliveGot = t;
        ++aliveCalls;
    });
    cache.addImageAsync("q.png", doomed.get(), [&](stage::Texture2D*) { ++doomedCalls; });
    cache.addImageAsync("missing.png", nullptr, [&](stage::Texture2D* t) {
        missingGot = t;
        ++missingCalls;
    });
    // Dropping the RefPtr is not enough to destroy the node, because the pool still holds the
    // reference from create; the drain releases that one while the load is under way or waiting to
    // be handed over.
    doomed.reset();
    stage::AutoreleasePool::current().drain();
    ASSERT_TRUE(cache.waitForPendingLoads(10s));
    EXPECT_EQ(aliveCalls, 0) << "completion waits for the main thread";
    // Waiting for the loads runs no callback. This drain does, on the calling thread: the live
    // target gets its texture, the destroyed one is skipped, and the request with a null target is
    // called even though its file is missing.
    stage::MainThreadQueue::shared().drain();
    EXPECT_EQ(aliveCalls, 1);
    EXPECT_EQ(doomedCalls, 0);
    EXPECT_EQ(missingCalls, 1);
    EXPECT_EQ(missingGot, nullptr);
    ASSERT_NE(aliveGot, nullptr);
    EXPECT_EQ(aliveGot, cache.addImage("q.png")) << "the async texture is the cached one";
    EXPECT_EQ(aliveGot->getPixelsWide(), 40);

    // Already cached: still handed over later, never from inside the call.
    int cachedCalls = 0;
    // The callback adds 1 only when it receives the texture loaded earlier, so a final count of 1
    // checks both the number of calls and the pointer.
    cache.addImageAsync("q.png", nullptr, [&](stage::Texture2D* t) { cachedCalls += t == aliveGot; });
    EXPECT_EQ(cachedCalls, 0);
    ASSERT_TRUE(cache.waitForPendingLoads(10s));
    stage::MainThreadQueue::shared().drain();
    EXPECT_EQ(cachedCalls, 1);
}

TEST_F(TextureCacheTests, RemovalAndReloadKeepSpritesTextures)
{
    auto& cache = stage::TextureCache::shared();
    stage::RefPtr<stage::Sprite> sprite = stage::Sprite::create("q.png");
    ASSERT_TRUE(sprite);
    // The plain pointer stays valid for the whole test because the sprite holds a reference, even
    // after the cache gives its own up.
    stage::Texture2D* texture = sprite->getTexture();
    const auto version = texture->getPixelsVersion();

    // The file changes on disk (a new build of the assets) and the surface is re-created.
    rendertest::writePicture(stage::Image(20, 10, 0x00ff00ff), scratch.file("q.png"));
    // A reload swaps the pixels inside the existing Texture2D, so sprites show the new picture
    // without being given another texture. The raised version number is how a holder can tell that
    // the pixels changed. The result counts the textures read again: 1 here, 0 once the file is
    // gone.
    EXPECT_EQ(cache.reloadAllTextures(), 1u);
    EXPECT_EQ(sprite->getTexture(), texture);
    EXPECT_GT(texture->getPixelsVersion(), version);
    EXPECT_EQ(texture->getPixelsWide(), 20);
    EXPECT_EQ(texture->getPixels()[1], 0xff);

    // A file that has gone keeps the texture as it was.
    std::filesystem::remove(scratch.file("q.png"));
    EXPECT_EQ(cache.reloadAllTextures(), 0u);
    EXPECT_EQ(texture->getPixelsWide(), 20);

    // Removed by its bare name and looked up by its full path: both must resolve to the same key.
    cache.removeTextureForKey("q.png");
    EXPECT_EQ(cache.getTextureForKey(scratch.file("q.png")), nullptr);
    EXPECT_EQ(sprite->getTexture(), texture) << "the sprite still holds its texture";

    stage::Texture2D* downloaded = cache.addImage(stage::Image(4, 4, 0xffffffff), "picture-key");
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(cache.getTextureForKey("picture-key"), downloaded);
    // Without the drain the pool's reference would make the texture count as used. After the
    // removal the pointer may dangle, so only the key is looked up.
    stage::AutoreleasePool::current().drain();
    cache.removeUnusedTextures();
    EXPECT_EQ(cache.getTextureForKey("picture-key"), nullptr);
}

TEST_F(TextureCacheTests, SpriteFramesCoverTheirPictureAndRefuseRectanglesOutsideIt)
{
    stage::SpriteFrame* whole = stage::SpriteFrame::create("q.png");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getRect(), stage::Rect(0, 0, 40, 30));
    EXPECT_EQ(whole->getTexture(), stage::TextureCache::shared().addImage("q.png"));

    // Spans x 20 to 40 and y 0 to 15, so it touches the right edge of the 40 x 30 picture without
    // crossing it.
    stage::SpriteFrame* quarter = stage::SpriteFrame::create("q.png", stage::Rect(20, 0, 20, 15));
    ASSERT_NE(quarter, nullptr);
    stage::RefPtr<stage::Sprite> sprite = stage::Sprite::create("q.png");
    quarter->applyTo(*sprite);
    EXPECT_EQ(sprite->getContentSize(), stage::Size(20, 15));
    EXPECT_TRUE(sprite->isFrameDisplayed(quarter->getTexture(), quarter->getRect()));

    // 30 + 20 = 50 passes the width of 40. The next rectangle lies inside the picture but has no
    // width, and is refused too.
    EXPECT_EQ(stage::SpriteFrame::create("q.png", stage::Rect(30, 0, 20, 15)), nullptr);
    EXPECT_EQ(stage::SpriteFrame::create("q.png", stage::Rect(0, 0, 0, 15)), nullptr);
    EXPECT_EQ(stage::SpriteFrame::create("missing.png"), nullptr);
    EXPECT_TRUE(logged("missing.png"));
}

// Four pictures of 40 x 30 (4800 bytes each) and a decoded one under a key of its own: what the
// trim drops and keeps.
TEST_F(TextureCacheTests, TrimKeepsPicturesInUseAndTheMostRecentlyUsedRestWithinTheBudget)
{
    auto& cache = stage::TextureCache::shared();
    constexpr std::size_t kPicture = 40 * 30 * 4;
    for (const char* name : { "b.png", "c.png", "d.png" })
        rendertest::writePicture(rendertest::quadrantPicture(40, 30), scratch.file(name));
    // Holding this sprite keeps q.png in use through the drain below, while b, c and d are left to
    // the cache alone.
    stage::RefPtr<stage::Sprite> shown = stage::Sprite::create("q.png");
    for (const char* name : { "b.png", "c.png", "d.png" })
        ASSERT_NE(cache.addImage(name), nullptr) << name;
    ASSERT_NE(cache.addImage(stage::Image(4, 4, 0xffffffff), "decoded-key"), nullptr);
    stage::AutoreleasePool::current().drain();
    // The lookup itself counts as a use, so the order from oldest to newest becomes c, d, b.
    EXPECT_NE(cache.getTextureForKey("b.png"), nullptr) << "b used again, after c and d";
    // 3 x 4800 for b, c and d plus 4 x 4 x 4 = 64 for the decoded picture gives 14464; q.png is in
    // use and not counted.
    EXPECT_EQ(cache.getUnusedBytes(), 3 * kPicture + 64);

    cache.setUnusedBudget(3 * kPicture);
    EXPECT_EQ(cache.trimUnused(), 0u) << "within the budget (the decoded picture is not counted)";
    // Room for one picture of 4800 bytes: c and d are dropped as the least recently used, and b
    // fits.
    cache.setUnusedBudget(kPicture);
    EXPECT_EQ(cache.trimUnused(), 2u);
    EXPECT_NE(cache.getTextureForKey("q.png"), nullptr) << "in use by a sprite";
    EXPECT_NE(cache.getTextureForKey("b.png"), nullptr) << "the most recently used";
    EXPECT_EQ(cache.getTextureForKey("c.png"), nullptr);
    EXPECT_EQ(cache.getTextureForKey("d.png"), nullptr);
    EXPECT_NE(cache.getTextureForKey("decoded-key"), nullptr) << "it could not be read again";
    EXPECT_EQ(cache.getUnusedBytes(), kPicture + 64);

    // A dropped picture is read again when it is asked for.
    stage::Texture2D* again = cache.addImage("c.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPixelsWide(), 40);
}

// The director trims the cache once a replaced scene has gone: what only the old scene showed
// leaves, what the new one shows stays.
TEST_F(TextureCacheTests, AReplacedSceneLeavesItsOwnPicturesToTheTrim)
{
    auto& cache = stage::TextureCache::shared();
    rendertest::writePicture(rendertest::quadrantPicture(40, 30), scratch.file("own.png"));
    stage::Director& director = stage::Director::getInstance();
    director.resetForTests();
    // With no budget, a trim drops each unused picture that can be read again from its file.
    cache.setUnusedBudget(0);
    auto sceneShowing = [](std::initializer_list<const char*> pictures) {
        stage::Scene* scene = stage::Scene::create();
        for (const char* picture : pictures)
            scene->addChild(stage::Sprite::create(picture));
        return scene;
    };
    director.runWithScene(sceneShowing({ "q.png", "own.png" }));
    director.mainLoop(1.0f / 60);
    director.replaceScene(sceneShowing({ "q.png" }));
    // The test neither drains the pool nor trims. This one frame has to swap the scenes, let the
    // old one go and then trim; a trim before the release would still find own.png in use.
    director.mainLoop(1.0f / 60);
    EXPECT_NE(cache.getTextureForKey("q.png"), nullptr);
    EXPECT_EQ(cache.getTextureForKey("own.png"), nullptr);
    director.resetForTests();
}

} // namespace
