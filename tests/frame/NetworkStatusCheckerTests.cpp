/*
 * Checks how a network test on the host combines with the recovery that follows a lost connection.
 * A recovery starts only when the network is found up after having been found down, and until its
 * status becomes 1 the network still counts as unavailable. The fixture replaces the recovery by
 * two hooks on a shared record and lets a recording host answer from a flag, so a test plays
 * through a sequence by changing the flag or the status between calls.
 */
#include "frame/HostEntryPoints.h"
#include "frame/NetworkStatusCheckerUtils.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

namespace {

// The getter is called on the activity to obtain the checker object, and the boolean test is then
// called on that object. Names and signatures form the key, so they must match what the native
// code asks for.
const host::HostMethod kNetworkTest = host::HostMethod::onObject(
    { "com/velorn/pralinko/GameActivity", "getNetworkStatusCheckerObject", "()Ljava/lang/Object;" },
    { "com/velorn/pralinko/utils/NetworkStatusChecker", "isNetworkAvailable", "()Z" });

// Stands in for the recovery procedure: counts starts; its status is set by the test.
struct Recovery {
    int starts = 0;
    // 1 lets the network count as available; the start hook sets -1, which stands both for a
    // running and for a failed recovery.
    int status = 1;
};
Recovery recovery;

class NetworkStatusCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recovery = {};
        NetworkStatusCheckerUtils::resetLastKnownState();
        NetworkStatusCheckerUtils::setRecoveryHooks({ [] {
                                                         ++recovery.starts;
                                                         recovery.status = -1;
                                                     },
                                                      [] { return recovery.status; } });
        // Reads networkUp at the time of each call, so assigning the flag is enough to switch the
        // network.
        host.offer(kNetworkTest, [this](const host::Arguments&) { return host::Result(networkUp); });
    }
    void TearDown() override
    {
        NetworkStatusCheckerUtils::setRecoveryHooks({});
        NetworkStatusCheckerUtils::resetLastKnownState();
    }
    // Empties the shared registry when it is built and again when it is destroyed. As a member it
    // exists before SetUp offers the method.
    RecordingHost host;
    bool networkUp = true;
};

} // namespace

TEST_F(NetworkStatusCheckerTest, NetworkThatStaysUpNeverStartsARecovery)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
    EXPECT_EQ(recovery.starts, 0);
}

TEST_F(NetworkStatusCheckerTest, NetworkComingBackStartsOneRecoveryAndWaitsForIt)
{
    networkUp = false;
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable()) << "first test without network";
    EXPECT_EQ(recovery.starts, 0);

    networkUp = true;
    // The host answers true here, but this very call starts the recovery, whose hook sets the
    // status to -1, and that decides the result.
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable()) << "recovery running";
    EXPECT_EQ(recovery.starts, 1);
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    EXPECT_EQ(recovery.starts, 1) << "no second start while the network stays up";

    recovery.status = 1;
    EXPECT_TRUE(NetworkStatusCheckerUtils::isNetworkAvailable());
    EXPECT_EQ(recovery.starts, 1);
}

TEST_F(NetworkStatusCheckerTest, FailedRecoveryKeepsTheNetworkUnavailableUntilLostAndFoundAgain)
{
    networkUp = false;
    // Called for its effect: the loss has to be seen by a test, otherwise the next one would find
    // no change from down to up and start nothing.
    NetworkStatusCheckerUtils::isNetworkAvailable();
    networkUp = true;
    NetworkStatusCheckerUtils::isNetworkAvailable();
    // The recovery's login failed: its status stays at -1.
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    networkUp = false;
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    networkUp = true;
    NetworkStatusCheckerUtils::isNetworkAvailable();
    // One start for each return of the network. The failed recovery is not retried while the
    // network merely stays up.
    EXPECT_EQ(recovery.starts, 2);
}

TEST_F(NetworkStatusCheckerTest, HostWithoutTheCheckerAnswersFalse)
{
    // Takes away the method that SetUp offered, so the call finds nothing to answer it.
    host::NativeHost::shared().clear();
    EXPECT_FALSE(NetworkStatusCheckerUtils::isNetworkAvailable());
    EXPECT_FALSE(NetworkStatusCheckerUtils::lastKnownState());
}

TEST_F(NetworkStatusCheckerTest, StatusChangeEntryPointRunsTheTest)
{
    networkUp = false;
    // The entry point returns nothing, so its work is read from the last known state and the
    // number of starts.
    HostEntryPoints::onNetworkStatusChanged();
    EXPECT_FALSE(NetworkStatusCheckerUtils::lastKnownState());
    networkUp = true;
    HostEntryPoints::onNetworkStatusChanged();
    EXPECT_EQ(recovery.starts, 1);
}
