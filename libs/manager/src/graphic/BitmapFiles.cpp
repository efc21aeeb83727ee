// Picture files by ending, BMP files field by field, and the picture-with-mask constructor.
#include "FullLog.h"
#include "graphic/Bitmap.h"
#include "io/File.h"
#include "io/Path.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hx {

namespace {

constexpr uint32_t cFileHeaderBytes = 14;
constexpr uint32_t cInfoHeaderBytes = 40;
constexpr uint32_t cHeaderBytes = cFileHeaderBytes + cInfoHeaderBytes;
constexpr uint32_t cRgb = 0; // no compression
constexpr uint32_t cBitFields = 3; // channel masks, only the standard ones are read

uint32_t le32(unsigned char const* p)
{
    // p[3] is widened before its shift, because a byte of 0x80 or more moved up by 24 would not
    // fit a signed int.
    return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(unsigned char const* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void putLe16(unsigned char* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Row length in the file: 3-byte pixels padded to 4 bytes, or 4-byte pixels.
uint64_t fileRowBytes(uint64_t width, bool threeBytes)
{
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 pixels take 15 bytes,
    // 18 & ~3 gives 16. Loading and saving both use this length, so they agree on the padding.
    return threeBytes ? (width * 3 + 3) & ~uint64_t(3) : width * 4;
}

int64_t alignUp(int64_t v, int align)
{
    // An alignment of 0 or less counts as 1, which leaves the value as it is and avoids a division
    // by zero. With 4, a value of 5 becomes (5 + 3) / 4 * 4 = 8.
    int64_t const a = std::max(align, 1);
    return (v + a - 1) / a * a;
}

ErrorID malformed(std::string const& path, char const* what)
{
    HX_LOG(LogError) << "bmp file \"" << path << "\" refused: " << what << std::endl;
    return hx_WrongFormat;
}

} // namespace

Bitmap::Bitmap(std::string const& path, int xAlign, int yAlign, bool invertTransparency)
{
    m_hasAlpha = false;
    LoadFile(path, xAlign, yAlign, invertTransparency);
}

// Builds one bitmap from a colour picture and a mask. If the picture fails to load, the mask is
// not tried. If only the mask fails, the picture stays, and the inversion asked for still runs.
Bitmap::Bitmap(std::string const& path, std::string const& maskPath, int xAlign, int yAlign, bool invertTransparency)
{
    m_hasAlpha = true;
    // The inversion is held back here and done at the end, so that it acts on the transparency
    // after the mask has been merged.
    if (path.empty() || LoadFile(path, xAlign, yAlign, false) != NoError)
        return;
    if (!maskPath.empty()) {
        Bitmap mask(Point {}, false);
        // The mask is read as BMP whatever its ending says.
        if (mask.LoadBMPFile(maskPath, xAlign, yAlign, false) == NoError) {
            // Only the area both pictures cover takes the mask: an 8 x 8 picture with a 6 x 10
            // mask uses 6 x 8 pixels.
            Rect const common { 0, 0, std::max(0, std::min(m_width, mask.m_width)),
                std::max(0, std::min(m_height, mask.m_height)) };
            BitBlt(Point {}, mask, Region(common), 24, 16);
        }
    }
    if (invertTransparency)
        Invert(Rect { 0, 0, m_width, m_height }, true, false);
}

// Chooses the loader by the ending alone, in either case. Alignment and inversion reach only the
// BMP loader; JPEG and PNG pictures keep their own size.
ErrorID Bitmap::LoadFile(std::string const& path, int xAlign, int yAlign, bool invertTransparency)
{
    std::string ending = io::Path(path, true).GetEnding();
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (ending == "BMP")
        return LoadBMPFile(path, xAlign, yAlign, invertTransparency);
    if (ending == "JPG" || ending == "JPEG")
        return LoadJPGFile(path);
    if (ending == "PNG")
        return LoadPNGFile(path);
    HX_LOG(LogError) << "File format " << ending << " unknown, trying BMP... " << std::endl;
    return LoadBMPFile(path, xAlign, yAlign, invertTransparency);
}

// A file refused for its header leaves the bitmap unchanged, since Init comes after all those
// checks. A read error among the rows comes later: the bitmap then has the new size, with the
// remaining rows still zero.
ErrorID Bitmap::LoadBMPFile(std::string const& path, int xAlign, int yAlign, bool invertTransparency)
{
    io::File file(path, "rb");
    if (!file.isOpen())
        return hx_CouldNotOpenFile;
    threading::ScopedLock lock(*this);

    // Everything the header says is checked against the file before anything is allocated.
    unsigned char header[cHeaderBytes + 16];
    long const length = file.Length();
    if (length < long(cHeaderBytes) || file.Read(header, cHeaderBytes) != cHeaderBytes)
        return malformed(path, "shorter than its headers");
    uint32_t const dataOffset = le32(header + 10);
    uint32_t const infoBytes = le32(header + 14);
    int32_t const width = int32_t(le32(header + 18));
    int32_t const height = int32_t(le32(header + 22));
    uint16_t const bitsPerPixel = le16(header + 28);
    uint32_t const compression = le32(header + 30);
    if (header[0] != 'B' || header[1] != 'M' || infoBytes < cInfoHeaderBytes)
        return malformed(path, "no Windows bitmap header");
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return malformed(path, "pixels neither 24 nor 32 bits");
    if (!(compression == cRgb || (compression == cBitFields && bitsPerPixel == 32)))
        return malformed(path, "compressed pixels");
    // In both header forms the masks start at byte 54, directly after the bytes already read, so
    // one further read of 12 bytes serves both.
    if (compression == cBitFields) {
        // Masks follow the 40-byte header (inside it for the longer header versions).
        if (file.Read(header + cHeaderBytes, 12) != 12 || le32(header + 54) != 0x00FF0000u
            || le32(header + 58) != 0x0000FF00u || le32(header + 62) != 0x000000FFu)
            return malformed(path, "channel masks other than blue, green, red");
    }
    // A negative height is legal and means that the top row comes first. INT32_MIN is refused
    // because its positive counterpart does not fit into 32 bits.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return malformed(path, "empty or negative size");
    int64_t const rows = std::llabs(int64_t(height));
    int64_t const alignedWidth = alignUp(width, xAlign);
    int64_t const alignedHeight = alignUp(rows, yAlign);
    // The limit applies to the aligned size, as that is what gets allocated.
    if (alignedWidth * alignedHeight > cMaxPixels)
        return malformed(path, "too large");
    bool const threeBytes = bitsPerPixel == 24;
    uint64_t const rowBytes = fileRowBytes(uint64_t(width), threeBytes);
    // Every row must be present with its padding. A 24-bit picture of 5 x 2 pixels has 16-byte
    // rows, so with its data at offset 54 the file needs at least 54 + 32 = 86 bytes.
    if (dataOffset < cHeaderBytes || uint64_t(length) < dataOffset + rowBytes * uint64_t(rows))
        return malformed(path, "pixel data outside the file");
    if (!file.Seek(long(dataOffset), io::SEEK_FROM_BEGIN))
        return hx_CouldNotReadFile;

    Init(int(alignedWidth), int(alignedHeight));
    if (m_pixels == nullptr)
        return hx_WrongFormat;
    // Pixels the alignment adds are cleared.
    std::memset(m_pixels, 0, size_t(alignedWidth) * size_t(alignedHeight) * 4);
    std::vector<unsigned char> buffer(rowBytes);
    for (int64_t y = 0; y < rows; ++y) {
        if (file.Read(buffer.data(), rowBytes) != rowBytes)
            return hx_CouldNotReadFile;
        uint32_t* out = row(int(y));
        if (threeBytes) {
            unsigned char const* p = buffer.data();
            for (int x = 0; x < width; ++x, p += 3)
                out[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        } else {
            // A 32-bit row already has the layout of the pixel words on a little-endian machine,
            // so it is copied whole, top byte included.
            std::memcpy(out, buffer.data(), rowBytes);
        }
    }
    // Pixels from 24-bit files carry no transparency, so for them the request to invert is
    // ignored.
    if (!threeBytes && invertTransparency)
        Invert(Rect { 0, 0, m_width, m_height }, true, false);
    // With a positive height the file starts with the bottom row. The loop stored the rows in file
    // order, so they are turned over here.
    if (height > 0)
        FlipY();
    return NoError;
}

// Writes 32-bit pixels if the bitmap has alpha, otherwise 24-bit ones without the top byte. An
// empty bitmap gives a file of headers only, which LoadBMPFile refuses for its zero size.
ErrorID Bitmap::SaveBMPFile(std::string const& path) const
{
    threading::ScopedLock lock(*this);
    io::File file(path, "wb");
    if (!file.isOpen())
        return hx_CouldNotWriteFile;
    int const w = pitch() ? m_width : 0;
    int const h = pitch() ? m_height : 0;
    bool const threeBytes = !m_hasAlpha;
    uint64_t const rowBytes = fileRowBytes(uint64_t(w), threeBytes);
    uint32_t const dataBytes = uint32_t(rowBytes * uint64_t(h));

    // The remaining bytes start as zero, and the fields not set below rely on it: compression, for
    // one, stays 0, which is cRgb.
    unsigned char header[cHeaderBytes] = { 'B', 'M' };
    putLe32(header + 2, cHeaderBytes + dataBytes);
    putLe32(header + 10, cHeaderBytes);
    putLe32(header + 14, cInfoHeaderBytes);
    putLe32(header + 18, uint32_t(w));
    // The negative height marks the top row as first, so the rows can be written in memory order;
    // LoadBMPFile then skips its flip.
    putLe32(header + 22, uint32_t(-h));
    putLe16(header + 26, 1);
    putLe16(header + 28, threeBytes ? 24 : 32);
    putLe32(header + 34, dataBytes);
    bool ok = file.Write(header, cHeaderBytes) == cHeaderBytes;

    // The buffer starts zeroed and the loop writes only pixel bytes, so the padding at the end of
    // each row is zero in the file.
    std::vector<unsigned char> buffer(rowBytes);
    for (int y = 0; ok && y < h; ++y) {
        if (threeBytes) {
            unsigned char* p = buffer.data();
            uint32_t const* in = row(y);
            for (int x = 0; x < w; ++x, p += 3) {
                p[0] = uint8_t(in[x]);
                p[1] = uint8_t(in[x] >> 8);
                p[2] = uint8_t(in[x] >> 16);
            }
            ok = file.Write(buffer.data(), rowBytes) == rowBytes;
        } else {
            ok = file.Write(row(y), rowBytes) == rowBytes;
        }
    }
    // A failure reported by Close counts as a failed write too, so success is returned only after
    // the file was closed.
    if (!ok || !file.Close())
        return hx_CouldNotWriteFile;
    return NoError;
}

} // namespace hx
