/*
 * Checks the client's API calls from start to notification against a scripted local peer. A single
 * table describes each call's exact request and a successful reply; several tests run through it
 * to check plain success, missing values, malformed replies and an expired session, and the others
 * start chosen calls directly. A test scripts the peer, starts a call, runs settle() until the
 * exchange is over, and then reads the peer's requests and the recorder's postings. Both lists
 * grow during a test, so loops clear the postings and count requests from a mark taken before the
 * start.
 */
#include "ApiTestSupport.h"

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

// One row per call: how to start it, the exact request it must send, and a successful reply
// with the notification that reply posts.
struct CallCase {
    // More than a label for failures: two tests compare it with literal names to pick out the
    // calls that behave differently, so a renamed row must be renamed there too.
    const char* name;
    // Creates a new call object on each run, because the tests start the same row many times.
    std::function<void()> start;
    const char* method;
    // The request line's target with its query, while `path` below is the same without the query,
    // which is how the peer finds its scripted answers. UserStatusAPI needs both: its target ends
    // in "?ranking_infov2=1", its path does not.
    std::string target;
    // Compared as text, so field order and the lower-case hex of the escapes count: the session
    // "s/1" must arrive as "sid=s%2f1". It is empty for GET calls.
    std::string body;
    // False means that the Content-Type header must be absent, not merely different. It doesn't
    // follow from the method: both GET rows have an empty body, yet GetBonusAPI sends the header
    // and GetShareLinkAPI does not.
    bool formHeader;
    std::string path;
    std::string successReply;
    // Compared as a whole list, so an additional or repeated posting fails as well.
    std::vector<std::string> successPostings;
};

