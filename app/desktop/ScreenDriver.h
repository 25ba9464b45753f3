#pragma once

#include "stage/Geometry.h"
#include "stage/InputDriver.h"
#include "stage/Ref.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace stage {
class Director;
class Node;
class SdlRenderer;
} // namespace stage

namespace desktop {

// How a player (a test) points at something on screen.
//   name:X     the node whose stable name (Node::setName) is X
//   title:X    the button whose title (or a label on it) reads X
//   picture:X  the sprite (or the button it is the background of) showing the picture file X
//   text:X     the label that reads X
// A bare word is a name.
struct Selector {
    enum class Kind { Name, Title, Picture, Text };
    Kind kind = Kind::Name;
    std::string value;

    static Selector name(std::string value) { return { Kind::Name, std::move(value) }; }
    static Selector title(std::string value) { return { Kind::Title, std::move(value) }; }
    static Selector picture(std::string value) { return { Kind::Picture, std::move(value) }; }
    static Selector text(std::string value) { return { Kind::Text, std::move(value) }; }
    // Null for an empty text or an unknown kind.
    static std::optional<Selector> parse(std::string_view text);
    // The text form, "name:X".
    std::string describe() const;
};

// A player's hands and eyes on the headless game: finds nodes by selector, taps, presses keys,
// types, drags, steps frames and waits for nodes and notifications, reads labels and saves
// pictures. The screen test kit calls it directly; the runner's control mode reads the same
// commands as lines (`execute`). Main thread only; one at a time (it listens to every posting).
//
// Frames are the same every run, whatever the machine's speed. While a driver lives, the results
// of background work (HTTP replies, picture and question downloads, texture loads, the host's
// exchanges: the jobs of the main-thread queue) are held aside, and download threads are made
// only between frames (DownloadThreads::holdStarts). Before each frame of 1/fps the driver lets
// the held downloads start, blocks until every job has ended and then admits all their results,
// in the order the jobs began, to run in that frame. So a result always reaches the frame after
// the one that started its work, and no background thread runs while the game's code does, except
// the workers that touch nothing but their own job. The wait is under a wall-clock watchdog that
// names the jobs still under way. A wait for a node or a notification fails after its frame
// limit, naming what it waited for and listing the node tree.
class ScreenDriver {
public:
    struct Wait {
        bool done = false;
        long frames = 0;
        // Why it failed, with the node tree; empty when done.
        std::string failure;
        explicit operator bool() const { return done; }
    };

    explicit ScreenDriver(stage::Director& director);
    ~ScreenDriver();
    ScreenDriver(const ScreenDriver&) = delete;
    ScreenDriver& operator=(const ScreenDriver&) = delete;

    // Runs after every frame (the host's per-frame work, a test clock).
    void setAfterFrame(std::function<void(float)> work);
    // Where `capture` reads pixels from; none: capture fails.
    void setRenderer(stage::SdlRenderer* renderer) { sdlRenderer = renderer; }
    void setFramesPerSecond(int value) { fps = value > 0 ? value : 60; }
    int framesPerSecond() const { return fps; }
    // The frames a wait may run when it is given no limit, and the wall-clock watchdog.
    void setDefaultFrameLimit(long frames) { defaultLimit = frames > 0 ? frames : defaultLimit; }
    long defaultFrameLimit() const { return defaultLimit; }
    void setWallLimit(std::chrono::milliseconds limit) { wallLimit = limit; }

    stage::InputDriver& input() { return driver; }

    // The first node, in tree order, that the selector names and that is shown (it and every
    // ancestor visible) in the running scene; a hidden match only when no shown one exists
    // and `shownOnly` is false. Null when none.
    stage::Node* find(const Selector& selector, bool shownOnly = true) const;
    bool exists(const Selector& selector) const { return find(selector) != nullptr; }
    // The text shown by the node: a label's string, a button's current title, a text field's
    // text; nullopt when the node is not there or shows no text.
    std::optional<std::string> textOf(const Selector& selector) const;

    // A tap on the node's centre. False with the reason in `problem` when the node is not
    // shown or no receiver took the touch.
    bool tap(const Selector& selector, std::string* problem = nullptr);
    bool tapAt(stage::Vec2 world) { return driver.touch(world); }
    bool back() { return driver.backKey(); }
    bool enter() { return driver.enterKey(); }
    void type(const std::string& text) { driver.typeText(text); }
    void deleteBackward(int times = 1) { driver.deleteBackward(times); }
    // A finger from `from` to `to` over `seconds` (frames stepped).
    bool drag(stage::Vec2 from, stage::Vec2 to, float seconds = 0.25f);

