/*
 * Turns picture files into shared textures held in a map under their resolved path. The
 * synchronous route decodes in place, while the asynchronous one queues a Request, decodes it in
 * workerLoop and posts complete to the main-thread queue, which makes the texture and calls back.
 * The mutex guards the request queue, the busy count and the stopping flag. The texture map has no
 * lock, so it must be touched on the main thread only.
 */
#include "stage/TextureCache.h"

#include "stage/FileUtils.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"
#include "stage/Sprite.h"
#include "stage/Texture2D.h"

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace stage {

namespace {

RefPtr<Texture2D> textureFromImage(Image image, const std::string& path)
{
    // Both sides are read before takePixels empties the image, because the order in which call
    // arguments are evaluated is not fixed.
    const int width = image.getWidth();
    const int height = image.getHeight();
    RefPtr<Texture2D> texture = Texture2D::create(width, height, image.takePixels());
    if (texture)
        texture->setPath(path);
    return texture;
}

// Sprites made from a file name get their textures here. Installed when this file is linked
// in, which every program that loads pictures does.
const bool spriteSourceInstalled = [] {
    Sprite::setTextureSource([](const std::string& file) { return TextureCache::shared().addImage(file); });
    return true;
}();

} // namespace

TextureCache& TextureCache::shared()
{
    static TextureCache cache;
    return cache;
}

TextureCache::TextureCache()
{
    // The queue the worker posts to must outlive the cache, so it is made first.
    MainThreadQueue::shared();
}

TextureCache::~TextureCache()
{
    {
        // The flag is set under the lock so the worker cannot miss it between testing its
        // condition and going to sleep. Requests still queued are dropped without their callbacks.
        // The lock must be released before the join, since the worker takes it again after
        // decoding.
        std::lock_guard lock(mutex);
        stopping = true;
        queue.clear();
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

std::string TextureCache::keyForFile(const std::string& file)
{
    return FileUtils::getInstance()->fullPathForFilename(file);
}

Texture2D* TextureCache::addImage(const std::string& file)
{
    (void)spriteSourceInstalled;
    const std::string path = keyForFile(file);
    if (path.empty()) {
        log("cannot load picture %s: file not found", file.c_str());
        return nullptr;
    }
    // The lookup uses the resolved path, so two names that resolve to one file share a texture.
    if (auto it = textures.find(path); it != textures.end())
        return it->second.get();
    std::string error;
    auto image = Image::load(path, &error);
    if (!image) {
        log("cannot load picture %s: %s", file.c_str(), error.c_str());
        return nullptr;
    }
    RefPtr<Texture2D> texture = textureFromImage(std::move(*image), path);
    if (!texture) {
        log("cannot load picture %s: no texture for its size", file.c_str());
        return nullptr;
    }
    // Reached only on success, so a picture that failed is tried afresh by the next call.
    textures[path] = texture;
    return texture.get();
}

Texture2D* TextureCache::addImage(Image image, const std::string& key)
{
    if (image.empty())
        return nullptr;
    // The empty path marks a texture with no file behind it, which reloadAllTextures skips.
    RefPtr<Texture2D> texture = textureFromImage(std::move(image), "");
    if (!texture)
        return nullptr;
    textures[key] = texture;
    return texture.get();
}

void TextureCache::addImageAsync(const std::string& file, Ref* target, LoadedCallback callback)
{
    Request request;
    request.path = keyForFile(file);
    request.target = WeakPtr<Ref>(target);
    // Needed beside the weak pointer, which is null both when no target was given and when the
    // target has died. Only the second case drops the callback.
    request.hasTarget = target != nullptr;
    request.callback = std::move(callback);
    if (request.path.empty()) {
        log("cannot load picture %s: file not found", file.c_str());
        MainThreadQueue::shared().post(
            [target = std::move(request.target), hasTarget = request.hasTarget, done = std::move(request.callback)] {
                if (!hasTarget || target.get())
                    done(nullptr);
            });
        return;
    }
    request.handOver.emplace("picture load " + request.path);
    {
        std::lock_guard lock(mutex);
        // The first asynchronous load starts the thread, which then serves later ones until the
        // cache is destroyed. It blocks on the mutex until this request is queued.
        if (!worker.joinable())
            worker = std::thread([this] { workerLoop(); });
        queue.push_back(std::move(request));
        // Raised under the same lock as the push, so waitForPendingLoads cannot see a queued
        // request while the count is zero.
        ++busy;
    }
    wake.notify_one();
}

void TextureCache::workerLoop()
{
    std::unique_lock lock(mutex);
    while (true) {
        // The condition is tested before sleeping and after each wake, which covers a notification
        // sent early and a spurious wake-up.
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping)
            return;
        Request request = std::move(queue.front());
        queue.pop_front();
        // Decoding runs unlocked so that the main thread can queue further loads meanwhile.
        lock.unlock();

        // Ends (with this pass of the loop) once the completion is queued, or when none will be.
        std::optional<MainThreadQueue::Job> handOver = std::move(request.handOver);
        std::string error;
        std::optional<Image> image = Image::load(request.path, &error);
        // The texture itself is made on the main thread, where reference counts are kept.
        auto shared = std::make_shared<std::tuple<Request, std::optional<Image>, std::string>>(
            std::move(request), std::move(image), std::move(error));
        lock.lock();
        // Posted under the lock, so that a cache being destroyed never receives a completion.
        if (stopping)
            return;
        handOver->post([this, shared] {
            auto& [req, img, err] = *shared;
            complete(std::move(req), std::move(img), std::move(err));
        });
        // Lowered only after the completion is posted. When waitForPendingLoads succeeds, the
        // callbacks are therefore queued but have not necessarily run.
        --busy;
        if (busy == 0)
            idle.notify_all();
    }
}

void TextureCache::complete(Request request, std::optional<Image> image, std::string error)
{
    Texture2D* texture = nullptr;
    if (auto it = textures.find(request.path); it != textures.end()) {
        // Loaded meanwhile (synchronously or by an earlier request): every user shares that one.
        texture = it->second.get();
    } else if (image) {
        RefPtr<Texture2D> made = textureFromImage(std::move(*image), request.path);
        if (made) {
            textures[request.path] = made;
            texture = made.get();
        }
    }
    // An empty error text is taken to mean that the picture was decoded but its size was refused.
    if (!texture)
        log("cannot load picture %s: %s", request.path.c_str(),
            error.empty() ? "no texture for its size" : error.c_str());
    // Checked after the caching above: a target that has died loses its callback, but the texture
    // stays available to others.
    if (request.hasTarget && !request.target.get())
        return;
    if (request.callback)
        request.callback(texture);
}

bool TextureCache::waitForPendingLoads(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex);
    // Returns the condition's value when the time runs out, so an idle cache gives true even with
    // a zero limit.
    return idle.wait_for(lock, limit, [this] { return busy == 0; });
}

namespace {

// A bare file name stands for the cached key it resolved to, even once the file has gone.
bool keyEndsWithName(const std::string& key, const std::string& name)
{
    // The character before the match must be a slash. For "ok.png", the key "/res/ui/ok.png" (14
    // characters) matches from index 8 with a slash at index 7, while "/res/book.png" matches from
    // index 7 but has an "o" at index 6 and is refused.
    return !name.empty() && name.front() != '/' && key.size() > name.size()
        && key.compare(key.size() - name.size(), name.size(), name) == 0 && key[key.size() - name.size() - 1] == '/';
}

} // namespace

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    // The exact key goes first, which also finds pictures cached under a key that is not a file.
    if (auto it = textures.find(key); it != textures.end())
        return it->second.get();
    const std::string path = keyForFile(key);
    if (auto it = textures.find(path); !path.empty() && it != textures.end())
        return it->second.get();
    if (path.empty())
        for (const auto& [cachedKey, texture] : textures)
            if (keyEndsWithName(cachedKey, key))
                return texture.get();
    return nullptr;
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (!texture)
        return;
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.get() == texture)
            it = textures.erase(it);
        else
            ++it;
    }
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    if (textures.erase(key) != 0)
        return;
    const std::string path = keyForFile(key);
    if (!path.empty()) {
        textures.erase(path);
        return;
    }
    // Unlike getTextureForKey, which stops at the first match, this drops every key ending in the
    // name.
    for (auto it = textures.begin(); it != textures.end();) {
        if (keyEndsWithName(it->first, key))
            it = textures.erase(it);
        else
            ++it;
    }
}

void TextureCache::removeAllTextures()
{
    textures.clear();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = textures.begin(); it != textures.end();) {
        // A count of one is the map's own reference.
        if (it->second->getReferenceCount() == 1)
            it = textures.erase(it);
        else
            ++it;
    }
}

std::size_t TextureCache::reloadAllTextures()
{
    std::size_t reloaded = 0;
    for (auto& [key, texture] : textures) {
        if (texture->getPath().empty())
            continue;
        std::string error;
        auto image = Image::load(texture->getPath(), &error);
        if (!image) {
            log("cannot reload picture %s: %s", texture->getPath().c_str(), error.c_str());
            continue;
        }
        const int width = image->getWidth();
        const int height = image->getHeight();
        // Replacing the pixels raises the version and frees the backend copy, so a backend can
        // tell it must upload again. A refused size keeps the old pixels and is not counted.
        if (texture->setPixels(width, height, image->takePixels()))
            ++reloaded;
    }
    return reloaded;
}

} // namespace stage
