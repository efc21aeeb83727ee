// PNG files of bitmaps through the chunk codec: 8-bit truecolour or indexed, no filters.
#include "FullLog.h"
#include "graphic/Bitmap.h"
#include "graphic/PngImage.h"
#include "io/File.h"

#include <vector>

namespace hx {

namespace {

// Index bits RRRGGGBB from the top bits of red, green and blue.
unsigned char paletteIndex(uint32_t pixel)
{
    // Blue keeps two bits, green and red three each. 0x00FF8040 gives 0x01 for blue, 0x10 for
    // green and 0xE0 for red, together 0xF1. The top byte of the pixel is ignored.
    return static_cast<unsigned char>(((pixel >> 6) & 3) | ((pixel >> 11) & 0x1C) | (((pixel >> 21) & 7) << 5));
}

// Sets only size, depth and colour type; the other fields keep what the IHDR constructor gave
// them.
SmartPtr<IHDR> headerFor(Bitmap const& b, PNG_COLORTYPE colortype)
{
    SmartPtr<IHDR> header(new IHDR());
    header->width = uint32_t(b.m_width);
    header->height = uint32_t(b.m_height);
    header->depth = 8;
    header->colortype = colortype;
    return header;
}

// Serialises the chunks with signature and end, and writes them to a new file.
ErrorID writePng(std::string const& path, std::list<SmartPtr<PngChunk>> chunks)
{
    PngBitmap png;
    png.chunks = std::move(chunks);
    mem::MemoryAtomList bytes;
    png.serialize(bytes);
    // The file is opened only once all bytes are ready, so nothing is created or truncated before
    // the chunks are serialised.
    io::File file(path, "wb");
    if (!file.isOpen())
        return getLastError(hx_CouldNotOpenFile);
    if (file.Write(bytes) != bytes.size() || !file.Close())
        return hx_CouldNotWriteFile;
    return NoError;
}

// Both save methods call this first, so an empty bitmap is turned away before a file is opened.
ErrorID refuseEmpty(Bitmap const& b, std::string const& path)
{
    if (b.pitch() != 0)
        return NoError;
    HX_LOG(LogError) << "an empty bitmap is no png file: \"" << path << "\"" << std::endl;
    return hx_WrongParameter;
}

} // namespace

unsigned TrueColorFromSingleColor(unsigned char c)
{
    // Counterpart of paletteIndex: puts the index bits back at the top of their channels and
    // leaves the lower bits 0. 0xF1 becomes 0xE08040, and 0xFF becomes 0xE0E0C0, not full white.
    // Converting the result again yields the same index.
    return ((c & 0xE0u) << 16) | ((c & 0x1Cu) << 11) | ((c & 3u) << 6);
}

// Parses and checks on local objects first, and touches the bitmap only at the end. The image rows
// are walked twice: once to check them, once to convert them.
ErrorID Bitmap::LoadPNGFile(std::string const& path)
{
    io::File file(path, "rb");
    if (!file.isOpen())
        return hx_CouldNotOpenFile;
    long const length = file.Length();
    mem::MemoryAtomList bytes;
    if (length < 0 || uint64_t(length) > UINT32_MAX || file.Read(bytes, size_t(length)) != size_t(length))
        return hx_CouldNotReadFile;
    file.Close();

    // Everything the header can refuse is refused before the image data is inflated, and nothing
    // is refused after the bitmap was resized: a refused file leaves the bitmap as it was.
    PngBitmap png;
    png.readChunks(bytes);
    IHDR* const header = png.find<IHDR>("IHDR");
    IDAT* const imageData = png.find<IDAT>("IDAT");
    PLTE const* const palette = png.find<PLTE>("PLTE");
    // Both pointers are used without further tests below, so this check has to come before the
    // header fields are read.
    if (header == nullptr || imageData == nullptr) {
        HX_LOG(LogError) << "png file \"" << path << "\" without header or image data" << std::endl;
        return hx_WrongFormat;
    }
    if (png.error != NoError) {
        HX_LOG(LogError) << "png file \"" << path << "\" damaged: " << png.error << std::endl;
        return hx_WrongFormat;
    }
    PNG_COLORTYPE const colortype = PNG_COLORTYPE(header->colortype);
    if (header->compM != 0 || header->filter != 0 || header->interlace != 0 || header->depth != 8
        || (colortype != PNG_COLORTYPE_RGB && colortype != PNG_COLORTYPE_PALETTE))
        return hx_NotSupportedFormat;
    // Widened to 64 bits first, as the product of two 32-bit sizes can exceed 32 bits.
    uint64_t const pixels = uint64_t(header->width) * header->height;
    if (header->width == 0 || header->height == 0 || header->width > INT32_MAX || header->height > INT32_MAX
        || pixels > uint64_t(cMaxPixels)) {
        HX_LOG(LogError) << "png file \"" << path << "\" of " << header->width << " x " << header->height
                         << " pixels refused" << std::endl;
        return hx_WrongFormat;
    }
    png.inflateImage();
    if (png.error != NoError) {
        HX_LOG(LogError) << "png file \"" << path << "\" damaged: " << png.error << std::endl;
        return hx_WrongFormat;
    }
    uint32_t const rowBytes = IDAT::getScanLineSize(header->width, colortype, header->depth);
    // Checked before the walk, so that there are bytes for each row the loops below take from the
    // list.
    if (imageData->image.size() < uint64_t(rowBytes) * header->height) {
        HX_LOG(LogError) << "png file \"" << path << "\" lacks image rows" << std::endl;
        return hx_WrongFormat;
    }
    mem::MemoryAtomList::iterator it = imageData->image.begin();
    for (uint32_t y = 0; y < header->height; ++y) {
        unsigned char* line = imageData->getScanLineBuffer(rowBytes);
        it >> std::pair<void*, uint32_t>(line, rowBytes);
        // Checking each row here lets a bad one be refused while the bitmap still has its old size
        // and pixels.
        if (ErrorID const refused = IDAT::checkScanline(line, header->width, colortype, header->depth, palette);
            refused != NoError)
            return refused;
    }

    // The lock is taken only now, since file reading, inflating and checking use no state of the
    // bitmap.
    threading::ScopedLock lock(*this);
    Init(int(header->width), int(header->height));
    // The checking pass moved the iterator through the rows, so it goes back to the first one.
    it = imageData->image.begin();
    for (int y = 0; y < m_height; ++y) {
        if (ErrorID const result = imageData->readScanline(row(y), it, header, palette); result != NoError)
            return result;
    }
    return NoError;
}

ErrorID Bitmap::SaveTrueColorPNGFile(std::string const& path) const
{
    if (ErrorID const refused = refuseEmpty(*this, path); refused != NoError)
        return refused;
    SmartPtr<IDAT> imageData(new IDAT());
    // Each PNG row starts with a filter byte. It stays at the zero the vector gave it, meaning no
    // filter, because pixels are written from index 1 on. A row of 3 pixels takes 1 + 9 = 10
    // bytes.
    std::vector<unsigned char> raw(1 + size_t(m_width) * 3);
    for (int y = 0; y < m_height; ++y) {
        uint32_t const* in = row(y);
        unsigned char* p = raw.data() + 1;
        for (int x = 0; x < m_width; ++x, p += 3) {
            // PNG wants red first, while the pixel word has blue in its lowest byte. The top byte
            // is not saved.
            p[0] = uint8_t(in[x] >> 16);
            p[1] = uint8_t(in[x] >> 8);
            p[2] = uint8_t(in[x]);
        }
        imageData->image.push_back(raw.data(), uint32_t(raw.size()));
    }
    return writePng(path, { headerFor(*this, PNG_COLORTYPE_RGB), imageData });
}

// With apply, the bitmap's own pixels are changed to the reduced colours, although the method is
// const, and their top byte becomes 0. This happens before the file is written, so the change
// remains even if writing fails.
ErrorID Bitmap::SavePalettePNGFile(std::string const& path, bool apply)
{
    if (ErrorID const refused = refuseEmpty(*this, path); refused != NoError)
        return refused;
    SmartPtr<PLTE> palette(new PLTE());
    // The palette is fixed: entry i holds the colour whose bits make up i. The index of a pixel
    // therefore follows from its bits, without a search for the nearest colour.
    for (unsigned i = 0; i < PLTE::cMaxEntries; ++i) {
        unsigned const c = TrueColorFromSingleColor(static_cast<unsigned char>(i));
        palette->palette[i] = { uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c) };
    }
    palette->count = PLTE::cMaxEntries;

    SmartPtr<IDAT> imageData(new IDAT());
    std::vector<unsigned char> raw(1 + size_t(m_width));
    for (int y = 0; y < m_height; ++y) {
        uint32_t* pixels = row(y);
        for (int x = 0; x < m_width; ++x) {
            unsigned char const index = paletteIndex(pixels[x]);
            raw[1 + size_t(x)] = index;
            if (apply)
                pixels[x] = TrueColorFromSingleColor(index);
        }
        imageData->image.push_back(raw.data(), uint32_t(raw.size()));
    }
    // The order matters: PNG requires the palette to come before the image data.
    return writePng(path, { headerFor(*this, PNG_COLORTYPE_PALETTE), palette, imageData });
}

} // namespace hx
