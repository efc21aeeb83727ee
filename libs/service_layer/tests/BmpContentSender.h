// The sharing peer of the bitmap content tests: a picture of random palette and DCT tiles, and
// one deflate stream per compressor slot, writing region updates as a peer sends them.
#pragma once

#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "deflate/CompressState.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include <zlib.h>

namespace bmp_content_test {

using namespace service::bmp_processing;
using hx::Point;
using hx::Rect;
using hx::mem::MemoryAtomList;

inline std::vector<unsigned int> senderPalette()
{
    // The factor is odd, so the products stay distinct modulo 2^24 and no two entries share a
    // colour. From i = 84 the product passes 24 bits and the mask wraps it: 0x030507 * 85 becomes
    // 0x00AB53.
    std::vector<unsigned int> palette(255);
    for (unsigned i = 0; i < palette.size(); ++i)
        palette[i] = 0x030507u * (i + 1) & 0xFFFFFF;
    return palette;
}

inline PaletteUpdate wholePalette()
{
    PaletteUpdate update;
    std::vector<unsigned int> const palette = senderPalette();
    for (unsigned i = 0; i < palette.size(); ++i)
        update.mRunEntries[i] = palette[i];
    return update;
}

struct Update {
    int slot = 1;
    unsigned int state = 0;
    hx::Region layer0;
    hx::Region layer2;
    MemoryAtomList primary0;
    bool incremental = false;
    MemoryAtomList primary2;
    unsigned int length = 0;
    MemoryAtomList secondary;

    // A template, so whatever type has an OnSetRegionEvent taking these nine arguments in this
    // order can receive the update.
    template <class C> void sendTo(C& content)
    {
        content.OnSetRegionEvent(slot, state, layer0, layer2, primary0, incremental, primary2, length, secondary);
    }
};

// The sharing peer: a picture of random tiles and one deflate stream per slot.
class Sender {
public:
    explicit Sender(Point tiles)
        : picture(tiles)
    {
        // paint() deserializes its palette tiles against picture.palette(), so the colours have to
        // be in place first.
        PaletteUpdate palette = wholePalette();
        picture.UpdatePalette(palette);
    }

    // New random tiles in both layers inside rect (layer 0 over the left half, 2 over the right).
    void paint(Rect const& rect)
    {
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                // Columns alternate, with right and bottom exclusive: for x from 0 to 4, columns 0
                // and 2 get palette tiles, 1 and 3 DCT tiles.
                if (x % 2 == 0) {
                    auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(SINGLE_COLOR));
                    MemoryAtomList in;
                    // Stays within 0 to 249, below the 255 entries of the palette.
                    uint8_t const index = uint8_t(random() % 250);
                    in.push_back(&index, 1);
                    EXPECT_EQ(tile->deserialize(in, picture.palette()), hx::NoError);
                    picture.SetTile(Point { x, y }, PALETTE_LAYER, tile);
                } else {
                    auto* tile = static_cast<DctTile*>(MicroTile::Create(DCT));
                    // Sets every seventh coefficient to a value from -100 to 100; the cast to int
                    // comes before the subtraction, which would wrap in unsigned arithmetic.
                    for (size_t i = 0; i < tile->mCoefficients.size(); i += 7)
                        tile->mCoefficients[i] = int16_t(int(random() % 201) - 100);
                    picture.SetTile(Point { x, y }, DCT_LAYER, tile);
                }
            }
        }
    }

    // The slot indexes streams unchecked and must be 0 to 7. A slot's updates continue one deflate
    // stream, so they have to reach the receiver in the order they were made.
    Update update(int slot, hx::Region const& region)
    {
        Update u;
        u.slot = slot;
        u.layer0 = region;
        u.layer2 = region;
        // Both layers append to the same secondary list, palette data before DCT data, while each
        // keeps its own primary list.
        picture.serialize_tvx8_format(u.primary0, u.secondary, PALETTE_LAYER, region, nullptr, false, nullptr, nullptr);
        picture.serialize_tvx8_format(u.primary2, u.secondary, DCT_LAYER, region, nullptr, false, nullptr, nullptr);
        hx::CompressState& stream = streams[size_t(slot)];
        if (stream.mode() != hx::CompressState::Compressor)
            stream.initializeCompressionStates(1);
        // Read before deflating: the compressed bytes this slot produced in earlier updates, 0 for
        // a new stream.
        u.state = uint32_t(stream.mStream->total_out);
        // The size before compression, so it must be taken ahead of the deflate call that works on
        // the same list.
        u.length = u.secondary.size();
        EXPECT_EQ(stream.deflate(u.secondary), hx::NoError);
        return u;
    }

    void restart(int slot) { streams[size_t(slot)].releaseCompressionStates(); }

    LayeredBitmapEx picture;
    std::array<hx::CompressState, 8> streams;
    // The fixed seed repeats the same tiles on each run, as long as the paint() calls keep their
    // order and sizes.
    std::mt19937 random { 46 };
};

} // namespace bmp_content_test
