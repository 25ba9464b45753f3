/*
 * Builds a PNG in memory: hashes the id to a colour, draws the disc as raw rows, compresses them
 * with zlib and wraps the result in the three chunks a simple PNG needs.
 */
#include "bbs/Avatar.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace bbs {

namespace {

void appendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

void appendChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers the type and the data.
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string typed(type, 4);
    typed += data;
    out += typed;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::string makeAvatarPng(std::string_view id)
{
    constexpr int size = 64;
    // 32-bit FNV-1a; the multiplication wraps on purpose.
    std::uint32_t hash = 2166136261u;
    for (const char c : id) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    // Seven bits of the hash per channel give 60 to 187, which stays darker than the background's
    // 235.
    const std::array<unsigned char, 3> colour { static_cast<unsigned char>(60 + (hash & 0x7f)),
                                                static_cast<unsigned char>(60 + ((hash >> 8) & 0x7f)),
                                                static_cast<unsigned char>(60 + ((hash >> 16) & 0x7f)) };
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(size * (size * 3 + 1)));
    for (int y = 0; y < size; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < size; ++x) {
            const int dx = x - size / 2;
            const int dy = y - size / 2;
            // The radius is 32 - 4 = 28: at x = 32, y = 4 the sum is 784, equal to 28 squared, so
            // that pixel is still inside.
            const bool inside = dx * dx + dy * dy <= (size / 2 - 4) * (size / 2 - 4);
            for (int channel = 0; channel < 3; ++channel) {
                raw.push_back(inside ? colour[static_cast<std::size_t>(channel)] : 235);
            }
        }
    }
    // Starts as the worst-case size; compress overwrites it with the real one, to which the buffer
    // is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, size);
    appendBigEndian(header, size);
    // The explicit length keeps the zero bytes, which would otherwise end the string.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

} // namespace bbs
