#pragma once

// The core's test of the network. Main thread only.
//
// The host answers whether the device has a network. The core keeps the last known state (true
// at start); when it was false and the host now says true, the network has just come back and the
// session recovery is started. The test answers true only when the host says so and no recovery
// is running or has failed: while the session is not fresh, screens treat the network as absent.
class NetworkStatusCheckerUtils {
public:
    static bool isNetworkAvailable();

    // The session recovery, connected by the recovery procedure. `start` begins a recovery;
    // `currentStatus` is 1 when none runs (or the last one ended well), -1 while one runs or after
    // one failed. Until connected, nothing starts and the status counts as 1.
    struct RecoveryHooks {
        void (*start)() = nullptr;
        int (*currentStatus)() = nullptr;
    };
    static void setRecoveryHooks(RecoveryHooks hooks);

    static bool lastKnownState();
    // Back to the state at process start (tests).
    static void resetLastKnownState();
};