const std::vector<CallCase>& callCases()
{
    // The expected requests rely on the player that SetUp fills in, such as sid "s/1" and feedback
    // id "fb id". Success isn't tied to status 0: the replies of GetBonusAPI, ChargeAPI and
    // FreeBiteUseAPI carry status 1 and still post the call's own notification.
    static const std::vector<CallCase> cases = {
        { "LoginAPI",
          [] { LoginAPI::create()->start("dev-1", "tok&x=1", "push", "android", nullptr); },
          "POST",
          "/api/account/login",
          "uuid=dev-1&fb_at=tok%26x%3d1&device_token=push&os_type=android",
          true,
          "/api/account/login",
          R"({"status":0,"sid":"S2","user_id":"U2","feedback_id":"F2","is_first_login":1})",
          { LOGIN_API_NAME } },
        { "UserStatusAPI",
          [] { UserStatusAPI::create()->start(); },
          "POST",
          "/api/game/status?ranking_infov2=1",
          "sid=s%2f1",
          true,
          "/api/game/status",
          R"({"status":0,"info":{"newest_version":"1.2.5","level":"41","coins":"120"}})",
          { USER_STATUS_API_NAME } },
        { "UpdateAccountAPI",
          [] { UpdateAccountAPI::create("57", "\xE5\xB0\x8F\xE6\x98\x8E")->start(); },
          "POST",
          "/api/account/update",
          "sid=s%2f1&level=57&name=%e5%b0%8f%e6%98%8e",
          true,
          "/api/account/update",
          R"({"status":0,"coins":123,"name":"n","level":41})",
          { UPDATE_ACCOUNT_API_NAME } },
        { "RetrieveDataAPI",
          [] { RetrieveDataAPI::create(1)->start(); },
          "POST",
          "/api/game/retrieve_data",
          "sid=s%2f1&type=questionEvent",
          true,
          "/api/game/retrieve_data",
          R"({"status":0,"chapter":[{"1":"packs/q1.zip"}]})",
          { RETRIEVE_QUESTION_DATA_NAME } },
        { "UseItemAPI",
          [] { UseItemAPI::create("label", "1")->start(); },
          "POST",
          "/api/props/use",
          "sid=s%2f1&prop_id=1",
          true,
          "/api/props/use",
          R"({"status":0,"coins":40})",
          { USE_ITEM_BY_CLIP_API_NAME } },
        { "OpenChapterAPI",
          [] { OpenChapterAPI::create()->start(); },
          "POST",
          "/api/game/open_chapter",
          "sid=s%2f1",
          true,
          "/api/game/open_chapter",
          R"({"status":0,"question_order":"5,4,3,2,1"})",
          { OPEN_CHAPTER_API_NAME } },
        { "GetBonusAPI",
          [] { GetBonusAPI::create()->start(); },
          "GET",
          "/api/event/coin30_ingame?user=fb%20id",
          "",
          true,
          "/api/event/coin30_ingame",
          R"({"status":1})",
          { GET_BONUS_API_NAME } },
        { "ChargeAPI",
          [] { ChargeAPI::create("android", "{\"a\":1}", "sig=", "bonbrix_gold_pack_100", "0")->start(); },
          "POST",
          "/api/account/charge",
          "sid=s%2f1&type=android&receipt=%7b%22a%22%3a1%7d&network=0&signature=sig%3d",
          true,
          "/api/account/charge",
          R"({"status":1,"coins":250})",
          { CHARGE_API_NAME } },
        { "RequestListAPI",
          [] { RequestListAPI::create()->start(); },
          "POST",
          "/api/game/request_list",
          "sid=s%2f1&ver=1",
          true,
          "/api/game/request_list",
          R"({"status":0,"requests":[]})",
          { REQUEST_LIST_API_NAME } },
        { "ApproveRequestAPI",
          [] { ApproveRequestAPI::create("1,2", "2")->start(); },
          "POST",
          "/api/game/approve_request",
          "sid=s%2f1&list=1%2c2&accept=2",
          true,
          "/api/game/approve_request",
          R"({"status":0})",
          { APPROVE_REQUEST_API_NAME } },
        { "FreeBiteCountAPI",
          [] { FreeBiteCountAPI::create()->start(); },
          "POST",
          "/api/freebite/count",
          "sid=s%2f1",
          true,
          "/api/freebite/count",
          R"({"status":0,"freebite_count":2})",
          { FREE_BITE_COUNT_API_NAME } },
        { "FreeBiteUseAPI",
          [] { FreeBiteUseAPI::create()->start(); },
          "POST",
          "/api/freebite/use",
          "sid=s%2f1",
          true,
          "/api/freebite/use",
          R"({"status":1,"helper_count":1,"duplicated_helper":0,"helper":{"name":"Bo"}})",
          { FREE_BITE_USE_API_NAME } },
        { "FreeBiteRequestAPI",
          [] { FreeBiteRequestAPI::create("u1,u2")->start(); },
          "POST",
          "/api/freebite/request",
          "sid=s%2f1&fb_uids=u1%2cu2",
          true,
          "/api/freebite/request",
          R"({"status":0,"system_help":false})",
          { FREE_BITE_REQUEST_API_NAME } },
        { "GetShareLinkAPI",
          [] { GetShareLinkAPI::create("line", "__00042")->start(); },
          "GET",
          "/api/event/im_link?user=fb%20id&id=__00042&im_type=line",
          "",
          false,
          "/api/event/im_link",
          R"({"status":0,"link":"http://l/x"})",
          { GET_SHARE_LINK_API } },
        { "MapRankingInfoAPI",
          [] { MapRankingInfoAPI::create()->start(); },
          "POST",
          "/api/map/ranking_info",
          "sid=s%2f1",
          true,
          "/api/map/ranking_info",
          R"({"status":0,"ranking_info":[]})",
          { MAP_RANKING_INFO_API_NAME } },
        { "MapChapterInfoAPI",
          [] { MapChapterInfoAPI::create()->start(); },
          "POST",
          "/api/map/chapter_info",
          "sid=s%2f1&os_type=android",
          true,
          "/api/map/chapter_info",
          R"({"status":0,"open_chapter_user":[]})",
          { MAP_CHAPTER_INFO_API_NAME } },
    };
    return cases;
}

TEST_F(ApiTest, EveryCallSendsItsExactRequestAndPostsItsSuccess)
{
    // The rows share one player and run in table order. LoginAPI comes first and its reply brings
    // sid "S2", yet the rows after it still expect "s%2f1": a login started directly, with no
    // expired session before it, is expected to leave the player's sid alone.
    for (const CallCase& row : callCases()) {
        SCOPED_TRACE(row.name);
        recorder->postings.clear();
        std::size_t before = peer->requestCount();
        // Scripted before the start, since the peer would otherwise answer with its default reply.
        // That has status 0 but none of the row's other fields.
        peer->answer(row.path, row.successReply);
        row.start();
        settle();
        auto requests = peer->requests();
        // Exactly one new request. The assertion ends the test here, because requests.back() would
        // otherwise be an earlier row's request or, with an empty list, invalid.
        ASSERT_EQ(requests.size(), before + 1);
        const auto& sent = requests.back();
        EXPECT_EQ(sent.method, row.method);
        EXPECT_EQ(sent.target, row.target);
        EXPECT_EQ(sent.body, row.body);
        auto contentType = sent.headers.find("Content-Type");
        if (row.formHeader) {
            // Must be an assertion: the next line reads through the iterator.
            ASSERT_NE(contentType, sent.headers.end());
            EXPECT_EQ(contentType->second, "application/x-www-form-urlencoded");
        } else {
            EXPECT_EQ(contentType, sent.headers.end());
        }
        EXPECT_EQ(recorder->names(), row.successPostings);
    }
}

