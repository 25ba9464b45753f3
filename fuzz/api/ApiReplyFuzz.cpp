// Hands arbitrary reply bodies to the reply handler of every server call, exactly as the HTTP
// client would on the main thread. Input: byte 0 picks the call, byte 1 the transfer outcome
// (completed or not, the HTTP status, the network test's answer), the rest is the body.
// Every posting is delivered and every call must end: after the queue and the pool have been
// drained, no call may be left alive (a call that outlives its exchange is a leak).
#include "api/ApproveRequestAPI.h"
#include "api/ChargeAPI.h"
#include "api/FreeBiteCountAPI.h"
#include "api/FreeBiteRequestAPI.h"
#include "api/FreeBiteUseAPI.h"
#include "api/GetBonusAPI.h"
#include "api/GetShareLinkAPI.h"
#include "api/LoginAPI.h"
#include "api/MapChapterInfoAPI.h"
#include "api/MapRankingInfoAPI.h"
#include "api/OpenChapterAPI.h"
#include "api/RequestListAPI.h"
#include "api/RetrieveDataAPI.h"
#include "api/UpdateAccountAPI.h"
#include "api/UseItemAPI.h"
#include "api/UserStatusAPI.h"
#include "frame/NetworkStatusCheckerUtils.h"
#include "model/Player.h"

#include "host/NativeHost.h"
#include "stage/Director.h"
#include "stage/HttpClient.h"
#include "stage/HttpResponse.h"
#include "stage/Log.h"
#include "stage/MainThreadQueue.h"
#include "stage/Ref.h"
#include "stage/SettingsStore.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

bool networkUp = true;

void setUpOnce()
{
    stage::Director::getInstance().resetForTests();
    stage::setLogSink([](const std::string&) {}); // some replies are logged as they arrive
    // A store that is never written to a real place: the folder is private to this process.
    auto folder = std::filesystem::temp_directory_path() / ("bonbrix-api-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    (void)stage::SettingsStore::getInstance()->open((folder / "settings.json").string());
    host::NativeHost::shared().offerObject(
        { "com/velorn/pralinko/GameActivity", "getNetworkStatusCheckerObject", "()Ljava/lang/Object;" });
    host::NativeHost::shared().offer({ "com/velorn/pralinko/utils/NetworkStatusChecker", "isNetworkAvailable", "()Z" },
                                     [](const host::Arguments&) -> host::Result { return networkUp; });
    // Renewal logins (a reply of -99) go to an address the client refuses at once, so they end
    // quickly with a failed transfer instead of reaching out.
    APIBase::setAPIBaseURL("fuzz://nowhere/api/");
    Player* player = Player::shareInstance();
    player->sid = "s/1";
    player->uid = "u1";
    player->feedbackID = "fb id";
    player->deviceUUID = "dev-1";
    player->facebookToken = "tok";
    player->deviceToken = "push";
    player->level = "41";
}

template <typename Call>
void answer(Call* call, const stage::RefPtr<stage::HttpResponse>& response, stage::WeakPtr<APIBase>& watch)
{
    watch = stage::WeakPtr<APIBase>(call);
    call->parse(stage::HttpClient::getInstance(), response.get());
}

void dispatch(unsigned choice, const stage::RefPtr<stage::HttpResponse>& response, stage::WeakPtr<APIBase>& watch)
{
    switch (choice % 18) {
    case 0: return answer(LoginAPI::create(), response, watch);
    case 1: return answer(UserStatusAPI::create(), response, watch);
    case 2: return answer(UpdateAccountAPI::create("41", "Ann"), response, watch);
    case 3: return answer(RetrieveDataAPI::create(0), response, watch);
    case 4: return answer(RetrieveDataAPI::create(1), response, watch);
    case 5: return answer(RetrieveDataAPI::create(2), response, watch);
    case 6: return answer(UseItemAPI::create("label", "1"), response, watch);
    case 7: return answer(OpenChapterAPI::create(), response, watch);
    case 8: return answer(GetBonusAPI::create(), response, watch);
    case 9: return answer(ChargeAPI::create("android", "{}", "sig", "bonbrix_gold_pack_100", "0"), response, watch);
    case 10: return answer(RequestListAPI::create(), response, watch);
    case 11: return answer(ApproveRequestAPI::create("1,2", "2"), response, watch);
    case 12: return answer(FreeBiteCountAPI::create(), response, watch);
    case 13: return answer(FreeBiteUseAPI::create(), response, watch);
    case 14: return answer(FreeBiteRequestAPI::create("u1,u2"), response, watch);
    case 15: return answer(GetShareLinkAPI::create("line", "__00042"), response, watch);
    case 16: return answer(MapRankingInfoAPI::create(), response, watch);
    default: return answer(MapChapterInfoAPI::create(), response, watch);
    }
}

// Runs frames until the postings have been delivered and the replies of renewal logins handled:
// the director's frame drains the main-thread queue, fires the delivery timers and the pool.
void settle()
{
    int quietFrames = 0;
    for (int frame = 0; frame < 100000 && quietFrames < 3; ++frame) {
        stage::Director::getInstance().mainLoop(1.0f / 60);
        const bool idle = stage::HttpClient::getInstance()->pendingCount() == 0
            && stage::MainThreadQueue::shared().size() == 0 && stage::AutoreleasePool::current().size() == 0;
        quietFrames = idle ? quietFrames + 1 : 0;
        if (!idle)
            std::this_thread::yield();
    }
    if (quietFrames < 3)
        std::abort(); // an exchange that never ends
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (setUpOnce(), true);
    (void)ready;
    if (size < 2)
        return 0;
    static constexpr long kStatuses[] = { 200, 200, 200, 200, 200, 500, 404, 0 };
    const bool completed = (data[1] & 0x01) == 0;
    networkUp = (data[1] & 0x02) == 0;
    NetworkStatusCheckerUtils::resetLastKnownState();
    const long status = kStatuses[(data[1] >> 2) & 0x07];
    const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
    auto request = stage::RefPtr<stage::HttpRequest>::adopt(new stage::HttpRequest());
    auto response = stage::HttpResponse::makeFinished(request.get(), completed, status, body);

    stage::WeakPtr<APIBase> watch;
    dispatch(data[0], response, watch);
    settle();
    if (watch.get())
        std::abort(); // the call kept itself alive after its exchange ended
    return 0;
}
