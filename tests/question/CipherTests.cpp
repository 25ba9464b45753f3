/*
 * Checks the CRc4 stream cipher against fixed vectors and against a plain byte-by-byte generator
 * kept in the same file. Most tests encrypt zeros, because XOR with zero leaves the bare keystream
 * to compare. A CRc4 object carries its keystream position from call to call, so the tests build a
 * new object, or call Reset, wherever they need to start at byte 0. The later tests cover that
 * position and the key: skipping, splitting, refusing, clearing and copying.
 */
#include "model/Rc4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Reads two digits per step, so "0a10" gives the bytes 10 and 16. Writing the bound as k + 1 <
// size keeps an empty string from underflowing the unsigned size and drops an odd last digit.
Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    return out;
}

// Encrypts count zero bytes, which yields the keystream itself. The cipher is taken by reference
// and moves on by count, so two calls on one object return consecutive pieces, not the same bytes
// twice.
Bytes keystream(CRc4& cipher, std::size_t count)
{
    Bytes zeros(count, 0);
    Bytes out(count);
    cipher.Crypt(zeros.data(), 0, out.data(), 0, count);
    return out;
}

// The fixed seed repeats the same bytes on each run, so a failing case can be reproduced. The cast
// keeps the low eight bits of each generated number.
Bytes randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes out(count);
    for (auto& byte : out)
        byte = static_cast<unsigned char>(generator());
    return out;
}

// Straight from the textbook description, byte by byte, as the oracle for the fast path.
Bytes referenceKeystream(const Bytes& key, std::size_t count)
{
    unsigned char s[256];
    for (int k = 0; k < 256; ++k)
        s[k] = static_cast<unsigned char>(k);
    // Key setup: each of the 256 steps adds a permutation entry and a key byte to j, then swaps.
    // The modulo repeats a short key; with a key over 256 bytes k stops at 255, so later key bytes
    // have no effect. The key must not be empty, or the modulo divides by zero.
    unsigned j = 0;
    for (unsigned k = 0; k < 256; ++k) {
        j = (j + s[k] + key[k % key.size()]) & 255;
        std::swap(s[k], s[j]);
    }
    // Both indices restart at zero after key setup. Since i is raised before use, the first output
    // works on s[1], and s[0] is first reached by i at the 256th byte.
    unsigned i = 0;
    j = 0;
    Bytes out;
    for (std::size_t n = 0; n < count; ++n) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        // The sum is taken after the swap and can exceed 255, so it is masked back into the table:
        // 200 + 100 = 300 reads s[44].
        out.push_back(s[(s[i] + s[j]) & 255]);
    }
    return out;
}

TEST(CRc4, KnownVectors)
{
    struct Case {
        const char* name;
        Bytes key;
        Bytes plain;
        // Number of keystream bytes to discard before encrypting, which lets a vector start deep
        // in the stream.
        std::size_t skip;
        std::string expectedHex;
    };
    const Bytes key40 = { 1, 2, 3, 4, 5 };
    Bytes key256bit;
    for (unsigned char k = 1; k <= 32; ++k)
        key256bit.push_back(k);
    const Case cases[] = {
        { "Key/Plaintext", bytesOf("Key"), bytesOf("Plaintext"), 0, "bbf316e8d940af0ad3" },
        { "Wiki/pedia", bytesOf("Wiki"), bytesOf("pedia"), 0, "1021bf0420" },
        { "Secret/Attack at dawn", bytesOf("Secret"), bytesOf("Attack at dawn"), 0, "4543cb48deea40ac797757fb1333" },
        // Keystream (plain text of zeros) of the 40-bit and 256-bit test keys at several offsets.
        { "40-bit at 0", key40, Bytes(16, 0), 0, "b2396305f03dc027ccc3524a0a1118a8" },
        { "40-bit at 16", key40, Bytes(16, 0), 16, "6982944f18fc82d589c403a47a0d0919" },
        { "40-bit at 240", key40, Bytes(16, 0), 240, "28cb1132c96ce286421dcaadb8b69eae" },
        { "40-bit at 256", key40, Bytes(16, 0), 256, "1cfcf62b03eddb641d77dfcf7f8d8c93" },
        { "40-bit at 4096", key40, Bytes(16, 0), 4096, "ff25b58995996707e51fbdf08b34d875" },
        { "256-bit at 0", key256bit, Bytes(16, 0), 0, "eaa6bd25880bf93d3f5d1e4ca2611d91" },
        { "256-bit at 1520", key256bit, Bytes(16, 0), 1520, "40f250b26d1f096a4afd4c340a588815" },
    };
    for (const auto& c : cases) {
        // Each case needs its own object, because skip counts from the start of the keystream.
        CRc4 cipher(c.key.data(), static_cast<int>(c.key.size()));
        // Output byte n uses permutation index (n + 1) & 255. The case at 240 therefore covers
        // indices 241 to 255 and then 0, so its last byte already crosses the wrap.
        cipher.Skip(c.skip);
        Bytes out(c.plain.size());
        cipher.Crypt(c.plain.data(), 0, out.data(), 0, c.plain.size());
        EXPECT_EQ(out, fromHex(c.expectedHex)) << c.name;
    }
}

