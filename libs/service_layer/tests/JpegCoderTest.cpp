// The shared JPEG coder: strips written and read as coefficients (abbreviated, tables loaded once),
// two strips in one buffer, strips cut short or damaged, images of another sampling, and the
// transcoding between RGB pixels and coefficients; djpeg checks a complete strip independently.
#include "bitmap_compression/JpegCoder.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "mem/MemoryAtomList.h"
#include "threading/Lockable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using service::bmp_processing::gSharedCoder;
using service::bmp_processing::JpegCoder;

// One tile's six blocks in the order of a 2x2-sampled MCU: upper luma left and right, lower luma
// left and right, Cb, Cr.
using TileCoefficients = std::array<JCOEF, 6 * DCTSIZE2>;

// Walks the blocks of one tile in that order; at(block row, block column) gives a block of the
// component's arrays.
template <class Cinfo, class Visit>
bool forTileBlocks(jvirt_barray_ptr const* arrays, Cinfo const& cinfo, int column, int row, bool writable, Visit visit)
{
    auto* common = reinterpret_cast<j_common_ptr>(const_cast<Cinfo*>(&cinfo));
    int block = 0;
    for (int c = 0; c < 3; ++c) {
        int const h = cinfo.comp_info[c].h_samp_factor;
        int const v = cinfo.comp_info[c].v_samp_factor;
        JBLOCKARRAY rows = (*common->mem->access_virt_barray)(
            common, arrays[c], JDIMENSION(row * v), JDIMENSION(v), writable ? TRUE : FALSE);
        for (int y = 0; y < v; ++y)
            for (int x = 0; x < h; ++x)
                visit(rows[y][column * h + x], block++);
    }
    return true;
}

JpegCoder::PutTile putTiles(std::vector<TileCoefficients> const& tiles, int columns)
{
    return [&tiles, columns](jvirt_barray_ptr const* arrays, jpeg_compress_struct const& cinfo, int column, int row) {
        TileCoefficients const& tile = tiles[size_t(row * columns + column)];
        return forTileBlocks(arrays, cinfo, column, row, true,
            [&](JBLOCK& block, int index) { std::copy_n(tile.begin() + index * DCTSIZE2, DCTSIZE2, block); });
    };
}

JpegCoder::TakeTile takeTiles(std::vector<TileCoefficients>& tiles)
{
    return [&tiles](jvirt_barray_ptr const* arrays, jpeg_decompress_struct const& cinfo, int column) {
        TileCoefficients& tile = tiles[size_t(column)];
        return forTileBlocks(arrays, cinfo, column, 0, false,
            [&](JBLOCK& block, int index) { std::copy_n(block, DCTSIZE2, tile.begin() + index * DCTSIZE2); });
    };
}

// Coefficients as quantised screen content has them: a DC term and a few low frequencies.
std::vector<TileCoefficients> randomTiles(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<TileCoefficients> tiles(n);
    for (TileCoefficients& tile : tiles) {
        tile.fill(0);
        for (int block = 0; block < 6; ++block) {
            tile[size_t(block * DCTSIZE2)] = JCOEF(int(random() % 120) - 60);
            for (int k = 1; k < 12; ++k)
                tile[size_t(block * DCTSIZE2 + k)] = JCOEF(int(random() % 21) - 10);
        }
    }
    return tiles;
}

// A screen-like strip of RGB pixels: gradients, a few hard edges and some text-sized noise.
void fillPixels(unsigned char* buffer, unsigned tiles, unsigned seed)
{
    std::mt19937 random(seed);
    for (int y = 0; y < JpegCoder::cTileSize; ++y) {
        unsigned char* row = buffer + size_t(y) * JpegCoder::cRowBytes;
        for (unsigned x = 0; x < tiles * JpegCoder::cTileSize; ++x) {
            bool const edge = (x / 24) % 2 == 0;
            row[3 * x] = (unsigned char)(edge ? 40 + x % 64 : 200 - y * 3);
            row[3 * x + 1] = (unsigned char)(120 + (x * 7 + y * 5) % 60);
            row[3 * x + 2] = (unsigned char)(edge ? 220 : 30 + (random() % 16));
        }
    }
}

