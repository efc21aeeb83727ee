// The chunk layer of PNG streams: the generic chunk (length, type, payload, CRC-32 over type and
// payload, all numbers big-endian), the typed header, palette, transparency and end chunks, and the
// stream signature. The image data chunk and the stream object are in PngImage.h.
//
// Reading never trusts a length: a chunk longer than its input, a header that is not 13 bytes, a
// palette of more than 256 entries or not a multiple of 3 bytes, a transparency table of more than
// 256 entries each set the chunk's `error`. Chunks are shared through SmartPtr<hx::PngChunk>; no
// locks, one thread at a time per chunk.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "mem/MemoryAtomList.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace hx {

enum PNG_COLORTYPE : uint8_t {
    PNG_COLORTYPE_GRAY = 0,
    PNG_COLORTYPE_RGB = 2,
    PNG_COLORTYPE_PALETTE = 3,
    PNG_COLORTYPE_GRAY_ALPHA = 4,
    PNG_COLORTYPE_RGB_ALPHA = 6,
};

// Samples per pixel of a colour type; 0 for values that are not colour types.
unsigned pngSamplesPerPixel(unsigned colortype);

using PngType = std::array<char, 4>;

class PngChunk : public smart_ptr::Obj {
public:
    PngChunk() = default;
    explicit PngChunk(std::string const& typeCode);
    ~PngChunk() override = default;

    // Appends length, type, payload and CRC; typed chunks make the payload from their fields.
    virtual void serialize(mem::MemoryAtomList& list) const;
    // Takes one chunk from the front of list, then reads the typed fields of a chunk read without
    // error. A CRC that does not match sets dl_ContentMismatch; input that ends inside the chunk sets
    // hx_WrongFormat (what there was is taken).
    virtual void deserialize(mem::MemoryAtomList& list);
    // "chunk: IHDR, len: 13, crc: 0x..."
    virtual std::ostream& operator<<(std::ostream& out) const;
    // Same type and same CRC.
    virtual bool equals(PngChunk const& other) const;

    std::string typeName() const { return std::string(type.data(), type.size()); }
    bool isType(char const (&code)[5]) const { return typeName() == code; }

    PngType type {};
    mem::MemoryAtomList data;
    uint32_t crc = 0;
    ErrorID error = NoError;

protected:
    // Reads the typed fields from the payload; the generic chunk has none.
    virtual void decode() { }
    // Takes over type, payload, CRC and error of a chunk already read.
    void takeOver(PngChunk& chunk);
    // Appends a chunk of this type with the given payload.
    void writeChunk(mem::MemoryAtomList& list, mem::MemoryAtomList const& payload) const;
};

std::ostream& operator<<(std::ostream& out, PngChunk const& chunk);

class IHDR : public PngChunk {
public:
    IHDR();
    explicit IHDR(PngChunk& chunk);
    ~IHDR() override = default;

    void serialize(mem::MemoryAtomList& list) const override;
    std::ostream& operator<<(std::ostream& out) const override;

    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;
    uint8_t colortype = 0;
    uint8_t compM = 0;
    uint8_t filter = 0;
    uint8_t interlace = 0;

private:
    void decode() override;
};

class PLTE : public PngChunk {
public:
    static constexpr uint32_t cMaxEntries = 256;

    PLTE();
    explicit PLTE(PngChunk& chunk);
    ~PLTE() override = default;

    void serialize(mem::MemoryAtomList& list) const override;

    // 0x00RRGGBB of entry i (i < count).
    uint32_t color(unsigned i) const
    {
        return uint32_t(palette[i][0]) << 16 | uint32_t(palette[i][1]) << 8 | palette[i][2];
    }

    std::array<std::array<uint8_t, 3>, cMaxEntries> palette {};
    uint32_t count = 0;

private:
    void decode() override;
};

class tRNS : public PngChunk {
public:
    static constexpr uint32_t cMaxEntries = 256;

    explicit tRNS(PNG_COLORTYPE colortype);
    tRNS(PNG_COLORTYPE colortype, PngChunk& chunk);
    ~tRNS() override = default;

    void serialize(mem::MemoryAtomList& list) const override;

    std::array<uint8_t, cMaxEntries> table {};
    uint32_t count = 0;
    // Blue in the low byte, then green, then red.
    uint32_t keyColor = 0;
    PNG_COLORTYPE colortype;

private:
    void decode() override;
};

class IEND : public PngChunk {
public:
    IEND();
    ~IEND() override = default;
};

class PngSignature {
public:
    static constexpr std::array<uint8_t, 8> cSignature { 137, 80, 78, 71, 13, 10, 26, 10 };

    virtual ~PngSignature() = default;
    virtual void serialize(mem::MemoryAtomList& list) const;
    // Takes 8 bytes (fewer when the list is shorter); they are not compared here.
    virtual void deserialize(mem::MemoryAtomList& list);

    std::array<uint8_t, 8> bytes {};
};

} // namespace hx
