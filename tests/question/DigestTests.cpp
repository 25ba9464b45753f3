/*
 * Checks that MD5 gives the same lowercase hex text by three routes: the static string method, the
 * free function md5 and the method that reads a file. Each test input that needs a file is written
 * to a scratch folder named after the process id, which the fixture deletes after each test. The
 * remaining tests cover zero bytes inside the data and paths that cannot be read.
 */
#include "model/MD5Checksum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The process id keeps test programs running side by side out of each other's files. The folder
// name must match the one built in TearDown, or the files stay behind.
std::filesystem::path scratchFile(const std::string& name, const std::string& bytes)
{
    const auto dir = std::filesystem::temp_directory_path() / ("bonbrix-digest-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to a reader. Writing a std::string puts out its full length,
    // zero bytes included.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Byte k holds k % 256, so byte 255 is 0xff and byte 256 is 0 again. Unlike a run of one letter,
// this changes the digest if bytes are swapped or shifted within a block.
std::string patterned(std::size_t length)
{
    std::string out(length, '\0');
    for (std::size_t k = 0; k < length; ++k)
        out[k] = static_cast<char>(k % 256);
    return out;
}

class Digest : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::filesystem::remove_all(std::filesystem::temp_directory_path()
                                    / ("bonbrix-digest-" + std::to_string(getpid())));
    }
};

TEST_F(Digest, AllThreeFormsAgreeOnKnownDigests)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;
    };
    // MD5 padding adds at least one marker byte and an eight-byte length. 55 bytes fit one block
    // exactly (55 + 1 + 8 = 64), while 56 bytes force a second one.
    const Case cases[] = {
        { "empty", "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
          "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "digits x8", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
        // A digest with leading-zero bytes (09, 0a) must keep both digits.
        { "leading zeros", "x108", "09f90adb55c599983ed5c99903a1fe05" },
        // Padding boundaries and the 1024-byte read chunk of the file form.
        { "55 bytes", patterned(55), "6912ee65fff2d9f9ce2508cddf8bcda0" },
        { "56 bytes", patterned(56), "51fdd1acda72405dfdfa03fcb85896d7" },
        { "63 bytes", patterned(63), "48a6295221902e8e0938f773a7185e72" },
        { "64 bytes", patterned(64), "b2d3f56bc197fd985d5965079b5e7148" },
        { "65 bytes", patterned(65), "8bd7053801c768420faf816fadba971c" },
        { "1023 bytes", patterned(1023), "fe078d5cc20b33e0737dd03b56b10eaf" },
        { "1024 bytes", patterned(1024), "b2ea9f7fcea831a4a63b213f41a8855b" },
        { "1025 bytes", patterned(1025), "ae41ae4b0742b8739031f6f94cb84827" },
        { "million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21" },
    };
    int index = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(CMD5Checksum::GetMD5OfString(c.bytes), c.expected) << c.name;
        EXPECT_EQ(md5(c.bytes), c.expected) << c.name;
        // The counter names the files case0, case1 and so on, because the case names contain
        // spaces and are meant for messages only.
        const auto path = scratchFile("case" + std::to_string(index++), c.bytes);
        EXPECT_EQ(CMD5Checksum::GetMD5(path.string()), c.expected) << c.name << " (file)";
    }
}

TEST_F(Digest, EmbeddedZeroBytesAreDigested)
{
    // The explicit length 5 matters: built from the literal alone, the string would end at the
    // zero byte and hold just "ab".
    const std::string withZero("ab\0cd", 5);
    EXPECT_NE(md5(withZero), md5("ab"));
    EXPECT_EQ(md5(withZero), CMD5Checksum::GetMD5(scratchFile("zero", withZero).string()));
}

TEST_F(Digest, MissingOrUnreadableFileGivesEmptyText)
{
    EXPECT_EQ(CMD5Checksum::GetMD5("/nonexistent/bonbrix/file"), "");
    // A folder opens but cannot be read.
    const auto folder = scratchFile("x", "").parent_path();
    // The result must be empty text, not d41d8cd98f00b204e9800998ecf8427e, which is the valid
    // digest of an empty file. That keeps a failed read distinguishable from a file without
    // content.
    EXPECT_EQ(CMD5Checksum::GetMD5(folder.string()), "");
}

} // namespace
