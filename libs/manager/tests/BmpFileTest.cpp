/*
 * Checks reading and writing picture files, above all BMP. le32 and putLe32 access header fields
 * in raw bytes, and bmpFile builds small files by hand, so loading can be tested apart from the
 * saving code; ImageMagick serves as a second reference. Each test works in a TempDir and joins
 * names to dir.dir() with a plain +, which needs that string to end with a separator.
 */
#include "graphic/Bitmap.h"

#include "BitmapTestSupport.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::Rect;
using hx::test::readFile;
using hx::test::runTool;
using hx::test::TempDir;
using hx::test::writeFile;
using namespace bitmaptest;

// Each byte passes through uint8_t first, because a negative char would otherwise widen with its
// high bits set and spoil the other bytes. The caller must make sure that at + 3 lies inside the
// string.
uint32_t le32(std::string const& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16
        | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Overwrites four bytes that must already exist, lowest byte first; the string does not grow.
void putLe32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(v >> (8 * i));
}

// A BMP file: 40-byte header, rows as given (bottom-up when height > 0).
std::string bmpFile(int32_t width, int32_t height, uint16_t bits, std::string const& rows)
{
    // 14 bytes of file header and 40 of info header make 54, which is also where the pixels start.
    // Fields not set below, such as the compression at 30, stay zero. The caller must pad each row
    // to a multiple of 4 bytes.
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLe32(bytes, 2, uint32_t(54 + rows.size()));
    putLe32(bytes, 10, 54);
    putLe32(bytes, 14, 40);
    putLe32(bytes, 18, uint32_t(width));
    putLe32(bytes, 22, uint32_t(height));
    bytes[26] = 1;
    bytes[28] = char(bits);
    return bytes + rows;
}

TEST(BmpFile, SavedLayoutFollowsTheTransparencyFlag)
{
    TempDir dir;
    for (bool alpha : { false, true }) {
        Bitmap b(3, 2, alpha, false);
        paint(b);
        std::string const path = dir.dir() + "p.bmp";
        ASSERT_EQ(b.SaveBMPFile(path), hx::NoError);
        std::string const bytes = readFile(path);
        // Both layouts come to 54 + 2 * 12 bytes: a 24-bit row is 9 bytes plus 3 of padding, a
        // 32-bit row is 3 * 4. The size cannot tell them apart, so byte 28 is checked as well.
        ASSERT_EQ(bytes.size(), 78u) << alpha;
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(le32(bytes, 2), 78u);
        EXPECT_EQ(le32(bytes, 10), 54u);
        EXPECT_EQ(le32(bytes, 14), 40u);
        // A negative height marks rows stored from the top, so row 1 starts at 54 + 12.
        EXPECT_EQ(int32_t(le32(bytes, 22)), -2);
        EXPECT_EQ(bytes[28], alpha ? 32 : 24);
        EXPECT_EQ(le32(bytes, 34), 24u);
        if (alpha) {
            EXPECT_EQ(le32(bytes, 54 + 12), patternAt(0, 1)); // words as they lie in memory
        } else {
            EXPECT_EQ(bytes.substr(54 + 9, 3), std::string(3, '\0')); // padding of row 0
            EXPECT_EQ(uint8_t(bytes[54 + 12]), uint8_t(patternAt(0, 1))); // blue of (0, 1)
        }

        Bitmap back(Point {}, false);
        ASSERT_EQ(back.LoadBMPFile(path, 1, 1, false), hx::NoError);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(back.getPixel(x, y), alpha ? patternAt(x, y) : patternAt(x, y) & 0xFFFFFF);
    }
    Bitmap b(1, 1, false, 0u);
    EXPECT_EQ(b.SaveBMPFile(dir.dir() + "missing/p.bmp"), hx::hx_CouldNotWriteFile);
}

