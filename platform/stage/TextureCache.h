#pragma once

#include "stage/Image.h"
#include "stage/MainThreadQueue.h"
#include "stage/Ref.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

namespace stage {

class Texture2D;

// The textures made from picture files, kept by key (the full path the file name resolves to
// through the search paths) so that every sprite of one picture shares one texture.
//
// Loading is synchronous (`addImage`) or asynchronous (`addImageAsync`): the file is decoded on
// the cache's worker thread and the texture is made and handed over on the main thread, by the
// main-thread queue that the frame loop drains. Everything but the worker is main-thread only.
class TextureCache {
public:
    static TextureCache& shared();

    TextureCache();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of a picture file, decoded now when it is not cached yet. Null (and a log line
    // "cannot load picture ...") when the file is missing or cannot be decoded; nothing is
    // cached then. The cache holds the texture; a caller that keeps it retains it.
    Texture2D* addImage(const std::string& file);
    // A picture decoded elsewhere (a download), cached under `key`; replaces an earlier texture
    // of that key. Null when the picture is empty.
    Texture2D* addImage(Image image, const std::string& key);

    // Called on the main thread with the texture, or null when the picture could not be loaded.
    using LoadedCallback = std::function<void(Texture2D* texture)>;
    // Loads the picture on the worker thread and calls `callback` from the frame loop, never
    // from within this call, even for a picture already cached. When `target` is given and has
    // been destroyed by then, the callback is dropped without being called.
    void addImageAsync(const std::string& file, Ref* target, LoadedCallback callback);
    // Blocks until the worker has finished every load asked for so far (their completions are
    // then waiting in the main-thread queue). False when `limit` passed first.
    [[nodiscard]] bool waitForPendingLoads(std::chrono::milliseconds limit);

    // By the file name as given (resolved as addImage does) or by the full key. A bare name
    // whose file has gone still finds the key it was cached under; so does removeTextureForKey.
    Texture2D* getTextureForKey(const std::string& key) const;
    // The key a file name is cached under, "" when the file cannot be found.
    static std::string keyForFile(const std::string& file);

    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // Drops the textures nothing but the cache holds.
    void removeUnusedTextures();
    std::size_t getTextureCount() const { return textures.size(); }

    // Reads every cached texture that came from a file again, after the drawing surface (and
    // every backend copy with it) was lost: the pixels are replaced in place, so sprites keep
    // their textures. A file that has gone keeps its old pixels (and a log line). Returns how
    // many textures were reloaded.
    std::size_t reloadAllTextures();

private:
    struct Request {
        std::string path;
        WeakPtr<Ref> target;
        bool hasTarget = false;
        LoadedCallback callback;
        // The load as a job of the main-thread queue, until its completion is queued.
        std::optional<MainThreadQueue::Job> handOver;
    };

    void workerLoop();
    void complete(Request request, std::optional<Image> image, std::string error);

    std::unordered_map<std::string, RefPtr<Texture2D>> textures;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Request> queue;
    std::size_t busy = 0; // requests queued or being decoded
    bool stopping = false;
    std::thread worker;
};

} // namespace stage
