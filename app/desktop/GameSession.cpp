/*
 * Sets up the surroundings the game runs in, starts the game on a renderer and takes it all down
 * again. open points the API, downloads, files, settings and fonts at the given places and
 * installs the desktop host; launch then hands over the renderer, and afterFrame passes the frame
 * time to the host. The host pointer doubles as the mark of an open session: without it, close and
 * afterFrame do nothing.
 */
#include "desktop/GameSession.h"

#include "api/APIBase.h"
#include "download/ZuQuestionFileDownloader.h"
#include "frame/GameApplication.h"
#include "stage/Director.h"
#include "stage/FileUtils.h"
#include "stage/FontTable.h"
#include "stage/HttpClient.h"
#include "stage/SdlRenderer.h"
#include "stage/SettingsStore.h"

#include <cstdio>
#include <filesystem>

namespace desktop {

namespace {

// Turns "data" into "data/" and leaves "data/" alone. An empty path stays empty, because a lone
// "/" would mean the root folder.
std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

} // namespace

// Ends a session that is still open first. Unreadable settings, missing assets or a rejected font
// table are only reported on stderr, and opening goes on.
void GameSession::open(const Settings& settings)
{
    close();
    APIBase::setAPIBaseURL(settings.apiUrl);
    ZuQuestionFileDownloader::setContentServerBase(settings.contentUrl);

    // File names are appended to this directly, so it needs its closing slash.
    const std::string folder = withSlash(settings.dataFolder);
    stage::FileUtils* files = stage::FileUtils::getInstance();
    files->setWritablePath(folder);
    if (!stage::SettingsStore::getInstance()->open(folder + stage::SettingsStore::kDefaultFileName))
        std::fprintf(stderr, "bonbrix: the settings file in %s cannot be read; starting from defaults\n",
                     folder.c_str());
    if (!std::filesystem::is_directory(settings.assetsDir))
        std::fprintf(stderr, "bonbrix: no assets in %s (build the assets target)\n", settings.assetsDir.c_str());
    // The assets first; the launch appends the chapter pictures and the question folder.
    files->setSearchPaths({ withSlash(settings.assetsDir) });
    if (!settings.fontsFile.empty()) {
        std::string error;
        if (!stage::FontTable::shared().applySettingsFile(settings.fontsFile, &error))
            std::fprintf(stderr, "bonbrix: font table %s not applied: %s\n", settings.fontsFile.c_str(), error.c_str());
    }

    DesktopHost::Settings hostSettings;
    hostSettings.simulatorOrigin = settings.simulatorOrigin;
    hostSettings.socialUser = settings.socialUser;
    hostSettings.storeBuyer = settings.socialUser; // the simulated phone's store account
    hostSettings.writableFolder = folder;
    hostSettings.headless = settings.headless;
    hostSettings.interstitialWaitsForTap = settings.interstitialWaitsForTap;
    hostSettings.deviceUuid = settings.deviceUuid;
    hostSettings.deliverPushToken = settings.deliverPushToken;
    desktopHost = std::make_unique<DesktopHost>(hostSettings);
    desktopHost->install();
}

// Expects open to have run. The director gets the renderer's address, so the renderer must outlive
// the session or at least last until close.
void GameSession::launch(stage::SdlRenderer& renderer)
{
    stage::Director::getInstance().setRenderer(&renderer);
    GameApplication::onSurfaceCreated(renderer.getPixelWidth(), renderer.getPixelHeight());
    launched = true;
    // Until the title scene is connected the director runs no scene and draws empty frames.
}

void GameSession::afterFrame(float dt)
{
    if (desktopHost)
        desktopHost->update(dt);
}

void GameSession::close()
{
    if (!desktopHost)
        return;
    // Only a launched game that has not ended is sent to the background, and this comes before the
    // reset below so that the host can still answer its calls.
    if (GameApplication* application = GameApplication::getInstance();
        launched && application && !stage::Director::getInstance().isEnded())
        application->onEnterBackground();
    // Destroying the host withdraws the methods it offered.
    desktopHost.reset();
    stage::HttpClient::destroyInstance();
    stage::Director::getInstance().setRenderer(nullptr);
    launched = false;
}

} // namespace desktop
