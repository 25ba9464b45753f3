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
        state[k] = static_cast<unsigned char>(k);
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
        const unsigned char t = state[n];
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
    const unsigned char t = state[i];
    state[i] = state[j];
    state[j] = t;
    return state[(state[i] + state[j]) & 0xff];
}

namespace {

// One RC4 step on local copies of the indices; x and y stay in 0..255.
#define BONBRIX_RC4_STEP(out)                                                                      \
    do {                                                                                           \
        x = (x + 1) & 0xff;                                                                        \
        const unsigned tx = s[x];                                                                  \
        y = (y + tx) & 0xff;                                                                       \
        const unsigned ty = s[y];                                                                  \
        s[x] = static_cast<unsigned char>(ty);                                                     \
        s[y] = static_cast<unsigned char>(tx);                                                     \
        (out) = s[(tx + ty) & 0xff];                                                               \
    } while (0)

} // namespace

void CRc4::Crypt(const unsigned char* source, std::size_t sourceOffset, unsigned char* destination,
                 std::size_t destinationOffset, std::size_t count)
{
    const unsigned char* in = source + sourceOffset;
    unsigned char* out = destination + destinationOffset;
    unsigned char* s = state;
    unsigned x = static_cast<unsigned>(i);
    unsigned y = static_cast<unsigned>(j);

    // Eight bytes at a time: the keystream is built in a word and XORed in one go, which keeps
    // the loads and stores of the data off the critical path of the permutation updates.
    while (count >= 8) {
        std::uint64_t stream = 0;
        for (int b = 0; b < 8; ++b) {
            unsigned k;
            BONBRIX_RC4_STEP(k);
            stream |= static_cast<std::uint64_t>(k) << (8 * b);
        }
        std::uint64_t data;
        std::memcpy(&data, in, 8);
        if constexpr (std::endian::native == std::endian::big)
            stream = __builtin_bswap64(stream);
        data ^= stream;
        std::memcpy(out, &data, 8);
        in += 8;
        out += 8;
        count -= 8;
    }
    while (count > 0) {
        unsigned k;
        BONBRIX_RC4_STEP(k);
        *out++ = static_cast<unsigned char>(*in++ ^ k);
        --count;
    }
    i = static_cast<int>(x);
    j = static_cast<int>(y);
}

void CRc4::Crypt(const char* source, std::size_t sourceOffset, char* destination,
                 std::size_t destinationOffset, std::size_t count)
{
    Crypt(reinterpret_cast<const unsigned char*>(source), sourceOffset,
          reinterpret_cast<unsigned char*>(destination), destinationOffset, count);
}

void CRc4::Skip(std::size_t count)
{
    unsigned char* s = state;
    unsigned x = static_cast<unsigned>(i);
    unsigned y = static_cast<unsigned>(j);
    while (count-- > 0) {
        unsigned k;
        BONBRIX_RC4_STEP(k);
        (void)k;
    }
    i = static_cast<int>(x);
    j = static_cast<int>(y);
}

#undef BONBRIX_RC4_STEP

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
