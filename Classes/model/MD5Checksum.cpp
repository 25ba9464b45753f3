/*
 * Computes MD5 in pieces: update passes input through a 64-byte buffer to transform, which folds
 * whole blocks into the four words of chain, and final pads the message, appends its length and
 * prints the words. bitCount is both the message length and, through its low bits, the fill of the
 * buffer, so there is no second counter to keep in step. final mixes the padding into the state,
 * so an object gives one digest; the static functions build a fresh one for each call.
 */
#include "model/MD5Checksum.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Copies instead of casting the pointer, because update hands over the caller's memory, which may
// have any alignment. The bytes 01 02 03 04 give 0x04030201 on either byte order.
std::uint32_t loadLittle(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

// The four round functions, written so that each needs few dependent operations.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The sum equals a bitwise OR here: one term has bits only where z is 1, the other only where z is
// 0, so no carry can arise.
#define MD5_G(x, y, z) (((x) & (z)) + ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Only the first argument changes. The calls rotate the roles (a, d, c, b) instead of moving
// values, so after four steps each variable is back in its place. The additions must wrap modulo
// 2^32, hence the unsigned words.
#define MD5_STEP(f, a, b, c, d, word, constant, shift)                                                                 \
    do {                                                                                                               \
        (a) += f((b), (c), (d)) + (word) + (constant);                                                                 \
        (a) = std::rotl((a), (shift)) + (b);                                                                           \
    } while (0)

// Closes the file on each return path of GetMD5; unique_ptr skips the deleter for a null pointer,
// so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

// The buffer is left unset: a bitCount of 0 means that none of its bytes count yet.
CMD5Checksum::CMD5Checksum()
    : chain { 0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u }
{
}

// Reads exactly 64 * blockCount bytes. The running state lives in locals, and chain is stale until
// the last block is done.
void CMD5Checksum::transform(const unsigned char* blocks, std::size_t blockCount)
{
    std::uint32_t a0 = chain[0], b0 = chain[1], c0 = chain[2], d0 = chain[3];
    for (; blockCount > 0; --blockCount, blocks += 64) {
        std::uint32_t x[16];
        for (int k = 0; k < 16; ++k)
            x[k] = loadLittle(blocks + 4 * k);
        std::uint32_t a = a0, b = b0, c = c0, d = d0;

        // Round one takes the words in order, 0 to 15.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478u, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756u, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070dbu, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceeeu, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0fafu, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62au, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613u, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501u, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8u, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7afu, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1u, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7beu, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122u, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193u, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438eu, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821u, 22);

        // Round two takes word (5i + 1) mod 16 at step i: 1, 6, 11, 0, and so on.
        MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562u, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340u, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51u, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aau, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105du, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453u, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681u, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8u, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6u, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6u, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87u, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14edu, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905u, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8u, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9u, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8au, 20);

        // Round three takes word (3i + 5) mod 16: 5, 8, 11, 14, 1.
        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942u, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681u, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122u, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380cu, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44u, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9u, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60u, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70u, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6u, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fau, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085u, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05u, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039u, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5u, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8u, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665u, 23);

        // Round four takes word 7i mod 16: 0, 7, 14, 5.
        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244u, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97u, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7u, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039u, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3u, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92u, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47du, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1u, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4fu, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0u, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314u, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1u, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82u, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235u, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bbu, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391u, 21);

        // Adding the state from before the block is part of the algorithm; without it the 64 steps
        // could be run backwards.
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    chain[0] = a0;
    chain[1] = b0;
    chain[2] = c0;
    chain[3] = d0;
}

void CMD5Checksum::update(const unsigned char* data, std::size_t length)
{
    // Bytes waiting in the buffer: after 100 bytes bitCount is 800, and 100 mod 64 gives 36.
    std::size_t used = static_cast<std::size_t>((bitCount >> 3) & 63);
    bitCount += static_cast<std::uint64_t>(length) << 3;
    if (used > 0) {
        // With 36 bytes waiting there is room for 28. Ten more are only appended, and the early
        // return keeps the tail copy below from overwriting the buffer's start; 28 or more
        // complete the block.
        const std::size_t room = 64 - used;
        if (length < room) {
            std::memcpy(buffer + used, data, length);
            return;
        }
        std::memcpy(buffer + used, data, room);
        transform(buffer, 1);
        data += room;
        length -= room;
    }
    // Whole blocks straight from the caller's memory, no copy.
    if (length >= 64) {
        transform(data, length / 64);
        data += length & ~static_cast<std::size_t>(63);
        length &= 63;
    }
    // The buffer holds nothing pending here, so the tail of at most 63 bytes goes to its start.
    // The test also keeps the possibly null pointer of an empty string_view away from memcpy.
    if (length > 0)
        std::memcpy(buffer, data, length);
}

std::string CMD5Checksum::final()
{
    // Taken before padding, because update counts the padding bytes too and the appended length
    // must be that of the message alone.
    const std::uint64_t bits = bitCount;
    static const unsigned char padding[64] = { 0x80 };
    const std::size_t used = static_cast<std::size_t>((bits >> 3) & 63);
    // Pads until 56 bytes of a block are filled, leaving 8 for the length. With 3 bytes waiting
    // this adds 53; with 60 it adds 60, running into a second block. At 56 it adds a full 64,
    // since the 0x80 byte is required even when the fill already fits.
    update(padding, used < 56 ? 56 - used : 120 - used);
    unsigned char lengthBytes[8];
    for (int k = 0; k < 8; ++k)
        lengthBytes[k] = static_cast<unsigned char>(bits >> (8 * k));
    // Low byte first. These 8 bytes complete the block, so update runs transform and chain holds
    // the finished digest.
    update(lengthBytes, 8);

    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int k = 0; k < 16; ++k) {
        // Each word is printed from its low byte up: 0x67452301 would read "01234567".
        const unsigned byte = (chain[k / 4] >> (8 * (k % 4))) & 0xff;
        text[static_cast<std::size_t>(2 * k)] = digits[byte >> 4];
        text[static_cast<std::size_t>(2 * k + 1)] = digits[byte & 15];
    }
    return text;
}

std::string CMD5Checksum::GetMD5(const std::string& path)
{
    // Binary mode, so that no platform translates line ends and changes the digest.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return {};
    CMD5Checksum checksum;
    unsigned char chunk[1024];
    std::size_t got;
    // A short read does not end the loop, only a read of nothing does. An empty file still gives
    // the 32 digits of the empty message, so empty text means failure.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        checksum.update(chunk, got);
    // A read error part-way gives no digest rather than the digest of a prefix.
    if (std::ferror(file.get()))
        return {};
    return checksum.final();
}

std::string CMD5Checksum::GetMD5OfString(std::string_view text)
{
    CMD5Checksum checksum;
    checksum.update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return checksum.final();
}

std::string md5(std::string_view text)
{
    return CMD5Checksum::GetMD5OfString(text);
}
