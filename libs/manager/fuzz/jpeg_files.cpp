// Loads arbitrary bytes as a JPEG file: a bad picture is an error result, never the end of the
// process; a loaded one is within the size limit and opaque.
#include "hx_test/TestSupport.h"

#include "graphic/Bitmap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static hx::test::TempFile file(".jpg");
    std::string const& path = file.write(data, size);
    hx::Bitmap bitmap(hx::Point {}, false);
    hx::ErrorID const result = bitmap.LoadJPGFile(path);
    if (result == hx::NoError) {
        if (bitmap.m_pixels == nullptr || int64_t(bitmap.m_width) * bitmap.m_height > hx::Bitmap::cMaxPixels)
            std::abort();
        for (int i = 0; i < bitmap.m_width * bitmap.m_height; ++i)
            if (bitmap.m_pixels[i] >> 24 != 0)
                std::abort();
    }
    return 0;
}
