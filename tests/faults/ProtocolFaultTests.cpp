// Every server call against every way a server can misbehave, through the real HTTP client and
// the frame loop: a failure ends in exactly one failure posting with the call's code, a reply
// that is readable but odd ends by the call's own rules, and in every case the call is gone
// once its observers have run, within the client's time limits.
#include "ApiTestSupport.h"
#include "FaultPeer.h"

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

namespace {

using Fault = FaultPeer::Fault;
using Names = std::vector<std::string>;

// The client's limits in this suite. Rows that must run into the time limit get a short one so
// that sixteen calls stay quick; the others get room for a slow sanitizer build.
constexpr std::chrono::milliseconds kShortLimit { 100 };
constexpr std::chrono::milliseconds kLongLimit { 2000 };
constexpr std::size_t kBodyLimit = 1u << 20;

// One row per call: how to start it, the path it uses, a successful reply with what it posts,
// the name its failures are posted under, and what it posts for FaultPeer::memberTypesReply
// (status 0, every member of a wrong type), read by the call's own rules.
struct Call {
    const char* name;
    std::function<void()> start;
    std::string path;
    std::string successReply;
    Names successPostings;
    const char* failureName;
    Names memberTypesPostings;
};

const std::vector<Call>& calls()
{
    static const std::vector<Call> table = {
        { "LoginAPI",
          [] { LoginAPI::create()->start("dev-1", "tok", "push", "android", nullptr); },
          "/api/account/login",
          R"({"status":0,"sid":"S2","user_id":"U2","feedback_id":"F2"})",
          { LOGIN_API_NAME },
          ERROR_DELEGATE_NAME,
          {} }, // no session identifier in the reply: nothing to report
        { "UserStatusAPI",
          [] { UserStatusAPI::create()->start(); },
          "/api/game/status",
          R"({"status":0,"info":{"newest_version":"1.2.5","level":"41","coins":"120"}})",
          { USER_STATUS_API_NAME },
          ERROR_DELEGATE_NAME,
          { USER_STATUS_API_NAME } },
        { "UpdateAccountAPI",
          [] { UpdateAccountAPI::create("41", "Ann")->start(); },
          "/api/account/update",
          R"({"status":0,"coins":123,"name":"n","level":41})",
          { UPDATE_ACCOUNT_API_NAME },
          ERROR_DELEGATE_NAME,
          { UPDATE_ACCOUNT_API_NAME } },
        { "RetrieveDataAPI",
          [] { RetrieveDataAPI::create(1)->start(); },
          "/api/game/retrieve_data",
          R"({"status":0,"chapter":[{"1":"packs/q1.zip"}]})",
          { RETRIEVE_QUESTION_DATA_NAME },
          ERROR_DELEGATE_NAME,
          { RETRIEVE_QUESTION_DATA_NAME } },
        { "UseItemAPI",
          [] { UseItemAPI::create("label", "1")->start(); },
          "/api/props/use",
          R"({"status":0,"coins":40})",
          { USE_ITEM_BY_CLIP_API_NAME },
          ERROR_DELEGATE_NAME,
          { USE_ITEM_BY_CLIP_API_NAME } },
        { "OpenChapterAPI",
          [] { OpenChapterAPI::create()->start(); },
          "/api/game/open_chapter",
          R"({"status":0,"question_order":"5,4,3,2,1"})",
          { OPEN_CHAPTER_API_NAME },
          ERROR_DELEGATE_NAME,
          { OPEN_CHAPTER_API_NAME } },
        { "GetBonusAPI",
          [] { GetBonusAPI::create()->start(); },
          "/api/event/coin30_ingame",
          R"({"status":1})",
          { GET_BONUS_API_NAME },
          ERROR_DELEGATE_NAME,
          { ERROR_DELEGATE_NAME } }, // only status 1 is a bonus
        { "ChargeAPI",
          [] { ChargeAPI::create("android", "{}", "sig", "bonbrix_gold_pack_100", "0")->start(); },
          "/api/account/charge",
          R"({"status":1,"coins":250})",
          { CHARGE_API_NAME },
          CHAREGE_ERROR_DELEGATE_NAME,
          { CHARGE_API_NAME } },
        { "RequestListAPI",
          [] { RequestListAPI::create()->start(); },
          "/api/game/request_list",
          R"({"status":0,"requests":[]})",
          { REQUEST_LIST_API_NAME },
          ERROR_DELEGATE_NAME,
          { REQUEST_LIST_API_NAME } },
        { "ApproveRequestAPI",
          [] { ApproveRequestAPI::create("1,2", "2")->start(); },
          "/api/game/approve_request",
          R"({"status":0})",
          { APPROVE_REQUEST_API_NAME },
          ERROR_DELEGATE_NAME,
          { APPROVE_REQUEST_API_NAME } },
        { "FreeBiteCountAPI",
          [] { FreeBiteCountAPI::create()->start(); },
          "/api/freebite/count",
          R"({"status":0,"freebite_count":2})",
          { FREE_BITE_COUNT_API_NAME },
          ERROR_DELEGATE_NAME,
          { FREE_BITE_COUNT_API_NAME } },
        { "FreeBiteUseAPI",
          [] { FreeBiteUseAPI::create()->start(); },
          "/api/freebite/use",
          R"({"status":1,"helper_count":1,"duplicated_helper":0,"helper":{"name":"Bo"}})",
          { FREE_BITE_USE_API_NAME },
          ERROR_DELEGATE_NAME,
          { ERROR_DELEGATE_NAME } }, // only status 1 is a bite
        { "FreeBiteRequestAPI",
          [] { FreeBiteRequestAPI::create("u1,u2")->start(); },
          "/api/freebite/request",
          R"({"status":0,"system_help":false})",
          { FREE_BITE_REQUEST_API_NAME },
          ERROR_DELEGATE_NAME,
          { FREE_BITE_REQUEST_API_NAME } },
        { "GetShareLinkAPI",
          [] { GetShareLinkAPI::create("line", "__00042")->start(); },
          "/api/event/im_link",
          R"({"status":0,"link":"http://l/x"})",
          { GET_SHARE_LINK_API },
          ERROR_DELEGATE_NAME,
          { ERROR_DELEGATE_NAME } }, // a link that is not a text is a failure, not silence
        { "MapRankingInfoAPI",
          [] { MapRankingInfoAPI::create()->start(); },
          "/api/map/ranking_info",
          R"({"status":0,"ranking_info":[]})",
          { MAP_RANKING_INFO_API_NAME },
          ERROR_DELEGATE_NAME,
          { MAP_RANKING_INFO_API_NAME } },
        { "MapChapterInfoAPI",
          [] { MapChapterInfoAPI::create()->start(); },
          "/api/map/chapter_info",
          R"({"status":0,"open_chapter_user":[]})",
          { MAP_CHAPTER_INFO_API_NAME },
          ERROR_DELEGATE_NAME,
          { MAP_CHAPTER_INFO_API_NAME } },
    };
    return table;
}

// What a fault must lead to: a failure with `code` (posted under the call's failure name), or
// the postings of a reply read normally.
enum class Outcome { Failure, Success, MemberTypes };

struct FaultRow {
    const char* name;
    Fault fault;
    Outcome outcome;
    int32_t code; // for failures
    std::chrono::milliseconds limit = kLongLimit;
};

const FaultRow kFaults[] = {
    { "refused", Fault::Refuse, Outcome::Failure, APIBase::kTransferFailedWithNetwork },
    { "closed without reply", Fault::CloseWithoutReply, Outcome::Failure, APIBase::kTransferFailedWithNetwork },
    { "reset mid-body", Fault::ResetMidBody, Outcome::Failure, APIBase::kTransferFailedWithNetwork },
    { "slow drip within the limit", Fault::DripWithinLimit, Outcome::Success, 0 },
    { "slow drip past the limit", Fault::DripPastLimit, Outcome::Failure, APIBase::kTransferFailedWithNetwork,
      kShortLimit },
    { "HTTP 500", Fault::Status500, Outcome::Failure, APIBase::kTransferFailedWithNetwork },
    { "HTTP 404", Fault::Status404, Outcome::Failure, APIBase::kTransferFailedWithNetwork },
    { "truncated JSON", Fault::Truncated, Outcome::Failure, APIBase::kFailure },
    { "status of the wrong type", Fault::StatusAsText, Outcome::Failure, APIBase::kFailure },
    { "members of the wrong types", Fault::MemberTypes, Outcome::MemberTypes, 0 },
    { "50 MB announced", Fault::HugeDeclared, Outcome::Failure, APIBase::kTransferFailedWithNetwork },
    { "50 MB streamed", Fault::HugeStreamed, Outcome::Failure, APIBase::kTransferFailedWithNetwork },
    { "never answers", Fault::NeverAnswers, Outcome::Failure, APIBase::kTransferFailedWithNetwork, kShortLimit },
};

// Names the row in test output.
void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

class ProtocolFaults : public ApiTest {
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        setLimit(kLongLimit);
        stage::HttpClient::getInstance()->setMaxBodyBytes(kBodyLimit);
    }
    void setLimit(std::chrono::milliseconds limit)
    {
        totalLimit = limit;
        stage::HttpClient::getInstance()->setConnectTimeout(limit);
        stage::HttpClient::getInstance()->setTotalTimeout(limit);
    }
    void TearDown() override
    {
        ApiTest::TearDown();
        stage::HttpClient* client = stage::HttpClient::getInstance();
        client->setConnectTimeout(stage::HttpClient::kDefaultConnectTimeout);
        client->setTotalTimeout(stage::HttpClient::kDefaultTotalTimeout);
        client->setMaxBodyBytes(stage::HttpClient::kDefaultMaxBodyBytes);
    }

