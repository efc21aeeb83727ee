#include "graphic/Bitmap.h"

#include "BitmapTestSupport.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::test::readFile;
using hx::test::runTool;
using hx::test::TempDir;
using hx::test::writeFile;
using namespace bitmaptest;

// A smooth picture that JPEG keeps well.
void paintSmooth(Bitmap& b)
{
    for (int y = 0; y < b.m_height; ++y)
        for (int x = 0; x < b.m_width; ++x)
            b.row(y)[x] = uint32_t(x * 255 / b.m_width) << 16 | uint32_t(y * 255 / b.m_height) << 8 | 0x60u;
}

TEST(JpegFile, OursDecodeWithDjpegAndReadBack)
{
    TempDir dir;
    Bitmap b(61, 35, true, false);
    paintSmooth(b);
    ASSERT_EQ(b.SaveJPGFile(dir.dir() + "ours.jpg"), hx::NoError);
    hx::test::ToolResult const ppm = runTool({ "djpeg", "-pnm", dir.dir() + "ours.jpg" });
    ASSERT_EQ(ppm.status, 0);
    EXPECT_EQ(ppm.out.substr(0, 9), "P6\n61 35\n");

    Bitmap back(Point {}, true);
    ASSERT_EQ(back.LoadJPGFile(dir.dir() + "ours.jpg"), hx::NoError);
    EXPECT_FALSE(back.m_hasAlpha);
    EXPECT_EQ((Point { back.m_width, back.m_height }), (Point { 61, 35 }));
    // The same library decodes: djpeg's pixels are ours.
    EXPECT_EQ(ppm.out.substr(ppm.out.size() - size_t(61 * 35 * 3)), rgbBytes(back));
    EXPECT_GT(back.ComputePSNR(b), 30.0f);
    EXPECT_EQ(back.getPixel(5, 5) >> 24, 0u);

    // The library's default settings: the same bytes as its own command-line encoder writes.
    hx::test::ToolResult const cjpeg = runTool({ "cjpeg" }, { .input = "P6\n61 35\n255\n" + rgbBytes(b) });
    ASSERT_EQ(cjpeg.status, 0);
    EXPECT_EQ(cjpeg.out, readFile(dir.path() / "ours.jpg"));
}

TEST(JpegFile, ImageMagickFilesLoadLikeImageMagickReadsThem)
{
    TempDir dir;
    char const* const makes[] = {
        "-size 40x24 gradient:red-blue -quality 90", "-size 33x17 plasma:fractal -seed 4 -quality 60",
        "-size 16x16 gradient:white-black -colorspace Gray", // a grey picture comes out as RGB
    };
    for (char const* make : makes) {
        std::string const path = dir.dir() + "im.jpg";
        std::vector<std::string> convert = hx::test::words(std::string("convert ") + make);
        convert.push_back(path);
        ASSERT_EQ(runTool(convert).status, 0) << make;
        Bitmap b(Point {}, false);
        ASSERT_EQ(b.LoadJPGFile(path), hx::NoError) << make;
        std::string const theirs = runTool({ "convert", path, "-depth", "8", "rgb:-" }).out;
        ASSERT_EQ(theirs.size(), size_t(b.m_width * b.m_height * 3)) << make;
        // Both decode with libjpeg's defaults; allow the odd rounding step in a colour conversion.
        std::string const ours = rgbBytes(b);
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int(uint8_t(ours[i])) - int(uint8_t(theirs[i]))));
        EXPECT_LE(worst, 1) << make;
    }
}

TEST(JpegFile, DamagedAndTruncatedFilesAreErrorsNotExits)
{
    TempDir dir;
    Bitmap b(48, 40, false, false);
    paintSmooth(b);
    ASSERT_EQ(b.SaveJPGFile(dir.dir() + "good.jpg"), hx::NoError);
    std::string const good = readFile(dir.path() / "good.jpg");
    ASSERT_GT(good.size(), 300u);

    // Cut anywhere before the end-of-image marker: an error result, and the process goes on.
    for (size_t cut = 0; cut + 2 < good.size(); cut += 7) {
        writeFile(dir.path() / "cut.jpg", good.substr(0, cut));
        Bitmap c(Point {}, false);
        EXPECT_NE(c.LoadJPGFile(dir.dir() + "cut.jpg"), hx::NoError) << cut;
    }
    // Damaged markers and tables: never a crash or an exit; a damaged header is an error.
    std::string notJpeg = good;
    notJpeg[0] = 0;
    writeFile(dir.path() / "bad.jpg", notJpeg);
    Bitmap c(Point {}, false);
    EXPECT_EQ(c.LoadJPGFile(dir.dir() + "bad.jpg"), hx::hx_WrongFormat);
    for (size_t at = 2; at < 200; ++at) {
        std::string bad = good;
        bad[at] = char(bad[at] ^ 0xA5);
        writeFile(dir.path() / "bad.jpg", bad);
        Bitmap d(Point {}, false);
        d.LoadJPGFile(dir.dir() + "bad.jpg");
    }
    writeFile(dir.path() / "empty.jpg", "");
    EXPECT_NE(c.LoadJPGFile(dir.dir() + "empty.jpg"), hx::NoError);
    EXPECT_EQ(c.LoadJPGFile(dir.dir() + "none.jpg"), hx::hx_CouldNotOpenFile);
}

TEST(JpegFile, WritingFailuresAreReported)
{
    TempDir dir;
    Bitmap empty(Point {}, false);
    EXPECT_EQ(empty.SaveJPGFile(dir.dir() + "empty.jpg"), hx::hx_CouldNotWriteFile);
    Bitmap b(8, 8, false, 0u);
    EXPECT_EQ(b.SaveJPGFile(dir.dir() + "missing/x.jpg"), hx::hx_CouldNotWriteFile);
    // A full device: the adapter's failed writes surface as an error.
    if (std::filesystem::exists("/dev/full")) {
        Bitmap big(400, 400, false, false);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                big.row(y)[x] = patternAt(x, y);
        EXPECT_EQ(big.SaveJPGFile("/dev/full"), hx::hx_CouldNotWriteFile);
    }
}

} // namespace
