#pragma once

#include "stage/Ref.h"

#include <cstdint>

// Re-establishes the session after the network came back: login, account update with the local
// level and name, user status, updating the profile at each step. While it runs (status -1) the
// network test answers "unavailable", so screens wait until the session is fresh. Once started,
// its registrations stay: every later posted login, account update and user status moves the
// chain on as well. Main thread only.
class NetworkRecoveryProcedure : public stage::Ref {
public:
    static NetworkRecoveryProcedure* shareInstance();

    // 1: no recovery running; -1: a recovery is running (or ended in a failure other than -3).
    int32_t getCurrentStatus() const { return currentStatus; }
    void resetCurrentStatus() { currentStatus = -1; }

    // Marks a recovery as running, registers the four handlers (once) and sends the login.
    void startRecovery();

    void onLoginAPIComplete(stage::Ref* call);
    void onUpdateAccountAPIComplete(stage::Ref* call);
    void onUserStatusAPIComplete(stage::Ref* call);
    void onErrorHandle(stage::Ref* call);

    // Connects the recovery to the network test; called once at start-up (and by tests).
    static void connectToNetworkTest();
    // Back to the state at process start: status 1, no registrations (tests).
    static void resetForTests();

private:
    NetworkRecoveryProcedure() = default;

    int32_t currentStatus = 1;
    bool registered = false;
};
