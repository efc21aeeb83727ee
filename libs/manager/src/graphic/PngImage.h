// PNG image data and whole PNG streams over the chunk layer of PngChunk.h.
//
// hx::IDAT holds the image data of a stream: raw rows (a filter byte, then the samples) or their
// zlib form; reading a stream folds every image data chunk into the first one and inflates it,
// bounded by the size the header announces. Pixels are decoded for one profile only: bit depth 8,
// truecolour or indexed, filter type None on every row; every palette index is checked.
//
// hx::PngBitmap reads a stream into its list of chunks and writes one from it. No locks: a stream
// and its chunks are used by one thread at a time (IDAT compresses and inflates its image in place,
// also from its const operations).
#pragma once

#include "deflate/CompressState.h"
#include "graphic/PngChunk.h"

#include <list>
#include <vector>

namespace hx {

class IDAT : public PngChunk {
public:
    IDAT();
    IDAT(PngChunk& chunk, SmartPtr<IHDR> const& header);
    ~IDAT() override = default;

    // Compresses the raw rows once (zlib, level 4, finished stream), then writes one chunk.
    void serialize(mem::MemoryAtomList& list) const override;
    void deserialize(mem::MemoryAtomList& list) override;
    // Both images raw and byte for byte the same.
    bool equals(PngChunk const& other) const override;

    // The row's sample bits in whole bytes, plus the filter byte.
    static unsigned getScanLineSize(unsigned width, PNG_COLORTYPE colortype, unsigned depth);
    unsigned char* getScanLineBuffer(unsigned n);
    // Takes one row from `it` and decodes header->width pixels (0x00RRGGBB) into values.
    // hx_WrongFormat when the image data ends before the row does.
    ErrorID readScanline(unsigned* values, mem::MemoryAtomList::iterator& it, IHDR const* header, PLTE const* palette);
    // Decodes count pixels of a row in memory (starting with its filter byte). Nothing is written
    // on failure: hx_NotSupportedFormat for a filter, depth or colour type outside the profile,
    // hx_WrongFormat for an indexed row without palette or with an index beyond it.
    static ErrorID copyScanline(unsigned* values, unsigned char const* row, unsigned count, PNG_COLORTYPE colortype,
        unsigned depth, PLTE const* palette);
    // The checks of copyScanline alone, writing nothing.
    static ErrorID checkScanline(
        unsigned char const* row, unsigned count, PNG_COLORTYPE colortype, unsigned depth, PLTE const* palette);

    // Inflates a compressed image in place, expecting the header's rows when there is a header.
    ErrorID decompress() const;

    mutable mem::MemoryAtomList image;
    mutable bool compressed = false;
    SmartPtr<IHDR> header;
    mutable CompressState compressor;
    mutable CompressState decompressor;
    std::vector<unsigned char> scanline;

private:
    ErrorID compress() const;
};

class PngBitmap {
public:
    virtual ~PngBitmap() = default;

    // Signature (with writeSignature), the chunks in order, IEND (with writeEnd).
    virtual void serialize(mem::MemoryAtomList& list) const;
    // Reads the stream into `chunks` and inflates its image data: readChunks, then inflateImage.
    virtual void deserialize(mem::MemoryAtomList& list);
    // Reads the stream into `chunks`, the image data left compressed; the outcome is in `error`
    // and in the chunks' errors. A reader that refuses on the header alone inflates nothing.
    void readChunks(mem::MemoryAtomList& list);
    // Inflates the image data that readChunks read; a failure becomes `error` unless one is set.
    void inflateImage();
    // The same number of chunks, each equal to the one at the same place.
    bool equals(PngBitmap const& other) const;

    // The first chunk of a type, or null.
    template <class T> T* find(char const (&code)[5]) const
    {
        for (SmartPtr<PngChunk> const& chunk : chunks)
            if (chunk->isType(code))
                return dynamic_cast<T*>(chunk.get());
        return nullptr;
    }

    bool writeSignature = true;
    bool writeEnd = true;
    ErrorID error = NoError;
    PngSignature signature;
    std::list<SmartPtr<PngChunk>> chunks;
};

} // namespace hx
