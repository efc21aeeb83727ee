#include "graphic/PngChunk.h"

#include "hx_test/AtomBytes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <vector>

namespace {

using hx::IHDR;
using hx::PLTE;
using hx::PngChunk;
using hx::tRNS;
using Bytes = std::vector<uint8_t>;
using hx::test::bytesOf;

// A chunk as the PNG standard lays it out, with its CRC computed by zlib.
// Sized once and filled in place: GCC 12 at -O3 takes a range insert after push_back's growth for
// a write past the end (-Wstringop-overflow).
Bytes chunkBytes(std::string const& type, Bytes const& payload)
{
    Bytes out(4 + type.size() + payload.size() + 4);
    auto const putWord = [&out](size_t at, uint32_t word) {
        for (size_t k = 0; k < 4; ++k)
            out[at + k] = uint8_t(word >> (24 - 8 * k));
    };
    putWord(0, uint32_t(payload.size()));
    std::copy(type.begin(), type.end(), out.begin() + 4);
    std::copy(payload.begin(), payload.end(), out.begin() + 4 + std::ptrdiff_t(type.size()));
    uLong crc = crc32(0, reinterpret_cast<Bytef const*>(type.data()), 4);
    if (!payload.empty()) // a null pointer would restart the CRC
        crc = crc32(crc, payload.data(), uInt(payload.size()));
    putWord(out.size() - 4, uint32_t(crc));
    return out;
}

hx::mem::MemoryAtomList listOf(Bytes const& bytes)
{
    return hx::mem::MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

using hx::test::streamed;

TEST(PngChunk, GenericChunksReadAndWriteTheStandardLayout)
{
    Bytes const raw = chunkBytes("tEXt", { 'k', 0, 'v', 'a', 'l' });
    hx::mem::MemoryAtomList list = listOf(raw);
    list.push_back("rest", 4);
    PngChunk chunk;
    chunk.deserialize(list);
    EXPECT_EQ(chunk.error, hx::NoError);
    EXPECT_EQ(chunk.typeName(), "tEXt");
    EXPECT_EQ(chunk.data.size(), 5u);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(
        streamed(chunk), "chunk: tEXt, len: 5, crc: 0x" + [&] {
            std::ostringstream hex;
            hex << std::hex << (uint32_t(raw[13]) << 24 | raw[14] << 16 | raw[15] << 8 | raw[16]);
            return hex.str();
        }());

    hx::mem::MemoryAtomList written;
    chunk.serialize(written);
    EXPECT_EQ(bytesOf(written), raw);
    EXPECT_EQ(chunk.data.size(), 5u); // writing keeps the payload
}

TEST(PngChunk, DamagedAndTruncatedChunksAreErrors)
{
    Bytes damaged = chunkBytes("abCD", { 1, 2, 3 });
    damaged[9] ^= 0x40;
    hx::mem::MemoryAtomList list = listOf(damaged);
    PngChunk chunk;
    chunk.deserialize(list);
    EXPECT_EQ(chunk.error, hx::dl_ContentMismatch);

    Bytes const whole = chunkBytes("abCD", Bytes(40, 7));
    for (size_t cut : { size_t(0), size_t(3), size_t(8), size_t(20), whole.size() - 1 }) {
        hx::mem::MemoryAtomList part(whole.data(), uint32_t(cut));
        PngChunk c;
        c.deserialize(part);
        EXPECT_EQ(c.error, hx::hx_WrongFormat) << cut;
        EXPECT_EQ(part.size(), 0u) << cut;
    }

    // A length beyond anything the input holds.
    Bytes huge = { 0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T', 1, 2, 3 };
    hx::mem::MemoryAtomList hugeList = listOf(huge);
    PngChunk c;
    c.deserialize(hugeList);
    EXPECT_EQ(c.error, hx::hx_WrongFormat);
}

TEST(PngChunk, HeaderFieldsInHostOrder)
{
    IHDR header;
    header.width = 0x01020304;
    header.height = 70000;
    header.depth = 8;
    header.colortype = hx::PNG_COLORTYPE_PALETTE;
    header.interlace = 1;
    hx::mem::MemoryAtomList list;
    header.serialize(list);
    EXPECT_EQ(bytesOf(list), chunkBytes("IHDR", { 1, 2, 3, 4, 0, 1, 0x11, 0x70, 8, 3, 0, 0, 1 }));

    IHDR back;
    back.deserialize(list);
    EXPECT_EQ(back.error, hx::NoError);
    EXPECT_EQ(back.width, 0x01020304u);
    EXPECT_EQ(back.height, 70000u);
    EXPECT_EQ(back.colortype, 3);
    EXPECT_EQ(back.interlace, 1);
    EXPECT_EQ(streamed(back).substr(streamed(back).find(", width")),
        ", width: 16909060, height: 70000, depth: 8, colortype: 3, compM: 0, filter: 0, interlace: 1");

    hx::mem::MemoryAtomList shortHeader = listOf(chunkBytes("IHDR", Bytes(12, 1)));
    PngChunk generic;
    generic.deserialize(shortHeader);
    IHDR typed(generic);
    EXPECT_EQ(typed.error, hx::hx_WrongFormat);
    EXPECT_EQ(typed.width, 0u);
}

TEST(PngChunk, PaletteAndTransparencySizesAreChecked)
{
    struct Case {
        char const* type;
        size_t length;
        hx::ErrorID error;
        uint32_t count;
    };
    Case const cases[] = {
        { "PLTE", 9, hx::NoError, 3 },
        { "PLTE", 7, hx::hx_WrongFormat, 0 },
        { "PLTE", 768, hx::NoError, 256 },
        { "PLTE", 771, hx::hx_WrongFormat, 0 },
        { "tRNS", 256, hx::NoError, 256 },
        { "tRNS", 257, hx::hx_WrongFormat, 0 },
        { "tRNS", 0, hx::NoError, 0 },
    };
    for (Case const& c : cases) {
        Bytes payload(c.length);
        for (size_t i = 0; i < c.length; ++i)
            payload[i] = uint8_t(i * 7);
        hx::mem::MemoryAtomList list = listOf(chunkBytes(c.type, payload));
        PngChunk generic;
        generic.deserialize(list);
        ASSERT_EQ(generic.error, hx::NoError);
        if (std::string(c.type) == "PLTE") {
            PLTE palette(generic);
            EXPECT_EQ(palette.error, c.error) << c.length;
            EXPECT_EQ(palette.count, c.count) << c.length;
            if (palette.count > 2) {
                EXPECT_EQ(palette.color(2), 0x2A3138u); // bytes 42, 49, 56
            }
        } else {
            tRNS table(hx::PNG_COLORTYPE_PALETTE, generic);
            EXPECT_EQ(table.error, c.error) << c.length;
            EXPECT_EQ(table.count, c.count) << c.length;
        }
    }
}

TEST(PngChunk, TransparencyPayloadFollowsTheColourType)
{
    struct Case {
        hx::PNG_COLORTYPE colortype;
        Bytes payload;
    };
    Case const cases[] = {
        { hx::PNG_COLORTYPE_GRAY, { 0, 0x30 } },
        { hx::PNG_COLORTYPE_RGB, { 0, 0x30, 0, 0x20, 0, 0x10 } },
        { hx::PNG_COLORTYPE_PALETTE, { 9, 8, 7 } },
        { hx::PNG_COLORTYPE_RGB_ALPHA, {} },
    };
    for (Case const& c : cases) {
        tRNS t(c.colortype);
        t.keyColor = 0x00302010u;
        t.table[0] = 9;
        t.table[1] = 8;
        t.table[2] = 7;
        t.count = 3;
        hx::mem::MemoryAtomList list;
        t.serialize(list);
        EXPECT_EQ(bytesOf(list), chunkBytes("tRNS", c.payload)) << int(c.colortype);
    }
}

TEST(PngChunk, EndChunkAndSignature)
{
    hx::IEND end;
    hx::mem::MemoryAtomList list;
    end.serialize(list);
    EXPECT_EQ(bytesOf(list), (Bytes { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 }));

    hx::PngSignature signature;
    hx::mem::MemoryAtomList sig;
    signature.serialize(sig);
    EXPECT_EQ(bytesOf(sig), (Bytes { 137, 80, 78, 71, 13, 10, 26, 10 }));
    sig.push_back("x", 1);
    signature.deserialize(sig);
    EXPECT_EQ(sig.size(), 1u);
    signature.deserialize(sig); // shorter than a signature: takes what is there
    EXPECT_EQ(sig.size(), 0u);
}

TEST(PngChunk, EqualsComparesTypeAndCrc)
{
    hx::mem::MemoryAtomList a = listOf(chunkBytes("abCD", { 1 }));
    hx::mem::MemoryAtomList b = listOf(chunkBytes("abCD", { 1 }));
    hx::mem::MemoryAtomList c = listOf(chunkBytes("abCD", { 2 }));
    PngChunk ca, cb, cc;
    ca.deserialize(a);
    cb.deserialize(b);
    cc.deserialize(c);
    EXPECT_TRUE(ca.equals(cb));
    EXPECT_FALSE(ca.equals(cc));
    EXPECT_EQ(hx::pngSamplesPerPixel(2), 3u);
    EXPECT_EQ(hx::pngSamplesPerPixel(5), 0u);
    EXPECT_EQ(hx::pngSamplesPerPixel(6), 4u);
    EXPECT_EQ(hx::pngSamplesPerPixel(200), 0u);
}

} // namespace
