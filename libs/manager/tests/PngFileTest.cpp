#include "graphic/Bitmap.h"
#include "graphic/PngImage.h"

#include "BitmapTestSupport.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using hx::Bitmap;
using hx::IDAT;
using hx::IHDR;
using hx::PngBitmap;
using hx::Point;
using hx::Rect;
using hx::test::readFile;
using hx::test::runTool;
using hx::test::TempDir;
using hx::test::writeFile;
using namespace bitmaptest;

std::string chunk(std::string const& type, std::string const& payload)
{
    std::string out;
    uint32_t const n = uint32_t(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(n >> shift);
    out += type + payload;
    uLong crc = crc32(0, reinterpret_cast<Bytef const*>(type.data()), 4);
    if (!payload.empty())
        crc = crc32(crc, reinterpret_cast<Bytef const*>(payload.data()), uInt(payload.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(crc >> shift);
    return out;
}

std::string header(uint32_t w, uint32_t h, uint8_t colortype, uint8_t interlace = 0)
{
    std::string p;
    for (uint32_t v : { w, h })
        for (int shift = 24; shift >= 0; shift -= 8)
            p += char(v >> shift);
    p += char(8);
    p += char(colortype);
    p += std::string(2, '\0');
    p += char(interlace);
    return chunk("IHDR", p);
}

std::string zlibOf(std::string const& raw)
{
    uLongf n = compressBound(uLong(raw.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<Bytef const*>(raw.data()), uLong(raw.size()));
    out.resize(n);
    return out;
}

std::string const cSignature("\x89PNG\r\n\x1A\n", 8);
std::string const cEnd = chunk("IEND", "");

// A 2 x 2 truecolour picture: red, green / blue, white.
std::string const cRaw2x2 = std::string("\0\xFF\0\0\0\xFF\0", 7) + std::string("\0\0\0\xFF\xFF\xFF\xFF", 7);

hx::mem::MemoryAtomList listOf(std::string const& bytes)
{
    return hx::mem::MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

TEST(PngStream, WrittenStreamHasSignatureHeaderDataAndEnd)
{
    PngBitmap png;
    SmartPtr<IHDR> h(new IHDR());
    h->width = 2;
    h->height = 2;
    h->depth = 8;
    h->colortype = hx::PNG_COLORTYPE_RGB;
    SmartPtr<IDAT> data(new IDAT());
    data->image.push_back(cRaw2x2.data(), uint32_t(cRaw2x2.size()));
    png.chunks = { h, data };
    hx::mem::MemoryAtomList out;
    png.serialize(out);
    std::string bytes(out.size(), '\0');
    out.copy(bytes.data());
    EXPECT_EQ(bytes.substr(0, 8), cSignature);
    EXPECT_EQ(bytes.substr(8, 25), header(2, 2, 2));
    EXPECT_EQ(bytes.substr(bytes.size() - 12), cEnd);
    EXPECT_EQ(bytes.substr(37, 4), "IDAT");

    // Reading it back gives the raw rows; the compressed data is a finished zlib stream.
    std::string const payload = bytes.substr(41, bytes.size() - 41 - 4 - 12);
    std::string raw(cRaw2x2.size() + 1, '\0');
    uLongf n = uLongf(raw.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &n, reinterpret_cast<Bytef const*>(payload.data()),
                  uLong(payload.size())),
        Z_OK);
    EXPECT_EQ(raw.substr(0, n), cRaw2x2);

    PngBitmap back;
    hx::mem::MemoryAtomList in = listOf(bytes);
    back.deserialize(in);
    EXPECT_EQ(back.error, hx::NoError);
    ASSERT_EQ(back.chunks.size(), 3u); // IHDR, IDAT, IEND
    IDAT* const image = back.find<IDAT>("IDAT");
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->compressed);
    std::string rows(image->image.size(), '\0');
    image->image.copy(rows.data());
    EXPECT_EQ(rows, cRaw2x2);

    PngBitmap again;
    hx::mem::MemoryAtomList in2 = listOf(bytes);
    again.deserialize(in2);
    EXPECT_TRUE(back.equals(again));
    again.chunks.push_back(SmartPtr<hx::PngChunk>(new hx::IEND()));
    EXPECT_FALSE(back.equals(again));
}

TEST(PngStream, ImageDataChunksAreFoldedAndOtherChunksKept)
{
    std::string const z = zlibOf(cRaw2x2);
    std::string const text = chunk("tEXt", std::string("a\0b", 3));
    std::string const stream = cSignature + header(2, 2, 2) + text + chunk("IDAT", z.substr(0, 3))
        + chunk("IDAT", z.substr(3, 5)) + chunk("IDAT", z.substr(8)) + cEnd;
    PngBitmap png;
    hx::mem::MemoryAtomList in = listOf(stream);
    png.deserialize(in);
    EXPECT_EQ(png.error, hx::NoError);
    ASSERT_EQ(png.chunks.size(), 4u); // IHDR, tEXt, IDAT, IEND
    IDAT* const image = png.find<IDAT>("IDAT");
    std::string rows(image->image.size(), '\0');
    image->image.copy(rows.data());
    EXPECT_EQ(rows, cRaw2x2);

    // Written back, the unknown chunk is unchanged.
    png.writeEnd = false; // the IEND read is in the list already
    hx::mem::MemoryAtomList out;
    png.serialize(out);
    std::string bytes(out.size(), '\0');
    out.copy(bytes.data());
    EXPECT_NE(bytes.find(text), std::string::npos);
}

TEST(PngStream, DamagedChunkStopsTheReading)
{
    std::string damaged = chunk("tEXt", "abc");
    damaged[9] ^= 1;
    std::string const stream = cSignature + header(2, 2, 2) + damaged + chunk("IDAT", zlibOf(cRaw2x2)) + cEnd;
    PngBitmap png;
    hx::mem::MemoryAtomList in = listOf(stream);
    png.deserialize(in);
    EXPECT_EQ(png.error, hx::dl_ContentMismatch);
    ASSERT_EQ(png.chunks.size(), 2u);
    EXPECT_EQ(png.chunks.back()->typeName(), "tEXt");

    // Transparency before any header has no colour type to be read with.
    std::string const early = cSignature + chunk("tRNS", "x") + header(2, 2, 2);
    hx::mem::MemoryAtomList in2 = listOf(early);
    png.deserialize(in2);
    EXPECT_EQ(png.error, hx::hx_WrongFormat);
}

TEST(PngScanline, SizesAndDecoding)
{
    EXPECT_EQ(IDAT::getScanLineSize(10, hx::PNG_COLORTYPE_RGB, 8), 31u);
    EXPECT_EQ(IDAT::getScanLineSize(10, hx::PNG_COLORTYPE_PALETTE, 8), 11u);
    EXPECT_EQ(IDAT::getScanLineSize(3, hx::PNG_COLORTYPE_RGB_ALPHA, 16), 25u);

    hx::PLTE palette;
    palette.count = 3;
    palette.palette[2] = { 0x10, 0x20, 0x30 };
    unsigned values[3] = { 7, 7, 7 };
    unsigned char const indexed[] = { 0, 2, 2, 0 };
    EXPECT_EQ(IDAT::copyScanline(values, indexed, 3, hx::PNG_COLORTYPE_PALETTE, 8, &palette), hx::NoError);
    EXPECT_EQ(values[0], 0x102030u);

    struct Case {
        char const* name;
        unsigned char row[4];
        hx::PNG_COLORTYPE colortype;
        unsigned depth;
        bool withPalette;
        hx::ErrorID error;
    };
    Case const cases[] = {
        { "filter Sub", { 1, 0, 0, 0 }, hx::PNG_COLORTYPE_PALETTE, 8, true, hx::hx_NotSupportedFormat },
        { "depth 4", { 0, 0, 0, 0 }, hx::PNG_COLORTYPE_PALETTE, 4, true, hx::hx_NotSupportedFormat },
        { "grey", { 0, 0, 0, 0 }, hx::PNG_COLORTYPE_GRAY, 8, true, hx::hx_NotSupportedFormat },
        { "no palette", { 0, 0, 0, 0 }, hx::PNG_COLORTYPE_PALETTE, 8, false, hx::hx_WrongFormat },
        { "index beyond the palette", { 0, 1, 3, 0 }, hx::PNG_COLORTYPE_PALETTE, 8, true, hx::hx_WrongFormat },
    };
    for (Case const& c : cases) {
        unsigned out[3] = { 7, 7, 7 };
        EXPECT_EQ(IDAT::copyScanline(out, c.row, 3, c.colortype, c.depth, c.withPalette ? &palette : nullptr), c.error)
            << c.name;
        EXPECT_EQ(out[0] + out[1] + out[2], 21u) << c.name; // nothing written
    }
}

TEST(PngFile, OursPassPngcheckAndReadBack)
{
    TempDir dir;
    Bitmap b(37, 11, true, false);
    paint(b);
    ASSERT_EQ(b.SaveTrueColorPNGFile(dir.dir() + "true.png"), hx::NoError);
    hx::test::ToolResult const check = runTool({ "pngcheck", dir.dir() + "true.png" });
    EXPECT_EQ(check.status, 0) << check.out;
    hx::test::ToolResult const theirs = runTool({ "convert", dir.dir() + "true.png", "-depth", "8", "rgb:-" });
    EXPECT_EQ(theirs.out, rgbBytes(b));
    Bitmap back(Point {}, false);
    ASSERT_EQ(back.LoadPNGFile(dir.dir() + "true.png"), hx::NoError);
    EXPECT_EQ(rgbBytes(back), rgbBytes(b));
    EXPECT_EQ(back.getPixel(3, 3) >> 24, 0u);

    Bitmap palette(37, 11, false, false);
    paint(palette);
    ASSERT_EQ(palette.SavePalettePNGFile(dir.dir() + "palette.png", true), hx::NoError);
    hx::test::ToolResult const check2 = runTool({ "pngcheck", dir.dir() + "palette.png" });
    EXPECT_EQ(check2.status, 0) << check2.out;
    // With apply the bitmap shows what the file holds.
    ASSERT_EQ(back.LoadPNGFile(dir.dir() + "palette.png"), hx::NoError);
    EXPECT_EQ(snapshot(back), snapshot(palette));
    EXPECT_EQ(runTool({ "convert", dir.dir() + "palette.png", "-depth", "8", "rgb:-" }).out, rgbBytes(palette));

    Bitmap empty(Point {}, false);
    EXPECT_EQ(empty.SaveTrueColorPNGFile(dir.dir() + "empty.png"), hx::hx_WrongParameter);
    EXPECT_NE(b.SaveTrueColorPNGFile(dir.dir() + "missing/x.png"), hx::NoError);
}

TEST(PngFile, FixedPaletteMapsIndexesToTopBits)
{
    struct Case {
        unsigned char index;
        uint32_t color;
    };
    Case const cases[] = { { 0, 0 }, { 0xFF, 0xE0E0C0 }, { 0xE0, 0xE00000 }, { 0x1C, 0x00E000 }, { 0x03, 0x0000C0 } };
    for (Case const& c : cases)
        EXPECT_EQ(hx::TrueColorFromSingleColor(c.index), c.color) << int(c.index);

    // Every index maps back to itself through its palette colour; white becomes index 255.
    Bitmap b(256, 1, false, false);
    for (int i = 0; i < 256; ++i)
        b.row(0)[i] = hx::TrueColorFromSingleColor(static_cast<unsigned char>(i));
    Bitmap before(256, 1, false, false);
    before.BitBltCopy(Point {}, b, Rect { 0, 0, 256, 1 });
    TempDir dir;
    ASSERT_EQ(b.SavePalettePNGFile(dir.dir() + "p.png", true), hx::NoError);
    EXPECT_EQ(snapshot(b), snapshot(before));
    Bitmap white(1, 1, false, 0x00FFFFFFu);
    white.SavePalettePNGFile(dir.dir() + "w.png", true);
    EXPECT_EQ(white.getPixel(0, 0), 0x00E0E0C0u);
}

// Truecolour and indexed files without row filters made by ImageMagick (its quality 91: zlib level
// 9, filter None) load pixel-equal: AE 0 between their file and ours written from what we read.
TEST(PngFile, ImageMagickFilesLoadPixelEqual)
{
    TempDir dir;
    char const* const makes[] = {
        "-size 23x17 plasma:fractal -seed 5 -define png:color-type=2",
        "-size 9x4 gradient:red-blue -define png:color-type=2",
        "-size 12x7 plasma:fractal -seed 9 -colors 40 -define png:color-type=3",
    };
    for (char const* make : makes) {
        std::string const theirs = dir.dir() + "theirs.png";
        std::vector<std::string> convert = hx::test::words(std::string("convert ") + make + " -depth 8 -quality 91");
        convert.push_back(theirs);
        ASSERT_EQ(runTool(convert).status, 0);
        Bitmap b(Point {}, false);
        ASSERT_EQ(b.LoadPNGFile(theirs), hx::NoError) << make;
        ASSERT_EQ(b.SaveTrueColorPNGFile(dir.dir() + "ours.png"), hx::NoError);
        hx::test::ToolResult const ae
            = runTool({ "compare", "-metric", "AE", theirs, dir.dir() + "ours.png", "null:" }, { .errorsToOut = true });
        EXPECT_EQ(ae.out, "0") << make;
        EXPECT_EQ(runTool({ "convert", theirs, "-depth", "8", "rgb:-" }).out, rgbBytes(b)) << make;
    }
    // Filtered rows (ImageMagick's default for truecolour) are outside what we decode.
    std::string const filtered = dir.dir() + "filtered.png";
    std::vector<std::string> convert
        = hx::test::words("convert -size 20x20 plasma:fractal -define png:color-type=2 -depth 8");
    convert.push_back(filtered);
    ASSERT_EQ(runTool(convert).status, 0);
    Bitmap b(Point {}, false);
    EXPECT_EQ(b.LoadPNGFile(filtered), hx::hx_NotSupportedFormat);
}

TEST(PngFile, DamagedAndTruncatedFilesAreErrors)
{
    TempDir dir;
    std::string const good = cSignature + header(2, 2, 2) + chunk("IDAT", zlibOf(cRaw2x2)) + cEnd;
    writeFile(dir.path() / "good.png", good);
    Bitmap ok(Point {}, false);
    ASSERT_EQ(ok.LoadPNGFile(dir.dir() + "good.png"), hx::NoError);
    EXPECT_EQ(snapshot(ok), (std::vector<uint32_t> { 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu }));

    // Every truncation and every flipped byte is refused or read, never a crash.
    for (size_t cut = 0; cut < good.size() - cEnd.size(); ++cut) {
        writeFile(dir.path() / "cut.png", good.substr(0, cut));
        Bitmap b(Point {}, false);
        EXPECT_NE(b.LoadPNGFile(dir.dir() + "cut.png"), hx::NoError) << cut;
    }
    for (size_t at = 8; at < good.size(); ++at) {
        std::string bad = good;
        bad[at] = char(bad[at] ^ 0x5A);
        writeFile(dir.path() / "bad.png", bad);
        Bitmap b(Point {}, false);
        hx::ErrorID const result = b.LoadPNGFile(dir.dir() + "bad.png");
        if (at < good.size() - cEnd.size()) {
            EXPECT_NE(result, hx::NoError) << at; // every byte before IEND is under a CRC
        }
    }

    struct Case {
        char const* name;
        std::string bytes;
        hx::ErrorID error;
    };
    std::string const palettePic = zlibOf(std::string("\0\0\5", 3));
    Case const cases[] = {
        { "no image data", cSignature + header(2, 2, 2) + cEnd, hx::hx_WrongFormat },
        { "no header", cSignature + chunk("IDAT", zlibOf(cRaw2x2)) + cEnd, hx::hx_WrongFormat },
        { "missing rows", cSignature + header(2, 3, 2) + chunk("IDAT", zlibOf(cRaw2x2)) + cEnd, hx::hx_WrongFormat },
        { "more data than rows", cSignature + header(2, 1, 2) + chunk("IDAT", zlibOf(cRaw2x2)) + cEnd,
            hx::hx_WrongFormat },
        { "not zlib", cSignature + header(2, 2, 2) + chunk("IDAT", cRaw2x2) + cEnd, hx::hx_WrongFormat },
        { "interlaced", cSignature + header(2, 2, 2, 1) + chunk("IDAT", zlibOf(cRaw2x2)) + cEnd,
            hx::hx_NotSupportedFormat },
        { "zero width", cSignature + header(0, 2, 2) + chunk("IDAT", zlibOf("\0\0")) + cEnd, hx::hx_WrongFormat },
        { "huge", cSignature + header(100000, 100000, 2) + chunk("IDAT", zlibOf(cRaw2x2)) + cEnd, hx::hx_WrongFormat },
        { "palette too long",
            cSignature + header(2, 1, 3) + chunk("PLTE", std::string(771, 'x')) + chunk("IDAT", palettePic) + cEnd,
            hx::hx_WrongFormat },
        { "index beyond the palette",
            cSignature + header(2, 1, 3) + chunk("PLTE", std::string(15, 'x')) + chunk("IDAT", palettePic) + cEnd,
            hx::hx_WrongFormat },
        { "transparency too long",
            cSignature + header(2, 2, 2) + chunk("tRNS", std::string(257, 'x')) + chunk("IDAT", zlibOf(cRaw2x2)) + cEnd,
            hx::hx_WrongFormat },
        { "with transparency", cSignature + header(1, 1, 6) + chunk("IDAT", zlibOf(std::string(5, '\0'))) + cEnd,
            hx::hx_NotSupportedFormat },
        // Refused on its header: the image data is never inflated, so its damage is not seen.
        { "with transparency, not zlib", cSignature + header(2, 2, 6) + chunk("IDAT", cRaw2x2) + cEnd,
            hx::hx_NotSupportedFormat },
        { "filtered second row",
            cSignature + header(2, 2, 2) + chunk("IDAT", zlibOf(cRaw2x2.substr(0, 7) + '\1' + cRaw2x2.substr(8)))
                + cEnd,
            hx::hx_NotSupportedFormat },
    };
    for (Case const& c : cases) {
        writeFile(dir.path() / "case.png", c.bytes);
        Bitmap b(1, 1, false, 0x00ABCDEFu);
        EXPECT_EQ(b.LoadPNGFile(dir.dir() + "case.png"), c.error) << c.name;
        // A refused file leaves the bitmap as it was.
        EXPECT_EQ(snapshot(b), std::vector<uint32_t> { 0x00ABCDEFu }) << c.name;
    }
    Bitmap unchanged(1, 1, false, 0x00ABCDEFu);
    EXPECT_EQ(unchanged.LoadPNGFile(dir.dir() + "none.png"), hx::hx_CouldNotOpenFile);
    EXPECT_EQ(snapshot(unchanged), std::vector<uint32_t> { 0x00ABCDEFu });
}

// 8000 x 8000 pixels with transparency: 256 MB of rows behind some 250 KB of zlib data. Refused
// on its header, before anything is inflated or the bitmap is resized.
TEST(PngFile, UnsupportedPictureWithinThePixelLimitIsRefusedOnItsHeader)
{
    TempDir dir;
    uint32_t const side = 8000;
    std::string const row(1 + side * 4, '\0');
    z_stream z {};
    ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    std::string packed(1 << 20, '\0');
    std::string data;
    for (uint32_t y = 0; y < side; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = uInt(row.size());
        int const flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = uInt(packed.size());
            ASSERT_NE(deflate(&z, flush), Z_STREAM_ERROR);
            data.append(packed.data(), packed.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    ASSERT_LT(data.size(), 1u << 20);
    writeFile(dir.path() / "big.png", cSignature + header(side, side, 6) + chunk("IDAT", data) + cEnd);

    Bitmap b(2, 1, false, 0x00123456u);
    EXPECT_EQ(b.LoadPNGFile(dir.dir() + "big.png"), hx::hx_NotSupportedFormat);
    EXPECT_EQ(snapshot(b), (std::vector<uint32_t> { 0x00123456u, 0x00123456u }));
}

// A few bytes of zlib must not inflate into gigabytes: the header's size bounds the output.
TEST(PngFile, InflationIsBoundedByTheHeader)
{
    TempDir dir;
    std::string const zeros(8 << 20, '\0');
    std::string const bomb = cSignature + header(4, 4, 2) + chunk("IDAT", zlibOf(zeros)) + cEnd;
    writeFile(dir.path() / "bomb.png", bomb);
    Bitmap b(Point {}, false);
    EXPECT_EQ(b.LoadPNGFile(dir.dir() + "bomb.png"), hx::hx_WrongFormat);
}

} // namespace
