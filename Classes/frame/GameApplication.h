#pragma once

#include <cstdint>
#include <string>

// The application: the core's answer to the three moments of its life (launch, going to the
// background, coming back) and the renderer's initialisation entry, which the host calls each
// time it has created a drawing surface. One per process, created by the first surface and kept
// to the end; it holds no state of its own. Main thread only.
class GameApplication {
public:
    static constexpr const char* kChapterMapSearchPath = "assets/chapter_map_img/";
    static constexpr const char* kQuestionFolderName = "pralinko/";
    static constexpr float kDesignWidth = 640;
    static constexpr float kDesignHeight = 960;

    // The renderer's initialisation entry, with the surface size in pixels. The first surface of
    // the process sets the frame size, creates the application and runs the launch; a re-created
    // surface (the drawing context was lost) reloads every texture and posts
    // "event_come_to_foreground" to the notification centre directly and synchronously.
    static void onSurfaceCreated(std::int32_t width, std::int32_t height);

    // The application, or null before the first surface.
    static GameApplication* getInstance();

    // The launch steps in order; answers true.
    bool onLaunch();
    // Saves profile, question order and progress, ends the analytics session, stops the tracker,
    // stops the frame loop, pauses the offer wall.
    void onEnterBackground();
    // Starts the analytics session again, resumes the offer wall, restarts the frame loop.
    void onEnterForeground();

    // The question folder: the writable path followed by "pralinko/".
    static std::string questionFolder();

    // Forgets the application, as a new process would start (tests).
    static void resetForTests();

private:
    GameApplication() = default;

    // Connects the subsystems that the frame calls through FrameConnections.
    static void connectSubsystems();
    void startAnalytics();
    void retryPendingPurchase();
    void installSearchPaths();
    void loadQuestionBank();
    void warmUpHttpClient();
    void showFirstScene();
};
