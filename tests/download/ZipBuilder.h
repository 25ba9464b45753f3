/*
 * Collects entries in memory and turns them into one zip archive returned as a string. The add()
 * calls queue entries and can be chained, and build() then walks the queue, writing each local
 * header with its data into one string and the matching directory record into another. The
 * directory is appended after the last entry, followed by the end record that says where it
 * starts. Header values are written as the entry asks, even where they contradict the data.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes zip archives byte by byte, so that tests can make the hostile ones no archiver would:
// any entry name, a declared size that is not the real one, a method the reader does not know,
// flags, and sizes moved into zip64 fields.
class ZipBuilder {
public:
    // Bzip2 writes the data as it is under method 12 (the reader must refuse it before reading).
    enum class Method { Stored, Deflated, Bzip2 };
    // Which sizes are all ones in the headers and given in a zip64 extra field instead.
    enum class Zip64 { None, UnpackedSize, BothSizes };

    struct Entry {
        std::string name;
        std::string data;
        Method method = Method::Deflated;
        // Replaces the uncompressed size written into the headers.
        std::optional<std::uint32_t> declaredSize;
        // Goes into both headers as given and changes nothing else: setting the encryption bit,
        // for example, leaves the data unencrypted.
        std::uint16_t flags = 0;
        Zip64 zip64 = Zip64::None;
    };

    ZipBuilder& add(Entry entry)
    {
        // Names are not compared, so adding the same name twice gives an archive with two entries
        // of that name.
        entries.push_back(std::move(entry));
        return *this;
    }
    ZipBuilder& add(std::string name, std::string data, Method method = Method::Deflated)
    {
        return add(Entry { std::move(name), std::move(data), method, std::nullopt });
    }

    // Leaves the queue untouched, so it can be called again after more add() calls. With no
    // entries the result is just the 22-byte end record, with a count of 0 and a directory offset
    // of 0.
    std::string build() const
    {
        std::string archive;
        std::string directory;
        for (const Entry& entry : entries) {
            std::string packed = entry.method == Method::Deflated ? deflateRaw(entry.data) : entry.data;
            // The checksum covers the unpacked data, as the format requires, and stays that of the
            // real data when declaredSize gives a false size.
            std::uint32_t crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
            std::uint32_t size = entry.declaredSize.value_or(static_cast<std::uint32_t>(entry.data.size()));
            std::uint32_t packedSize = static_cast<std::uint32_t>(packed.size());
            std::string extra;
            // The real values must go into the extra field before size and packedSize are
            // overwritten with all ones. The order is fixed by the format: unpacked size first,
            // then packed size. With declaredSize 5 and UnpackedSize, the field carries 8 bytes
            // holding 5, while the header shows 0xffffffff and keeps the true packed size.
            if (entry.zip64 != Zip64::None) {
                put16(extra, 0x0001);
                put16(extra, entry.zip64 == Zip64::BothSizes ? 16 : 8);
                put64(extra, size);
                if (entry.zip64 == Zip64::BothSizes)
                    put64(extra, packedSize);
                size = 0xffffffffu;
                if (entry.zip64 == Zip64::BothSizes)
                    packedSize = 0xffffffffu;
            }
            std::uint16_t method = entry.method == Method::Stored ? 0 : entry.method == Method::Deflated ? 8 : 12;
            std::uint16_t version = entry.zip64 == Zip64::None ? 20 : 45;
            // Taken before the local header is written, because the directory must point at the
            // header's first byte. A stored entry named "a" with data "hi" takes 30 + 1 + 2 = 33
            // bytes, so a second entry gets offset 33.
            std::uint32_t offset = static_cast<std::uint32_t>(archive.size());

            put32(archive, 0x04034b50);
            put16(archive, version);
            put16(archive, entry.flags);
            put16(archive, method);
            put16(archive, 0);
            // A fixed DOS date, 1 January 1980, keeps the output independent of the clock.
            put16(archive, 0x21);
            put32(archive, crc);
            put32(archive, packedSize);
            put32(archive, size);
            put16(archive, static_cast<std::uint16_t>(entry.name.size()));
            put16(archive, static_cast<std::uint16_t>(extra.size()));
            archive += entry.name;
            archive += extra;
            archive += packed;

            put32(directory, 0x02014b50);
            put16(directory, version);
            put16(directory, version);
            put16(directory, entry.flags);
            put16(directory, method);
            put16(directory, 0);
            put16(directory, 0x21);
            put32(directory, crc);
            put32(directory, packedSize);
            put32(directory, size);
            put16(directory, static_cast<std::uint16_t>(entry.name.size()));
            put16(directory, static_cast<std::uint16_t>(extra.size()));
            put16(directory, 0);
            put16(directory, 0);
            put16(directory, 0);
            put32(directory, 0);
            put32(directory, offset);
            directory += entry.name;
            directory += extra;
        }
        std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
        archive += directory;
        put32(archive, 0x06054b50);
        put16(archive, 0);
        put16(archive, 0);
        put16(archive, static_cast<std::uint16_t>(entries.size()));
        put16(archive, static_cast<std::uint16_t>(entries.size()));
        put32(archive, static_cast<std::uint32_t>(directory.size()));
        put32(archive, directoryOffset);
        put16(archive, 0);
        return archive;
    }

    static std::string deflateRaw(const std::string& data) { return deflated(data, -15); }

    // `data` deflated with zlib's window bits: -15 a raw stream, 15 + 16 a gzip stream.
    static std::string deflated(const std::string& data, int windowBits)
    {
        z_stream stream {};
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
        // The single deflate() call with Z_FINISH needs room for the whole stream, so the buffer
        // starts at zlib's upper bound plus 32 bytes and is cut to total_out afterwards.
        std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    }

private:
    // Zip fields are little-endian, so the low byte goes first whatever the host's byte order;
    // put32 and put64 build on this. The signature 0x04034b50 comes out as 50 4b 03 04.
    static void put16(std::string& out, std::uint16_t value)
    {
        out += static_cast<char>(value & 0xff);
        out += static_cast<char>(value >> 8);
    }
    static void put32(std::string& out, std::uint32_t value)
    {
        put16(out, static_cast<std::uint16_t>(value & 0xffff));
        put16(out, static_cast<std::uint16_t>(value >> 16));
    }
    static void put64(std::string& out, std::uint64_t value)
    {
        put32(out, static_cast<std::uint32_t>(value & 0xffffffffu));
        put32(out, static_cast<std::uint32_t>(value >> 32));
    }

    std::vector<Entry> entries;
};
