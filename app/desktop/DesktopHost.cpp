/*
 * Answers, on a desktop, the calls the game makes to the phone's Java side. offerAll() registers a
 * handler for each method with the shared NativeHost, and the answers go back through
 * HostEntryPoints. Device, page, tracker and advertising calls are handled without the worker;
 * social and store calls are queued by runOnWorker() for one thread that talks HTTP to a
 * simulator. An exchange returns a closure, which the main-thread queue then runs, so the game
 * hears the outcome on its own thread. socialToken is used inside exchanges alone, and these run
 * one at a time in the order queued, so it needs no lock.
 */
#include "desktop/DesktopHost.h"

#include "frame/Callbacks.h"
#include "frame/HostClasses.h"
#include "frame/HostEntryPoints.h"
#include "host/NativeHost.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"

#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace desktop {

namespace {

using host::Arguments;
using host::Result;

// The JVM's descriptor of a string argument, joined into longer signatures below. "(JJ" + s + s +
// s + "J)V" means two longs, three strings and a long, returning nothing, so the handler reads
// indexes 0 to 5.
constexpr const char* kTextArgument = "Ljava/lang/String;";

// Results of the social network's calls as the game reads them.
constexpr std::int32_t kSocialDone = 0;
constexpr std::int32_t kSocialFailed = 1;
constexpr std::int32_t kSocialCancelled = 2;
// The store's purchase answer code (the game does not read it).
constexpr std::int32_t kStoreDone = 0;
constexpr std::int32_t kStoreFailed = 1;
constexpr std::int32_t kStoreCancelled = 2;

// at() throws on a missing index and std::get on another type, so a handler that does not match
// its signature fails at once. The reference points into `arguments`; handlers copy the text
// before giving it to the worker.
const std::string& text(const Arguments& arguments, std::size_t index)
{
    return std::get<std::string>(arguments.at(index));
}
// Callback addresses travel as these numbers too, and go back to the game unchanged.
std::int64_t number(const Arguments& arguments, std::size_t index)
{
    return std::get<std::int64_t>(arguments.at(index));
}

// A reply's JSON object member as text; empty when the reply is not an object or the member is
// not a string.
std::string member(const rapidjson::Value& object, const char* name)
{
    // FindMember() may be called on an object only; RapidJSON asserts otherwise.
    if (!object.IsObject())
        return {};
    auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsString())
        return {};
    return { found->value.GetString(), found->value.GetStringLength() };
}

// One simulator exchange. Nothing (an empty document) when the server cannot be reached, answers
// other than HTTP 200 or gives something that is not a JSON object.
class Simulator {
public:
    // Made anew inside each exchange. The limits are in seconds and also bound how long later
    // exchanges wait behind this one: 3 for a server that does not accept the connection, 10 for
    // one that accepts but sends nothing.
    explicit Simulator(const std::string& origin)
        : client(origin)
    {
        client.set_connection_timeout(3);
        client.set_read_timeout(10);
        client.set_keep_alive(false);
    }

    bool post(const std::string& path, const httplib::Params& form, rapidjson::Document& reply)
    {
        return judge(client.Post(path, form), path, reply);
    }
    bool get(const std::string& path, rapidjson::Document& reply) { return judge(client.Get(path), path, reply); }

private:
    // Callers go by the returned flag. `reply` may still hold the parsed object after a refusal,
    // because the status is looked at last.
    static bool judge(const httplib::Result& result, const std::string& path, rapidjson::Document& reply)
    {
        if (!result) {
            stage::log("desktop host: %s unreachable (%s)", path.c_str(), httplib::to_string(result.error()).c_str());
            return false;
        }
        if (result->status != 200) {
            stage::log("desktop host: %s answered HTTP %d", path.c_str(), result->status);
            return false;
        }
        reply.Parse(result->body.c_str(), result->body.size());
        if (reply.HasParseError() || !reply.IsObject()) {
            stage::log("desktop host: %s answered something that is not a JSON object", path.c_str());
            return false;
        }
        auto status = reply.FindMember("status");
        // A reply without "status" passes. If the member is there it must be the integer 1: 0 is
        // refused, and so is the text "1", which is logged as status 0.
        if (status != reply.MemberEnd() && (!status->value.IsInt() || status->value.GetInt() != 1)) {
            stage::log("desktop host: %s refused (status %d)", path.c_str(),
                       status->value.IsInt() ? status->value.GetInt() : 0);
            return false;
        }
        return true;
    }

