#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers used across the core. Every text is a byte string holding UTF-8.

// Percent-encodes every byte except A-Z, a-z, 0-9 and "-_.~" as "%xx" (lower-case hex).
// A space becomes "%20", never "+".
std::string zuURLEncode(const std::string& text);

// Number of UTF-8 characters up to the terminating zero: every byte that is not a
// continuation byte (10xxxxxx) counts once.
int32_t getUTF8StringLength(const char* text);

// Byte length (1 to 4) of the character that starts at `position`, from its lead byte alone;
// 0 for a continuation byte, a byte 0xF8-0xFF, or a position outside the text.
int32_t getUTF8CharacterLength(const std::string& text, int32_t position);

// One text per character. A byte that starts no UTF-8 sequence becomes a character of its own
// (one byte), so the walk always moves on and no byte of the input is lost. A sequence cut short
// by the end of the text yields its remaining bytes as the last character.
std::vector<std::string> getUTF8WordVector(std::string text);

// Splits on every occurrence of `separator`; the part after the last one is always appended,
// even when empty ("a_" gives "a" and ""; "" gives one empty text). An empty separator gives the
// whole text as the only part.
std::vector<std::string> split(std::string text, std::string separator);

std::string intToString(int32_t value);

// The value of a text that is wholly a decimal integer (an optional "-" and at least one digit,
// nothing else) within the 32-bit range; none for any other text.
std::optional<int32_t> decimalToInt(std::string_view text);

// A secret (receipt, signature, token) as a log line may show it: its length, never its text.
std::string redacted(const std::string& secret);
