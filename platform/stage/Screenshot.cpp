/*
 * Saves the picture along one of two paths: an installed SdlRenderer writes its own frame, while
 * with another renderer the running scene is visited once through a temporary offscreen one.
 */
#include "stage/Screenshot.h"

#include "stage/Director.h"
#include "stage/FrameDriver.h"
#include "stage/Scene.h"
#include "stage/SdlRenderer.h"

#include <cmath>

namespace stage {

bool saveScreenshot(Director& director, const std::string& path, std::string* error)
{
    if (auto* sdl = dynamic_cast<SdlRenderer*>(&director.getRenderer()))
        return sdl->saveScreenshot(path, error);
    Scene* scene = director.getRunningScene();
    if (!scene) {
        if (error)
            *error = "no running scene";
        return false;
    }
    const Size frame = director.getFrameSize();
    // Rounded to the nearest pixel: a frame width of 1279.6 gives 1280, where a plain cast would
    // cut it to 1279.
    auto offscreen = SdlRenderer::createOffscreen(int(std::lround(frame.width)), int(std::lround(frame.height)), error);
    if (!offscreen)
        return false;
    offscreen->beginFrame(director.getWinSize(), director.getFrameZoom());
    scene->visit(*offscreen, AffineTransform::identity());
    offscreen->endFrame();
    return offscreen->saveScreenshot(path, error);
}

bool saveScreenshot(const FrameDriver& driver, const std::string& path, std::string* error)
{
    return saveScreenshot(driver.getDirector(), path, error);
}

} // namespace stage