double psnr(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double const d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    double const mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The first `tiles` tiles' pixels of the coder's buffer, rows packed.
std::vector<unsigned char> bufferPixels(unsigned tiles)
{
    std::vector<unsigned char> out;
    for (int y = 0; y < JpegCoder::cTileSize; ++y) {
        unsigned char const* row = gSharedCoder.PixelBuffer() + size_t(y) * JpegCoder::cRowBytes;
        out.insert(out.end(), row, row + tiles * JpegCoder::cTileSize * 3);
    }
    return out;
}

std::string listBytes(hx::mem::MemoryAtomList const& list)
{
    std::string bytes;
    list.peek(bytes);
    return bytes;
}

bool hasMarker(std::string const& bytes, unsigned char marker)
{
    // Entropy-coded data stuffs every 0xFF with a 0: a 0xFF followed by a marker code is a marker.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if ((unsigned char)bytes[i] == 0xFF && (unsigned char)bytes[i + 1] == marker)
            return true;
    return false;
}

class JpegCoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSharedCoder.Init();
        ASSERT_TRUE(gSharedCoder.ready());
    }
};

TEST_F(JpegCoderTest, AbbreviatedStripsCarryNoTablesAndReadBackExactly)
{
    for (unsigned const n : { 1u, 3u, 512u }) {
        std::vector<TileCoefficients> const tiles = randomTiles(n, n);
        hx::mem::MemoryAtomList list;
        ASSERT_EQ(
            gSharedCoder.WriteCoefficients(list, hx::Point { int(n), 1 }, false, putTiles(tiles, int(n))), hx::NoError);
        std::string const bytes = listBytes(list);
        EXPECT_FALSE(hasMarker(bytes, 0xDB)) << "quantisation table in a strip of " << n;
        EXPECT_FALSE(hasMarker(bytes, 0xC4)) << "Huffman table in a strip of " << n;
        EXPECT_TRUE(hasMarker(bytes, 0xD8) && hasMarker(bytes, 0xD9));

        std::vector<TileCoefficients> back(n);
        ASSERT_EQ(gSharedCoder.ReadCoefficients(list, n, takeTiles(back)), hx::NoError);
        EXPECT_TRUE(back == tiles) << n;
        EXPECT_EQ(list.size(), 0u);
    }
}

TEST_F(JpegCoderTest, TwoStripsInOneBufferReadOneAfterTheOther)
{
    std::vector<TileCoefficients> const first = randomTiles(5, 21);
    std::vector<TileCoefficients> const second = randomTiles(2, 22);
    hx::mem::MemoryAtomList list;
    ASSERT_EQ(gSharedCoder.WriteCoefficients(list, hx::Point { 5, 1 }, false, putTiles(first, 5)), hx::NoError);
    ASSERT_EQ(gSharedCoder.WriteCoefficients(list, hx::Point { 2, 1 }, false, putTiles(second, 2)), hx::NoError);
    uint8_t const trailer[] = { 0x42, 0x43 };
    list.push_back(trailer, sizeof trailer);

    std::vector<TileCoefficients> back(5);
    ASSERT_EQ(gSharedCoder.ReadCoefficients(list, 5, takeTiles(back)), hx::NoError);
    EXPECT_TRUE(back == first);
    back.assign(2, TileCoefficients {});
    ASSERT_EQ(gSharedCoder.ReadCoefficients(list, 2, takeTiles(back)), hx::NoError);
    EXPECT_TRUE(back == second);
    // Only the bytes after the second strip are left.
    EXPECT_EQ(listBytes(list), std::string("\x42\x43"));
}

TEST_F(JpegCoderTest, AStripCutShortHandsNoTileOverAndTheCoderGoesOn)
{
    std::vector<TileCoefficients> const tiles = randomTiles(8, 31);
    hx::mem::MemoryAtomList whole;
    ASSERT_EQ(gSharedCoder.WriteCoefficients(whole, hx::Point { 8, 1 }, false, putTiles(tiles, 8)), hx::NoError);
    std::string const bytes = listBytes(whole);
    // Inside the headers, inside the entropy-coded data, just before the end marker.
    for (size_t const keep : { size_t(10), bytes.size() / 2, bytes.size() - 2 }) {
        hx::mem::MemoryAtomList cut(bytes.data(), uint32_t(keep));
        int taken = 0;
        hx::ErrorID const result = gSharedCoder.ReadCoefficients(
            cut, 8, [&taken](jvirt_barray_ptr const*, jpeg_decompress_struct const&, int) { return ++taken > 0; });
        EXPECT_EQ(result, hx::dl_JPEG_Error) << keep;
        EXPECT_EQ(taken, 0) << keep;
    }
    std::vector<TileCoefficients> back(8);
    ASSERT_EQ(gSharedCoder.ReadCoefficients(whole, 8, takeTiles(back)), hx::NoError);
    EXPECT_TRUE(back == tiles);
}

