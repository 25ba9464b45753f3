#include "model/Rc4.h"

#include <bit>
#include <cstdint>
#include <cstring>

CRc4::CRc4()
{
    setIdentity();
}

CRc4::CRc4(const unsigned char* keyBytes, int length)
{
    setIdentity();
    (void)SetKey(keyBytes, length);
}

CRc4::CRc4(const CRc4& other)
{
    setIdentity();
    if (other.key)
        (void)SetKey(other.key, other.keyLength);
}

CRc4& CRc4::operator=(const CRc4& other)
{
    if (this == &other)
        return *this;
    if (other.key)
        (void)SetKey(other.key, other.keyLength);
    else
        Clear();
    return *this;
}

CRc4::~CRc4()
{
    delete[] key;
}

void CRc4::setIdentity()
{
    for (int k = 0; k < 256; ++k)
        state[k] = static_cast<std::uint32_t>(k);
    i = 0;
    j = 0;
}

bool CRc4::SetKey(const unsigned char* keyBytes, int length)
{
    if (!keyBytes || length < 1)
        return false;
    if (keyBytes != key) {
        auto* copy = new unsigned char[static_cast<std::size_t>(length) + 1];
        std::memcpy(copy, keyBytes, static_cast<std::size_t>(length));
        copy[length] = 0;
        delete[] key;
        key = copy;
    }
    keyLength = length;
    schedule();
    return true;
}

void CRc4::schedule()
{
    setIdentity();
    // Only the first 256 key bytes can take part: i never reaches 256.
    unsigned index = 0;
    unsigned keyIndex = 0;
    const unsigned length = static_cast<unsigned>(keyLength);
    for (unsigned n = 0; n < 256; ++n) {
        const std::uint32_t t = state[n];
        index = (index + t + key[keyIndex]) & 0xff;
        state[n] = state[index];
        state[index] = t;
        if (++keyIndex == length)
            keyIndex = 0;
    }
    i = 0;
    j = 0;
}

unsigned char CRc4::GetNextOutput()
{
    i = (i + 1) & 0xff;
    j = (j + state[i]) & 0xff;
    const std::uint32_t t = state[i];
    state[i] = state[j];
    state[j] = t;
    return static_cast<unsigned char>(state[(state[i] + state[j]) & 0xff]);
}

namespace {

// The keystream XOR over whole 8-byte blocks; returns the indices through x and y. The
// keystream is built in a word and XORed in one go. Each step loads the next s[x + 1] before
// its own two stores, so that load does not wait on them; when the swap wrote that very cell
// (y == x + 1) the stored value is taken instead. x is a multiple of 8 on entry.
void cryptBlocks(std::uint32_t* s, std::size_t& xInOut, std::size_t& yInOut, const unsigned char* in,
                 unsigned char* out, std::size_t blocks)
{
    std::size_t x = xInOut;
    std::size_t y = yInOut;
    std::uint32_t tx = s[(x + 1) & 0xff];
    for (; blocks > 0; --blocks) {
        // x is a multiple of 8 here, so inside the block only the last steps can wrap and
        // every other index is the block's base plus a constant.
        const std::size_t base = x;
        std::uint64_t stream = 0;
#pragma GCC unroll 8
        for (int b = 0; b < 8; ++b) {
            const std::size_t at = b < 7 ? base + b + 1 : (base + 8) & 0xff;
            const std::size_t next = b < 6 ? base + b + 2 : (base + b + 2) & 0xff;
            y = (y + tx) & 0xff;
            const std::uint32_t ty = s[y];
            std::uint32_t nextTx = s[next];
            s[at] = ty;
            s[y] = tx;
            if (__builtin_expect(next == y, 0))
                nextTx = tx;
            stream |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(s[(tx + ty) & 0xff])) << (8 * b);
            tx = nextTx;
        }
        x = (base + 8) & 0xff;
        std::uint64_t data;
        std::memcpy(&data, in, 8);
        if constexpr (std::endian::native == std::endian::big)
            stream = __builtin_bswap64(stream);
        data ^= stream;
        std::memcpy(out, &data, 8);
        in += 8;
        out += 8;
    }
    xInOut = x;
    yInOut = y;
}

} // namespace

void CRc4::Crypt(const unsigned char* source, std::size_t sourceOffset, unsigned char* destination,
                 std::size_t destinationOffset, std::size_t count)
{
    const unsigned char* in = source + sourceOffset;
    unsigned char* out = destination + destinationOffset;
    std::uint32_t* s = state;
    std::size_t x = static_cast<std::size_t>(i);
    std::size_t y = static_cast<std::size_t>(j);

    // Single steps up to an x that is a multiple of 8, then whole blocks, then the rest.
    auto step = [&] {
        x = (x + 1) & 0xff;
        const std::uint32_t tx = s[x];
        y = (y + tx) & 0xff;
        const std::uint32_t ty = s[y];
        s[x] = ty;
        s[y] = tx;
        *out++ = static_cast<unsigned char>(*in++ ^ s[(tx + ty) & 0xff]);
        --count;
    };
    while (count > 0 && (x & 7) != 0)
        step();
    const std::size_t blocks = count / 8;
    if (blocks > 0) {
        cryptBlocks(s, x, y, in, out, blocks);
        in += blocks * 8;
        out += blocks * 8;
        count -= blocks * 8;
    }
    while (count > 0)
        step();
    i = static_cast<int>(x);
    j = static_cast<int>(y);
}

void CRc4::Crypt(const char* source, std::size_t sourceOffset, char* destination, std::size_t destinationOffset,
                 std::size_t count)
{
    Crypt(reinterpret_cast<const unsigned char*>(source), sourceOffset, reinterpret_cast<unsigned char*>(destination),
          destinationOffset, count);
}

void CRc4::Skip(std::size_t count)
{
    std::uint32_t* s = state;
    std::size_t x = static_cast<std::size_t>(i);
    std::size_t y = static_cast<std::size_t>(j);
    for (; count > 0; --count) {
        x = (x + 1) & 0xff;
        const std::uint32_t tx = s[x];
        y = (y + tx) & 0xff;
        s[x] = s[y];
        s[y] = tx;
    }
    i = static_cast<int>(x);
    j = static_cast<int>(y);
}

void CRc4::Reset()
{
    if (key)
        (void)SetKey(key, keyLength);
}

void CRc4::Clear()
{
    delete[] key;
    key = nullptr;
    keyLength = 0;
    setIdentity();
}

bool CRc4::GetKey(const unsigned char*& keyOut, int& length) const
{
    keyOut = key;
    length = keyLength;
    return key != nullptr;
}
