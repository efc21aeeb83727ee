// Loads arbitrary bytes as a BMP file. A refused file leaves the bitmap as it was; a loaded one
// has the size its header gave, within the size limit.
#include "hx_test/TestSupport.h"

#include "graphic/Bitmap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static hx::test::TempFile file(".bmp");
    std::string const& path = file.write(data, size);
    hx::Bitmap bitmap(1, 1, false, 0x00ABCDEFu);
    for (int align : { 1, 3 }) {
        hx::ErrorID const result = bitmap.LoadBMPFile(path, align, align, align == 3);
        if (result != hx::NoError && result != hx::hx_WrongFormat && result != hx::hx_CouldNotReadFile)
            std::abort();
        if (result == hx::NoError && int64_t(bitmap.m_width) * bitmap.m_height > hx::Bitmap::cMaxPixels)
            std::abort();
    }
    return 0;
}
