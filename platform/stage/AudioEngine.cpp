/*
 * Plays sound effects through SDL_mixer and keeps each decoded effect in memory until the device
 * is closed. enableDevice must succeed before anything is heard. Without a device, playEffect
 * still resolves the file name and records the request in a bounded list, so its result then tells
 * whether the file exists.
 */
#include "stage/AudioEngine.h"

#include "stage/FileUtils.h"
#include "stage/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace stage {

AudioEngine* AudioEngine::getInstance()
{
    static AudioEngine instance;
    return &instance;
}

AudioEngine::AudioEngine(FileUtils* fileUtils)
    : files(fileUtils ? fileUtils : FileUtils::getInstance())
{
}

AudioEngine::~AudioEngine()
{
    closeDevice();
}

bool AudioEngine::enableDevice()
{
    if (deviceOpen)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("no sound device: %s", SDL_GetError());
        return false;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // On failure the steps above are undone in reverse order, so a later call can start over.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("no sound device: %s", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    deviceOpen = true;
    return true;
}

void AudioEngine::closeDevice()
{
    if (!deviceOpen)
        return;
    // Playback is halted first because the channels may still be reading the chunks freed below.
    Mix_HaltChannel(-1);
    for (auto& [path, chunk] : loadedChunks)
        Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk));
    loadedChunks.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // SDL keeps some state until SDL_Quit; free it when nothing else of SDL is in use.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
    deviceOpen = false;
}

bool AudioEngine::playEffect(const std::string& fileName)
{
    const std::string path = files->fullPathForFilename(fileName);
    const bool found = !path.empty() && files->isFileExist(path);
    if (!deviceOpen) {
        // Missing files are recorded too, with an empty path; beyond the limit the oldest entry is
        // dropped.
        played.push_back({ fileName, found ? path : std::string() });
        if (played.size() > kMaxRecordedEffects)
            played.pop_front();
    }
    if (!found) {
        log("can not find sound effect %s", fileName.c_str());
        return false;
    }
    if (!deviceOpen)
        return true;

    auto cached = loadedChunks.find(path);
    if (cached == loadedChunks.end()) {
        // The file is opened and closed here: the mixer's own file-opening call loses its
        // stream when decoding fails.
        SDL_RWops* stream = SDL_RWFromFile(path.c_str(), "rb");
        // The 0 tells the mixer to leave the stream open, so it is closed exactly once below.
        Mix_Chunk* chunk = stream ? Mix_LoadWAV_RW(stream, 0) : nullptr;
        if (stream)
            SDL_RWclose(stream);
        if (!chunk) {
            log("can not load sound effect %s: %s", path.c_str(), Mix_GetError());
            return false;
        }
        // Keyed by the resolved path, so different names for one file share a chunk.
        cached = loadedChunks.emplace(path, chunk).first;
    }
    // Channel -1 picks a free channel and 0 means no repeats; when all channels are busy, the call
    // fails.
    if (Mix_PlayChannel(-1, static_cast<Mix_Chunk*>(cached->second), 0) < 0) {
        log("can not play sound effect %s: %s", path.c_str(), Mix_GetError());
        return false;
    }
    return true;
}

} // namespace stage
