#include "scenes/map/ChapterRing.h"

namespace {

float heightOf(const stage::Sprite* picture)
{
    return picture->getContentSize().height;
}

} // namespace

void ChapterRing::place(stage::Sprite* below, stage::Sprite* current, stage::Sprite* above, float y)
{
    previousMap = below;
    currentMap = current;
    nextMap = above;
    currentMap->setPositionY(y);
    stackAroundCurrent();
}

void ChapterRing::updateMapPosition(float dy)
{
    stage::Sprite* current = currentMap;
    const float height = heightOf(current);
    const float y = current->getPositionY() + dy;
    // The bottom of chapter 1 never rises above the bottom of the screen, and the top of the last
    // chapter never sinks below the top of the band. Both ends are taken as ranges, so that a
    // profile whose chapter lies past the last one still meets an end. Held at an end, nothing
    // is re-used; the neighbours stay stacked on the held picture.
    if (current->getTag() <= 1 && y > 0) {
        current->setPositionY(0);
        stackAroundCurrent();
        return;
    }
    if (current->getTag() >= lastChapter && height + y < viewHeight) {
        current->setPositionY(viewHeight - height);
        stackAroundCurrent();
        return;
    }
    current->setPositionY(y);
    // The neighbours follow before any re-use, so the picture that takes over the view has
    // moved with the strip: no update loses its distance at a chapter boundary.
    stackAroundCurrent();

    if (height + y <= 0) {
        // The middle picture has left through the bottom: the one below goes on top.
        stage::Sprite* reused = previousMap;
        previousMap = currentMap;
        currentMap = nextMap;
        nextMap = reused;
        nextMap->setTag(currentMap->getTag() + 1);
        startRefresh(nextMap);
    } else if (y >= viewHeight) {
        // It has left through the top of the band: the one above goes underneath.
        stage::Sprite* reused = nextMap;
        nextMap = currentMap;
        currentMap = previousMap;
        previousMap = reused;
        previousMap->setTag(currentMap->getTag() - 1);
        startRefresh(previousMap);
    }
    if (refreshingMap)
        refreshStep();
    stackAroundCurrent();
}

void ChapterRing::refreshStep()
{
    listener.updateChapterMapButton();
    if (refreshIndex + kButtonsPerRefresh > kButtonCount - 1) {
        refreshIndex = 0;
        refreshingMap = nullptr;
    } else {
        refreshIndex += kButtonsPerRefresh;
    }
}

void ChapterRing::startRefresh(stage::Sprite* picture)
{
    // A picture re-used before its last refresh ended would keep some buttons of its old chapter
    // for good: it is finished at once, then the new one starts from its first button.
    while (refreshingMap && refreshingMap != picture)
        refreshStep();
    refreshingMap = picture;
    refreshIndex = 0;
    listener.updateChapterMapBackground(picture);
}

void ChapterRing::stackAroundCurrent()
{
    const float y = currentMap->getPositionY();
    previousMap->setPositionY(y - heightOf(previousMap));
    nextMap->setPositionY(heightOf(currentMap) + y);
}
