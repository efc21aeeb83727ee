// The one JPEG coder shared by threads: transcodings and strip reads on several threads at once
// give what each gives alone, because every use runs under the coder's lock.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/JpegTranscode.h"
#include "bitmap_compression/TrueColorTile.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace {

using namespace service::bmp_processing;

constexpr int cThreads = 4;
constexpr int cRounds = 15;
constexpr size_t cTilesPerThread = 40;

using Coefficients = std::array<int16_t, DctTile::cCoefficients>;

// Each thread's own tiles: a colour ramp that differs by thread and tile.
std::vector<TrueColorTile*> tilesOf(int thread)
{
    std::vector<TrueColorTile*> tiles;
    for (size_t t = 0; t < cTilesPerThread; ++t) {
        auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
        for (int p = 0; p < cTilePixels; ++p)
            tile->mPixels[size_t(p)] = unsigned(thread * 60 + int(t) * 3) << 16 | unsigned(p) << 8 | unsigned(255 - p);
        tiles.push_back(tile);
    }
    return tiles;
}

// The tiles through the DCT layer and back again: the coefficients and the strip's bytes as the
// binary format would send them, read back into fresh tiles.
std::vector<Coefficients> roundTrip(std::vector<TrueColorTile*> const& tiles)
{
    std::vector<TrueColorTile const*> const from(tiles.begin(), tiles.end());
    std::vector<DctTile*> dct;
    for (size_t i = 0; i < tiles.size(); ++i)
        dct.push_back(static_cast<DctTile*>(MicroTile::Create(DCT)));
    std::vector<Coefficients> out;
    if (TranscodeTrueColor2Jpeg(from, dct) == hx::NoError) {
        hx::mem::MemoryAtomList strip;
        hx::ErrorID written = gSharedCoder.WriteCoefficients(strip, hx::Point { int(dct.size()), 1 }, false,
            [&dct](jvirt_barray_control* const* arrays, jpeg_compress_struct const& cinfo, int column, int row) {
                return dct[size_t(column)]->CopyOutCoeff(arrays, cinfo, column, row);
            });
        std::vector<DctTile*> read;
        for (size_t i = 0; i < tiles.size(); ++i)
            read.push_back(static_cast<DctTile*>(MicroTile::Create(DCT)));
        if (written == hx::NoError
            && gSharedCoder.ReadCoefficients(strip, unsigned(read.size()),
                   [&read](jvirt_barray_control* const* arrays, jpeg_decompress_struct const& cinfo, int column) {
                       return read[size_t(column)]->CopyInCoeff(arrays, cinfo, column);
                   })
                == hx::NoError)
            for (DctTile const* tile : read)
                out.push_back(tile->mCoefficients);
        for (DctTile* tile : read)
            MicroTile::Delete(tile);
    }
    for (DctTile* tile : dct)
        MicroTile::Delete(tile);
    return out;
}

TEST(JpegCoderThreads, ConcurrentUsersGetWhatEachGetsAlone)
{
    gSharedCoder.Init();
    std::vector<std::vector<TrueColorTile*>> tiles;
    std::vector<std::vector<Coefficients>> expected;
    for (int t = 0; t < cThreads; ++t) {
        tiles.push_back(tilesOf(t));
        expected.push_back(roundTrip(tiles.back()));
        ASSERT_EQ(expected.back().size(), cTilesPerThread);
    }
    std::array<int, cThreads> mismatches {};
    std::vector<std::thread> threads;
    for (int t = 0; t < cThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < cRounds; ++round)
                if (roundTrip(tiles[size_t(t)]) != expected[size_t(t)])
                    ++mismatches[size_t(t)];
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < cThreads; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
    for (auto const& list : tiles)
        for (TrueColorTile* tile : list)
            MicroTile::Delete(tile);
}

} // namespace