// Files made by ImageMagick load to exactly the colours ImageMagick itself reads from them.
TEST(BmpFile, ImageMagickFilesLoadPixelEqual)
{
    TempDir dir;
    struct Case {
        char const* make;
        char const* format;
        bool alpha;
    };
    // Widths 7 and 13 need 3 and 1 bytes of padding in 24-bit rows (21 to 24, 39 to 40), so a
    // wrong row length would shift the later rows.
    Case const cases[] = {
        { "convert -size 7x5 gradient:red-blue -type TrueColor", "BMP3:", false },
        { "convert -size 13x4 plasma:fractal -seed 3 -type TrueColor", "BMP3:", false },
        { "convert -size 6x3 gradient:#ff000080-#0000ffff -type TrueColorAlpha", "BMP:", true },
    };
    for (Case const& c : cases) {
        std::string const path = dir.dir() + "im.bmp";
        std::vector<std::string> make = hx::test::words(c.make);
        make.push_back(c.format + path);
        ASSERT_EQ(runTool(make).status, 0) << c.make;
        Bitmap b(Point {}, false);
        ASSERT_EQ(b.LoadBMPFile(path, 1, 1, true), hx::NoError) << c.make;
        hx::test::ToolResult const theirs = runTool({ "convert", path, "-depth", "8", "rgb:-" });
        ASSERT_EQ(theirs.status, 0);
        EXPECT_EQ(rgbBytes(b), theirs.out) << c.make;
        if (c.alpha) {
            // Their opacity, our transparency.
            hx::test::ToolResult const opacity
                = runTool({ "convert", path, "-alpha", "extract", "-depth", "8", "gray:-" });
            // There must be one opacity byte for each pixel, because the loop indexes both buffers
            // by i.
            ASSERT_EQ(opacity.out.size(), size_t(b.m_width * b.m_height));
            for (int i = 0; i < b.m_width * b.m_height; ++i)
                ASSERT_EQ(b.m_pixels[i] >> 24, 255u - uint8_t(opacity.out[size_t(i)])) << i;
        }
    }
}

TEST(BmpFile, BottomUpRowsAlignmentAndInvertedTransparency)
{
    TempDir dir;
    // 2 x 2, 24 bits, bottom-up: the first file row is the picture's bottom row.
    std::string rows;
    // The explicit length keeps the two padding zeros, where a plain literal would end. A pixel's
    // bytes run blue, green, red, so 11 12 13 in the top row loads as 0x00131211.
    rows += std::string("\x01\x02\x03\x04\x05\x06\0\0", 8); // bottom: (0,1) (1,1)
    rows += std::string("\x11\x12\x13\x14\x15\x16\0\0", 8); // top
    writeFile(dir.path() / "up.bmp", bmpFile(2, 2, 24, rows));
    Bitmap b(Point {}, false);
    ASSERT_EQ(b.LoadBMPFile(dir.dir() + "up.bmp", 1, 1, false), hx::NoError);
    EXPECT_EQ(b.getPixel(0, 0), 0x00131211u);
    EXPECT_EQ(b.getPixel(1, 1), 0x00060504u);

    // Saving and loading again gives the same picture.
    ASSERT_EQ(b.SaveBMPFile(dir.dir() + "again.bmp"), hx::NoError);
    // The file loaded above was bottom-up, while SaveBMPFile writes rows from the top, so equal
    // pictures cover both row orders.
    Bitmap again(Point {}, false);
    ASSERT_EQ(again.LoadBMPFile(dir.dir() + "again.bmp", 1, 1, false), hx::NoError);
    EXPECT_EQ(snapshot(again), snapshot(b));

    // 5 pixels wide with xAlign 4: 8 wide; the added pixels are cleared.
    writeFile(dir.path() / "five.bmp", bmpFile(5, -1, 24, std::string(16, '\x7F')));
    // xAlign 4 rounds the width 5 up to 8, and yAlign 3 rounds the height 1 up to 3. The 16th byte
    // of the row is padding but also 0x7F; taken for a pixel, it would make (5, 0) nonzero.
    ASSERT_EQ(b.LoadBMPFile(dir.dir() + "five.bmp", 4, 3, false), hx::NoError);
    EXPECT_EQ((Point { b.m_width, b.m_height }), (Point { 8, 3 }));
    EXPECT_EQ(b.getPixel(4, 0), 0x007F7F7Fu);
    EXPECT_EQ(b.getPixel(5, 0), 0u);
    EXPECT_EQ(b.getPixel(0, 2), 0u);

    // 32 bits: the file's top byte is opacity when invertTransparency is set.
    writeFile(dir.path() / "alpha.bmp", bmpFile(2, -1, 32, std::string("\x10\x20\x30\xFF\x40\x50\x60\x00", 8)));
    // The first pixel lies in the file as 0xFF302010. Inverting turns its top byte into 255 - 255
    // = 0; without the flag the word is kept as it is.
    ASSERT_EQ(b.LoadBMPFile(dir.dir() + "alpha.bmp", 1, 1, true), hx::NoError);
    EXPECT_EQ(b.getPixel(0, 0), 0x00302010u);
    EXPECT_EQ(b.getPixel(1, 0), 0xFF605040u);
    ASSERT_EQ(b.LoadBMPFile(dir.dir() + "alpha.bmp", 1, 1, false), hx::NoError);
    EXPECT_EQ(b.getPixel(0, 0), 0xFF302010u);
}

