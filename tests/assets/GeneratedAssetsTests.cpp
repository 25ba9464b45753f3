// Every file the manifest names, as the default build produced it: present, decodable, of the
// declared size, and readable by the formats' own rules.
#include "AssetTestSupport.h"
#include "Generator.h"
#include "MapPath.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <rapidjson/document.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using assettest::assetPath;
using assettest::manifest;

namespace {

// A file that cannot be opened gives an empty string; callers check for that or fail on parsing
// it.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// `manager` must stay the first member: the error handler receives a pointer to it and casts that
// back to the whole JpegFailure to reach `jump`.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Decodes the whole JPEG; false when it is not one.
bool jpegDecodes(const std::string& path, int& width, int& height)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info {};
    JpegFailure failure {};
    info.err = jpeg_std_error(&failure.manager);
    // libjpeg's own error_exit ends the process, and a replacement must not return to the library.
    // Jumping out turns a broken picture into a `false` for the test.
    failure.manager.error_exit
        = [](j_common_ptr common) { std::longjmp(reinterpret_cast<JpegFailure*>(common->err)->jump, 1); };
    // Keeps libjpeg's messages off standard error; the caller reports the failure with the asset's
    // name.
    failure.manager.output_message = [](j_common_ptr) {};
    // setjmp returns 0 when the jump is armed and 1 when an error comes back through it. It stands
    // before the first decoder call that can fail, and `info` starts zeroed so that destroying it
    // is valid even if creation did not finish.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output width and component count are set by jpeg_start_decompress, so the row cannot be
    // sized earlier.
    std::vector<unsigned char> row(size_t(info.output_width) * size_t(info.output_components));
    // The pixels are thrown away, but each row must be read: jpeg_finish_decompress treats unread
    // rows as an error.
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = { row.data() };
        jpeg_read_scanlines(&info, rows, 1);
    }
    width = int(info.output_width);
    height = int(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

// Walks an MP3 file frame by frame (MPEG-1 layer III); returns the play time in seconds, or a
// negative number when the frames do not chain from the first byte to the last.
double mp3Seconds(const std::string& bytes, int& sampleRate)
{
    // Bit rates in kbit/s by the header's four-bit index. The zeros at both ends, like the last
    // sample rate, mark values that the walk refuses.
    static const int bitrates[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static const int rates[4] = { 44100, 48000, 32000, 0 };
    size_t at = 0;
    int frames = 0;
    while (at + 4 <= bytes.size()) {
        auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        // The mask leaves out the lowest bit, which only tells whether a checksum follows, so both
        // 0xfa and 0xfb pass.
        if (b(0) != 0xff || (b(1) & 0xfe) != 0xfa) // sync, MPEG-1, layer III
            return -1;
        int bitrate = bitrates[b(2) >> 4];
        sampleRate = rates[(b(2) >> 2) & 3];
        if (!bitrate || !sampleRate)
            return -1;
        // Whole bytes of one frame plus its padding bit: 128 kbit/s at 44100 Hz gives 144 * 128000
        // / 44100 = 417, or 418 with padding.
        size_t length = size_t(144 * bitrate * 1000 / sampleRate + ((b(2) >> 1) & 1));
        at += length;
        ++frames;
    }
    // A last frame that is cut short carries `at` past the end, and one to three stray bytes leave
    // it before the end; both fail here, as does an empty file.
    if (at != bytes.size() || frames == 0)
        return -1;
    // Each frame of this format holds 1152 samples, so 38 frames at 44100 Hz last about 0.99
    // seconds. The rate is that of the last frame.
    return frames * 1152.0 / sampleRate;
}

// Splits at white space, so a value containing a space would be cut, and quotes stay part of the
// value. "char id=48 x=2" gives id=48 and x=2.
std::map<std::string, std::string> fields(const std::string& line)
{
    std::map<std::string, std::string> out;
    std::istringstream in(line);
    std::string token;
    in >> token; // the line's tag
    while (in >> token) {
        size_t eq = token.find('=');
        if (eq != std::string::npos)
            out[token.substr(0, eq)] = token.substr(eq + 1);
    }
    return out;
}

} // namespace

TEST(GeneratedAssetsTests, EveryManifestPictureDecodesWithItsDeclaredSize)
{
    ASSERT_FALSE(manifest().empty());
    int pictures = 0;
    for (const auto& entry : manifest()) {
        std::string path = assetPath(entry.name);
        if (assetgen::isContent(entry)) {
            // The packs bring it; a file of that name here would hide the pack's own.
            EXPECT_FALSE(std::ifstream(path).good()) << entry.name << " is drawn although the packs bring it";
            continue;
        }
        if (entry.kind == "picture") {
            cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
            // On failure cairo returns a surface in an error state instead of null, so the status
            // has to be asked for before the sizes mean anything.
            ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS) << entry.name << " does not decode as PNG";
            EXPECT_EQ(cairo_image_surface_get_width(surface), entry.width) << entry.name;
            EXPECT_EQ(cairo_image_surface_get_height(surface), entry.height) << entry.name;
            cairo_surface_destroy(surface);
            ++pictures;
        } else if (entry.kind == "jpeg") {
            int w = 0, h = 0;
            ASSERT_TRUE(jpegDecodes(path, w, h)) << entry.name << " does not decode as JPEG";
            EXPECT_EQ(w, entry.width) << entry.name;
            EXPECT_EQ(h, entry.height) << entry.name;
            ++pictures;
        }
    }
    // Without this, a manifest that names no drawn pictures would pass with nothing decoded.
    EXPECT_GT(pictures, 0);
}

