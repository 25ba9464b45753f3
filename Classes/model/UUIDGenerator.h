#pragma once

#include <string>

// Device identifiers come from the host, which knows how to make one that survives reinstalls.
class UUIDGenerator {
public:
    // A new identifier as the host gives it; empty text when the host does not offer the call.
    static std::string generateUUID();
};
