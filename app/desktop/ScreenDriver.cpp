/*
 * Drives the running game from a test or a line protocol: it finds nodes on the screen, sends
 * input to them, steps frames and waits for conditions. Background results and download starts are
 * held while a driver exists, and before a frame is stepped the pending work is waited for and its
 * results let in together, so that they arrive at a frame boundary. Waits are bounded twice, by a
 * number of frames and by wall-clock time, and a failed wait reports the scene as text. Posted
 * notifications are counted through a listener, so a wait can also be met by one that came
 * earlier. The text commands are a thin layer over the same methods, with one escaped line as the
 * reply.
 */
#include "desktop/ScreenDriver.h"

#include "api/APIBase.h"
#include "download/DownloadThreads.h"
#include "stage/ControlButton.h"
#include "stage/Director.h"
#include "stage/Label.h"
#include "stage/MainThreadQueue.h"
#include "stage/NineSliceSprite.h"
#include "stage/NotificationCenter.h"
#include "stage/Scene.h"
#include "stage/SdlRenderer.h"
#include "stage/Sprite.h"
#include "stage/TextField.h"
#include "stage/TouchDispatcher.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <vector>

namespace desktop {

namespace {

// Null both for a node of another type and for a null node, since dynamic_cast passes null
// through.
const stage::Texture2D* pictureOf(const stage::Node* node)
{
    if (const auto* sprite = dynamic_cast<const stage::Sprite*>(node))
        return sprite->getTexture();
    if (const auto* nine = dynamic_cast<const stage::NineSliceSprite*>(node))
        return nine->getTexture();
    return nullptr;
}

// The file name of the picture a node shows (no folder), or empty.
std::string pictureName(const stage::Node* node)
{
    const stage::Texture2D* texture = pictureOf(node);
    if (!texture || texture->getPath().empty())
        return {};
    const std::string& path = texture->getPath();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Nothing means that this type of node carries no text; an empty string means that it does but
// shows none at present. The callers keep the two apart.
std::optional<std::string> shownText(const stage::Node* node)
{
    if (const auto* label = dynamic_cast<const stage::Label*>(node))
        return label->getString();
    if (const auto* button = dynamic_cast<const stage::ControlButton*>(node))
        return button->getCurrentTitle();
    if (const auto* field = dynamic_cast<const stage::TextField*>(node))
        return field->getString();
    return std::nullopt;
}

// Comparisons are exact and case-sensitive, over the whole value. A title search is started at the
// node itself and has to return that same node, so a container does not match because of a button
// inside it. Text looks at labels, not at button titles or text fields.
bool matches(const Selector& selector, stage::Node* node)
{
    switch (selector.kind) {
    case Selector::Kind::Name: return node->getName() == selector.value;
    case Selector::Kind::Title:
        return dynamic_cast<stage::ControlButton*>(node)
            && stage::InputDriver::findButtonByTitle(selector.value, node) == node;
    case Selector::Kind::Picture: return pictureName(node) == selector.value;
    case Selector::Kind::Text: {
        const auto* label = dynamic_cast<const stage::Label*>(node);
        return label && label->getString() == selector.value;
    }
    }
    return false;
}

// The demangled name is a malloc buffer, hence std::free as the deleter; it is copied into the
// result before being released. If demangling fails the raw type name is returned instead.
std::string className(const stage::Node* node)
{
    const char* mangled = typeid(*node).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

// Visits a parent before its children, in the order of getChildren. The visitor is passed down as
// one object, so state it keeps spans the whole walk. It must not add or remove children, as the
// loops over them are still running.
template <typename Visit>
void walkTree(stage::Node* node, int depth, Visit&& visit)
{
    visit(node, depth);
    for (stage::Node* child : node->getChildren())
        walkTree(child, depth + 1, visit);
}

// strtof needs a terminated string, which a string_view does not promise, hence the copy. The
// whole text has to be used up: "1.5" passes, "1.5s" and "" do not. value is overwritten even on
// failure.
bool readFloat(std::string_view text, float& value)
{
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtof(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
}

// Refuses leftovers as well, but "12x" has already put 12 into value by then, so use value only
// after a true result.
bool readLong(std::string_view text, long& value)
{
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size();
}

// Splits at spaces, treating a run of them as one: "1  22" gives "1" and "22". The pieces are
// views into text and must not outlive it.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        const auto end = std::min(text.find(' ', start), text.size());
        out.push_back(text.substr(start, end - start));
        at = end;
    }
    return out;
}

// Escaping keeps the reply on one line even when the detail is a whole tree. With no detail there
// is no trailing space.
std::string ok(const std::string& detail = {})
{
    return detail.empty() ? "ok" : "ok " + ScreenDriver::escape(detail);
}

std::string error(const std::string& reason)
{
    return "error " + ScreenDriver::escape(reason);
}

} // namespace

// Splits at the first colon, so "text:a:b" looks for the text "a:b". Words without a colon are a
// node name; a name that contains one has to be written with "name:" in front. An unknown kind or
// an empty value gives nothing.
std::optional<Selector> Selector::parse(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return text.empty() ? std::nullopt : std::optional<Selector>(name(std::string(text)));
    const std::string_view kind = text.substr(0, colon);
    std::string value(text.substr(colon + 1));
    if (value.empty())
        return std::nullopt;
    if (kind == "name")
        return name(std::move(value));
    if (kind == "title")
        return title(std::move(value));
    if (kind == "picture")
        return picture(std::move(value));
    if (kind == "text")
        return Selector::text(std::move(value));
    return std::nullopt;
}

// Writes the form that parse reads back, so a selector in a failure message can be pasted into a
// command.
std::string Selector::describe() const
{
    switch (kind) {
    case Kind::Name: return "name:" + value;
    case Kind::Title: return "title:" + value;
    case Kind::Picture: return "picture:" + value;
    case Kind::Text: return "text:" + value;
    }
    return value;
}

// The listener and both holds are set on shared objects, not on this driver, so two drivers alive
// at once would interfere with each other.
ScreenDriver::ScreenDriver(stage::Director& director)
    : director(director)
    , driver(director)
{
    stage::NotificationCenter::getInstance()->setPostingListener([this](const std::string& name, stage::Ref* object) {
        Posting& posting = postings[name];
        ++posting.count;
        posting.last = object;
    });
    // From here on results and downloads wait for handOver, which ties them to frames instead of
    // to thread timing.
    stage::MainThreadQueue::shared().holdResults(true);
    DownloadThreads::holdStarts(true);
}

// Lifts the holds so that background work flows again without a driver, and removes the listener
// because it captures this and would otherwise be called on a destroyed object.
ScreenDriver::~ScreenDriver()
{
    DownloadThreads::holdStarts(false);
    stage::MainThreadQueue::shared().holdResults(false);
    stage::NotificationCenter::getInstance()->setPostingListener({});
}

void ScreenDriver::setAfterFrame(std::function<void(float)> work)
{
    driver.setAfterFrame(std::move(work));
}

// Returns the first match that is visible in the world; if there is none, the first hidden match,
// or null when shownOnly is set. A visible node in the scene therefore wins over a hidden one in
// the overlay. Without a running scene the result is null. The pointer is not owned and is good
// only as long as the node stays alive.
stage::Node* ScreenDriver::find(const Selector& selector, bool shownOnly) const
{
    stage::Scene* scene = director.getRunningScene();
    if (!scene || selector.value.empty())
        return nullptr;
    stage::Node* shown = nullptr;
    stage::Node* hidden = nullptr;
    // Once a shown match is found the walk still runs to its end, but this early return keeps the
    // first one.
    auto look = [&](stage::Node* node, int) {
        if (shown || !matches(selector, node))
            return;
        if (stage::isVisibleInWorld(node))
            shown = node;
        else if (!hidden)
            hidden = node;
    };
    // The overlay is drawn above the scene: what it shows comes first.
    if (stage::Node* overlay = director.getOverlay())
        walkTree(overlay, 0, look);
    walkTree(scene, 0, look);
    if (selector.kind == Selector::Kind::Picture) {
        // A button's background stands for the button.
        for (stage::Node** found : { &shown, &hidden }) {
            if (*found && dynamic_cast<stage::ControlButton*>((*found)->getParent()))
                *found = (*found)->getParent();
        }
    }
    return shown ? shown : (shownOnly ? nullptr : hidden);
}

// Hidden nodes are searched too. Nothing is returned both when no node matches and when the match,
// such as a plain sprite, has no text.
std::optional<std::string> ScreenDriver::textOf(const Selector& selector) const
{
    const stage::Node* node = find(selector, false);
    return node ? shownText(node) : std::nullopt;
}

// Fails in two distinct ways: no shown node matches, or one does but nothing took the touch. Both
// reasons include the tree, so the log shows what was on the screen. problem may be null.
bool ScreenDriver::tap(const Selector& selector, std::string* problem)
{
    stage::Node* node = find(selector);
    if (!node) {
        if (problem)
            *problem = "nothing shown is " + selector.describe() + "\n" + describeTree();
        return false;
    }
    if (!driver.tap(node)) {
        if (problem)
            *problem = "no receiver took the tap on " + selector.describe() + "\n" + describeTree();
        return false;
    }
    return true;
}

// The frames between touch positions go through stepFrame, so background results are handed over
// during a drag as in an ordinary step. One deadline covers the whole gesture.
bool ScreenDriver::drag(stage::Vec2 from, stage::Vec2 to, float seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + wallLimit;
    return driver.drag(from, to, seconds, fps, [&](float) { stepFrame(deadline); });
}

// Lets held downloads start, waits until jobs and download threads are finished, then admits their
// results. On a timeout it returns false before admitting, so the results stay held for a later
// attempt.
bool ScreenDriver::handOver(std::chrono::steady_clock::time_point deadline)
{
    stage::MainThreadQueue& queue = stage::MainThreadQueue::shared();
    // Computed anew for each wait so that both share the deadline: with 1000 ms at the start and
    // 300 ms spent on jobs, the threads get about 700. The floor of zero avoids a negative timeout
    // once it has passed.
    auto left = [deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
    };
    DownloadThreads::releaseHeld();
    // A download's job ends just before its thread does; the thread is waited for too, so that
    // nothing of it runs on into the frame.
    if (!queue.waitForJobs(left()) || !DownloadThreads::waitUntilIdle(left()))
        return false;
    queue.admitResults();
    return true;
}

// Builds a comma-separated list for messages, such as "A, B, 2 download thread(s) ending", or
// "nothing" when no work is pending.
std::string ScreenDriver::jobsUnderway()
{
    std::string names;
    for (const std::string& name : stage::MainThreadQueue::shared().describeJobsUnderway())
        names += (names.empty() ? "" : ", ") + name;
    if (const std::size_t threads = DownloadThreads::running(); threads > 0)
        names += (names.empty() ? "" : ", ") + std::to_string(threads) + " download thread(s) ending";
    return names.empty() ? "nothing" : names;
}

// False means that the deadline passed and no frame was stepped. The clock starts after the
// hand-over, so time spent waiting for background work does not count against the frame budget.
bool ScreenDriver::frame(std::chrono::steady_clock::time_point deadline)
{
    if (!handOver(deadline))
        return false;
    const auto start = std::chrono::steady_clock::now();
    driver.step(1.0f / static_cast<float>(fps));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++stats.frames;
    stats.totalMs += ms;
    stats.maxMs = std::max(stats.maxMs, ms);
    if (ms > FrameStats::budgetMs)
        ++stats.over;
    return true;
}

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in KiB.
long statusKb(const char* name)
{
    // The file is a Linux one. If it cannot be opened or has no such key, the loop ends and the
    // result is 0. The name has to include the colon, because the key is read as one word up to
    // the space.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name) {
            long kb = 0;
            status >> kb;
            return kb;
        }
        // Drops the rest of the line so that the next word read is a key again.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

} // namespace

// The memory resident now, in KiB.
long ScreenDriver::residentKb()
{
    return statusKb("VmRSS:");
}

// The high-water mark of resident memory, in KiB; it does not drop when memory is given back.
long ScreenDriver::peakResidentKb()
{
    return statusKb("VmHWM:");
}

// Unlike frame, this steps even after a timeout, so a caller that asked for a number of frames
// gets them. Such a forced frame is logged and left out of the frame statistics.
void ScreenDriver::stepFrame(std::chrono::steady_clock::time_point deadline)
{
    if (frame(deadline))
        return;
    std::fprintf(stderr, "ScreenDriver: after %lld ms still waiting for %s; the frame is stepped without them\n",
                 static_cast<long long>(wallLimit.count()), jobsUnderway().c_str());
    driver.step(1.0f / static_cast<float>(fps));
}

// The deadline is set once for the whole run, so stuck work delays it by about one wallLimit in
// total rather than by one per frame. A count of zero or less does nothing.
void ScreenDriver::step(long frames)
{
    const auto deadline = std::chrono::steady_clock::now() + wallLimit;
    for (long i = 0; i < frames; ++i)
        stepFrame(deadline);
}

// The condition is tested before the first frame, so a wait can succeed with 0 frames. With a
// limit of 3 it is tested four times, the last after the third frame. A frameLimit of zero or less
// means the default. A timeout ends the wait here instead of forcing a frame.
ScreenDriver::Wait ScreenDriver::runUntil(const std::function<bool()>& done, const std::string& what, long frameLimit)
{
    const long limit = frameLimit > 0 ? frameLimit : defaultLimit;
    const auto deadline = std::chrono::steady_clock::now() + wallLimit;
    Wait wait;
    while (!(wait.done = done())) {
        if (wait.frames >= limit) {
            wait.failure = failureText(what, wait.frames, false);
            return wait;
        }
        if (!frame(deadline)) {
            wait.failure = failureText(what, wait.frames, true);
            return wait;
        }
        ++wait.frames;
    }
    return wait;
}

ScreenDriver::Wait ScreenDriver::untilShown(const Selector& selector, long frameLimit)
{
    return runUntil([&] { return exists(selector); }, selector.describe() + " to be shown", frameLimit);
}

// Succeeds at once if the node is not there yet, so wait for it to be shown first when its going
// is what matters.
ScreenDriver::Wait ScreenDriver::untilGone(const Selector& selector, long frameLimit)
{
    return runUntil([&] { return !exists(selector); }, selector.describe() + " to be gone", frameLimit);
}

// One idle moment is not enough, since a handled result may start the next call. The condition
// counts idle checks in a row and starts again at any busy one. When idle from the beginning, the
// checks at frames 0, 1, 2 and 3 bring quiet to 4, which ends the wait after three frames.
ScreenDriver::Wait ScreenDriver::settle(long frameLimit)
{
    constexpr int kQuietFrames = 3;
    int quiet = 0;
    return runUntil(
        [&] {
            const stage::MainThreadQueue& queue = stage::MainThreadQueue::shared();
            // Idle means no job running and no result left in the queue.
            const bool idle = queue.jobsUnderway() == 0 && queue.size() == 0;
            quiet = idle ? quiet + 1 : 0;
            return quiet > kQuietFrames;
        },
        "the calls under way to end", frameLimit);
}

// Each successful wait uses up one posting. If a name was posted twice beforehand, two waits
// return at once and the third runs until a new posting; a failed wait uses up none.
ScreenDriver::Wait ScreenDriver::untilNotification(const std::string& name, long frameLimit)
{
    Wait wait = runUntil(
        [&] {
            const auto found = postings.find(name);
            return found != postings.end() && found->second.count > found->second.taken;
        },
        "the notification " + name, frameLimit);
    if (wait.done)
        ++postings[name].taken;
    return wait;
}

// Counts postings since the driver was made or last told to forget, whether or not a wait has used
// them up.
int ScreenDriver::postedCount(const std::string& name) const
{
    const auto found = postings.find(name);
    return found == postings.end() ? 0 : found->second.count;
}

// Null when the name has not been posted, and also when its latest posting carried no object.
stage::Ref* ScreenDriver::lastPosted(const std::string& name) const
{
    const auto found = postings.find(name);
    return found == postings.end() ? nullptr : found->second.last.get();
}

// Clears counts and used-up marks together, so the next wait needs a fresh posting.
void ScreenDriver::forgetPostings()
{
    postings.clear();
}

// Needs a renderer to have been given to the driver. problem may be null; the result still tells
// success from failure.
bool ScreenDriver::capture(const std::string& path, std::string* problem)
{
    if (!sdlRenderer) {
        if (problem)
            *problem = "no picture to capture: the driver has no renderer";
        return false;
    }
    // Draws again without stepping the game, so taking a picture does not advance its time.
    director.redraw();
    std::string why;
    if (!sdlRenderer->saveScreenshot(path, &why)) {
        if (problem)
            *problem = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

// One line per node, indented by two spaces per level, such as "  stage::Label name:score "12" at
// (10, 20) size 30x40". It covers the running scene and not the overlay.
std::string ScreenDriver::describeTree() const
{
    stage::Scene* scene = director.getRunningScene();
    if (!scene)
        return "(no running scene)";
    std::ostringstream out;
    walkTree(scene, 0, [&](stage::Node* node, int depth) {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << className(node);
        if (!node->getName().empty())
            out << " name:" << node->getName();
        // A tag of -1 is treated as no tag.
        if (node->getTag() != -1)
            out << " tag:" << node->getTag();
        if (auto text = shownText(node); text && !text->empty())
            out << " \"" << *text << '"';
        if (auto picture = pictureName(node); !picture.empty())
            out << " picture:" << picture;
        const stage::Size size = node->getContentSize();
        // The position is the node's local origin in world coordinates, so it stays comparable
        // between nodes with different parents.
        const stage::Vec2 origin = node->convertToWorldSpace({ 0, 0 });
        out << " at (" << origin.x << ", " << origin.y << ") size " << size.width << "x" << size.height;
        if (!node->isVisible())
            out << " hidden";
        out << '\n';
    });
    return out.str();
}

// Adds the status code if the last object posted is an API call; otherwise the result is just the
// name.
std::string ScreenDriver::describePosting(const std::string& name) const
{
    std::string detail = name;
    if (const auto* call = dynamic_cast<const APIBase*>(lastPosted(name)))
        detail += " status=" + std::to_string(call->getStatusCode());
    return detail;
}

// watchdog tells the two limits apart: true when wall-clock time ran out, which also names the
// work still pending, false when the frames were used up.
std::string ScreenDriver::failureText(const std::string& what, long frames, bool watchdog) const
{
    std::string text = watchdog ? "waited " + std::to_string(wallLimit.count()) + " ms (after " + std::to_string(frames)
            + " frames) for " + jobsUnderway() + " while waiting for " + what
                                : "gave up after " + std::to_string(frames) + " frames waiting for " + what;
    return text + "; the screen:\n" + describeTree();
}

// Runs one command and returns one reply line beginning with "ok" or "error". Trailing spaces and
// a carriage return are cut first, so lines from either line-ending style work; this also drops
// spaces at the end of typed text.
std::string ScreenDriver::execute(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    const auto space = line.find(' ');
    const std::string_view command = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // Both readings of the rest are made up front, and a branch uses the one it needs. An invalid
    // selector is an error only for the commands that require one.
    const auto selector = Selector::parse(rest);
    const auto args = words(rest);
    // A successful wait answers with the number of frames it took.
    auto waited = [](const Wait& wait) { return wait ? ok(std::to_string(wait.frames)) : error(wait.failure); };

    if (command == "tap") {
        std::string problem;
        if (!selector)
            return error("tap needs a selector");
        return tap(*selector, &problem) ? ok() : error(problem);
    }
    if (command == "tap-at") {
        float x = 0;
        float y = 0;
        if (args.size() != 2 || !readFloat(args[0], x) || !readFloat(args[1], y))
            return error("tap-at needs X Y");
        return tapAt({ x, y }) ? ok() : error("no receiver took the tap");
    }
    if (command == "back")
        return back() ? ok() : error("no receiver for the back key");
    if (command == "enter")
        return enter() ? ok() : error("no receiver for the enter key");
    if (command == "type") {
        // Takes the raw rest rather than the split words, so inner spaces survive, and an escaped
        // newline reaches the text field as a real one.
        type(unescape(rest));
        return ok();
    }
    if (command == "delete") {
        long times = 1;
        if (!args.empty() && !readLong(args[0], times))
            return error("delete takes a count");
        deleteBackward(static_cast<int>(times));
        return ok();
    }
    if (command == "drag") {
        // The fifth value is the duration and keeps its default of a quarter second when only four
        // numbers are given.
        float values[5] = { 0, 0, 0, 0, 0.25f };
        if (args.size() < 4 || args.size() > 5)
            return error("drag needs X1 Y1 X2 Y2 [SECONDS]");
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!readFloat(args[i], values[i]))
                return error("drag needs X1 Y1 X2 Y2 [SECONDS]");
        }
        return drag({ values[0], values[1] }, { values[2], values[3] }, values[4]) ? ok()
                                                                                   : error("no receiver took the drag");
    }
    if (command == "step") {
        long frames = 1;
        if (!args.empty() && (!readLong(args[0], frames) || frames < 0))
            return error("step takes a number of frames");
        step(frames);
        return ok();
    }
    if (command == "limit") {
        long frames = 0;
        if (args.size() != 1 || !readLong(args[0], frames) || frames <= 0)
            return error("limit takes a number of frames");
        setDefaultFrameLimit(frames);
        return ok();
    }
    if (command == "until-shown" || command == "until-gone") {
        if (!selector)
            return error(std::string(command) + " needs a selector");
        return waited(command == "until-shown" ? untilShown(*selector) : untilGone(*selector));
    }
    if (command == "until-notification") {
        if (args.size() != 1)
            return error("until-notification needs a name");
        const std::string name(args[0]);
        const Wait wait = untilNotification(name);
        return wait ? ok(describePosting(name)) : error(wait.failure);
    }
    if (command == "posted") {
        if (args.size() != 1)
            return error("posted needs a name");
        return ok(std::to_string(postedCount(std::string(args[0]))));
    }
    if (command == "exists") {
        if (!selector)
            return error("exists needs a selector");
        return ok(exists(*selector) ? "1" : "0");
    }
    if (command == "text") {
        if (!selector)
            return error("text needs a selector");
        const auto text = textOf(*selector);
        return text ? ok(*text) : error("no text at " + selector->describe());
    }
    if (command == "shot") {
        std::string problem;
        if (rest.empty())
            return error("shot needs a path");
        return capture(std::string(rest), &problem) ? ok() : error(problem);
    }
    if (command == "tree")
        return ok(describeTree());
    if (command == "frame-stats") {
        char text[128];
        std::snprintf(text, sizeof text, "%ld %ld %.3f %.3f", stats.frames, stats.over, stats.totalMs, stats.maxMs);
        // Reset after the text is made, so each reply covers the frames since the previous one.
        resetFrameStats();
        return ok(text);
    }
    if (command == "memory")
        return ok(std::to_string(residentKb()) + " " + std::to_string(peakResidentKb()));
    return error("unknown command \"" + std::string(command) + "\"");
}

// Backslashes are doubled as well as newlines replaced; otherwise a literal backslash followed by
// n would come back from unescape as a newline.
std::string ScreenDriver::escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Reverses escape. Another character after a backslash stands for itself, and a lone backslash at
// the end is kept.
std::string ScreenDriver::unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace desktop