TEST_F(JpegCoderTest, DamagedDataIsAnErrorThatLeavesTheCoderUsable)
{
    std::vector<TileCoefficients> const tiles = randomTiles(4, 41);
    hx::mem::MemoryAtomList list;
    ASSERT_EQ(gSharedCoder.WriteCoefficients(list, hx::Point { 4, 1 }, false, putTiles(tiles, 4)), hx::NoError);
    std::string bytes = listBytes(list);
    // The frame header's marker becomes an unknown SOF type the library refuses.
    size_t const sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    bytes[sof + 1] = char(0xCF);
    hx::mem::MemoryAtomList damaged(bytes.data(), uint32_t(bytes.size()));
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        std::vector<TileCoefficients> back(4);
        EXPECT_EQ(gSharedCoder.ReadCoefficients(damaged, 4, takeTiles(back)), hx::dl_JPEG_Error);
    });
    EXPECT_NE(log.find("Unsupported JPEG process"), std::string::npos) << "[" << log << "]";

    std::vector<TileCoefficients> back(4);
    ASSERT_EQ(gSharedCoder.ReadCoefficients(list, 4, takeTiles(back)), hx::NoError);
    EXPECT_TRUE(back == tiles);
}

TEST_F(JpegCoderTest, OnlyStripsOfTheExpectedSizeAndSamplingAreRead)
{
    std::vector<TileCoefficients> const tiles = randomTiles(3, 51);
    hx::mem::MemoryAtomList list;
    ASSERT_EQ(gSharedCoder.WriteCoefficients(list, hx::Point { 3, 1 }, false, putTiles(tiles, 3)), hx::NoError);
    std::string const strip = listBytes(list);
    hx::mem::MemoryAtomList twoRows;
    std::vector<TileCoefficients> const square = randomTiles(4, 52);
    ASSERT_EQ(gSharedCoder.WriteCoefficients(twoRows, hx::Point { 2, 2 }, true, putTiles(square, 2)), hx::NoError);

    // Complete JPEG files of 48x16 pixels in other samplings, made by an outside encoder.
    hx::test::TempDir dir;
    std::string const ppm = dir.dir() + "strip.ppm";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n48 16\n255\n" << std::string(48 * 16 * 3, char(0x80));
    }
    auto cjpeg = [&](std::vector<std::string> words) {
        std::string const jpg = dir.dir() + "strip.jpg";
        words.insert(words.begin(), "cjpeg");
        words.insert(words.end(), { "-outfile", jpg, ppm });
        EXPECT_EQ(hx::test::runTool(words).status, 0);
        std::ifstream in(jpg, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    struct Row {
        std::string name;
        std::string bytes;
        unsigned tiles;
        hx::ErrorID result;
    };
    for (Row const& row : { Row { "strip read as 2 tiles", strip, 2, hx::hx_WrongFormat },
             Row { "strip read as 0 tiles", strip, 0, hx::hx_WrongFormat },
             Row { "two tile rows", listBytes(twoRows), 2, hx::hx_WrongFormat },
             Row { "4:4:4", cjpeg({ "-sample", "1x1" }), 3, hx::hx_WrongFormat },
             Row { "4:2:2", cjpeg({ "-sample", "2x1" }), 3, hx::hx_WrongFormat },
             Row { "grey", cjpeg({ "-grayscale" }), 3, hx::hx_WrongFormat },
             Row { "4:2:0 progressive", cjpeg({ "-progressive" }), 3, hx::NoError } }) {
        hx::mem::MemoryAtomList in(row.bytes.data(), uint32_t(row.bytes.size()));
        int taken = 0;
        EXPECT_EQ(gSharedCoder.ReadCoefficients(in, row.tiles,
                      [&taken](jvirt_barray_ptr const*, jpeg_decompress_struct const&, int) { return ++taken > 0; }),
            row.result)
            << row.name;
        EXPECT_EQ(taken, row.result == hx::NoError ? int(row.tiles) : 0) << row.name;
    }
}

TEST_F(JpegCoderTest, TablesInAStripDoNotChangeTheSharedOnes)
{
    std::vector<TileCoefficients> const tiles = randomTiles(2, 61);
    auto decode = [&] {
        hx::threading::ScopedLock lock(gSharedCoder);
        EXPECT_EQ(gSharedCoder.CoefficientsToPixels(2, putTiles(tiles, 2)), hx::NoError);
        return bufferPixels(2);
    };
    std::vector<unsigned char> const reference = decode();

    // A complete strip from an outside encoder at quality 95 brings tables of its own.
    hx::test::TempDir dir;
    std::string const ppm = dir.dir() + "s.ppm";
    std::string const jpg = dir.dir() + "s.jpg";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n32 16\n255\n" << std::string(32 * 16 * 3, char(0x30));
    }
    ASSERT_EQ(hx::test::runTool({ "cjpeg", "-quality", "95", "-outfile", jpg, ppm }).status, 0);
    std::ifstream in(jpg, std::ios::binary);
    std::string const foreign((std::istreambuf_iterator<char>(in)), {});
    hx::mem::MemoryAtomList list(foreign.data(), uint32_t(foreign.size()));
    std::vector<TileCoefficients> ignored(2);
    ASSERT_EQ(gSharedCoder.ReadCoefficients(list, 2, takeTiles(ignored)), hx::NoError);

    // Our abbreviated strips still decode with the shared tables.
    EXPECT_TRUE(decode() == reference);
}

