// The EMF tile's binary form against frames deflated here with zlib itself, the narrowing of its
// 16-bit fields, several tiles in one buffer, its message form, the sharing of metafiles between
// copies, and the reader against frames whose lengths lie: R and P are checked before anything is
// allocated, no read goes past the data, and a refused tile holds no metafile.
#include "applicationsharing/WindowEmfContentRMI.h"

#include "hx_test/AtomBytes.h"
#include "presentation/UrpXml.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace emf_tile_test {
namespace {

using hx::mem::MemoryAtomList;
using service::EmfTile;
using Bytes = std::vector<uint8_t>;

// Appends the low `bytes` bytes of the value, least significant first, and drops the rest: 0x1234
// with 2 becomes 34 12. `bytes` may be at most 4, since a shift by 32 or more is undefined for a
// 32-bit value.
void putLE(Bytes& out, uint32_t value, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        out.push_back(uint8_t(value >> (8 * b)));
}

// The read is unchecked, so the caller makes sure that four bytes follow `at`. Each byte is
// widened before its shift; as a plain int, a top byte of 0x80 or more would run into the sign
// bit.
uint32_t getLE(Bytes const& in, size_t at)
{
    return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}

// One corner as it lies in the record, 16 bytes: four 16-bit fields, then the two 32-bit edges
// with y before x.
struct Corner {
    int16_t xRatio, yRatio, xOffset, yOffset;
    uint32_t yEdge, xEdge;
};

// The inner record as the peer lays it out.
Bytes innerRecord(Corner a, Corner b, uint8_t extra, uint8_t flag, Bytes const& metafile)
{
    Bytes out;
    // Two corners fill bytes 0 to 31, so the extra byte is at 32, the flag at 33, the metafile
    // length N at 34 to 37 and the metafile starts at 38. Tests below patch the record by these
    // offsets.
    for (Corner const& c : { a, b }) {
        for (int16_t v : { c.xRatio, c.yRatio, c.xOffset, c.yOffset })
            putLE(out, uint16_t(v), 2);
        putLE(out, c.yEdge, 4);
        putLE(out, c.xEdge, 4);
    }
    out.push_back(extra);
    out.push_back(flag);
    // N is taken from the real metafile here; a test that wants a false N overwrites it
    // afterwards.
    putLE(out, uint32_t(metafile.size()), 4);
    out.insert(out.end(), metafile.begin(), metafile.end());
    return out;
}

// zlib level 1, window bits 14, memory level 7, ended by a sync flush, as the peer sends it.
Bytes deflated(Bytes const& raw)
{
    z_stream z {};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY), Z_OK);
    // The 256 spare bytes hold the zlib header, the flush marker and data that does not shrink.
    // With too little room deflate would still return Z_OK while keeping output back, and the
    // frame would be cut without notice.
    Bytes out(raw.size() + 256);
    z.next_in = const_cast<Bytes::value_type*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    out.resize(out.size() - z.avail_out);
    // The result is not checked: the stream was flushed but not finished, and zlib reports an
    // error when such a stream is freed.
    deflateEnd(&z);
    return out;
}

