#pragma once

#include "desktop/AdPlaceholders.h"
#include "host/HostChannel.h"
#include "stage/MainThreadQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace desktop {

// The host of the desktop build: answers every method the game calls on the host, registered in
// the native host registry under the host's class paths and signatures, and replies through the
// game's entry functions as the phone's host does.
//
// - Social network and store are the reference server's simulators, reached over HTTP on a worker
//   thread; every answer is handed to the main thread and given there, once per callback.
// - The network state is a switch (on at start); changing it reports the change to the game.
//   Without network the store buys, consumes and reads nothing (the answers still come).
// - Tracker events go to a JSON-lines file in the writable folder; advertisements and the offer
//   wall are placeholders that log (the advertisements are also drawn above the game, see
//   AdPlaceholders); pages open with the desktop's opener when a
//   display is there, otherwise they are logged.
//
// Tokens, receipts and signatures are never logged. One instance at a time; install, uninstall
// and everything but the worker run on the main thread.
class DesktopHost {
public:
    struct Settings {
        // Where the simulators answer: "http://127.0.0.1:PORT" (their paths are /social/ and /store/).
        std::string simulatorOrigin;
        // The simulated social-network user the sign-in uses.
        std::string socialUser = "demo_amy";
        // The store account that buys: the store simulator keeps each buyer's purchases apart
        // (empty: the simulator's anonymous buyer). The runner names the social user it signs in as.
        std::string storeBuyer;
        // The writable folder (ending in "/"): the storage path and the tracker log's folder.
        std::string writableFolder;
        // Headless: pages are only logged, and the interstitial closes by itself at the next
        // frame unless `interstitialWaitsForTap`.
        bool headless = true;
        // The interstitial stays up until it is tapped (always so in a window).
        bool interstitialWaitsForTap = false;
        // Hand a generated push token to the game when installed.
        bool deliverPushToken = true;
        // The device identifier the game asks for; empty answers a new random one each time.
        std::string deviceUuid;
        // The chat app is installed (its sharing page is a page like any other here).
        bool chatAppInstalled = true;
    };

    explicit DesktopHost(Settings settings);
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Offers every method (and the objects in front of them) in host::NativeHost::shared() and
    // makes it the channel in use. Withdrawn by uninstall or the destructor (methods others
    // offered stay).
    void install();
    void uninstall();

    // The network switch. A change reports itself to the game (its network test runs, which may
    // start the session recovery).
    void setNetworkAvailable(bool available);
    bool isNetworkAvailable() const { return networkUp.load(); }
    void toggleNetwork() { setNetworkAvailable(!isNetworkAvailable()); }

    // Whether the game is told that the chat app is installed, from now on.
    void setChatAppInstalled(bool installed) { settings.chatAppInstalled = installed; }
    bool isChatAppInstalled() const { return settings.chatAppInstalled; }

    // What the social network's request and post dialogs answer until changed: the player sends
    // (the default) or cancels (result 2, nothing sent, no friends chosen).
    enum class SocialDialogAnswer { Send, Cancel };
    void setSocialDialogAnswer(SocialDialogAnswer answer) { socialDialogAnswer = answer; }
    SocialDialogAnswer getSocialDialogAnswer() const { return socialDialogAnswer; }

    // What the store's purchase dialog answers, until changed: the player pays (the default), the
    // player cancels it, or the store fails the purchase. Without network every purchase fails.
    enum class PurchaseAnswer { Pay, Cancel, Fail };
    void setPurchaseAnswer(PurchaseAnswer answer);
    PurchaseAnswer getPurchaseAnswer() const { return purchaseAnswer; }
    // Pay, then cancel, then fail, then pay again.
    void cyclePurchaseAnswer();

    // Called once a frame with its time (nothing of the host is timed now).
    void update(float dt);

    bool isInterstitialShowing() const;
    bool isBannerShowing() const { return bannerShowing; }
    int interstitialsShown() const { return interstitials; }
    int offerWallsOpened() const { return offerWalls; }
    // The pages asked for, in order (openUrl and openWebView addresses).
    const std::vector<std::string>& openedPages() const { return pages; }
    const std::string& clipboardText() const { return clipboard; }

    // Simulator exchanges sent to the worker and not yet answered on the main thread.
    int pendingWork() const { return pending->load(); }
    // The tracker's JSON-lines file.
    std::string trackerLogPath() const;

    // A random version 4 UUID in lower-case hexadecimal with hyphens.
    static std::string randomUuid();

private:
    void offerAll();
    // Runs `exchange` on the worker; the function it returns runs on the main thread. Each is a job
    // of the main-thread queue until its answer is queued.
    void runOnWorker(std::function<std::function<void()>()> exchange);
    void workerLoop();
    void writeTrackerLine(const std::string& kind, const std::string& category = {}, const std::string& action = {},
                          const std::string& label = {}, std::int64_t value = 0);
    void openPage(const std::string& url);
    void showInterstitial();

    Settings settings;
    std::atomic<bool> networkUp { true };
    // Shared with the answers queued for the main thread, which may run after the host is gone.
    std::shared_ptr<std::atomic<int>> pending = std::make_shared<std::atomic<int>>(0);
    // The social network's access token of the signed-in user; worker thread only.
    std::string socialToken;
    bool installed = false;
    // What install offered, withdrawn again by uninstall.
    std::set<host::MethodKey> offeredMethods;
    std::set<host::MethodKey> offeredObjects;

    std::atomic<SocialDialogAnswer> socialDialogAnswer { SocialDialogAnswer::Send };
    PurchaseAnswer purchaseAnswer = PurchaseAnswer::Pay;
    // Drawn while installed.
    std::unique_ptr<AdPlaceholders> ads;
    int interstitials = 0;
    // Expires with the host: work queued for a later frame checks it first.
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
    bool bannerShowing = false;
    int offerWalls = 0;
    std::vector<std::string> pages;
    std::string clipboard;
    std::uint64_t trackerSequence = 0;

    std::mutex queueMutex;
    std::condition_variable queueSignal;
    struct Exchange {
        stage::MainThreadQueue::Job handOver;
        std::function<std::function<void()>()> run;
    };
    std::deque<Exchange> queue;
    bool stopping = false;
    std::thread worker;
};

} // namespace desktop