// Checks the escaping from the receiving side, using the fields the peer has decoded. The values
// hold characters with a meaning of their own in a form body: a bare "&" would cut the name to "A"
// and start a new field "B", and a bare "+" would turn "1+2" into "1 2".
TEST_F(ApiTest, FormBodiesDecodeToTheOriginalValues)
{
    UpdateAccountAPI::create("41", "A&B=C \xE4\xB8\xAD")->start();
    ChargeAPI::create("android", "{\"orderId\":\"1+2\"}", "ab/c+d==", "bonbrix_gold_pack_100", "0")->start();
    settle();
    auto requests = peer->requests();
    ASSERT_EQ(requests.size(), 2u);
    // Gives a missing field a text of its own, so a failure shows whether the field was absent or
    // sent empty.
    auto value = [](const ScriptedPeer::Recorded& request, const char* key) {
        auto found = request.form.find(key);
        return found == request.form.end() ? std::string("<absent>") : found->second;
    };
    EXPECT_EQ(value(requests[0], "sid"), "s/1");
    EXPECT_EQ(value(requests[0], "name"), "A&B=C \xE4\xB8\xAD");
    EXPECT_EQ(value(requests[1], "receipt"), "{\"orderId\":\"1+2\"}");
    EXPECT_EQ(value(requests[1], "signature"), "ab/c+d==");
    EXPECT_EQ(value(requests[1], "network"), "0");
}

// First come calls whose optional values are empty, which are sent without those fields, then
// calls that lack a required value, which must send nothing and post nothing.
TEST_F(ApiTest, OptionalValuesAreLeftOutAndMissingRequiredValuesSendNothing)
{
    UpdateAccountAPI::create("41", "")->start();
    ApproveRequestAPI::create("1,2", "")->start();
    // Only the empty signature is left out. The network value "0" is an ordinary text and stays in
    // the body.
    ChargeAPI::create("android", "r", "", "x_y_z_100", "0")->start();
    LoginAPI::create()->start("dev-1", "", "", "android", nullptr);
    settle();
    auto requests = peer->requests();
    // All four calls were started before one settle(), so the checks by index also expect the
    // requests to arrive in the order of the starts.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body, "sid=s%2f1&level=41");
    EXPECT_EQ(requests[1].body, "sid=s%2f1&list=1%2c2");
    EXPECT_EQ(requests[2].body, "sid=s%2f1&type=android&receipt=r&network=0");
    EXPECT_EQ(requests[3].body, "uuid=dev-1&os_type=android");

    recorder->postings.clear();
    LoginAPI::create()->start("", "t", "p", "android", nullptr);
    UpdateAccountAPI::create("", "n")->start();
    ChargeAPI::create("android", "", "s", "i", "0")->start();
    UseItemAPI::create("l", "")->start();
    // From here on the missing value is the session. The three rows skipped below are those whose
    // expected requests carry no sid, so an empty one wouldn't hold them back.
    Player::shareInstance()->sid.clear();
    for (const CallCase& row : callCases()) {
        if (std::string(row.name) != "GetBonusAPI" && std::string(row.name) != "GetShareLinkAPI"
            && std::string(row.name) != "LoginAPI")
            row.start();
    }
    settle();
    // The count still includes the four requests of the first half, so 4 means that nothing was
    // added.
    EXPECT_EQ(peer->requestCount(), 4u) << "nothing is sent without the required values";
    EXPECT_TRUE(recorder->postings.empty());
}