    // Runs frames until the exchange has ended and its postings have been delivered; fails
    // when that takes longer than the client's limit allows (the client must have given up by
    // then), with room for a slow sanitizer build.
    void settleWithinLimit()
    {
        const auto deadline = std::chrono::steady_clock::now() + totalLimit + std::chrono::seconds(5);
        int quietFrames = 0;
        while (quietFrames < 3) {
            stage::Director::getInstance().mainLoop(1.0f / 60);
            const bool idle
                = stage::HttpClient::getInstance()->pendingCount() == 0 && stage::MainThreadQueue::shared().size() == 0;
            quietFrames = idle ? quietFrames + 1 : 0;
            if (!idle)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the exchange outlived the client's time limit";
                return;
            }
        }
    }

    // Drops the recorder's references and runs a frame: the call posted last must then be gone
    // (no self-reference left behind).
    void expectReleased(stage::Ref* object)
    {
        stage::WeakPtr<stage::Ref> watch(object);
        recorder->postings.clear();
        stage::Director::getInstance().mainLoop(1.0f / 60);
        EXPECT_TRUE(watch.expired()) << "the call is still alive after its exchange";
    }

    std::chrono::milliseconds totalLimit = kLongLimit;
};

class ProtocolFaultRows : public ProtocolFaults, public ::testing::WithParamInterface<FaultRow> { };