TEST(BmpFile, MalformedFilesAreRefused)
{
    TempDir dir;
    // Rows of 4 pixels are 12 bytes and need no padding, so the file has 54 + 36 = 90 bytes.
    std::string const good = bmpFile(4, 3, 24, std::string(36, '\x44'));
    auto with = [&](size_t at, uint32_t v) {
        std::string bytes = good;
        putLe32(bytes, at, v);
        return bytes;
    };
    struct Case {
        char const* name;
        std::string bytes;
        hx::ErrorID error;
    };
    std::string rle = good;
    rle[30] = 1;
    std::string palette = good;
    palette[28] = 8;
    std::string notBmp = good;
    notBmp[0] = 'P';
    // Some cases aim at the size arithmetic: INT_MIN has no positive counterpart in 32 bits, a
    // data offset of 60 leaves 30 of the 36 bytes needed, and a width of 100000 asks for 300000
    // bytes a row.
    Case const cases[] = {
        { "empty", "", hx::hx_WrongFormat },
        { "half a header", good.substr(0, 30), hx::hx_WrongFormat },
        { "headers only", good.substr(0, 54), hx::hx_WrongFormat },
        { "last row short", good.substr(0, good.size() - 1), hx::hx_WrongFormat },
        { "zero width", with(18, 0), hx::hx_WrongFormat },
        { "negative width", with(18, uint32_t(-4)), hx::hx_WrongFormat },
        { "zero height", with(22, 0), hx::hx_WrongFormat },
        { "lowest height", with(22, uint32_t(INT_MIN)), hx::hx_WrongFormat },
        { "huge", with(18, 100000), hx::hx_WrongFormat },
        { "beyond the size limit", with(18, 1 << 25), hx::hx_WrongFormat },
        { "offset inside the header", with(10, 20), hx::hx_WrongFormat },
        { "offset beyond the data", with(10, 60), hx::hx_WrongFormat },
        { "short info header", with(14, 12), hx::hx_WrongFormat },
        { "run-length coded", rle, hx::hx_WrongFormat },
        { "palette", palette, hx::hx_WrongFormat },
        { "not a bitmap", notBmp, hx::hx_WrongFormat },
    };
    for (Case const& c : cases) {
        writeFile(dir.path() / "bad.bmp", c.bytes);
        // Filled beforehand, so that a refused load can be seen to leave size and pixels as they
        // were.
        Bitmap b(2, 2, false, 0x00ABCDEFu);
        EXPECT_EQ(b.LoadBMPFile(dir.dir() + "bad.bmp", 1, 1, false), c.error) << c.name;
        EXPECT_EQ(snapshot(b), std::vector<uint32_t>(4, 0x00ABCDEFu)) << c.name; // refused before sizing
    }
    Bitmap b(Point {}, false);
    EXPECT_EQ(b.LoadBMPFile(dir.dir() + "none.bmp", 1, 1, false), hx::hx_CouldNotOpenFile);
    // Large dimensions that the file does not back are refused without allocating them.
    writeFile(dir.path() / "big.bmp", bmpFile(8000, 8000, 32, std::string(64, '\0')));
    // The header asks for 8000 * 8000 * 4 = 256,000,000 bytes, and the file has 64.
    EXPECT_EQ(b.LoadBMPFile(dir.dir() + "big.bmp", 1, 1, false), hx::hx_WrongFormat);
}

