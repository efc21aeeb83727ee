/*
 * Turns pixels of the picture into the rectangles of a framebuffer update, in raw, Tight or ZRLE
 * form. split() cuts a changed box into pieces, and encode() then appends each piece, header
 * first, to one growing string. The two compressed encoders count colours with a Palette, pick a
 * form from that count and pass the resulting bytes through a DeflateStream. Those streams carry
 * their history from one rectangle to the next, so the client must receive rectangles in the order
 * they were encoded. A failed encode() leaves an unfinished rectangle in the string.
 */
#include "Encoders.h"

#include "JpegCompressor.h"

#include <algorithm>
#include <vector>

namespace vncserver {

// High byte first, the protocol's byte order: 0x1234 goes out as 12 34. Bits above the low 16 are
// dropped.
void appendU16(std::string& out, unsigned value)
{
    out += char(value >> 8);
    out += char(value);
}

void appendU32(std::string& out, uint32_t value)
{
    out += char(value >> 24);
    out += char(value >> 16);
    out += char(value >> 8);
    out += char(value);
}

// Twelve bytes in this fixed order. The coordinates must lie in 0 to 65535, and a negative
// encoding number goes out as its two's complement.
void appendRectHeader(std::string& out, Box const& where, int32_t encoding)
{
    appendU16(out, unsigned(where.left));
    appendU16(out, unsigned(where.top));
    appendU16(out, unsigned(where.width()));
    appendU16(out, unsigned(where.height()));
    appendU32(out, uint32_t(encoding));
}

// zlib's state exists only after a successful deflateInit, which mOpen records.
DeflateStream::~DeflateStream()
{
    if (mOpen)
        deflateEnd(&mStream);
}

// The stream opens on first use, with that call's level. When deflate itself fails, out keeps its
// enlarged size with unfinished bytes at the end, so the caller must not send it.
bool DeflateStream::compress(std::string const& bytes, int level, std::string& out)
{
    if (!mOpen) {
        if (deflateInit(&mStream, level) != Z_OK)
            return false;
        mOpen = true;
        mLevel = level;
    } else if (level != mLevel) {
        // Nothing is pending after a sync flush, so the new level takes effect at once.
        if (deflateParams(&mStream, level, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        mLevel = level;
    }
    // zlib declares next_in without const, though deflate only reads the input.
    mStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    mStream.avail_in = uInt(bytes.size());
    size_t const start = out.size();
    // The bound is a first guess, with 64 bytes more for the marker of the flush. If it falls
    // short, the loop below adds room.
    size_t room = deflateBound(&mStream, uLong(bytes.size())) + 64;
    out.resize(start + room);
    size_t produced = 0;
    for (;;) {
        // Both are set afresh each round, since the resize below may have moved the string's
        // buffer.
        mStream.next_out = reinterpret_cast<Bytef*>(out.data() + start + produced);
        mStream.avail_out = uInt(room - produced);
        int const result = deflate(&mStream, Z_SYNC_FLUSH);
        produced = room - mStream.avail_out;
        // Z_BUF_ERROR only says that no progress was possible, as when the round before filled the
        // output exactly and nothing was left to flush.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // The flush is complete only if room is left over. With the output exactly full, zlib may
        // still hold bytes, and the client could not decode this rectangle until the next one
        // came.
        if (mStream.avail_in == 0 && mStream.avail_out != 0)
            break;
        room += 4096;
        out.resize(start + room);
    }
    out.resize(start + produced);
    return true;
}

namespace {

// Up to `limit` distinct colours of a run of values in first-seen order, with a small hash table
// for the look-up of a colour's index.
class Palette {
public:
    // The limit may be at most 256, the size of mColours. With 1024 slots at least three quarters
    // stay at -1, so each probe ends at an empty one.
    explicit Palette(int limit)
        : mLimit(limit)
    {
        mSlots.fill(-1);
    }
    // False once the values hold more colours than the limit.
    bool add(uint32_t colour)
    {
        // mLast starts as 0, which is a colour too, so the count is checked for the first pixel to
        // be stored even if it is 0.
        if (mCount > 0 && colour == mLast)
            return true;
        // A refused colour is remembered here as well, so callers stop at the first false: the
        // same colour once more would give true.
        mLast = colour;
        if (find(colour) >= 0)
            return true;
        if (mCount == mLimit)
            return false;
        // A taken slot sends the colour on to the next one, wrapping at the end. find() walks the
        // same way, and nothing is ever removed, so no gap can cut a chain.
        size_t slot = hashOf(colour);
        while (mSlots[slot] >= 0)
            slot = (slot + 1) % mSlots.size();
        mSlots[slot] = int16_t(mCount);
        mColours[size_t(mCount++)] = colour;
        return true;
    }
    // The index in first-seen order, or -1 for a colour that was not added.
    int find(uint32_t colour) const
    {
        size_t slot = hashOf(colour);
        while (mSlots[slot] >= 0) {
            if (mColours[size_t(mSlots[slot])] == colour)
                return mSlots[slot];
            slot = (slot + 1) % mSlots.size();
        }
        return -1;
    }
    int count() const { return mCount; }
    uint32_t colour(int index) const { return mColours[size_t(index)]; }

private:
    // The product wraps at 32 bits; its bits 7 to 16 pick one of the 1024 slots.
    size_t hashOf(uint32_t colour) const { return (colour * 2654435761u >> 7) % mSlots.size(); }

    int mLimit;
    int mCount = 0;
    uint32_t mLast = 0;
    std::array<uint32_t, 256> mColours {};
    std::array<int16_t, 1024> mSlots {};
};

// Rows of a band of `width` that hold at most `pixels`: a multiple of `rowMultiple`, at least one.
int bandRows(int width, long pixels, int rowMultiple)
{
    // For a width of 1920 and 65536 pixels, 34 rows fit, which a multiple of 16 brings down to 32.
    // Where not even one multiple fits, the outer max still gives one, so the result can exceed
    // `pixels`.
    return std::max(rowMultiple, int(pixels / std::max(1, width)) / rowMultiple * rowMultiple);
}

// Bands of whole rows of about this many pixels at most, one rectangle each.
std::vector<Box> rowBands(Box const& where, long pixels, int rowMultiple)
{
    // The last band is cut at the bottom of the box and may hold fewer rows than the multiple.
    int const rows = bandRows(where.width(), pixels, rowMultiple);
    std::vector<Box> bands;
    for (int top = where.top; top < where.bottom; top += rows)
        bands.push_back({ where.left, top, where.right, std::min(where.bottom, top + rows) });
    return bands;
}

// At a width of 1920 this makes bands of 136 rows.
constexpr long cRawBand = 1L << 18;

// Keeps nothing between rectangles: the translated rows are the data, with no length before them,
// as the client knows the size from the header and its pixel format.
class RawEncoder : public Encoder {
public:
    std::vector<Box> split(Box const& where) const override { return rowBands(where, cRawBand, 1); }
    bool encode(PixelRect const& pixels, Box const& where, PixelTranslator const& translator, std::string& out) override
    {
        appendRectHeader(out, where, cEncodingRaw);
        out.reserve(
            out.size() + size_t(pixels.width) * size_t(pixels.height) * size_t(translator.format().bytesPerPixel()));
        for (int y = 0; y < pixels.height; ++y)
            translator.translateRow(pixels.row(y), pixels.width, out);
        return true;
    }
};

// Tight's pieces stay within what every decoder takes.
constexpr int cTightMaxWidth = 2048;
// A piece of the full 2048 columns thus has 32 rows.
constexpr int cTightMaxArea = 65536;
// Their heights are whole JPEG blocks (16 rows at the most subsampled level): a piece ending mid
// block pays for the rows that pad it, a tenth more bytes on a screen of photos in 34-row pieces.
constexpr int cTightRowMultiple = 16;
// bandRows() never goes below the row multiple, so with a smaller area the widest pieces would
// exceed cTightMaxArea.
static_assert(cTightMaxArea / cTightMaxWidth >= cTightRowMultiple, "a piece of the widest holds a whole block");
// The decoder applies the same limit to tell plain bytes from zlib data, so this number is part of
// the protocol and not a setting.
constexpr int cTightMinToCompress = 12;
// Where JPEG is asked for, a piece of more colours than this goes as JPEG; at the fastest
// compression levels sooner, since a palette's indices cost zlib time.
constexpr int cTightJpegPalette = 96;
constexpr int cTightJpegPaletteFast = 24;

// Each piece becomes one rectangle in the first form that applies: one colour, a palette, JPEG,
// gradient, or plain pixels. The first control byte tells the client which form and which of the
// four zlib streams follows.
class TightEncoder : public Encoder {
public:
    // Pieces go left to right, then down. A box of 5000×100 gives columns of 2048, 2048 and 904
    // and rows of 32, 32, 32 and 4, twelve pieces in all.
    std::vector<Box> split(Box const& where) const override
    {
        int const pieceWidth = std::min(where.width(), cTightMaxWidth);
        int const pieceRows = bandRows(pieceWidth, cTightMaxArea, cTightRowMultiple);
        std::vector<Box> pieces;
        for (int top = where.top; top < where.bottom; top += pieceRows)
            for (int left = where.left; left < where.right; left += pieceWidth)
                pieces.push_back(
                    { left, top, std::min(where.right, left + pieceWidth), std::min(where.bottom, top + pieceRows) });
        return pieces;
    }
    bool encode(PixelRect const& pixels, Box const& where, PixelTranslator const& translator, std::string& out) override
    {
        return encodePiece(pixels, where, translator, out);
    }

private:
    // Takes a pixel as the screen has it, not one already translated. A tight-packed format gets
    // its low three bytes, highest first; another format gets the client's own layout.
    void putPixel(uint32_t screenPixel, PixelTranslator const& translator, std::string& out)
    {
        if (translator.format().tightPacked()) {
            out += char(screenPixel >> 16);
            out += char(screenPixel >> 8);
            out += char(screenPixel);
            return;
        }
        uint8_t bytes[4];
        out.append(reinterpret_cast<char const*>(bytes), size_t(translator.put(translator.value(screenPixel), bytes)));
    }

    // Seven bits a byte, lowest first, with the top bit set while more follow; a third byte holds
    // eight bits. 10000 goes out as 90 4E. The largest length that fits is 4194303.
    static void appendCompactLength(std::string& out, size_t length)
    {
        out += char((length & 0x7f) | (length > 0x7f ? 0x80 : 0));
        if (length > 0x7f) {
            out += char(((length >> 7) & 0x7f) | (length > 0x3fff ? 0x80 : 0));
            if (length > 0x3fff)
                out += char(length >> 14);
        }
    }

    // The stream must be the one named in the control byte already written. Short data goes out
    // with no length and leaves the stream untouched, as the decoder expects.
    bool appendData(int stream, int level, std::string& out)
    {
        if (mData.size() < size_t(cTightMinToCompress)) {
            out += mData;
            return true;
        }
        mCompressed.clear();
        if (!mStreams[size_t(stream)].compress(mData, level, mCompressed))
            return false;
        appendCompactLength(out, mCompressed.size());
        out += mCompressed;
        return true;
    }

    // Header and control byte go out before the data is made, so a false from here leaves them in
    // out.
    bool encodePiece(PixelRect const& pixels, Box const& where, PixelTranslator const& translator, std::string& out)
    {
        appendRectHeader(out, where, cEncodingTight);
        int const area = pixels.width * pixels.height;
        // JPEG needs pixels of 16 bits or more to decode into.
        bool const jpeg = mQuality >= 0 && translator.format().bitsPerPixel >= 16;
        int const paletteLimit = jpeg ? (mLevel < 2 ? cTightJpegPaletteFast : cTightJpegPalette) : 256;
        // A palette must also be small beside the piece: 8×4 pixels may have at most 16 colours.
        // Two are allowed even for a single pixel.
        Palette palette(std::min(paletteLimit, std::max(2, area / 2)));
        bool fits = true;
        // The scan ends at the first colour over the limit. The top byte of a screen pixel is
        // masked off here and in the loops below alike; otherwise a pixel could miss its palette
        // entry.
        for (int y = 0; y < pixels.height && fits; ++y) {
            uint32_t const* row = pixels.row(y);
            for (int x = 0; x < pixels.width && fits; ++x)
                fits = palette.add(row[x] & 0xffffff);
        }
        // Indices are few bytes: a stronger level costs little time there.
        int const indexedLevel = std::clamp(mLevel + 3, 1, 9);
        // Level 6 gives 9 for indices and 3 for full colour. Levels 0 and 1 halve to 0, which zlib
        // takes as no compression, so they are raised to 1.
        int const fullLevel = std::clamp(mLevel / 2, 1, 9);
        // The plain form at the end appends its rows to this buffer, so the bytes of the piece
        // before must be gone.
        mData.clear();
        if (fits && palette.count() == 1) {
            // The fill form: this byte and one pixel are the whole rectangle, with no length and
            // no zlib data.
            out += char(0x80);
            putPixel(palette.colour(0), translator, out);
            return true;
        }
        if (fits) {
            int const colours = palette.count();
            // Bit rows and index bytes look unlike each other, so each kind has a stream whose
            // history suits it.
            int const stream = colours == 2 ? 1 : 2;
            // The stream number sits in bits 4 and 5, and 0x40 announces a filter byte: 0x50 for
            // two colours, 0x60 for more. Filter 1 is the palette, and its count goes out less one
            // so that 256 fits a byte.
            out += char(stream << 4 | 0x40);
            out += char(1);
            out += char(colours - 1);
            for (int index = 0; index < colours; ++index)
                putPixel(palette.colour(index), translator, out);
            if (colours == 2) {
                // One bit a pixel, each row padded to whole bytes: 20 pixels take 3. The buffer
                // starts as zeros because only pixels of the second colour are written.
                size_t const rowBytes = size_t(pixels.width + 7) / 8;
                mData.assign(rowBytes * size_t(pixels.height), '\0');
                uint32_t const second = palette.colour(1);
                for (int y = 0; y < pixels.height; ++y) {
                    uint32_t const* row = pixels.row(y);
                    char* bits = mData.data() + rowBytes * size_t(y);
                    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the row's second
                    // byte.
                    for (int x = 0; x < pixels.width; ++x)
                        if ((row[x] & 0xffffff) == second)
                            bits[x / 8] = char(bits[x / 8] | 0x80 >> (x % 8));
                }
            } else {
                mData.resize(size_t(area));
                char* index = mData.data();
                for (int y = 0; y < pixels.height; ++y) {
                    uint32_t const* row = pixels.row(y);
                    // No masked colour can equal this, so the first pixel of a row is always
                    // looked up. Later repeats of a colour skip the hash table.
                    uint32_t last = ~0u;
                    char lastIndex = 0;
                    for (int x = 0; x < pixels.width; ++x) {
                        uint32_t const colour = row[x] & 0xffffff;
                        if (colour != last) {
                            last = colour;
                            lastIndex = char(palette.find(colour));
                        }
                        *index++ = lastIndex;
                    }
                }
            }
            return appendData(stream, indexedLevel, out);
        }
        if (jpeg) {
            // JPEG has a control byte of its own and bypasses the zlib streams, so their histories
            // stay as they are.
            out += char(0x90);
            // The JPEG bytes depend on the pixels and the quality but not on the client's pixel
            // format, which is why they can serve several clients.
            std::string const* shared = mJpegCache ? mJpegCache->find(where, mQuality) : nullptr;
            if (!shared) {
                if (!mJpeg.compress(pixels, mQuality, mData))
                    return false;
                if (mJpegCache)
                    mJpegCache->keep(where, mQuality, mData);
                shared = &mData;
            }
            appendCompactLength(out, shared->size());
            out += *shared;
            return true;
        }
        if (translator.format().tightPacked()) {
            // Many colours in three-byte pixels: each colour as its difference from the guess of
            // its left, upper and upper-left neighbours (the gradient filter), which leaves
            // little for zlib in photos and shades.
            out += char(3 << 4 | 0x40);
            // Filter 2 is the gradient; it carries no parameters, so the data follows directly.
            out += char(2);
            gradient(pixels);
            return appendData(3, fullLevel, out);
        }
        // Stream 0 and no filter byte: the data is the pixels in the client's own format.
        out += char(0);
        mData.reserve(size_t(area) * 4);
        for (int y = 0; y < pixels.height; ++y)
            translator.translateRow(pixels.row(y), pixels.width, mData);
        return appendData(0, fullLevel, out);
    }

    // Three bytes a pixel, each the difference modulo 256. With left 100, up 120 and corner 90 the
    // guess is 130; a value of 128 is stored as 254, and the decoder, making the same guess, adds
    // it back to 128.
    void gradient(PixelRect const& pixels)
    {
        mData.resize(size_t(pixels.width) * size_t(pixels.height) * 3);
        auto* target = reinterpret_cast<uint8_t*>(mData.data());
        for (int y = 0; y < pixels.height; ++y) {
            uint32_t const* row = pixels.row(y);
            uint32_t const* above = y > 0 ? pixels.row(y - 1) : nullptr;
            for (int x = 0; x < pixels.width; ++x) {
                for (int shift = 16; shift >= 0; shift -= 8) {
                    // Neighbours outside the piece count as 0, since the decoder's guess starts
                    // anew with each rectangle.
                    int const left = x > 0 ? int(row[x - 1] >> shift & 0xff) : 0;
                    int const up = above ? int(above[x] >> shift & 0xff) : 0;
                    int const corner = above && x > 0 ? int(above[x - 1] >> shift & 0xff) : 0;
                    int const guess = std::clamp(left + up - corner, 0, 255);
                    *target++ = uint8_t(int(row[x] >> shift & 0xff) - guess);
                }
            }
        }
    }

    // Indexed by the stream number of the control byte. They must live as long as the client's own
    // inflate streams.
    std::array<DeflateStream, 4> mStreams;
    JpegCompressor mJpeg;
    // Working buffers, kept as members so that their memory serves the next piece too.
    std::string mData;
    std::string mCompressed;
};

// Fixed by the protocol. Bands are cut at multiples of it, so only a box's last band can have
// tiles cut short at the bottom.
constexpr int cZrleTile = 64;
// A band's own zlib flush costs its Huffman tables again: bands are large.
constexpr long cZrleBand = 1L << 19;

// Writes the tiles of a rectangle uncompressed into mTiles, then sends them through the one zlib
// stream in a single call.
class ZrleEncoder : public Encoder {
public:
    std::vector<Box> split(Box const& where) const override { return rowBands(where, cZrleBand, cZrleTile); }
    bool encode(PixelRect const& pixels, Box const& where, PixelTranslator const& translator, std::string& out) override
    {
        appendRectHeader(out, where, cEncodingZrle);
        mTiles.clear();
        // Tiles go row by row from the top left, and those at the right and bottom edges are cut
        // to what remains: a width of 100 gives 64 and 36.
        for (int y = 0; y < pixels.height; y += cZrleTile)
            for (int x = 0; x < pixels.width; x += cZrleTile)
                encodeTile(PixelRect { pixels.row(y) + x, pixels.stride, std::min(cZrleTile, pixels.width - x),
                               std::min(cZrleTile, pixels.height - y) },
                    translator);
        mCompressed.clear();
        if (!mStream.compress(mTiles, std::clamp(mLevel, 1, 9), mCompressed))
            return false;
        // The length is a plain four-byte number here, and it is known only after compression,
        // hence the separate buffer.
        appendU32(out, uint32_t(mCompressed.size()));
        out += mCompressed;
        return true;
    }

private:
    void putCompact(uint32_t value, PixelTranslator const& translator)
    {
        uint8_t bytes[4];
        mTiles.append(reinterpret_cast<char const*>(bytes), size_t(translator.putCompact(value, bytes)));
    }
    // The length less one, as bytes of 255 and a last byte below 255: 1 gives 0, 256 gives 255 0,
    // and 300 gives 255 44. The length must be at least 1.
    void putRunLength(int length)
    {
        int rest = length - 1;
        while (rest >= 255) {
            mTiles += char(255);
            rest -= 255;
        }
        mTiles += char(rest);
    }

    // Estimates the bytes each tile form would take before zlib, then writes the cheapest: its
    // number first, then its data.
    void encodeTile(PixelRect const& pixels, PixelTranslator const& translator)
    {
        size_t const count = size_t(pixels.width) * size_t(pixels.height);
        // Pixels are translated before counting, because screen colours that differ may become one
        // value in a format of fewer bits.
        mValues.resize(count);
        size_t at = 0;
        for (int y = 0; y < pixels.height; ++y) {
            uint32_t const* row = pixels.row(y);
            for (int x = 0; x < pixels.width; ++x)
                mValues[at++] = translator.value(row[x]);
        }
        // The first pixel opens a run, so the tile must not be empty. The values form one list, so
        // a run may go on from one row into the next.
        int runs = 1;
        int singles = 0;
        int runLength = 1;
        for (size_t index = 1; index < count; ++index) {
            if (mValues[index] == mValues[index - 1]) {
                ++runLength;
                continue;
            }
            singles += runLength == 1 ? 1 : 0;
            runLength = 1;
            ++runs;
        }
        // The loop counts a run when the next one begins; the last run is counted here.
        singles += runLength == 1 ? 1 : 0;
        int const compact = translator.format().compactSize();
        size_t const raw = count * size_t(compact);
        // One length byte a run is assumed, which is an estimate: runs above 255 pixels take more.
        size_t const plainRle = size_t(runs) * size_t(compact + 1);
        // A palette is looked for only where runs or few colours can pay: in a tile of mostly
        // single pixels of many colours (a photo) it could not.
        Palette palette(127);
        // A full tile of 4096 pixels is searched below 2112 runs; one of 8×8 always is, as it
        // cannot reach 96.
        bool fits = size_t(runs) * 2 < count + 128;
        for (size_t index = 0; index < count && fits; ++index)
            fits = palette.add(mValues[index]);
        // Must come before the other forms: afterwards a palette has at least two colours, so 128
        // + colours is at least 130 and at most 255.
        if (fits && palette.count() == 1) {
            mTiles += char(1);
            putCompact(mValues[0], translator);
            return;
        }
        size_t best = std::min(raw, plainRle);
        int choice = raw <= plainRle ? 0 : 128;
        int bits = 0;
        if (fits) {
            int const colours = palette.count();
            size_t const paletteBytes = size_t(colours) * size_t(compact);
            // A single pixel costs one byte and a longer run two: 10 runs of which 4 are singles
            // take 16 bytes besides the palette.
            size_t const paletteRle = paletteBytes + size_t(runs) * 2 - size_t(singles);
            if (paletteRle < best) {
                best = paletteRle;
                choice = 128 + colours;
            }
            if (colours <= 16) {
                bits = colours <= 2 ? 1 : colours <= 4 ? 2 : 4;
                // Rows are padded to whole bytes. A full tile of 3 colours at 3 bytes each takes 9
                // + 64 × 16 = 1033 bytes, against 12288 raw.
                size_t const packed = paletteBytes + size_t(pixels.height) * size_t((pixels.width * bits + 7) / 8);
                if (packed <= best) {
                    best = packed;
                    choice = colours;
                }
            }
        }
        mTiles += char(choice);
        if (choice == 0) {
            size_t const start = mTiles.size();
            mTiles.resize(start + raw);
            auto* target = reinterpret_cast<uint8_t*>(mTiles.data() + start);
            for (uint32_t const value : mValues)
                target += translator.putCompact(value, target);
            return;
        }
        if (choice == 128) {
            for (size_t start = 0; start < count;) {
                size_t end = start + 1;
                while (end < count && mValues[end] == mValues[start])
                    ++end;
                putCompact(mValues[start], translator);
                putRunLength(int(end - start));
                start = end;
            }
            return;
        }
        // Both remaining forms begin with the colours in first-seen order, the order that find()
        // numbers them in.
        for (int index = 0; index < palette.count(); ++index)
            putCompact(palette.colour(index), translator);
        if (choice < 128) {
            for (int y = 0; y < pixels.height; ++y) {
                int packedByte = 0;
                int filled = 0;
                for (int x = 0; x < pixels.width; ++x) {
                    packedByte
                        = packedByte << bits | palette.find(mValues[size_t(y) * size_t(pixels.width) + size_t(x)]);
                    filled += bits;
                    if (filled == 8) {
                        mTiles += char(packedByte);
                        packedByte = 0;
                        filled = 0;
                    }
                }
                // A row's last byte is filled up with zeros from the right: the two-bit indices 1,
                // 0, 2 become 0x48.
                if (filled > 0)
                    mTiles += char(packedByte << (8 - filled));
            }
            return;
        }
        for (size_t start = 0; start < count;) {
            size_t end = start + 1;
            while (end < count && mValues[end] == mValues[start])
                ++end;
            int const index = palette.find(mValues[start]);
            // Indices stop at 126, so the top bit is free to say that a run length follows.
            if (end - start == 1) {
                mTiles += char(index);
            } else {
                mTiles += char(index | 0x80);
                putRunLength(int(end - start));
            }
            start = end;
        }
    }

    // A single stream for all rectangles of this client, unlike Tight's four.
    DeflateStream mStream;
    std::string mTiles;
    std::string mCompressed;
    std::vector<uint32_t> mValues;
};

} // namespace

// An encoding not named here falls back to raw, so the result is never null.
std::unique_ptr<Encoder> makeEncoder(int32_t encoding)
{
    if (encoding == cEncodingTight)
        return std::make_unique<TightEncoder>();
    if (encoding == cEncodingZrle)
        return std::make_unique<ZrleEncoder>();
    return std::make_unique<RawEncoder>();
}

} // namespace vncserver