TEST(CRc4, FastPathMatchesReferenceForManyKeysAndLengths)
{
    // Lengths around the eight-byte blocks of the fast path, and key lengths past 256.
    for (int keyLength : { 1, 5, 16, 18, 255, 256, 257, 600 }) {
        // Adding the length to the seed gives each key length different but repeatable bytes.
        const Bytes key = randomBytes(static_cast<std::size_t>(keyLength), 7u + static_cast<unsigned>(keyLength));
        // Length 0 expects an empty result from both sides, and 1000 takes the permutation index
        // through three wraps.
        for (std::size_t length : { 0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u }) {
            CRc4 cipher(key.data(), keyLength);
            EXPECT_EQ(keystream(cipher, length), referenceKeystream(key, length))
                << "key length " << keyLength << ", length " << length;
        }
    }
}

TEST(CRc4, ChunkedCryptFollowsTheReferenceAtEveryAlignment)
{
    // Chunks of every length from 1 to 40 start the fast path at every keystream position and
    // carry its indices through wraps of the permutation index.
    const Bytes key = bytesOf("alignment");
    const Bytes expected = referenceKeystream(key, 6000);
    CRc4 cipher(key.data(), static_cast<int>(key.size()));
    Bytes got;
    std::mt19937 generator(9);
    while (got.size() < expected.size()) {
        // Yields 1 to 40, cut down for the last chunk so that the total is exactly 6000. The
        // explicit std::size_t lets std::min accept two operands whose own types may differ.
        const std::size_t length = std::min<std::size_t>(1 + generator() % 40, expected.size() - got.size());
        // The same cipher serves all chunks, so an index saved wrongly at the end of one chunk
        // spoils the bytes that follow it.
        const Bytes chunk = keystream(cipher, length);
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(got, expected);
}

TEST(CRc4, RoundTripWithFreshObjectAndInPlace)
{
    const Bytes key = bytesOf("abcdefghijklmnopqr");
    // 4099 is 512 blocks of eight plus three, so the run ends in a partial block.
    const Bytes plain = randomBytes(4099, 1);
    CRc4 encrypt(key.data(), static_cast<int>(key.size()));
    Bytes cipherText(plain.size());
    encrypt.Crypt(plain.data(), 0, cipherText.data(), 0, plain.size());
    // Without this check, a Crypt that merely copied its input would pass the round trip below.
    EXPECT_NE(cipherText, plain);

    // The first object now stands 4099 bytes into its keystream; decrypting needs one that starts
    // at byte 0 again.
    CRc4 decrypt(key.data(), static_cast<int>(key.size()));
    Bytes buffer = cipherText;
    // Source and destination are the same buffer, so no input byte may be overwritten before it
    // has been read.
    decrypt.Crypt(buffer.data(), 0, buffer.data(), 0, buffer.size());
    EXPECT_EQ(buffer, plain);
}

TEST(CRc4, SplitCryptEqualsOneCryptAndOffsetsApplyToEachBuffer)
{
    const Bytes key = bytesOf("split");
    const Bytes plain = randomBytes(300, 2);
    CRc4 whole(key.data(), 5);
    Bytes expected(plain.size());
    whole.Crypt(plain.data(), 0, expected.data(), 0, plain.size());

    // The splits include an empty first call (0), a second call of a single byte (299) and starts
    // inside an eight-byte block (1, 3, 13).
    for (std::size_t n : { 0u, 1u, 3u, 8u, 13u, 299u }) {
        CRc4 split(key.data(), 5);
        // Destination offset differs from the source offset on purpose.
        Bytes out(plain.size() + 10, 0xee);
        split.Crypt(plain.data(), 0, out.data(), 10, n);
        split.Crypt(plain.data(), n, out.data(), 10 + n, plain.size() - n);
        EXPECT_EQ(Bytes(out.begin() + 10, out.end()), expected) << "split at " << n;
        EXPECT_EQ(out[9], 0xee) << "wrote before the destination offset";
    }
}

TEST(CRc4, SignedOverloadGivesTheSameBytes)
{
    const Bytes key = bytesOf("signed");
    // The bytes 0xff and 0x80 are negative where char is signed, so a sign extension that leaked
    // into the result would show here.
    const std::string plain = "The quick brown fox \xff\x80 jumps";
    CRc4 a(key.data(), 6);
    CRc4 b(key.data(), 6);
    std::string viaSigned(plain.size(), '\0');
    Bytes viaUnsigned(plain.size());
    a.Crypt(plain.data(), 0, viaSigned.data(), 0, plain.size());
    b.Crypt(reinterpret_cast<const unsigned char*>(plain.data()), 0, viaUnsigned.data(), 0, plain.size());
    EXPECT_EQ(Bytes(viaSigned.begin(), viaSigned.end()), viaUnsigned);
}

TEST(CRc4, SkipAndNextOutputFollowTheKeystream)
{
    const Bytes key = bytesOf("skipper");
    CRc4 fresh(key.data(), 7);
    const Bytes stream = keystream(fresh, 40);

    CRc4 skipped(key.data(), 7);
    skipped.Skip(10);
    // Skip(10) uses up bytes 0 to 9, so this call returns byte 10. The Crypt below takes 11 to 15,
    // and after a Skip(0) that moves nothing the next output is byte 16.
    EXPECT_EQ(skipped.GetNextOutput(), stream[10]);
    // Crypt picks up where GetNextOutput left off.
    EXPECT_EQ(keystream(skipped, 5), Bytes(stream.begin() + 11, stream.begin() + 16));
    skipped.Skip(0);
    EXPECT_EQ(skipped.GetNextOutput(), stream[16]);
}

TEST(CRc4, LongKeyUsesOnlyItsFirst256Bytes)
{
    Bytes longKey = randomBytes(700, 3);
    CRc4 longCipher(longKey.data(), 700);
    CRc4 shortCipher(longKey.data(), 256);
    EXPECT_EQ(keystream(longCipher, 512), keystream(shortCipher, 512));
    // But GetKey returns the whole key.
    const unsigned char* stored = nullptr;
    int length = 0;
    ASSERT_TRUE(longCipher.GetKey(stored, length));
    EXPECT_EQ(Bytes(stored, stored + length), longKey);
}

TEST(CRc4, KeyLifecycle)
{
    const Bytes key = bytesOf("lifecycle");
    const Bytes identity = [] {
        // The keyless permutation is the identity, so its first outputs are known:
        // i=1: j=1, out s[2]=2; i=2: j=3, swap(2,3) -> out s[5]=5 ...
        CRc4 keyless;
        return keystream(keyless, 3);
    }();

    CRc4 cipher;
    EXPECT_FALSE(cipher.IsKeySetCompleted());
    // Both outputs start with junk values, so the checks below prove that a failed GetKey
    // overwrites them with null and 0.
    const unsigned char* stored = reinterpret_cast<const unsigned char*>("x");
    int length = 99;
    EXPECT_FALSE(cipher.GetKey(stored, length));
    EXPECT_EQ(stored, nullptr);
    EXPECT_EQ(length, 0);

    EXPECT_FALSE(cipher.SetKey(nullptr, 5));
    EXPECT_FALSE(cipher.SetKey(key.data(), 0));
    EXPECT_FALSE(cipher.SetKey(key.data(), -3));
    EXPECT_FALSE(cipher.IsKeySetCompleted());

    ASSERT_TRUE(cipher.SetKey(key.data(), static_cast<int>(key.size())));
    EXPECT_TRUE(cipher.IsKeySetCompleted());
    const Bytes start = keystream(cipher, 32);
    // A refused key leaves the stored key and the position alone.
    EXPECT_FALSE(cipher.SetKey(nullptr, 0));
    CRc4 reference(key.data(), static_cast<int>(key.size()));
    // The cipher has given 32 bytes so far. Matching a reference moved to the same place shows
    // that the refused SetKey neither rewound it nor changed its permutation.
    reference.Skip(32);
    EXPECT_EQ(keystream(cipher, 8), keystream(reference, 8));

    cipher.Reset();
    EXPECT_EQ(keystream(cipher, 32), start);

    // The key is copied: changing the caller's buffer changes nothing.
    Bytes mutableKey = key;
    CRc4 copied(mutableKey.data(), static_cast<int>(mutableKey.size()));
    mutableKey[0] ^= 0xff;
    EXPECT_EQ(keystream(copied, 32), start);

    cipher.Clear();
    EXPECT_FALSE(cipher.IsKeySetCompleted());
    EXPECT_FALSE(cipher.GetKey(stored, length));
    // Getting the keyless outputs again shows that Clear restores the identity permutation and
    // both indices, besides dropping the key.
    EXPECT_EQ(keystream(cipher, 3), identity);
    // The third value follows from the two above: at i=3, s[3] is 2, so j=5; swapping s[3] and
    // s[5] leaves 5 and 2, and s[7] is 7.
    EXPECT_EQ(identity, (Bytes { 2, 5, 7 }));
    cipher.Reset(); // keyless: stays keyless
    EXPECT_FALSE(cipher.IsKeySetCompleted());
}

TEST(CRc4, CopyStartsAtTheBeginningOfTheSourceKeystream)
{
    const Bytes key = bytesOf("copy me");
    CRc4 source(key.data(), 7);
    const Bytes start = keystream(source, 16);
    // Puts the source 116 bytes into its stream, so a copy that inherited the position would fail
    // the comparison below.
    source.Skip(100);

    CRc4 copy(source);
    EXPECT_TRUE(copy.IsKeySetCompleted());
    EXPECT_EQ(keystream(copy, 16), start);

    // The copy owns its key: clearing the source does not disturb it.
    source.Clear();
    copy.Reset();
    EXPECT_EQ(keystream(copy, 16), start);

    CRc4 keyless;
    keyless.Skip(5);
    CRc4 keylessCopy(keyless);
    EXPECT_FALSE(keylessCopy.IsKeySetCompleted());
    EXPECT_EQ(keystream(keylessCopy, 3), (Bytes { 2, 5, 7 }));

    CRc4 assigned;
    // The right-hand side stands 16 bytes in, yet the target is expected to start at byte 0, just
    // as with copy construction.
    assigned = copy;
    EXPECT_EQ(keystream(assigned, 16), start);
    // Assigning a keyless cipher over a keyed one has to remove the old key.
    assigned = keylessCopy;
    EXPECT_FALSE(assigned.IsKeySetCompleted());
}

} // namespace
