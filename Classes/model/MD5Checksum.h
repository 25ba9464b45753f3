#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// MD5 digests (RFC 1321) as 32 lower-case hexadecimal digits. Used to name cached pictures and
// to check downloaded packs; not for anything that needs a secure hash.
class CMD5Checksum {
public:
    // Digest of the file's bytes, read in chunks of 1024 bytes; empty text when the file cannot
    // be opened.
    static std::string GetMD5(const std::string& path);
    // Digest of the text's bytes (no terminator).
    static std::string GetMD5OfString(std::string_view text);

private:
    CMD5Checksum();
    void update(const unsigned char* data, std::size_t length);
    // Pads, appends the bit count and returns the digest text.
    std::string final();
    void transform(const unsigned char* blocks, std::size_t blockCount);

    unsigned char buffer[64];
    std::uint64_t bitCount = 0;
    std::uint32_t chain[4];
};

// Digest of the text's bytes; the same result as CMD5Checksum::GetMD5OfString.
std::string md5(std::string_view text);
