#pragma once

#include "stage/Image.h"
#include "stage/MainThreadQueue.h"
#include "stage/Ref.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
//
// The cache is bounded: of the textures that nothing but the cache holds (pictures of screens that
// have gone), those read from files are kept up to a budget of pixel bytes, the most recently used
// first; `trimUnused`, which the director calls after each scene change, drops the rest. Without
// it every picture ever shown (each question's, each chapter's) would stay for the whole run.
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

    static constexpr std::size_t kDefaultUnusedBudget = std::size_t { 4 } << 20;
    // The pixel bytes of unused textures read from files that trimUnused keeps.
    void setUnusedBudget(std::size_t bytes) { unusedBudget = bytes; }
    std::size_t getUnusedBudget() const { return unusedBudget; }
    // Drops the least recently used textures that nothing but the cache holds and that were read
    // from a file (so can be read again), until the rest of them fit the budget. A texture made
    // from a decoded picture under a key of its own is never dropped here. Returns how many went.
    std::size_t trimUnused();
    // The pixel bytes of the cached textures that nothing but the cache holds.
    std::size_t getUnusedBytes() const;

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

    struct Entry {
        RefPtr<Texture2D> texture;
        // The use clock's reading when the entry was last added or looked up.
        mutable std::uint64_t lastUse = 0;
    };

    void workerLoop();
    void complete(Request request, std::optional<Image> image, std::string error);
    Texture2D* store(const std::string& key, RefPtr<Texture2D> texture);
    Texture2D* use(const Entry& entry) const;

    std::unordered_map<std::string, Entry> textures;
    mutable std::uint64_t useClock = 0;
    std::size_t unusedBudget = kDefaultUnusedBudget;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Request> queue;
    std::size_t busy = 0; // requests queued or being decoded
    bool stopping = false;
    std::thread worker;
};

} // namespace stage
