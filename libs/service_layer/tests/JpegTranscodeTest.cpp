// Tiles between the true-colour and the DCT layer: a long run goes in strips of 512 and each tile
// gets the coefficients it would get alone; pixels come back within a quality bound.
#include "bitmap_compression/JpegTranscode.h"
#include "TileTestClasses.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/TrueColorTile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace service::bmp_processing;
using namespace tile_test;

template <class T> std::vector<TilePtr<T>> makeTiles(size_t n, COLOR_GROUP kind)
{
    std::vector<TilePtr<T>> tiles;
    for (size_t i = 0; i < n; ++i)
        tiles.emplace_back(static_cast<T*>(MicroTile::Create(kind)));
    return tiles;
}

template <class T> std::vector<T*> raw(std::vector<TilePtr<T>> const& tiles)
{
    std::vector<T*> out;
    for (auto const& tile : tiles)
        out.push_back(tile.get());
    return out;
}

template <class T> std::vector<T const*> rawConst(std::vector<TilePtr<T>> const& tiles)
{
    std::vector<T const*> out;
    for (auto const& tile : tiles)
        out.push_back(tile.get());
    return out;
}

// Screen-like tiles, each different: a background of its own with a gentle gradient and a dark
// glyph.
std::vector<TilePtr<TrueColorTile>> screenTiles(size_t n)
{
    std::mt19937 random(5);
    auto tiles = makeTiles<TrueColorTile>(n, TRUE_COLOR);
    for (auto& tile : tiles) {
        unsigned const background = random() & 0x00FFFFFFu;
        for (int y = 0; y < cTileHeight; ++y)
            for (int x = 0; x < cTileWidth; ++x) {
                bool const glyph = x >= 5 && x <= 9 && (y == 3 || y == 12 || x == 7);
                unsigned pixel = 0x00101010u;
                if (!glyph) {
                    pixel = 0;
                    for (int shift : { 0, 8, 16 }) {
                        unsigned const channel = std::min(255u, ((background >> shift) & 0xFF) + unsigned(x + y) * 2);
                        pixel |= channel << shift;
                    }
                }
                tile->mPixels[size_t(y * cTileWidth + x)] = pixel;
            }
    }
    return tiles;
}

double psnr(std::vector<TilePtr<TrueColorTile>> const& a, std::vector<TilePtr<TrueColorTile>> const& b)
{
    double sum = 0;
    size_t count = 0;
    for (size_t t = 0; t < a.size(); ++t)
        for (int p = 0; p < cTilePixels; ++p)
            for (int shift : { 0, 8, 16 }) {
                double const d = double((a[t]->mPixels[size_t(p)] >> shift) & 0xFF)
                    - double((b[t]->mPixels[size_t(p)] >> shift) & 0xFF);
                sum += d * d;
                ++count;
            }
    double const mse = sum / double(count);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(JpegTranscode, ALongRunGoesInStripsAndEachTileCodesAsAlone)
{
    size_t const n = 600;
    auto const pixels = screenTiles(n);
    auto dct = makeTiles<DctTile>(n, DCT);
    ASSERT_EQ(TranscodeTrueColor2Jpeg(rawConst(pixels), raw(dct)), hx::NoError);

    // Coefficients of a tile depend on its own pixels only (2x2 averaging, blockwise DCT): the
    // strip's column, and the strip it falls in, must not matter.
    for (size_t const i : { size_t(0), size_t(1), size_t(511), size_t(512), size_t(599) }) {
        auto alone = makeTiles<DctTile>(1, DCT);
        TrueColorTile const* source = pixels[i].get();
        ASSERT_EQ(TranscodeTrueColor2Jpeg(std::span(&source, 1), raw(alone)), hx::NoError);
        EXPECT_TRUE(alone[0]->mCoefficients == dct[i]->mCoefficients) << i;
    }
    // Neighbours really differ, so a shifted column would show.
    EXPECT_FALSE(dct[511]->mCoefficients == dct[512]->mCoefficients);

    auto back = makeTiles<TrueColorTile>(n, TRUE_COLOR);
    ASSERT_EQ(TranscodeJpeg2TrueColor(rawConst(dct), raw(back)), hx::NoError);
    // Quality 40 with halved chroma rings around a one-pixel glyph on saturated colours: about
    // 21 dB here (above 28 without the glyphs); swapped channels or columns fall near 10.
    EXPECT_GT(psnr(pixels, back), 20.0);
    for (auto const& tile : back)
        for (unsigned const p : tile->mPixels)
            ASSERT_EQ(p >> 24, 0u);
    // Pixels too depend on the tile alone: a receiver decodes whatever tiles an update brought as
    // one strip, so a tile's neighbours there vary from replica to replica.
    for (size_t const i : { size_t(0), size_t(1), size_t(511), size_t(512), size_t(599) }) {
        auto alone = makeTiles<TrueColorTile>(1, TRUE_COLOR);
        DctTile const* source = dct[i].get();
        ASSERT_EQ(TranscodeJpeg2TrueColor(std::span(&source, 1), raw(alone)), hx::NoError);
        EXPECT_TRUE(alone[0]->mPixels == back[i]->mPixels) << i;
    }
}

TEST(JpegTranscode, ListsOfDifferentLengthsTouchNothing)
{
    auto const pixels = screenTiles(3);
    auto dct = makeTiles<DctTile>(2, DCT);
    EXPECT_EQ(TranscodeTrueColor2Jpeg(rawConst(pixels), raw(dct)), hx::hx_WrongParameter);
    for (auto const& tile : dct)
        for (int16_t const c : tile->mCoefficients)
            ASSERT_EQ(c, 0);
    auto back = makeTiles<TrueColorTile>(1, TRUE_COLOR);
    EXPECT_EQ(TranscodeJpeg2TrueColor(rawConst(dct), raw(back)), hx::hx_WrongParameter);
    for (unsigned const p : back[0]->mPixels)
        ASSERT_EQ(p, 0u);
    // Nothing to do is done.
    EXPECT_EQ(TranscodeTrueColor2Jpeg({}, {}), hx::NoError);
}

} // namespace