    httplib::Client client;
};

template <typename Writer>
void writeMember(Writer& writer, const char* name, const std::string& value)
{
    writer.Key(name);
    // The length is given, so a zero byte inside the value does not end it early.
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

// The text the game's "validatePurchase" entry reads for one store-held purchase.
std::string purchaseJson(const std::string& receipt, const std::string& signature, const std::string& itemId)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writeMember(writer, "receiptData", receipt);
    writeMember(writer, "signatureData", signature);
    writeMember(writer, "purchaseItemID", itemId);
    writer.EndObject();
    return buffer.GetString();
}

// Only web addresses go to the desktop's opener: anything else (a file, a custom scheme) could
// make it start a program.
bool isWebAddress(const std::string& url)
{
    // Searching backwards from position 0 can match only at the very start, so a scheme further
    // inside the text does not count. The comparison is case-sensitive.
    auto startsWith = [&](const char* prefix) { return url.rfind(prefix, 0) == 0; };
    // Control characters such as a newline are refused. Without the cast, bytes from 0x80 up could
    // be negative where char is signed, and would be taken for control characters.
    return (startsWith("http://") || startsWith("https://"))
        && std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool displayPresent()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x && *x) || (wayland && *wayland);
}

// Starts "xdg-open URL" without a shell and without waiting for it: the intermediate child
// exits at once, so the opener is never left as a zombie of the game.
void startOpener(const std::string& url)
{
    // If this fork fails, no page opens and the game goes on.
    pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
            // Reached only when the opener could not be started. _exit() skips the game's exit
            // handlers and does not write out the buffered output copied by fork().
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0) {
        int status = 0;
        // Collects the intermediate child, which exits at once, so the wait is short. The opener
        // itself is adopted by the system.
        waitpid(child, &status, 0);
    }
}

host::HostMethod facebook(const char* name, const std::string& signature)
{
    return HostClasses::utility("getFacebookUtilsObject", HostClasses::facebookUtils, name, signature.c_str());
}

} // namespace

DesktopHost::DesktopHost(Settings given)
    : settings(std::move(given))
{
    // Gives the folder exactly one form, "/tmp/game" becoming "/tmp/game/", so that file names can
    // be appended directly. An empty folder stays empty and means that no tracker file is written.
    if (!settings.writableFolder.empty() && settings.writableFolder.back() != '/')
        settings.writableFolder += '/';
    // Started in the body, when all members exist, because workerLoop() uses the mutex, the signal
    // and the queue immediately.
    worker = std::thread([this] { workerLoop(); });
}

DesktopHost::~DesktopHost()
{
    // First of all, so that no new call from the game can reach the handlers, which hold `this`.
    uninstall();
    {
        std::lock_guard lock(queueMutex);
        // Set under the lock: otherwise the worker could test the condition, miss the signal and
        // sleep for good.
        stopping = true;
    }
    queueSignal.notify_all();
    // Waits for the exchanges still queued, since the worker empties the queue before it returns.
    // With a server that does not answer this can take the client's time limits for each of them.
    worker.join();
}

