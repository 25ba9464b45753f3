#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bbs {

// Lower-case hexadecimal text of `bytes` random bytes from the system's secure generator.
[[nodiscard]] std::string randomHex(std::size_t bytes);

// Lower-case hexadecimal SHA-256 digest of `data`. Secrets (session ids, tokens) are stored as this.
[[nodiscard]] std::string sha256Hex(std::string_view data);

// Standard Base64 (with padding) of HMAC-SHA256(key, data).
[[nodiscard]] std::string hmacSha256Base64(std::string_view key, std::string_view data);

// Compares two texts in time that depends only on their lengths.
[[nodiscard]] bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace bbs