TEST_P(ProtocolFaultRows, EveryCallEndsWithItsOwnOutcome)
{
    const FaultRow& row = GetParam();
    setLimit(row.limit);
    {
        FaultPeer faulty(row.fault, [](const std::string& path) {
            for (const Call& call : calls())
                if (call.path == path)
                    return call.successReply;
            return std::string(R"({"status":0})");
        });
        APIBase::setAPIBaseURL(faulty.baseURL());
        for (const Call& call : calls()) {
            SCOPED_TRACE(std::string(row.name) + " / " + call.name);
            recorder->postings.clear();
            const std::size_t before = faulty.requestCount();
            call.start();
            settleWithinLimit();
            ASSERT_TRUE(faulty.waitUntilIdle()) << "the peer is still busy with the exchange";
            if (row.fault != Fault::Refuse) {
                EXPECT_EQ(faulty.requestCount(), before + 1) << "one request, no retries";
            }

            switch (row.outcome) {
            case Outcome::Failure:
                ASSERT_EQ(recorder->names(), Names { call.failureName });
                EXPECT_EQ(recorder->postings[0].statusCode, row.code);
                break;
            case Outcome::Success: EXPECT_EQ(recorder->names(), call.successPostings); break;
            case Outcome::MemberTypes: EXPECT_EQ(recorder->names(), call.memberTypesPostings); break;
            }
            if (!recorder->postings.empty())
                expectReleased(recorder->postings.back().object.get());
        }
    }
}