std::string DesktopHost::randomUuid()
{
    // Each thread has its own generator, so callers need no lock.
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    std::uint64_t high = generator();
    std::uint64_t low = generator();
    // Version 4 in the time-high field, variant 10 in the clock-sequence field.
    high = (high & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
    // The masks keep the random bits around the fixed ones. A third group of abcd becomes 4bcd,
    // and a fourth group of ffff becomes bfff.
    low = (low & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
    // 32 digits, 4 hyphens and the closing zero.
    char textForm[37];
    // `high` fills the first three groups with 32, 16 and 16 bits, `low` the last two with 16 and
    // 48.
    std::snprintf(textForm, sizeof textForm, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xffff), static_cast<unsigned>(high & 0xffff),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return textForm;
}

std::string DesktopHost::trackerLogPath() const
{
    return settings.writableFolder + "tracker.jsonl";
}

void DesktopHost::install()
{
    if (installed)
        return;
    // The handlers are in place before the channel is installed, so the first call through it
    // already finds them.
    offerAll();
    host::installChannel(&host::NativeHost::shared());
    installed = true;
    ads = std::make_unique<AdPlaceholders>([] {
        stage::log("desktop host: interstitial closed by a tap");
        HostEntryPoints::onInterstitialAdCloseCallback();
    });
    if (settings.deliverPushToken) {
        // The phone's push service hands out a device token after start; ours is made up here.
        std::string token = randomUuid() + randomUuid();
        // Each id has 36 characters, 4 of them hyphens, which leaves a token of 64 hexadecimal
        // digits.
        token.erase(std::remove(token.begin(), token.end(), '-'), token.end());
        // Queued rather than called, so the game gets the token after install() has returned. The
        // closure holds the token alone and does not need the host.
        stage::MainThreadQueue::shared().post([token] { HostEntryPoints::onGetGcmDeviceToken(token); });
    }
}

void DesktopHost::uninstall()
{
    // Makes a second call harmless; the destructor calls this whether or not the host was
    // installed.
    if (!installed)
        return;
    host::NativeHost& registry = host::NativeHost::shared();
    // Withdraws what offerAll() recorded and nothing else. Exchanges already queued are not
    // cancelled, and their answers still reach the game.
    for (const host::MethodKey& method : offeredMethods)
        registry.withdraw(method);
    for (const host::MethodKey& getter : offeredObjects)
        registry.withdrawObject(getter);
    offeredMethods.clear();
    offeredObjects.clear();
    // Takes the overlay and its touch receiver away with it.
    ads.reset();
    bannerShowing = false;
    installed = false;
}

void DesktopHost::runOnWorker(std::function<std::function<void()>()> exchange)
{
    // Counted from here until the answer has run on the main thread, not just until the exchange
    // ends, so zero means that nothing is outstanding.
    pending->fetch_add(1);
    // The main-thread job is made here by the caller, and the worker fills it with the answer
    // later. `exchange` itself runs on the worker and must not call into the game; whatever it has
    // to report belongs in the closure it returns.
    Exchange queued { stage::MainThreadQueue::Job("the desktop host's exchange with the simulator"),
                      std::move(exchange) };
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(std::move(queued));
    }
    queueSignal.notify_one();
}

void DesktopHost::workerLoop()
{
    for (;;) {
        std::optional<Exchange> exchange;
        {
            std::unique_lock lock(queueMutex);
            // The condition also covers work queued before the worker got here. When stopping, the
            // loop goes on taking exchanges and leaves only once the queue is empty.
            queueSignal.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            // Moved out under the lock and run after it is released, so runOnWorker() does not
            // have to wait for an HTTP exchange.
            exchange.emplace(std::move(queue.front()));
            queue.pop_front();
        }
        std::function<void()> answer = exchange->run();
        // The job may run after the host is gone, so it shares the counter instead of reaching it
        // through `this`.
        std::shared_ptr<std::atomic<int>> count = pending;
        exchange->handOver.post([answer = std::move(answer), count] {
            // An exchange with nothing to report returns an empty function, as "clearSession"
            // does; the count still goes down.
            if (answer)
                answer();
            count->fetch_sub(1);
        });
    }
}

void DesktopHost::setNetworkAvailable(bool available)
{
    // exchange() stores the new state and returns the old one in a single step. Setting the state
    // it already has does not notify the game.
    if (networkUp.exchange(available) == available)
        return;
    stage::log("desktop host: network %s", available ? "on" : "off");
    HostEntryPoints::onNetworkStatusChanged();
}

void DesktopHost::setPurchaseAnswer(PurchaseAnswer answer)
{
    // Indexed by the value of the enum, so the texts have to stay in its order.
    static constexpr const char* names[] = { "pays", "cancels", "fails" };
    purchaseAnswer = answer;
    stage::log("desktop host: the store's purchase dialog now %s", names[static_cast<int>(answer)]);
}

void DesktopHost::cyclePurchaseAnswer()
{
    // Steps through the three answers and wraps: value 2 gives (2 + 1) % 3 = 0.
    setPurchaseAnswer(static_cast<PurchaseAnswer>((static_cast<int>(purchaseAnswer) + 1) % 3));
}

void DesktopHost::update(float)
{
}

bool DesktopHost::isInterstitialShowing() const
{
    return ads && ads->interstitialShown();
}

void DesktopHost::showInterstitial()
{
    // One card at a time: a request while one is up is neither counted nor shown.
    if (isInterstitialShowing())
        return;
    // Counted even when the host is not installed and there is no card to show.
    ++interstitials;
    stage::log("desktop host: interstitial shown");
    if (!ads)
        return;
    ads->showInterstitial();
    if (settings.headless && !settings.interstitialWaitsForTap) {
        // No one to tap it: it closes at the next frame.
        std::weak_ptr<bool> alive = lifetime;
        // By the time this runs the host may be destroyed, which `alive` tells, or the card may be
        // gone through a tap or uninstall(). Both are tested so that the closing is not reported
        // twice. `alive` has to come first, because the second test uses `this`.
        stage::MainThreadQueue::shared().post([this, alive] {
            if (alive.expired() || !isInterstitialShowing())
                return;
            ads->hideInterstitial();
            stage::log("desktop host: interstitial closed");
            HostEntryPoints::onInterstitialAdCloseCallback();
        });
    }
}

void DesktopHost::openPage(const std::string& url)
{
    // Every request is recorded, including those that are merely logged or refused below.
    pages.push_back(url);
    if (settings.headless || !displayPresent()) {
        stage::log("desktop host: page %s", url.c_str());
        return;
    }
    if (!isWebAddress(url)) {
        stage::log("desktop host: not a web address, not opened: %s", url.c_str());
        return;
    }
    startOpener(url);
}

void DesktopHost::writeTrackerLine(const std::string& kind, const std::string& category, const std::string& action,
                                   const std::string& label, std::int64_t value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("seq");
    // Numbered even when no file is written, so a gap in the file shows lines that could not be
    // stored.
    writer.Uint64(++trackerSequence);
    writeMember(writer, "kind", kind);
    // Lines of another kind, such as "start" and "stop", hold the number and the kind alone.
    if (kind == "event") {
        writeMember(writer, "category", category);
        writeMember(writer, "action", action);
        writeMember(writer, "label", label);
        writer.Key("value");
        writer.Int64(value);
    }
    writer.EndObject();
    if (settings.writableFolder.empty())
        return;
    // Opened and closed for each line, so the file is complete up to the last event if the game
    // ends abruptly. If it cannot be opened the line is dropped.
    if (std::FILE* file = std::fopen(trackerLogPath().c_str(), "a")) {
        std::fprintf(file, "%s\n", buffer.GetString());
        std::fclose(file);
    }
}

void DesktopHost::offerAll()
{
    host::NativeHost& registry = host::NativeHost::shared();
    // Registers one handler and notes it for uninstall(). Methods that belong to an object also
    // need the getter of that object offered, because the game asks for the object first. Handlers
    // run inside the game's call, so anything slow has to go to runOnWorker().
    auto offer = [this, &registry](const host::HostMethod& method, host::NativeHost::Handler handler) {
        if (method.objectGetter) {
            registry.offerObject(*method.objectGetter);
            offeredObjects.insert(*method.objectGetter);
        }
        registry.offer(method.method, std::move(handler));
        offeredMethods.insert(method.method);
    };
    auto activity = [](const char* name, const char* signature) { return HostClasses::activity(name, signature); };
    const std::string s = kTextArgument;
    const std::string origin = settings.simulatorOrigin;

    // --- The activity's statics.
    offer(activity("getUUID", "()Ljava/lang/String;"), [this](const Arguments&) -> Result {
        // With no id in the settings, each call gives a new one.
        return settings.deviceUuid.empty() ? randomUuid() : settings.deviceUuid;
    });
    offer(activity("getSDcardPath", "(J)V"), [this](const Arguments& arguments) -> Result {
        // Answered before the call returns: the downloader reads the folder right after it.
        std::string folder = settings.writableFolder;
        // The slash added by the constructor is taken off again, "/tmp/game/" becoming
        // "/tmp/game". A lone "/" is kept, as it would otherwise turn into an empty path.
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        HostEntryPoints::onGetSDcardPath(number(arguments, 0), folder);
        return std::monostate();
    });
    offer(activity("getSDKVersion", "(J)V"), [](const Arguments& arguments) -> Result {
        HostEntryPoints::onGetSDKVersion(number(arguments, 0), "desktop");
        return std::monostate();
    });
    offer(activity("getDeviceName", "(J)V"), [](const Arguments& arguments) -> Result {
        char name[256] = {};
        // The last byte is never offered to gethostname(), so the name ends in a zero even if it
        // was cut. A failure answers an empty name.
        if (gethostname(name, sizeof name - 1) != 0)
            name[0] = '\0';
        HostEntryPoints::onGetDeviceName(number(arguments, 0), name);
        return std::monostate();
    });
    offer(activity("checkLineInstalled", "(J)V"), [this](const Arguments& arguments) -> Result {
        std::int64_t callback = number(arguments, 0);
        bool installed = settings.chatAppInstalled;
        // Answered through the queue, since the caller expects the answer after its own call has
        // returned. The setting is read now and the closure holds no `this`.
        stage::MainThreadQueue::shared().post(
            [callback, installed] { HostEntryPoints::onGetLineInstalledResult(callback, installed); });
        return std::monostate();
    });
    offer(activity("copyToClipboard", "(Ljava/lang/String;)V"), [this](const Arguments& arguments) -> Result {
        clipboard = text(arguments, 0);
        stage::log("desktop host: %zu bytes copied", clipboard.size());
        return std::monostate();
    });
    offer(activity("openUrl", "(Ljava/lang/String;)V"), [this](const Arguments& arguments) -> Result {
        openPage(text(arguments, 0));
        return std::monostate();
    });
    offer(activity("openWebView", "(Ljava/lang/String;Ljava/lang/String;Ljava/util/ArrayList;ZLjava/lang/String;)V"),
          [this](const Arguments& arguments) -> Result {
              // Of the five arguments only the first two are used: the first text is logged and
              // the second is the address to open.
              stage::log("desktop host: web view \"%s\"", text(arguments, 0).c_str());
              openPage(text(arguments, 1));
              return std::monostate();
          });

    // --- Social network, through the simulator. The worker keeps the signed-in user's token.
    auto signIn = [this](Simulator& simulator) {
        rapidjson::Document reply;
        if (simulator.post("/social/login", { { "user_id", settings.socialUser } }, reply))
            socialToken = member(reply, "access_token");
        else
            socialToken.clear();
        if (socialToken.empty())
            stage::log("desktop host: sign-in as %s failed", settings.socialUser.c_str());
        else
            stage::log("desktop host: signed in as %s", settings.socialUser.c_str());
        return socialToken;
    };
    // Runs `exchange` with the signed-in user's token, signing in first when nobody is; a token
    // the network no longer takes gets one new sign-in and one more try.
    auto withToken = [this, signIn](Simulator& simulator, const std::function<bool()>& exchange) {
        // Without a token: one sign-in and one try. With a token: a try, then on failure a sign-in
        // and a second try. That makes two tries at most, and a token fetched just now is not
        // replaced. The reason for a failure is not known here, so any failed exchange made with
        // an older token leads to a new sign-in.
        bool hadToken = !socialToken.empty();
        if (!hadToken && signIn(simulator).empty())
            return false;
        if (exchange())
            return true;
        return hadToken && !signIn(simulator).empty() && exchange();
    };
    offer(facebook("loginFacebook", "(J)V"), [this, origin, signIn](const Arguments& arguments) -> Result {
        std::int64_t callback = number(arguments, 0);
        // Signs in even when a token is already held. A failure answers the callback with an empty
        // token.
        runOnWorker([origin, signIn, callback]() -> std::function<void()> {
            Simulator simulator(origin);
            std::string token = signIn(simulator);
            return [callback, token] { HostEntryPoints::onGetFacebookToken(callback, token); };
        });
        return std::monostate();
    });
    offer(facebook("sendRequest", "(JJ" + s + s + s + "J)V"),
          [this, origin, withToken](const Arguments& arguments) -> Result {
              std::int64_t resultCallback = number(arguments, 0);
              std::int64_t friendsCallback = number(arguments, 1);
              std::string kind = text(arguments, 2);
              std::int64_t userData = number(arguments, 5);
              // Read when the game calls, so a later change of the setting does not affect a
              // request already queued.
              if (socialDialogAnswer.load() == SocialDialogAnswer::Cancel) {
                  stage::log("desktop host: request \"%s\" cancelled", kind.c_str());
                  // A cancelled request takes the worker's path too: its answer comes after the
                  // call has returned and behind those of earlier exchanges.
                  runOnWorker([resultCallback, friendsCallback, userData]() -> std::function<void()> {
                      return [=] {
                          // No friends were chosen: the friends' answer never comes, so it is freed.
                          delete host::longToPointer<StringCallbackBase>(friendsCallback);
                          HostEntryPoints::onFacebookResult(resultCallback, kSocialCancelled, userData);
                      };
                  });
                  return std::monostate();
              }
              stage::log("desktop host: request \"%s\" to friends", kind.c_str());
              runOnWorker([this, origin, withToken, resultCallback, friendsCallback,
                           userData]() -> std::function<void()> {
                  Simulator simulator(origin);
                  std::string ids;
                  // The dialog with every friend chosen.
                  bool sent = withToken(simulator, [&] {
                      rapidjson::Document reply;
                      bool done = simulator.post("/social/request_dialog", { { "access_token", socialToken } }, reply);
                      // When the server could not be reached `reply` holds no object, and the ids
                      // are empty.
                      ids = member(reply, "ids");
                      return done;
                  });
                  return [=] {
                      if (sent) {
                          // The friends' ids are delivered before the result. Whichever branch
                          // runs, the friends' callback is used up once, either by this entry or
                          // by the delete below.
                          HostEntryPoints::onGetFacebookUserID(friendsCallback, ids);
                          HostEntryPoints::onFacebookResult(resultCallback, kSocialDone, userData);
                      } else {
                          // No friends were chosen: the friends' answer never comes, so it is freed.
                          delete host::longToPointer<StringCallbackBase>(friendsCallback);
                          HostEntryPoints::onFacebookResult(resultCallback, kSocialFailed, userData);
                      }
                  };
              });
              return std::monostate();
          });
    // A post to the signed-in user's feed; answers onFacebookResult with the user data.
    auto post = [this, origin, withToken](std::int64_t callback, std::string message, std::string picture,
                                          std::string link, std::int64_t userData) {
        if (socialDialogAnswer.load() == SocialDialogAnswer::Cancel) {
            stage::log("desktop host: feed post cancelled");
            runOnWorker([callback, userData]() -> std::function<void()> {
                return [=] { HostEntryPoints::onFacebookResult(callback, kSocialCancelled, userData); };
            });
            return;
        }
        runOnWorker([this, origin, withToken, callback, message, picture, link, userData]() -> std::function<void()> {
            Simulator simulator(origin);
            bool posted = withToken(simulator, [&] {
                rapidjson::Document reply;
                // A post counts as made only if the reply also names its "id". A reply without one
                // is a failure to withToken() and may lead to a second try.
                return simulator.post("/social/feed",
                                      { { "access_token", socialToken },
                                        { "message", message },
                                        { "picture", picture },
                                        { "link", link } },
                                      reply)
                    && reply.HasMember("id");
            });
            stage::log("desktop host: feed post %s", posted ? "made" : "failed");
            return [=] { HostEntryPoints::onFacebookResult(callback, posted ? kSocialDone : kSocialFailed, userData); };
        });
    };
    offer(facebook("postProgressToFB", "(J" + s + s + s + "J)V"), [post](const Arguments& arguments) -> Result {
        // Link, picture, message.
        post(number(arguments, 0), text(arguments, 3), text(arguments, 2), text(arguments, 1), number(arguments, 4));
        return std::monostate();
    });
    offer(facebook("postPhotoToFB", "(J" + s + s + s + "J)V"), [post](const Arguments& arguments) -> Result {
        // Picture, the share text, a third text (sent as the link).
        post(number(arguments, 0), text(arguments, 2), text(arguments, 1), text(arguments, 3), number(arguments, 4));
        return std::monostate();
    });
    offer(facebook("clearSession", "()V"), [this](const Arguments&) -> Result {
        stage::log("desktop host: social session cleared");
        // Queued rather than cleared here, so a sign-in queued earlier cannot put its token back
        // afterwards. Social calls queued later find no token and sign in again.
        runOnWorker([this]() -> std::function<void()> {
            socialToken.clear();
            return {};
        });
        return std::monostate();
    });
    offer(facebook("activeApp", "(Ljava/lang/String;)V"), [](const Arguments&) -> Result {
        stage::log("desktop host: app activation reported");
        return std::monostate();
    });

    // --- Network switch.
    offer(HostClasses::utility("getNetworkStatusCheckerObject", HostClasses::networkStatusChecker, "isNetworkAvailable",
                               "()Z"),
          [this](const Arguments&) -> Result { return networkUp.load(); });

    // --- Tracker.
    auto tracker = [](const char* name, const char* signature) {
        // The signature has to match the game's own text for the method exactly, since it is part
        // of the key the handler is registered under.
        return HostClasses::utility("getGoogleAnalyticsUtilsObject", HostClasses::googleAnalyticsUtils, name,
                                    signature);
    };
    offer(tracker("sendEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V"),
          [this](const Arguments& arguments) -> Result {
              writeTrackerLine("event", text(arguments, 0), text(arguments, 1), text(arguments, 2),
                               number(arguments, 3));
              return std::monostate();
          });
    offer(tracker("startEasyTracker", "()V"), [this](const Arguments&) -> Result {
        writeTrackerLine("start");
        return std::monostate();
    });
    offer(tracker("stopEasyTracker", "()V"), [this](const Arguments&) -> Result {
        writeTrackerLine("stop");
        return std::monostate();
    });

    // --- Store, through the simulator.
    auto store = [](const char* name, const char* signature) {
        return HostClasses::utility("getPurchaseUtilsObject", HostClasses::purchaseUtils, name, signature);
    };
    // Copied, as `origin` is, so that the store exchanges use nothing of the host while they run
    // on the worker.
    const std::string buyer = settings.storeBuyer;
    offer(store("purchaseInventory", "(JLjava/lang/String;I)V"),
          [this, origin, buyer](const Arguments& arguments) -> Result {
              std::int64_t callback = number(arguments, 0);
              std::string productId = text(arguments, 1);
              stage::log("desktop host: purchase of %s", productId.c_str());
              if (purchaseAnswer != PurchaseAnswer::Pay || !networkUp.load()) {
                  // Nothing is bought: the player closed the store's dialog, or the store failed (it
                  // cannot be reached without network). Answered like any purchase, on a later frame.
                  bool cancelled = purchaseAnswer == PurchaseAnswer::Cancel && networkUp.load();
                  stage::log("desktop host: purchase of %s %s", productId.c_str(), cancelled ? "cancelled" : "failed");
                  runOnWorker([callback, productId, cancelled]() -> std::function<void()> {
                      return [=] {
                          HostEntryPoints::onGetPurchaseData(callback, "", "", productId,
                                                             cancelled ? kStoreCancelled : kStoreFailed);
                      };
                  });
                  return std::monostate();
              }
              runOnWorker([origin, buyer, callback, productId]() -> std::function<void()> {
                  Simulator simulator(origin);
                  rapidjson::Document reply;
                  std::string data;
                  std::string signature;
                  if (simulator.post("/store/purchase", { { "product_id", productId }, { "buyer", buyer } }, reply)) {
                      data = member(reply, "purchase_data");
                      signature = member(reply, "signature");
                  }
                  // Both parts are required. If one is missing the purchase has failed, and the
                  // other part is withheld from the game too.
                  bool done = !data.empty() && !signature.empty();
                  if (!done)
                      stage::log("desktop host: purchase of %s failed", productId.c_str());
                  // A failed purchase answers empty purchase data and signature.
                  return [=] {
                      HostEntryPoints::onGetPurchaseData(callback, done ? data : "", done ? signature : "", productId,
                                                         done ? kStoreDone : kStoreFailed);
                  };
              });
              return std::monostate();
          });
    offer(store("consumePurchase", "(Ljava/lang/String;Ljava/lang/String;)V"),
          [this, origin, buyer](const Arguments& arguments) -> Result {
              std::string data = text(arguments, 0);
              // Without network nothing is sent, but the end of the query is still reported.
              if (!networkUp.load()) {
                  stage::log("desktop host: purchase not consumed (no network)");
                  runOnWorker(
                      []() -> std::function<void()> { return [] { HostEntryPoints::queryInventoryFinish(); }; });
                  return std::monostate();
              }
              runOnWorker([origin, buyer, data]() -> std::function<void()> {
                  Simulator simulator(origin);
                  rapidjson::Document reply;
                  // Stricter than the check in Simulator, which lets a reply without "status"
                  // pass: here the member has to be present and equal to 1.
                  bool consumed
                      = simulator.post("/store/consume", { { "purchase_data", data }, { "buyer", buyer } }, reply)
                      && reply.HasMember("status") && reply["status"].IsInt() && reply["status"].GetInt() == 1;
                  stage::log("desktop host: purchase %s", consumed ? "consumed" : "not consumed");
                  // The query ends either way, so that whoever waits for it goes on.
                  return [] { HostEntryPoints::queryInventoryFinish(); };
              });
              return std::monostate();
          });
    offer(store("queryInventory", "(Ljava/util/ArrayList;)V"),
          [this, origin, buyer](const Arguments& arguments) -> Result {
              // Copied out of `arguments`, because the exchange runs after this call has returned.
              std::vector<std::string> products = std::get<std::vector<std::string>>(arguments.at(0));
              if (!networkUp.load()) {
                  stage::log("desktop host: inventory not read (no network)");
                  runOnWorker(
                      []() -> std::function<void()> { return [] { HostEntryPoints::queryInventoryFinish(); }; });
                  return std::monostate();
              }
              runOnWorker([origin, buyer, products]() -> std::function<void()> {
                  Simulator simulator(origin);
                  rapidjson::Document reply;
                  std::vector<std::string> held;
                  if (simulator.get("/store/purchases?buyer=" + buyer, reply) && reply.HasMember("purchases")
                      && reply["purchases"].IsArray()) {
                      for (const auto& purchase : reply["purchases"].GetArray()) {
                          std::string data = member(purchase, "purchase_data");
                          std::string signature = member(purchase, "signature");
                          // "purchase_data" is itself JSON held in a string, so it is parsed a
                          // second time to find the product. The original text is what gets passed
                          // on, so that it still goes with its signature.
                          rapidjson::Document parsed;
                          parsed.Parse(data.c_str(), data.size());
                          // Data that cannot be parsed gives an empty product id. Such a purchase
                          // is passed on when the game names no products; a list of named products
                          // filters it out.
                          std::string productId = parsed.HasParseError() ? std::string() : member(parsed, "productId");
                          // Only the products the game asks about (all of them when it names none).
                          if (!products.empty()
                              && std::find(products.begin(), products.end(), productId) == products.end())
                              continue;
                          held.push_back(purchaseJson(data, signature, productId));
                      }
                  }
                  stage::log("desktop host: inventory holds %zu unconsumed purchases", held.size());
                  // All purchases are handed over before the end is reported. If none are held or
                  // the server failed, just the end is reported.
                  return [held] {
                      for (const std::string& json : held)
                          HostEntryPoints::validatePurchase(json);
                      HostEntryPoints::queryInventoryFinish();
                  };
              });
              return std::monostate();
          });

    // --- Advertising placeholders.
    auto advertising = [](const char* name) {
        return HostClasses::utility("getAdvertisingUtilsObject", HostClasses::advertisingUtils, name, "()V");
    };
    offer(advertising("showAdMobInterstitialAd"), [this](const Arguments&) -> Result {
        showInterstitial();
        return std::monostate();
    });
    offer(advertising("showAdMobBannerAd"), [this](const Arguments&) -> Result {
        // The flag limits the log to real changes; showing a banner that is already up still lays
        // it out again.
        if (!bannerShowing)
            stage::log("desktop host: banner shown");
        bannerShowing = true;
        // The flag is kept even when there are no placeholders to draw.
        if (ads)
            ads->showBanner(true);
        return std::monostate();
    });
    offer(advertising("removeAdMobBannerAd"), [this](const Arguments&) -> Result {
        if (bannerShowing)
            stage::log("desktop host: banner removed");
        bannerShowing = false;
        if (ads)
            ads->showBanner(false);
        return std::monostate();
    });

    // --- Offer wall placeholders.
    auto offerWall = [](const char* name, const char* signature) {
        return HostClasses::utility("getOfferWallUtilsObject", HostClasses::offerWallUtils, name, signature);
    };
    offer(offerWall("requestTapjoyConnect", "(Ljava/lang/String;Ljava/lang/String;)V"), [](const Arguments&) -> Result {
        stage::log("desktop host: offer wall connected");
        return std::monostate();
    });
    offer(offerWall("showTapjoyOfferWall", "(Ljava/lang/String;)V"), [this](const Arguments&) -> Result {
        ++offerWalls;
        stage::log("desktop host: offer wall shown");
        return std::monostate();
    });
    auto connection = [](const char* name) {
        // Unlike the utilities above, these methods belong to the singleton of the offer wall's
        // own class, so the getter is named on that same class.
        return host::HostMethod::onObject(
            { HostClasses::tapjoyConnect, "getTapjoyConnectInstance", "()Lcom/tapjoy/TapjoyConnect;" },
            { HostClasses::tapjoyConnect, name, "()V" });
    };
    offer(connection("appResume"), [](const Arguments&) -> Result {
        stage::log("desktop host: offer wall resumed");
        return std::monostate();
    });
    offer(connection("appPause"), [](const Arguments&) -> Result {
        stage::log("desktop host: offer wall paused");
        return std::monostate();
    });
}

} // namespace desktop
