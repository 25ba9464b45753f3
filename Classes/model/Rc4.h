#pragma once

#include <cstddef>
#include <cstdint>

// RC4 stream cipher. Encryption and decryption are the same operation: XOR with the keystream.
//
// The object keeps its own copy of the key (followed by one zero byte) so that `Reset` can
// return to the start of the keystream. A copy starts afresh at the beginning of the source's
// keystream; the source's position is not copied. Not thread-safe; one object per stream.
class CRc4 {
public:
    // Identity permutation, indices 0, no key.
    CRc4();
    // As `SetKey`; a refused key leaves the keyless state.
    CRc4(const unsigned char* key, int length);
    CRc4(const CRc4& other);
    CRc4& operator=(const CRc4& other);
    ~CRc4();

    // Copies the key and schedules the permutation over its first min(length, 256) bytes.
    // False for a missing key or a length below 1; the object is then unchanged.
    bool SetKey(const unsigned char* key, int length);

    // The next keystream byte.
    unsigned char GetNextOutput();

    // destination[destinationOffset + k] = source[sourceOffset + k] ^ keystream, k = 0..count-1.
    // Source and destination may be the same buffer (in-place), as long as the two ranges are
    // either identical or do not overlap.
    void Crypt(const unsigned char* source, std::size_t sourceOffset, unsigned char* destination,
               std::size_t destinationOffset, std::size_t count);
    void Crypt(const char* source, std::size_t sourceOffset, char* destination, std::size_t destinationOffset,
               std::size_t count);

    // Advances the keystream by count bytes without output.
    void Skip(std::size_t count);

    // Schedules again with the stored key: back to the start of the keystream. Keyless: no-op.
    void Reset();

    // Releases the key: identity permutation, indices 0, length 0.
    void Clear();

    // The stored key (owned by this object, valid until the next SetKey/Clear) and its length;
    // false, with null and 0, when no key is stored.
    bool GetKey(const unsigned char*& key, int& length) const;
    bool IsKeySetCompleted() const { return key != nullptr; }

private:
    void setIdentity();
    void schedule();

    // The permutation of 0..255. Held in 32-bit cells: byte cells make every step pay for
    // narrow loads and stores, which costs about a third of the throughput.
    std::uint32_t state[256];
    int i = 0;
    int j = 0;
    unsigned char* key = nullptr;
    int keyLength = 0;
};
