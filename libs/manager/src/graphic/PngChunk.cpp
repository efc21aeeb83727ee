#include "graphic/PngChunk.h"

#include "FullLog.h"
#include "mem/Crc.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace hx {

namespace {

uint32_t bigEndian(unsigned char const* p)
{
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void putBigEndian(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t chunkCrc(PngType const& type, mem::MemoryAtomList const& data)
{
    Crc32 crc;
    crc.crc32_update(type.data(), type.size());
    data.crc32(crc);
    return crc.mValue;
}

PngType typeOf(std::string const& code)
{
    PngType type {};
    std::copy_n(code.begin(), std::min<size_t>(code.size(), type.size()), type.begin());
    return type;
}

} // namespace

unsigned pngSamplesPerPixel(unsigned colortype)
{
    static constexpr unsigned cSamples[] = { 1, 0, 3, 1, 2, 0, 4 };
    return colortype < 7 ? cSamples[colortype] : 0;
}

PngChunk::PngChunk(std::string const& typeCode)
    : type(typeOf(typeCode))
{
}

void PngChunk::writeChunk(mem::MemoryAtomList& list, mem::MemoryAtomList const& payload) const
{
    unsigned char head[8];
    putBigEndian(head, payload.size());
    // memcpy, not std::copy: GCC 12 at -O3 reports a false overflow (-Wstringop-overflow) there.
    std::memcpy(head + 4, type.data(), 4);
    unsigned char tail[4];
    putBigEndian(tail, chunkCrc(type, payload));
    list.push_back(head, 8);
    mem::MemoryAtomList shared(payload); // the payload's slices, not its bytes
    list.push_back(shared);
    list.push_back(tail, 4);
}

void PngChunk::serialize(mem::MemoryAtomList& list) const
{
    writeChunk(list, data);
}

void PngChunk::deserialize(mem::MemoryAtomList& list)
{
    data = mem::MemoryAtomList();
    crc = 0;
    error = NoError;
    unsigned char head[8];
    if (!list.pop_front(head, 8)) {
        list.pop_front(data, list.size());
        error = hx_WrongFormat;
        return;
    }
    std::copy(head + 4, head + 8, type.begin());
    uint32_t const n = bigEndian(head);
    unsigned char tail[4];
    if (!list.pop_front(data, n) || !list.pop_front(tail, 4)) {
        list.pop_front(data, list.size());
        HX_LOG(LogError) << "png chunk " << typeName() << " of " << n << " bytes ends early" << std::endl;
        error = hx_WrongFormat;
        return;
    }
    crc = bigEndian(tail);
    if (crc != chunkCrc(type, data))
        error = dl_ContentMismatch;
    else
        decode();
}

std::ostream& PngChunk::operator<<(std::ostream& out) const
{
    return out << "chunk: " << typeName() << ", len: " << data.size() << ", crc: 0x" << std::hex << crc << std::dec;
}

bool PngChunk::equals(PngChunk const& other) const
{
    return type == other.type && crc == other.crc;
}

void PngChunk::takeOver(PngChunk& chunk)
{
    type = chunk.type;
    data = std::move(chunk.data);
    crc = chunk.crc;
    error = chunk.error;
}

std::ostream& operator<<(std::ostream& out, PngChunk const& chunk)
{
    return chunk.operator<<(out);
}

IHDR::IHDR()
    : PngChunk("IHDR")
{
}

IHDR::IHDR(PngChunk& chunk)
{
    takeOver(chunk);
    decode();
}

void IHDR::decode()
{
    unsigned char p[13];
    if (data.size() != 13 || !data.copy_front(p, 13)) {
        error = hx_WrongFormat;
        return;
    }
    width = bigEndian(p);
    height = bigEndian(p + 4);
    depth = p[8];
    colortype = p[9];
    compM = p[10];
    filter = p[11];
    interlace = p[12];
}

void IHDR::serialize(mem::MemoryAtomList& list) const
{
    unsigned char p[13];
    putBigEndian(p, width);
    putBigEndian(p + 4, height);
    p[8] = depth;
    p[9] = colortype;
    p[10] = compM;
    p[11] = filter;
    p[12] = interlace;
    writeChunk(list, mem::MemoryAtomList(p, 13));
}

std::ostream& IHDR::operator<<(std::ostream& out) const
{
    PngChunk::operator<<(out);
    return out << ", width: " << width << ", height: " << height << ", depth: " << unsigned(depth)
               << ", colortype: " << unsigned(colortype) << ", compM: " << unsigned(compM)
               << ", filter: " << unsigned(filter) << ", interlace: " << unsigned(interlace);
}

PLTE::PLTE()
    : PngChunk("PLTE")
{
}

PLTE::PLTE(PngChunk& chunk)
{
    takeOver(chunk);
    decode();
}

void PLTE::decode()
{
    count = 0;
    uint32_t const n = data.size();
    if (n % 3 != 0 || n > cMaxEntries * 3) {
        HX_LOG(LogError) << "png palette of " << n << " bytes refused" << std::endl;
        error = hx_WrongFormat;
        return;
    }
    data.copy_front(palette.data(), n);
    count = n / 3;
}

void PLTE::serialize(mem::MemoryAtomList& list) const
{
    writeChunk(list, mem::MemoryAtomList(palette.data(), std::min(count, cMaxEntries) * 3));
}

tRNS::tRNS(PNG_COLORTYPE colortypeIn)
    : PngChunk("tRNS")
    , colortype(colortypeIn)
{
}

tRNS::tRNS(PNG_COLORTYPE colortypeIn, PngChunk& chunk)
    : colortype(colortypeIn)
{
    takeOver(chunk);
    decode();
}

void tRNS::decode()
{
    count = 0;
    uint32_t const n = data.size();
    if (n > cMaxEntries) {
        HX_LOG(LogError) << "png transparency table of " << n << " bytes refused" << std::endl;
        error = hx_WrongFormat;
        return;
    }
    data.copy_front(table.data(), n);
    count = n;
}

void tRNS::serialize(mem::MemoryAtomList& list) const
{
    uint8_t const red = uint8_t(keyColor >> 16);
    uint8_t const green = uint8_t(keyColor >> 8);
    uint8_t const blue = uint8_t(keyColor);
    mem::MemoryAtomList payload;
    if (colortype == PNG_COLORTYPE_GRAY) {
        uint8_t const p[2] = { 0, red };
        payload.push_back(p, 2);
    } else if (colortype == PNG_COLORTYPE_RGB) {
        uint8_t const p[6] = { 0, red, 0, green, 0, blue };
        payload.push_back(p, 6);
    } else if (colortype == PNG_COLORTYPE_PALETTE) {
        payload.push_back(table.data(), std::min(count, cMaxEntries));
    }
    writeChunk(list, payload);
}

IEND::IEND()
    : PngChunk("IEND")
{
}

void PngSignature::serialize(mem::MemoryAtomList& list) const
{
    list.push_back(cSignature.data(), 8);
}

void PngSignature::deserialize(mem::MemoryAtomList& list)
{
    bytes = {};
    uint32_t const n = std::min<uint32_t>(8, list.size());
    list.pop_front(bytes.data(), n);
}

} // namespace hx