// Whatever is wrong with the reply, the call must post the common error notification once and its
// own not at all. Each row pairs one faulty reply with the code and message the call object should
// then hold.
TEST_F(ApiTest, EnvelopeFailuresPostOnceWithTheirCodes)
{
    struct Row {
        const char* name;
        ScriptedPeer::Answer answer;
        bool network;
        int32_t code;
        std::string errorMessage;
    };
    // A failed HTTP status decides before the body is read: the 404 row has a body with status 0
    // and still gives -101. With the network down the code is -100 instead. With HTTP 200, a body
    // that can't be read or has no numeric status gives -1. Of the negative statuses listed here,
    // -5 keeps its value, while -2, -3 and the very large ones end as -1.
    const Row rows[] = {
        { "500 with network", { 500, "oops", 0 }, true, -101, "" },
        { "500 without network", { 500, "oops", 0 }, false, -100, "" },
        { "404", { 404, R"({"status":0})", 0 }, true, -101, "" },
        { "unreadable JSON", { 200, "{not json", 0 }, true, -1, "" },
        { "not an object", { 200, "[1,2]", 0 }, true, -1, "" },
        { "missing status keeps message", { 200, R"({"error_msg":"bad"})", 0 }, true, -1, "bad" },
        { "status as text", { 200, R"({"status":"0"})", 0 }, true, -1, "" },
        { "-1 stays -1", { 200, R"({"status":-1,"error_msg":"no"})", 0 }, true, -1, "no" },
        { "-2 becomes -1", { 200, R"({"status":-2,"error_msg":"no"})", 0 }, true, -1, "no" },
        { "-5 is kept", { 200, R"({"status":-5})", 0 }, true, -5, "" },
        { "-3 becomes -1", { 200, R"({"status":-3})", 0 }, true, -1, "" },
        // A negative status too large for 32 bits is still a negative status, never a success.
        { "-3000000000 becomes -1", { 200, R"({"status":-3000000000})", 0 }, true, -1, "" },
        { "-1e300 becomes -1", { 200, R"({"status":-1e300})", 0 }, true, -1, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorder->postings.clear();
        networkUp = row.network;
        // The row's network state is set and the remembered one dropped before the call starts, so
        // an earlier row's state can't decide between -100 and -101.
        NetworkStatusCheckerUtils::resetLastKnownState();
        peer->answer("/api/freebite/count", row.answer);
        FreeBiteCountAPI::create()->start();
        settle();
        // An assertion, because the lines below take the first and last posting for granted.
        ASSERT_EQ(recorder->names(), std::vector<std::string> { ERROR_DELEGATE_NAME });
        // The recorder noted this code when the notification was delivered, so it is what an
        // observer would have seen at that moment.
        EXPECT_EQ(recorder->postings[0].statusCode, row.code);
        EXPECT_EQ(recorder->last<APIBase>()->getErrorMessage(), row.errorMessage);
    }
    networkUp = true;
    NetworkStatusCheckerUtils::resetLastKnownState();
}

TEST_F(ApiTest, RefusedConnectionCountsAsAFailedTransfer)
{
    // Destroying the peer stops its server while the client's base URL still names the old port,
    // so the connection fails and there is no HTTP status at all. The result is the same -101 as
    // for a 500 with the network up.
    peer.reset();
    FreeBiteCountAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { ERROR_DELEGATE_NAME });
    EXPECT_EQ(recorder->postings[0].statusCode, -101);
    peer = std::make_unique<ScriptedPeer>();
}

TEST_F(ApiTest, StatusZeroIsASuccess)
{
    // The shortest reply that counts as a success. The posting must carry the call's own name and
    // not the error name, and the count the reply leaves out must read as 0.
    peer->answer("/api/freebite/count", R"({"status":0})");
    FreeBiteCountAPI::create()->start();
    settle();
    ASSERT_EQ(recorder->names(), std::vector<std::string> { FREE_BITE_COUNT_API_NAME });
    EXPECT_EQ(recorder->last<FreeBiteCountAPI>()->getFreeBiteCount(), 0) << "an absent count still posts, with 0";
}

