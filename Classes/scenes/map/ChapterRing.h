#pragma once

#include "stage/Sprite.h"

// The three chapter pictures of the map: the one that holds the view, the one below it and the
// one above it, stacked bottom to top and moved together. When the middle one leaves the band
// entirely, the far picture is re-used for the next chapter in the direction of travel, so the
// strip never holds more than three pictures however many chapters it shows.
//
// The pictures are nodes owned by the map layer (anchor at their bottom centre, tag = chapter);
// the ring only moves and re-tags them. What a re-used picture shows is the listener's work: it
// is told at once when a picture is re-used, and after each position update while that
// picture's buttons are still being brought up to date. Main thread only.
class ChapterRing {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // `picture` has just been re-tagged with its new chapter.
        virtual void updateChapterMapBackground(stage::Sprite* picture) = 0;
        // Refreshes buttons refreshIndex to refreshIndex + 3 of refreshingMap; the ring moves
        // refreshIndex on afterwards.
        virtual void updateChapterMapButton() = 0;
    };

    static constexpr int kButtonsPerRefresh = 4;
    static constexpr int kButtonCount = 40;

    explicit ChapterRing(Listener& listener)
        : listener(listener)
    {
    }

    // The band the map shows in (from the bottom of the screen) and the highest chapter.
    void setBand(float height, int lastChapterNumber)
    {
        viewHeight = height;
        lastChapter = lastChapterNumber;
    }

    // Takes the three pictures and stacks them on `current`, placed at y.
    void place(stage::Sprite* below, stage::Sprite* current, stage::Sprite* above, float y);

    // Moves the strip by dy points (positive moves it up), held at the strip's two ends; re-uses
    // at most one picture per call and then refreshes the next buttons of the picture re-used last.
    void updateMapPosition(float dy);

    stage::Sprite* previousMap = nullptr;
    stage::Sprite* currentMap = nullptr;
    stage::Sprite* nextMap = nullptr;
    // The picture re-used last while its buttons are still being refreshed, else null.
    stage::Sprite* refreshingMap = nullptr;
    int refreshIndex = 0;
    float viewHeight = 0;
    int lastChapter = 1;

private:
    void stackAroundCurrent();
    void startRefresh(stage::Sprite* picture);
    // Four more buttons of refreshingMap; the refresh ends after button 39.
    void refreshStep();

    Listener& listener;
};