    // `frames` frames of 1/fps, waiting for outside work as the waits do.
    void step(long frames = 1);
    // Frames until `done` holds (checked before each frame); `what` names it in the failure.
    Wait runUntil(const std::function<bool()>& done, const std::string& what, long frameLimit = 0);
    Wait untilShown(const Selector& selector, long frameLimit = 0);
    Wait untilGone(const Selector& selector, long frameLimit = 0);
    // Until no background job is under way and nothing waits in the main-thread queue, for a
    // few frames in a row (a reply's notification is delivered on the frame after the reply):
    // the calls under way have ended and released themselves.
    Wait settle(long frameLimit = 0);
    // Until a posting of `name` that no earlier wait for that name has taken.
    Wait untilNotification(const std::string& name, long frameLimit = 0);

    // Postings seen since the driver was made (or forgetPostings), by name.
    int postedCount(const std::string& name) const;
    // The object of the last posting of `name` (kept alive until the next one or forgetPostings).
    stage::Ref* lastPosted(const std::string& name) const;
    // Every posting so far counts as taken by a wait, and the kept objects are let go.
    void forgetPostings();

    // The frames run so far and what they took on the wall clock (the frame itself, not the
    // waits for outside work before it); `over` counts those longer than `budgetMs`.
    struct FrameStats {
        long frames = 0;
        long over = 0;
        double totalMs = 0;
        double maxMs = 0;
        static constexpr double budgetMs = 1000.0 / 60;
    };
    const FrameStats& frameStats() const { return stats; }
    void resetFrameStats() { stats = {}; }
    // The process's resident memory now and at its peak, in KiB (0 when it cannot be read).
    static long residentKb();
    static long peakResidentKb();

    // Draws the current tree and writes it as a PNG.
    bool capture(const std::string& path, std::string* problem = nullptr);
    // One line per node of the running scene, indented by depth: class, name, tag, text, picture,
    // world rectangle, hidden.
    std::string describeTree() const;

    // One command line of the control protocol, answered by one line: "ok[ DETAIL]" or
    // "error REASON" (line breaks in either written as "\n", backslashes as "\\").
    //   tap SEL | tap-at X Y | back | enter | type TEXT | delete N | drag X1 Y1 X2 Y2 [SECONDS]
    //   step N | until-shown SEL | until-gone SEL | until-notification NAME | limit FRAMES
    //   exists SEL (ok 1 / ok 0) | text SEL (ok TEXT) | shot PATH | tree | posted NAME (ok COUNT)
    //   frame-stats (ok FRAMES OVER TOTAL_MS MAX_MS, then counted afresh) | memory (ok RSS_KB PEAK_KB)
    // TEXT takes "\n" for the return key. An unknown command is an error.
    std::string execute(std::string_view line);
    // The reply escaping both sides use.
    static std::string escape(std::string_view text);
    static std::string unescape(std::string_view text);

private:
    // Lets held download threads start, waits until no background job is under way and queues
    // their results for the next frame. False when the watchdog ran out first.
    bool handOver(std::chrono::steady_clock::time_point deadline);
    // One frame, after the hand-over. False (and no frame) when the watchdog ran out first.
    bool frame(std::chrono::steady_clock::time_point deadline);
    // One frame, stepped even when the watchdog ran out (said on standard error).
    void stepFrame(std::chrono::steady_clock::time_point deadline);
    // The jobs still under way, for a failure: "HTTP GET ..., picture download of ...".
    static std::string jobsUnderway();
    std::string failureText(const std::string& what, long frames, bool watchdog) const;
    std::string describePosting(const std::string& name) const;

    struct Posting {
        int count = 0;
        int taken = 0;
        stage::RefPtr<stage::Ref> last;
    };

    stage::Director& director;
    stage::InputDriver driver;
    stage::SdlRenderer* sdlRenderer = nullptr;
    int fps = 60;
    long defaultLimit = 600;
    std::chrono::milliseconds wallLimit { 20000 };
    std::map<std::string, Posting, std::less<>> postings;
    FrameStats stats;
};

} // namespace desktop