TEST(GeneratedAssetsTests, SoundsAreWholeMp3StreamsOfAPlausibleLength)
{
    int sounds = 0;
    for (const auto& entry : manifest()) {
        if (entry.kind != "sound")
            continue;
        ++sounds;
        std::string bytes = readFile(assetPath(entry.name));
        ASSERT_FALSE(bytes.empty()) << entry.name;
        // A tag would also break the frame walk below; the separate check names the cause.
        EXPECT_NE(bytes.compare(0, 3, "ID3"), 0) << entry.name << " carries a tag";
        int rate = 0;
        double seconds = mp3Seconds(bytes, rate);
        // Also catches the -1 of a broken stream. One frame at 44100 Hz lasts about 0.026 seconds,
        // so at least two are needed.
        EXPECT_GT(seconds, 0.04) << entry.name;
        EXPECT_LT(seconds, 3.0) << entry.name << ": effects are short";
        EXPECT_EQ(rate, 44100) << entry.name;
    }
    // The count is exact, so adding a sound to the manifest or removing one means changing this
    // number too.
    EXPECT_EQ(sounds, 3);
}

TEST(GeneratedAssetsTests, BitmapFontDescribesDigitsInsideItsPage)
{
    for (const auto& entry : manifest()) {
        if (entry.kind != "font")
            continue;
        std::istringstream in(readFile(assetPath(entry.name)));
        std::string line, pageFile;
        // declaredCount starts at -1, which no map size equals, so a font without a "chars" line
        // fails instead of matching an empty map.
        int scaleW = 0, scaleH = 0, lineHeight = 0, declaredCount = -1;
        std::map<int, std::map<std::string, std::string>> chars;
        while (std::getline(in, line)) {
            auto f = fields(line);
            // The space after each tag matters: without it "char" would also match the "chars"
            // line.
            if (line.rfind("common ", 0) == 0) {
                scaleW = std::stoi(f["scaleW"]);
                scaleH = std::stoi(f["scaleH"]);
                lineHeight = std::stoi(f["lineHeight"]);
                EXPECT_EQ(f["pages"], "1");
            } else if (line.rfind("page ", 0) == 0) {
                pageFile = f["file"];
                // Two characters are the least that a quoted name can have; the substr below
                // relies on it.
                ASSERT_GE(pageFile.size(), 2u);
                pageFile = pageFile.substr(1, pageFile.size() - 2); // quoted
            } else if (line.rfind("chars ", 0) == 0) {
                declaredCount = std::stoi(f["count"]);
            } else if (line.rfind("char ", 0) == 0) {
                chars[std::stoi(f["id"])] = f;
            }
        }
        // Characters are keyed by id, so a repeated id makes the map smaller than the declared
        // count and fails here.
        EXPECT_EQ(declaredCount, int(chars.size())) << entry.name;
        EXPECT_GT(lineHeight, 0);
        // The page is measured from the picture itself, so a font description that no longer fits
        // its picture is noticed.
        assettest::Size page = assettest::pngSize(pageFile);
        EXPECT_EQ(page.w, scaleW) << "page " << pageFile;
        EXPECT_EQ(page.h, scaleH) << "page " << pageFile;
        for (char digit = '0'; digit <= '9'; ++digit) {
            // The ids are character codes, '0' being 48, so the digit serves as the key. It is
            // looked up with count first because operator[] would insert an empty entry for a
            // missing one.
            ASSERT_TRUE(chars.count(digit)) << "digit " << digit << " missing from " << entry.name;
            auto& c = chars[digit];
            int x = std::stoi(c["x"]), y = std::stoi(c["y"]), w = std::stoi(c["width"]), h = std::stoi(c["height"]);
            EXPECT_GT(w, 0) << digit;
            // A glyph lower than a third of the line would be a sliver rather than a legible
            // digit.
            EXPECT_GT(h, lineHeight / 3) << digit;
            EXPECT_LE(x + w, scaleW) << digit;
            EXPECT_LE(y + h, scaleH) << digit;
            EXPECT_GT(std::stoi(c["xadvance"]), 0) << digit;
        }
    }
}