TEST(BitmapFile, EndingChoosesTheFormat)
{
    TempDir dir;
    Bitmap picture(3, 2, false, 0x00336699u);
    ASSERT_EQ(picture.SaveBMPFile(dir.dir() + "a.bmp"), hx::NoError);
    ASSERT_EQ(picture.SaveTrueColorPNGFile(dir.dir() + "a.png"), hx::NoError);
    ASSERT_EQ(picture.SaveJPGFile(dir.dir() + "a.jpg"), hx::NoError);
    std::string const bmp = readFile(dir.path() / "a.bmp");
    // BMP is the fallback: an unknown ending and a name without one are both read as BMP. The case
    // of the letters in an ending does not matter.
    writeFile(dir.path() / "b.gif", bmp);
    writeFile(dir.path() / "noending", bmp);
    writeFile(dir.path() / "c.BmP", bmp);
    writeFile(dir.path() / "d.Jpeg", readFile(dir.path() / "a.jpg"));
    writeFile(dir.path() / "e.PNG", readFile(dir.path() / "a.png"));
    writeFile(dir.path() / "f.png", bmp); // a BMP under a PNG ending is read as PNG: refused
    for (char const* name : { "a.bmp", "b.gif", "noending", "c.BmP", "d.Jpeg", "e.PNG", "a.png", "a.jpg" }) {
        // A constructor cannot return an error code, so a null m_pixels is the sign of failure;
        // LoadFile below also gives the reason.
        Bitmap b(dir.dir() + name, 1, 1, false);
        ASSERT_NE(b.m_pixels, nullptr) << name;
        EXPECT_EQ((Point { b.m_width, b.m_height }), (Point { 3, 2 })) << name;
        // JPEG is lossy, so the colour is compared with a tolerance.
        EXPECT_LT(hx::RGBQUAD::RgbSquareDistance(b.getPixel(1, 1), 0x00336699u), 30u) << name;
    }
    Bitmap wrong(Point {}, false);
    EXPECT_EQ(wrong.LoadFile(dir.dir() + "f.png", 1, 1, false), hx::hx_WrongFormat);
    Bitmap missing(dir.dir() + "none.png", 1, 1, false);
    EXPECT_EQ(missing.m_pixels, nullptr);
    EXPECT_EQ(missing.GetClipping().NumRects(), 0);
}

TEST(BitmapFile, PictureWithMaskTakesTheMaskRedAsTransparency)
{
    TempDir dir;
    Bitmap picture(4, 3, false, 0x00102030u);
    picture.SaveBMPFile(dir.dir() + "picture.bmp");
    // One column narrower and one row taller than the picture, so picture column 3 has no mask
    // pixel and mask row 3 goes unused.
    Bitmap mask(3, 4, false, 0x00800000u); // red 0x80
    mask.FillRect(Rect { 0, 0, 1, 1 }, 0x00FF0000u);
    mask.SaveBMPFile(dir.dir() + "mask.bmp");

    Bitmap combined(dir.dir() + "picture.bmp", dir.dir() + "mask.bmp", 1, 1, false);
    EXPECT_TRUE(combined.m_hasAlpha);
    // The red byte of the mask becomes the top byte: 0xFF here, 0x80 in the rest of the mask, and
    // 0 where the mask does not reach.
    EXPECT_EQ(combined.getPixel(0, 0), 0xFF102030u);
    EXPECT_EQ(combined.getPixel(2, 2), 0x80102030u);
    EXPECT_EQ(combined.getPixel(3, 0), 0x00102030u); // beyond the mask's width

    // Inversion also applies where the mask does not reach: those pixels go from 0 to 0xFF, while
    // red 0xFF goes to 0.
    Bitmap inverted(dir.dir() + "picture.bmp", dir.dir() + "mask.bmp", 1, 1, true);
    EXPECT_EQ(inverted.getPixel(0, 0), 0x00102030u);
    EXPECT_EQ(inverted.getPixel(3, 0), 0xFF102030u);

    Bitmap noMask(dir.dir() + "picture.bmp", "", 1, 1, true);
    EXPECT_EQ(noMask.getPixel(1, 1), 0xFF102030u);
    Bitmap none("", dir.dir() + "mask.bmp", 1, 1, true);
    EXPECT_EQ(none.m_pixels, nullptr);
    // The flag is set even without a loaded picture, so it does not tell whether a buffer exists.
    EXPECT_TRUE(none.m_hasAlpha);
}

} // namespace
