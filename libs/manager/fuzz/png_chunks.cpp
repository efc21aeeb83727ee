// Reads arbitrary bytes as a PNG stream, writes every chunk read back, and decodes the image rows
// the way the bitmap loader does. Also loads the bytes as a PNG file.
#include "hx_test/TestSupport.h"

#include "graphic/Bitmap.h"
#include "graphic/PngImage.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::mem::MemoryAtomList bytes(data, uint32_t(size));
    hx::PngBitmap png;
    png.deserialize(bytes);
    hx::mem::MemoryAtomList written;
    png.writeEnd = false;
    png.serialize(written);

    hx::IHDR* header = png.find<hx::IHDR>("IHDR");
    hx::IDAT* image = png.find<hx::IDAT>("IDAT");
    if (header != nullptr && image != nullptr && png.error == hx::NoError && header->width <= 4096
        && header->height <= 4096) {
        unsigned const n
            = hx::IDAT::getScanLineSize(header->width, hx::PNG_COLORTYPE(header->colortype), header->depth);
        if (uint64_t(image->image.size()) >= uint64_t(n) * header->height) {
            std::vector<unsigned> row(header->width + 1);
            auto it = image->image.begin();
            for (uint32_t y = 0; y < header->height; ++y)
                if (image->readScanline(row.data(), it, header, png.find<hx::PLTE>("PLTE")) != hx::NoError)
                    break;
        }
    }

    static hx::test::TempFile file(".png");
    hx::Bitmap bitmap(hx::Point {}, false);
    bitmap.LoadPNGFile(file.write(data, size));
    return 0;
}