TEST(GeneratedAssetsTests, MapLayoutHoldsFortySeparateButtonsInsideTheChapterPicture)
{
    std::string text = readFile(assetPath("mapButtonCoordinate.json"));
    rapidjson::Document document;
    document.Parse(text.c_str());
    ASSERT_FALSE(document.HasParseError());
    ASSERT_TRUE(document.IsObject());
    ASSERT_TRUE(document.HasMember("button_coordinate"));
    const auto& list = document["button_coordinate"];
    ASSERT_TRUE(list.IsArray());
    ASSERT_EQ(list.Size(), 40u);

    assettest::Size map = assettest::pngSize("view_chapter_map_0.png");
    // The buttons are taken as round, so the width alone stands for their size.
    double small = assettest::pngSize("button_green_small.png").w;
    double big = assettest::pngSize("button_green_big.png").w;
    ASSERT_GT(map.h, 0);
    std::vector<std::pair<int, int>> points;
    for (const auto& item : list.GetArray()) {
        ASSERT_TRUE(item.IsObject());
        ASSERT_TRUE(item.HasMember("x_point") && item["x_point"].IsInt());
        ASSERT_TRUE(item.HasMember("y_point") && item["y_point"].IsInt());
        points.emplace_back(item["x_point"].GetInt(), item["y_point"].GetInt());
    }
    for (size_t i = 0; i < points.size(); ++i) {
        // The first button is the big one, the other 39 are small; half the width is the reach
        // from the centre to each side.
        double half = (i == 0 ? big : small) / 2;
        EXPECT_GE(points[i].first - half, 0) << "button " << i;
        EXPECT_LE(points[i].first + half, map.w) << "button " << i;
        EXPECT_GE(points[i].second - half, 0) << "button " << i;
        // Buttons stay below the chapter's package.
        EXPECT_LT(points[i].second + half, assetgen::mapPackageY - 60) << "button " << i;
        if (i > 0) {
            // The rise is strict: two buttons at the same height fail even when they stand far
            // apart.
            EXPECT_GT(points[i].second, points[i - 1].second) << "the path climbs, question " << i + 1;
        }
        for (size_t j = 0; j < i; ++j) {
            double gap = std::hypot(points[i].first - points[j].first, points[i].second - points[j].second);
            // Two round buttons clear each other when their centres are at least the sum of both
            // radii apart. Since j < i, at least one of the pair is small: widths of 100 and 60
            // would need 50 + 30 = 80, and two small ones 60.
            double need = (i == 0 || j == 0 ? big : small) / 2 + small / 2;
            EXPECT_GE(gap, need) << "buttons " << j << " and " << i << " overlap";
        }
    }
    // The first question stands at the bottom, the last near the top, so a chapter reads upwards.
    EXPECT_LT(points.front().second, 200);
    EXPECT_GT(points.back().second, 1600);
}
