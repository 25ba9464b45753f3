#pragma once

// The device's clipboard. Main thread only.
class CopyTextUtils {
public:
    static void copyToClipboard(const char* text);
};