// Writes R, then P, then the packed bytes from offset 8. P is true to `packed`, but R is taken as
// given, so that a test can claim a wrong raw length.
Bytes frame(uint32_t rawLength, Bytes const& packed)
{
    Bytes out;
    putLE(out, rawLength, 4);
    putLE(out, uint32_t(packed.size()), 4);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

Bytes frameOf(Bytes const& raw)
{
    return frame(uint32_t(raw.size()), deflated(raw));
}

// What a reader of the frame takes out: the inflated inner record.
Bytes inflated(Bytes const& frameBytes)
{
    z_stream z {};
    // The window must be at least as large as the one the stream was deflated with, or zlib
    // refuses the header; 14 matches deflated().
    EXPECT_EQ(inflateInit2(&z, 14), Z_OK);
    // R gives the exact room for the output, so the check on avail_out below fails when the stream
    // yields less than R promises.
    Bytes out(getLE(frameBytes, 0));
    z.next_in = const_cast<Bytes::value_type*>(frameBytes.data() + 8);
    z.avail_in = uInt(getLE(frameBytes, 4));
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // A stream that ends in a sync flush has no final block, so success here is not Z_STREAM_END;
    // the filled output is what counts.
    inflate(&z, Z_SYNC_FLUSH);
    EXPECT_EQ(z.avail_out, 0u);
    inflateEnd(&z);
    return out;
}

MemoryAtomList listOf(Bytes const& bytes)
{
    return MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

// Gives an empty vector both for no metafile and for one of zero length. A test that must tell
// these apart looks at mEmf itself.
Bytes bytesOfEmf(EmfTile const& tile)
{
    if (!tile.mEmf)
        return {};
    return Bytes(tile.mEmf->bytes(), tile.mEmf->bytes() + tile.mEmf->size());
}

// Builds the metafile through its own reader, from a 4-byte length and the bytes: { 3 } is passed
// as 01 00 00 00 03.
SmartPtr<hx::Emf> emfOf(Bytes const& bytes)
{
    SmartPtr<hx::Emf> emf(new hx::Emf());
    Bytes wire;
    putLE(wire, uint32_t(bytes.size()), 4);
    wire.insert(wire.end(), bytes.begin(), bytes.end());
    MemoryAtomList list = listOf(wire);
    EXPECT_EQ(emf->deserialize(list), hx::NoError);
    return emf;
}

TEST(EmfTile, ReadsThePeersFrameFieldByField)
{
    Bytes const metafile { 1, 2, 3, 4, 5, 0xFF };
    // The values differ between neighbouring fields and touch the 16-bit limits, so swapped fields
    // or a lost sign show up. With 6 metafile bytes the record is 44 bytes long.
    Bytes const raw
        = innerRecord({ -7, 250, 32767, -32768, 1, 0 }, { 10000, 10000, -3, 4, 0, 0xFFFFFFFFu }, 0xAB, 2, metafile);
    MemoryAtomList in = listOf(frameOf(raw));
    EmfTile tile;
    ASSERT_EQ(tile.deserialize(in), hx::NoError);
    EXPECT_TRUE(in.empty());
    hx::RelativeCorner const& a = tile.mPlacement.mTopLeft;
    hx::RelativeCorner const& b = tile.mPlacement.mBottomRight;
    // Compared as one vector in the record's order, y edge before x edge, so that a failure prints
    // the whole corner.
    EXPECT_EQ((std::vector<int32_t> { a.mXPart, a.mYPart, a.mXOffset, a.mYOffset, int32_t(a.mYPos), int32_t(a.mXPos) }),
        (std::vector<int32_t> { -7, 250, 32767, -32768, 1, 0 }));
    // The x edge 0xFFFFFFFF reads as -1 once it is cast to a signed value.
    EXPECT_EQ((std::vector<int32_t> { b.mXPart, b.mYPart, b.mXOffset, b.mYOffset, int32_t(b.mYPos), int32_t(b.mXPos) }),
        (std::vector<int32_t> { 10000, 10000, -3, 4, 0, -1 }));
    EXPECT_EQ(tile.mExtraByte, 0xAB);
    // Any non-zero flag byte is true, and goes back as 1.
    EXPECT_TRUE(tile.mPlacementFlag);
    EXPECT_EQ(bytesOfEmf(tile), metafile);

    MemoryAtomList out;
    ASSERT_EQ(tile.serialize(out), hx::NoError);
    Bytes const written = hx::test::bytesOf(out);
    // Stops the test before getLE could read past a frame that is too short.
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(getLE(written, 0), raw.size());
    EXPECT_EQ(getLE(written, 4), written.size() - 8);
    // The packed bytes are not compared, only the lengths and the inflated record, so the test
    // does not depend on how the writer compresses.
    Bytes expected = raw;
    // Offset 33 is the flag, after two 16-byte corners and the extra byte; it came in as 2.
    expected[33] = 1;
    EXPECT_EQ(inflated(written), expected);
}

TEST(EmfTile, RatiosAndOffsetsTravelAsTheirLow16Bits)
{
    struct Case {
        int32_t given;
        int32_t readBack;
    };
    // 40000 is 0x9C40, which as a signed 16-bit value is 40000 - 65536 = -25536. -32769 has the
    // low bits 0x7FFF and comes back as 32767, and 65536 has none set.
    for (Case const c : { Case { 40000, -25536 }, Case { -32769, 32767 }, Case { 65536, 0 }, Case { -1, -1 } }) {
        EmfTile tile;
        tile.mPlacement.mTopLeft.mXPart = c.given;
        tile.mPlacement.mBottomRight.mYOffset = c.given;
        // The edge uses more than 16 bits, to show that it travels at full width while the ratio
        // beside it is narrowed.
        tile.mPlacement.mTopLeft.mYPos = hx::RelativeCorner::Y_Pos(0x12345678);
        MemoryAtomList buffer;
        ASSERT_EQ(tile.serialize(buffer), hx::NoError);
        EmfTile back;
        ASSERT_EQ(back.deserialize(buffer), hx::NoError);
        EXPECT_EQ(back.mPlacement.mTopLeft.mXPart, c.readBack) << c.given;
        EXPECT_EQ(back.mPlacement.mBottomRight.mYOffset, c.readBack) << c.given;
        EXPECT_EQ(int32_t(back.mPlacement.mTopLeft.mYPos), 0x12345678);
        // Without metafile the record is the fixed part alone.
        EXPECT_EQ(bytesOfEmf(back), Bytes {});
    }
}

TEST(EmfTile, WithoutMetafileTheRawLengthIs38)
{
    EmfTile tile;
    MemoryAtomList out;
    ASSERT_EQ(tile.serialize(out), hx::NoError);
    Bytes const written = hx::test::bytesOf(out);
    // 2 * 16 bytes of corners, 1 extra byte, 1 flag byte and 4 bytes of N, which is written as 0
    // rather than left out.
    EXPECT_EQ(getLE(written, 0), 38u);
    EXPECT_EQ(inflated(written), innerRecord({}, {}, 0, 0, {}));
}

TEST(EmfTile, TilesInOneBufferReadBackInOrderEachTakingItsOwnFrame)
{
    MemoryAtomList buffer;
    std::vector<size_t> frameSizes;
    for (uint8_t i = 1; i <= 3; ++i) {
        EmfTile tile;
        tile.mExtraByte = i;
        // Tile i carries i * 1000 bytes of value i, so a tile read out of turn differs in both
        // length and content.
        tile.mEmf = emfOf(Bytes(size_t(i) * 1000, i));
        uint32_t const before = buffer.size();
        ASSERT_EQ(tile.serialize(buffer), hx::NoError);
        frameSizes.push_back(buffer.size() - before);
    }
    for (uint8_t i = 1; i <= 3; ++i) {
        uint32_t const before = buffer.size();
        EmfTile tile;
        ASSERT_EQ(tile.deserialize(buffer), hx::NoError);
        // Each read must take exactly what the matching write added; one byte more or less would
        // make the next tile start at a wrong place.
        EXPECT_EQ(before - buffer.size(), frameSizes[i - 1u]);
        EXPECT_EQ(tile.mExtraByte, i);
        EXPECT_EQ(bytesOfEmf(tile), Bytes(size_t(i) * 1000, i));
    }
    EXPECT_TRUE(buffer.empty());
}

TEST(EmfTile, FramesWhoseLengthsLieAreRefusedWithoutReadingPastThem)
{
    Bytes const good = innerRecord({}, {}, 1, 1, { 9, 8, 7, 6 });
    // A record that says it holds more metafile bytes than it does.
    Bytes longClaim = good;
    // Offset 34 is the low byte of N: it goes from 4 to 200 while only 4 metafile bytes follow.
    longClaim[34] = 200;
    Bytes const packed = deflated(good);
    // The last 4 bytes are the sync flush's marker, 00 00 FF FF, so dropping 6 cuts into the block
    // before it as well.
    Bytes const cutStream(packed.begin(), packed.end() - 6);
    Bytes const whole = frame(uint32_t(good.size()), packed);
    Bytes hugePacked = whole;
    // Bytes 4 to 7 are P, which becomes 0xFFFFFFFF.
    hugePacked[4] = hugePacked[5] = hugePacked[6] = hugePacked[7] = 0xFF;
    // A zlib stream names method 8 in the low four bits of its first byte; 0x5A has 10 there.
    Bytes const garbage(20, 0x5A);
    struct Case {
        char const* what;
        Bytes bytes;
        // Bytes gone from the input after the refusal. Nothing is taken while the header or the P
        // bytes are incomplete; once they are there, the whole frame is taken even if its content
        // is refused, which leaves the input at the next frame.
        size_t taken;
    };
    std::vector<Case> const cases {
        { "fewer than 8 bytes", { 1, 2, 3 }, 0 },
        { "P one beyond the data", Bytes(whole.begin(), whole.end() - 1), 0 },
        { "P of 4 GiB", hugePacked, 0 },
        { "R below the fixed record", frame(37, packed), whole.size() },
        { "R of 4 GiB", frame(0xFFFFFFFFu, packed), whole.size() },
        { "R smaller than the record", frame(uint32_t(good.size() - 1), packed), whole.size() },
        { "R larger than the record", frame(uint32_t(good.size() + 1), packed), whole.size() },
        { "stream cut short", frame(uint32_t(good.size()), cutStream), 8 + cutStream.size() },
        { "N beyond the record", frameOf(longClaim), frameOf(longClaim).size() },
        { "not deflate", frame(uint32_t(good.size()), garbage), 8 + garbage.size() },
    };
    for (Case const& c : cases) {
        MemoryAtomList in = listOf(c.bytes);
        EmfTile tile;
        // The tile is filled beforehand, so the checks below show that a failed read clears old
        // values instead of leaving them.
        tile.mEmf = emfOf({ 1 });
        tile.mExtraByte = 7;
        EXPECT_NE(tile.deserialize(in), hx::NoError) << c.what;
        EXPECT_EQ(c.bytes.size() - in.size(), c.taken) << c.what;
        EXPECT_FALSE(tile.mEmf) << c.what;
        EXPECT_EQ(tile.mExtraByte, 0) << c.what;
    }
    // The same frame with honest lengths reads.
    MemoryAtomList in = listOf(whole);
    EmfTile tile;
    EXPECT_EQ(tile.deserialize(in), hx::NoError);
    EXPECT_EQ(bytesOfEmf(tile), (Bytes { 9, 8, 7, 6 }));
}

TEST(EmfTile, TravelsAsAValueWithItsFrameInTheByteArray)
{
    EmfTile tile;
    // The arguments are edge, ratio and offset for x and then the same for y, as the checks at the
    // end of the test bear out.
    tile.mPlacement.mBottomRight.Set(hx::RelativeCorner::FromRight, 0, -4, hx::RelativeCorner::FromBottom, 5000, 0);
    tile.mExtraByte = 3;
    tile.mEmf = emfOf({ 0x10, 0x20, 0x30 });
    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(tile);
    ASSERT_TRUE(package);
    std::string text;
    package->mXmlPart.peek(text);
    EXPECT_NE(text.find("type=\"EmfTile\""), std::string::npos) << text;
    EXPECT_NE(text.find("sl:byteArray"), std::string::npos) << text;

    sl::XmlMessage reader;
    // The reader gets the whole package, not just the text looked at above.
    reader.Initialize(*package, {});
    EmfTile back;
    sl::RpcProperty<EmfTile>::deserialize(&back, reader);
    EXPECT_EQ(reader.GetReadError(), hx::NoError);
    EXPECT_EQ(back.readError(), hx::NoError);
    // The frame has been used up by the read, with no bytes left over in the adapter.
    EXPECT_TRUE(back.mAdapter.empty());
    EXPECT_EQ(back.mExtraByte, 3);
    EXPECT_EQ(back.mPlacement.mBottomRight.mXPos, hx::RelativeCorner::FromRight);
    EXPECT_EQ(back.mPlacement.mBottomRight.mXOffset, -4);
    EXPECT_EQ(back.mPlacement.mBottomRight.mYPart, 5000);
    EXPECT_EQ(bytesOfEmf(back), (Bytes { 0x10, 0x20, 0x30 }));
}

TEST(EmfTile, CopiesShareTheMetafileAndAReadReplacesIt)
{
    EmfTile tile;
    tile.mEmf = emfOf({ 1, 2 });
    EmfTile copy(tile);
    EXPECT_EQ(copy.mEmf.get(), tile.mEmf.get());
    EmfTile other;
    other.mEmf = emfOf({ 3 });
    MemoryAtomList buffer;
    ASSERT_EQ(other.serialize(buffer), hx::NoError);
    // The plain pointer stays valid because `copy` still holds the metafile. For the same reason
    // the new metafile cannot get the old address, so comparing addresses below is meaningful.
    hx::Emf const* before = tile.mEmf.get();
    ASSERT_EQ(tile.deserialize(buffer), hx::NoError);
    EXPECT_NE(tile.mEmf.get(), before);
    EXPECT_EQ(copy.mEmf.get(), before);
    EXPECT_EQ(bytesOfEmf(copy), (Bytes { 1, 2 }));
    EXPECT_EQ(bytesOfEmf(tile), (Bytes { 3 }));
}

} // namespace
} // namespace emf_tile_test
