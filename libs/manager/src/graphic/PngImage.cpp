#include "graphic/PngImage.h"

#include "FullLog.h"

#include <zlib.h>

namespace hx {

namespace {

constexpr unsigned cPngLevel = 4;
constexpr unsigned cPngWindowBits = 15;
// Raw image data beyond this is refused before inflating: four times the largest bitmap.
constexpr uint64_t cMaxRawImageBytes = uint64_t(1) << 28;

// The raw size the header announces; 0 when there is no usable header.
uint64_t expectedRawBytes(IHDR const* header)
{
    if (header == nullptr || header->error != NoError)
        return 0;
    uint64_t const bits = uint64_t(header->width) * header->depth * pngSamplesPerPixel(header->colortype);
    return ((bits + 15) / 8) * header->height;
}

} // namespace

IDAT::IDAT()
    : PngChunk("IDAT")
{
}

IDAT::IDAT(PngChunk& chunk, SmartPtr<IHDR> const& headerIn)
    : header(headerIn)
{
    takeOver(chunk);
    image = data; // shares the bytes
    compressed = true;
}

ErrorID IDAT::compress() const
{
    if (compressed)
        return NoError;
    if (int const z = compressor.initializeCompressionStates(cPngLevel); z != Z_OK)
        return dl_CompressionError;
    mem::MemoryAtomList packed;
    ErrorID result = compressor.deflate(packed, image);
    if (result == NoError)
        result = compressor.flush(packed, Z_FINISH);
    if (result != NoError)
        return result;
    image = std::move(packed);
    compressed = true;
    return NoError;
}

ErrorID IDAT::decompress() const
{
    if (!compressed)
        return NoError;
    uint64_t const expected = expectedRawBytes(header.get());
    if (expected > cMaxRawImageBytes) {
        HX_LOG(LogError) << "png image data of " << expected << " bytes refused" << std::endl;
        return hx_NotSupportedFormat;
    }
    if (decompressor.initializeDecompressionStates(cPngWindowBits) != Z_OK)
        return dl_CompressionError;
    ErrorID const result = decompressor.inflate(image, expected != 0 ? unsigned(expected) : 0xFFFFFFFFu);
    compressed = false;
    return result;
}

void IDAT::serialize(mem::MemoryAtomList& list) const
{
    if (ErrorID const result = compress(); result != NoError) {
        HX_LOG(LogError) << "png image data not compressed: " << result << std::endl;
        return;
    }
    writeChunk(list, image);
}

void IDAT::deserialize(mem::MemoryAtomList& list)
{
    PngChunk::deserialize(list);
    image = data;
    compressed = true;
}

bool IDAT::equals(PngChunk const& other) const
{
    auto const* that = dynamic_cast<IDAT const*>(&other);
    if (that == nullptr || !other.isType("IDAT"))
        return false;
    if (decompress() != NoError || that->decompress() != NoError)
        return false;
    return image.size() == that->image.size() && mem::MemoryAtomList::compare(image, that->image, nullptr) == 0;
}

unsigned IDAT::getScanLineSize(unsigned width, PNG_COLORTYPE colortype, unsigned depth)
{
    return unsigned((uint64_t(width) * depth * pngSamplesPerPixel(colortype) + 15) / 8);
}

unsigned char* IDAT::getScanLineBuffer(unsigned n)
{
    scanline.resize(n);
    return scanline.data();
}

ErrorID IDAT::readScanline(unsigned* values, mem::MemoryAtomList::iterator& it, IHDR const* hdr, PLTE const* palette)
{
    if (hdr == nullptr)
        return hx_WrongFormat;
    unsigned const n = getScanLineSize(hdr->width, PNG_COLORTYPE(hdr->colortype), hdr->depth);
    unsigned char* row = getScanLineBuffer(n);
    if (n == 0 || it.atEnd())
        return hx_WrongFormat;
    it >> std::pair<void*, uint32_t>(row, n);
    return copyScanline(values, row, hdr->width, PNG_COLORTYPE(hdr->colortype), hdr->depth, palette);
}

ErrorID IDAT::checkScanline(
    unsigned char const* row, unsigned count, PNG_COLORTYPE colortype, unsigned depth, PLTE const* palette)
{
    if (row[0] != 0 || depth != 8)
        return hx_NotSupportedFormat;
    if (colortype == PNG_COLORTYPE_RGB)
        return NoError;
    if (colortype != PNG_COLORTYPE_PALETTE)
        return hx_NotSupportedFormat;
    if (palette == nullptr)
        return hx_WrongFormat;
    unsigned char const* samples = row + 1;
    for (unsigned x = 0; x < count; ++x) {
        if (samples[x] >= palette->count)
            return hx_WrongFormat;
    }
    return NoError;
}

ErrorID IDAT::copyScanline(unsigned* values, unsigned char const* row, unsigned count, PNG_COLORTYPE colortype,
    unsigned depth, PLTE const* palette)
{
    if (ErrorID const refused = checkScanline(row, count, colortype, depth, palette); refused != NoError)
        return refused;
    unsigned char const* samples = row + 1;
    if (colortype == PNG_COLORTYPE_PALETTE) {
        for (unsigned x = 0; x < count; ++x)
            values[x] = palette->color(samples[x]);
        return NoError;
    }
    for (unsigned x = 0; x < count; ++x, samples += 3)
        values[x] = unsigned(samples[0]) << 16 | unsigned(samples[1]) << 8 | samples[2];
    return NoError;
}

void PngBitmap::serialize(mem::MemoryAtomList& list) const
{
    if (writeSignature)
        signature.serialize(list);
    for (SmartPtr<PngChunk> const& chunk : chunks)
        chunk->serialize(list);
    if (writeEnd)
        IEND().serialize(list);
}

void PngBitmap::deserialize(mem::MemoryAtomList& list)
{
    readChunks(list);
    inflateImage();
}

void PngBitmap::readChunks(mem::MemoryAtomList& list)
{
    signature.deserialize(list);
    chunks.clear();
    error = NoError;
    SmartPtr<IHDR> header;
    SmartPtr<IDAT> imageData;
    while (!list.empty()) {
        SmartPtr<PngChunk> chunk(new PngChunk());
        chunk->deserialize(list);
        if (chunk->isType("IEND")) {
            chunks.push_back(chunk);
            break;
        }
        if (chunk->isType("IHDR")) {
            header = new IHDR(*chunk);
            chunk = header;
        } else if (chunk->isType("PLTE")) {
            chunk = new PLTE(*chunk);
        } else if (chunk->isType("tRNS")) {
            // Transparency depends on the colour type: without a header it cannot be read.
            if (header)
                chunk = new tRNS(PNG_COLORTYPE(header->colortype), *chunk);
            else if (chunk->error == NoError)
                chunk->error = hx_WrongFormat;
        } else if (chunk->isType("IDAT")) {
            if (imageData) {
                imageData->image.push_back(chunk->data);
                continue;
            }
            imageData = new IDAT(*chunk, header);
            chunk = imageData;
        }
        chunks.push_back(chunk);
        if (chunk->error != NoError) {
            error = chunk->error;
            break;
        }
    }
}

void PngBitmap::inflateImage()
{
    IDAT* const imageData = find<IDAT>("IDAT");
    if (imageData == nullptr)
        return;
    ErrorID const result = imageData->decompress();
    if (error == NoError)
        error = result;
}

bool PngBitmap::equals(PngBitmap const& other) const
{
    if (chunks.size() != other.chunks.size())
        return false;
    auto it = other.chunks.begin();
    for (SmartPtr<PngChunk> const& chunk : chunks) {
        if (!chunk->equals(**it++))
            return false;
    }
    return true;
}

} // namespace hx
