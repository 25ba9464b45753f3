#pragma once

// The second analytics service, through the host's GoogleAnalyticsUtils object. Main thread only.
class GoogleAnalyticsUtils {
public:
    static void sendEvent(const char* category, const char* action, const char* label, long value);
    static void startEasyTracker();
    static void stopEasyTracker();
};