// Replies no server should send: none may crash, hang or leak, and each call ends in at most one
// posting of its own or an error posting.
TEST_F(ApiTest, HostileRepliesAreSurvivedByEveryCall)
{
    // Nesting this deep would exhaust the stack of a parser that calls itself once for each level.
    std::string deep(100000, '[');
    std::string binary;
    // 131 is odd, so each run of 256 steps yields every byte value once, zero included: 0, 131, 6
    // (262 - 256), 137 and so on. The 4096 bytes repeat that run 16 times.
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>((i * 131) & 0xFF));
    // After the empty, binary and deeply nested bodies come well-formed ones that are wrong
    // inside: fields of another type than the calls expect, numbers beyond 64 bits, and level
    // texts that are too large, at the lower end of 32 bits, or not numbers.
    const std::vector<std::string> bodies = {
        "",
        binary,
        deep,
        R"({"status":0,"sid":5,"user_id":[],"info":[],"chapter":{"1":2},"shop_items":"x","hasPromotion":"y",
            "coins":"many","question_order":7,"requests":{"a":1},"helper":[1],"ranking_info":[1,"x",null],
            "open_chapter_user":[1,{"open_by_friend":true,"headpic":"x"}],"link":9,"system_help":null,"freebite_count":{}})",
        R"({"status":1e300,"coins":1e300,"level":-1e300,"max_level":99999999999999999999,"exceed":-9223372036854775808})",
        R"({"status":0,"info":{"newest_version":7,"name":1,"level":{},"coins":[],"chapter_info":"x","won":"1",
            "ranking_info":{"name":"x"},"helper_info":[[[]]],"premium_user":"1","question_order":",,,"}})",
        R"({"status":0,"ranking_info":[{"level":"99999999999999999999"},{"level":"-2147483648"},{"level":"abc"}]})",
    };
    // Each body goes to each call, not only to the one whose fields it names: 16 rows by 7 bodies
    // make 112 exchanges.
    for (const CallCase& row : callCases()) {
        for (std::size_t b = 0; b < bodies.size(); ++b) {
            SCOPED_TRACE(std::string(row.name) + " body " + std::to_string(b));
            recorder->postings.clear();
            peer->answer(row.path, bodies[b]);
            row.start();
            settle();
            // Limits only how many postings there are. Which ones they are is left open, since one
            // body may be a success for one call and an error for another.
            EXPECT_LE(recorder->postings.size(), 3u);
        }
    }
}

// An expired session (-99), a good login, then the call again: the re-sent request is the first
// one with the new session (the body's "sid"; for the GET of the share link, the feedback id the
// login brought). The login itself and the bonus call are not re-sent.
TEST_F(ApiTest, EveryRenewedCallIsSentAgainWithItsOwnValues)
{
    for (const CallCase& row : callCases()) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        const bool resent = name != "LoginAPI" && name != "GetBonusAPI";
        Player* player = Player::shareInstance();
        // The row before may have renewed the session and left "S2" and "F2" in the player.
        // Without this reset the first request would already carry them, and the replacement
        // checked below would find nothing to replace.
        player->sid = "s/1";
        player->feedbackID = "fb id";
        recorder->postings.clear();
        const std::size_t before = peer->requestCount();
        // Answers queue up per path, so the first request gets -99 and the repeated one the
        // success scripted below. The login has a queue of its own.
        peer->answer(row.path, R"({"status":-99})");
        // Nothing more is scripted for the two calls that aren't repeated. An unused answer would
        // stay queued: one left on the login path would be handed to the next row's renewal.
        if (resent) {
            peer->answer("/api/account/login", R"({"status":0,"sid":"S2","user_id":"U2","feedback_id":"F2"})");
            peer->answer(row.path, row.successReply);
        }
        row.start();
        settle();
        auto requests = peer->requests();
        // Drops the requests of earlier rows, so the indexes below count from this row's first
        // request.
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
        if (!resent) {
            EXPECT_EQ(requests.size(), 1u) << "no renewal, nothing sent again";
            // The expired session isn't reported as an error either: these two calls end without
            // any posting.
            EXPECT_TRUE(recorder->postings.empty());
            continue;
        }
        // The first attempt, the login and the repeated call, in that order.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[1].target, "/api/account/login");
        const auto& first = requests[0];
        const auto& again = requests[2];
        // Builds the expected repeat from the first request by replacing one piece of text, so all
        // the rest must match byte for byte: "sid=s%2f1&level=57" becomes "sid=S2&level=57". If
        // the old text isn't there, the check fails and the text comes back unchanged, because
        // replacing at npos would throw.
        auto renewed = [](std::string text, const std::string& from, const std::string& to) {
            const std::size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from << " in " << text;
            return at == std::string::npos ? text : text.replace(at, from.size(), to);
        };
        EXPECT_EQ(again.method, first.method);
        if (first.method == "GET") {
            // For the share link, "user=fb%20id&id=__00042" becomes "user=F2&id=__00042", and the
            // rest of the query has to stay as it was.
            EXPECT_EQ(again.target, renewed(first.target, "user=fb%20id", "user=F2"));
        } else {
            // For a POST the session travels only in the body, so the target, with its query if it
            // has one, must be the same both times.
            EXPECT_EQ(again.target, first.target);
            EXPECT_EQ(again.body, renewed(first.body, "sid=s%2f1", "sid=S2"));
        }
        // Neither the -99 nor the login in between may show up here, only what the call posts on
        // an ordinary success.
        EXPECT_EQ(recorder->names(), row.successPostings) << "the renewal is silent";
    }
}

} // namespace
