/*
 * Sends pictures from memory to disk and back through stage::Image and compares pixels, exactly
 * for PNG and within a tolerance for JPEG. Unusable files must give a false result together with a
 * message. Pixels are compared as numbers with red in the top byte and alpha in the lowest. Each
 * test works in a scratch folder of its own, which disappears when the test ends.
 */
#include "TestPictures.h"

#include "stage/Image.h"

#include <gtest/gtest.h>

#include <fstream>

using rendertest::hex;
using rendertest::near;

namespace {

TEST(ImageTests, PngAndJpegDecodeToRgbaWithTheirOwnSize)
{
    rendertest::ScratchFolder scratch;
    const stage::Image source = rendertest::quadrantPicture(40, 30);
    rendertest::writePicture(source, scratch.file("q.png"));
    rendertest::writePicture(source, scratch.file("q.jpg"));

    std::string error;
    auto png = stage::Image::load(scratch.file("q.png"), &error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->getWidth(), 40);
    EXPECT_EQ(png->getHeight(), 30);
    // PNG is lossless, alpha included; rows run from the top.
    EXPECT_EQ(png->pixelAt(0, 0), 0xff0000ffu);
    EXPECT_EQ(png->pixelAt(39, 0), 0x00ff00ffu);
    EXPECT_EQ(png->pixelAt(0, 29), 0x0000ffffu);
    EXPECT_EQ(png->pixelAt(39, 29), 0xffffff80u);

    auto jpeg = stage::Image::load(scratch.file("q.jpg"), &error);
    ASSERT_TRUE(jpeg) << error;
    EXPECT_EQ(jpeg->getWidth(), 40);
    EXPECT_EQ(jpeg->getHeight(), 30);
    // JPEG is lossy, so each channel may be off by 24, and the points lie well inside their
    // quarters: the colours change at x = 20 and y = 15, where compression blurs them. The
    // half-transparent quarter is not probed because JPEG stores no alpha.
    EXPECT_TRUE(near(jpeg->pixelAt(5, 5), 0xff0000ffu, 24)) << hex(jpeg->pixelAt(5, 5));
    EXPECT_TRUE(near(jpeg->pixelAt(34, 5), 0x00ff00ffu, 24)) << hex(jpeg->pixelAt(34, 5));
    EXPECT_TRUE(near(jpeg->pixelAt(5, 25), 0x0000ffffu, 24)) << hex(jpeg->pixelAt(5, 25));
}

TEST(ImageTests, BadFilesAreRefusedWithAReason)
{
    rendertest::ScratchFolder scratch;
    {
        std::ofstream(scratch.file("text.png")) << "this is not a picture";
        // A stream that is opened and destroyed in the same statement leaves a file of zero bytes.
        std::ofstream(scratch.file("empty.png"));
        // A real PNG signature and header that claims a 100000 x 100000 picture.
        const unsigned char bomb[]
            = { 0x89, 'P',  'N',  'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                1,    0x86, 0xa0, 0,   1,    0x86, 0xa0, 8,    6, 0, 0, 0,  0,   0,   0,   0 };
        std::ofstream(scratch.file("bomb.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bomb), sizeof bomb);
        // The first half of a good PNG.
        rendertest::writePicture(rendertest::quadrantPicture(64, 64), scratch.file("whole.png"));
        std::ifstream whole(scratch.file("whole.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        std::ofstream(scratch.file("cut.png"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    }
    for (const char* name : { "missing.png", "text.png", "empty.png", "bomb.png", "cut.png" }) {
        // The message starts out empty for each file, so one left by an earlier name cannot
        // satisfy the check.
        std::string error;
        EXPECT_FALSE(stage::Image::load(scratch.file(name), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(ImageTests, SavedPngReadsBackExactly)
{
    rendertest::ScratchFolder scratch;
    stage::Image image(3, 2, 0x11223344);
    // Row 1 of a picture 3 wide starts at pixel 3, so (1, 1) is pixel 4 and its red byte is at
    // offset 16. One odd pixel makes a flipped or shifted result differ from the source.
    image.getPixels()[4 * 4 + 0] = 0xaa; // pixel (1, 1) red
    ASSERT_TRUE(image.savePng(scratch.file("out.png")));
    auto back = stage::Image::load(scratch.file("out.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPixels(), image.getPixels());
    EXPECT_FALSE(stage::Image().savePng(scratch.file("nothing.png")));
    EXPECT_FALSE(image.savePng(scratch.file("no/such/folder/out.png")));
}

} // namespace