// An expired session meets a fault on the renewal's login: the login's failure is posted once,
// the fresh call is never sent, and the calls that do not renew post nothing at all. A charge,
// whose failures have their own notification, posts that too (with the login's code), so that
// the purchase retry and the shop do not wait for a charge that will never be answered.
class RenewalFaultRows : public ProtocolFaults, public ::testing::WithParamInterface<FaultRow> { };

TEST_P(RenewalFaultRows, TheLoginReportsTheFailureOnce)
{
    const FaultRow& row = GetParam();
    setLimit(row.limit);
    FaultPeer faulty(row.fault, [](const std::string& path) {
        return path == "/api/account/login" ? std::string(R"({"status":0,"sid":"S2","user_id":"U2"})")
                                            : std::string(R"({"status":0})");
    });
    APIBase::setAPIBaseURL(faulty.baseURL());
    for (const Call& call : calls()) {
        SCOPED_TRACE(call.name);
        const bool renews = std::string(call.name) != "LoginAPI" && std::string(call.name) != "GetBonusAPI";
        recorder->postings.clear();
        const std::size_t before = faulty.requestCount();
        faulty.expireNextSession();
        call.start();
        settleWithinLimit();
        ASSERT_TRUE(faulty.waitUntilIdle()) << "the peer is still busy with the exchange";
        EXPECT_EQ(faulty.requestCount(), before + (renews ? 2 : 1));
        if (!renews) {
            EXPECT_TRUE(recorder->postings.empty());
            continue;
        }
        const bool charge = std::string(call.name) == "ChargeAPI";
        const Names expected
            = charge ? Names { ERROR_DELEGATE_NAME, CHAREGE_ERROR_DELEGATE_NAME } : Names { ERROR_DELEGATE_NAME };
        ASSERT_EQ(recorder->names(), expected);
        EXPECT_NE(dynamic_cast<LoginAPI*>(recorder->postings[0].object.get()), nullptr) << "the failure is the login's";
        for (const auto& posting : recorder->postings) {
            EXPECT_EQ(posting.statusCode, row.code) << posting.name;
            expectReleased(posting.object.get());
        }
    }
}

const FaultRow kRenewalFaults[] = {
    { "reset mid-body", Fault::ResetMidBody, Outcome::Failure, APIBase::kTransferFailedWithNetwork },
    { "HTTP 500", Fault::Status500, Outcome::Failure, APIBase::kTransferFailedWithNetwork },
    { "truncated JSON", Fault::Truncated, Outcome::Failure, APIBase::kFailure },
    { "status of the wrong type", Fault::StatusAsText, Outcome::Failure, APIBase::kFailure },
    { "never answers", Fault::NeverAnswers, Outcome::Failure, APIBase::kTransferFailedWithNetwork, kShortLimit },
};

// The network test decides between the two transfer failure codes, whatever the fault.
TEST_F(ProtocolFaults, TransferFailuresWithoutNetworkAreReportedAsNoNetwork)
{
    networkUp = false;
    NetworkStatusCheckerUtils::resetLastKnownState();
    for (Fault fault : { Fault::Refuse, Fault::ResetMidBody, Fault::HugeStreamed }) {
        FaultPeer faulty(fault, [](const std::string&) { return std::string(R"({"status":0})"); });
        APIBase::setAPIBaseURL(faulty.baseURL());
        for (const Call& call : calls()) {
            SCOPED_TRACE(call.name);
            recorder->postings.clear();
            call.start();
            settleWithinLimit();
            ASSERT_EQ(recorder->names(), Names { call.failureName });
            EXPECT_EQ(recorder->postings[0].statusCode, APIBase::kNoNetwork);
        }
    }
    networkUp = true;
    NetworkStatusCheckerUtils::resetLastKnownState();
}

std::string rowName(const ::testing::TestParamInfo<FaultRow>& row)
{
    std::string name;
    for (const char* c = row.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, ProtocolFaultRows, ::testing::ValuesIn(kFaults), rowName);
INSTANTIATE_TEST_SUITE_P(Faults, RenewalFaultRows, ::testing::ValuesIn(kRenewalFaults), rowName);

} // namespace