TEST_F(JpegCoderTest, TrueColourThroughCoefficientsAndBack)
{
    hx::threading::ScopedLock lock(gSharedCoder);
    for (unsigned const n : { 1u, 37u, 512u }) {
        fillPixels(gSharedCoder.PixelBuffer(), n, n);
        std::vector<unsigned char> const original = bufferPixels(n);
        std::vector<TileCoefficients> coefficients(n);
        ASSERT_EQ(gSharedCoder.PixelsToCoefficients(n, takeTiles(coefficients)), hx::NoError);
        std::fill_n(gSharedCoder.PixelBuffer(), JpegCoder::cPixelBufferBytes, 0);
        ASSERT_EQ(gSharedCoder.CoefficientsToPixels(n, putTiles(coefficients, int(n))), hx::NoError);
        // Quality 40 with halved chroma on hard colour edges and noise: about 25 dB here.
        EXPECT_GT(psnr(original, bufferPixels(n)), 24.0) << n;
    }
}

TEST_F(JpegCoderTest, ACompleteStripDecodesWithDjpegLikeOurOwnDecoding)
{
    unsigned const n = 24;
    std::vector<TileCoefficients> coefficients(n);
    std::vector<unsigned char> ours;
    {
        hx::threading::ScopedLock lock(gSharedCoder);
        fillPixels(gSharedCoder.PixelBuffer(), n, 71);
        ASSERT_EQ(gSharedCoder.PixelsToCoefficients(n, takeTiles(coefficients)), hx::NoError);
        ASSERT_EQ(gSharedCoder.CoefficientsToPixels(n, putTiles(coefficients, int(n))), hx::NoError);
        ours = bufferPixels(n);
    }
    hx::mem::MemoryAtomList file;
    ASSERT_EQ(gSharedCoder.WriteCoefficients(file, hx::Point { int(n), 1 }, true, putTiles(coefficients, int(n))),
        hx::NoError);
    std::string const bytes = listBytes(file);
    EXPECT_TRUE(hasMarker(bytes, 0xDB) && hasMarker(bytes, 0xC4));

    hx::test::TempDir dir;
    std::string const jpg = dir.dir() + "strip.jpg";
    std::string const ppm = dir.dir() + "strip.ppm";
    std::ofstream(jpg, std::ios::binary) << bytes;
    // Our decoding keeps each 2x2 block on its own chroma sample, as djpeg does with -nosmooth.
    ASSERT_EQ(hx::test::runTool({ "djpeg", "-nosmooth", "-outfile", ppm, jpg }).status, 0);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, int(n) * 16);
    ASSERT_EQ(height, 16);
    std::vector<unsigned char> theirs(size_t(width) * height * 3);
    in.read(reinterpret_cast<char*>(theirs.data()), std::streamsize(theirs.size()));
    ASSERT_TRUE(in);
    EXPECT_GT(psnr(ours, theirs), 45.0);
}

} // namespace
