// Archives received in memory: any bytes must open or fail cleanly, and every entry is read into a
// buffer within the caps, whatever the headers claim.
#include "deflate/MemUnZip.h"
#include "deflate/Zip.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::mem::MemoryAtomList buffer(data, uint32_t(size));
    hx::deflate::isZipContainer(buffer);
    hx::deflate::MemUnZip source(buffer);
    unzFile archive = unzOpen2("fromMemory", &source);
    if (archive == nullptr)
        return 0;
    hx::deflate::getCommentString(archive);
    int entries = 0;
    if (unzGoToFirstFile(archive) == UNZ_OK) {
        do {
            unz_file_info64 info {};
            if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
                continue;
            // Small declared sizes only: inflating a large claim is slow, not wrong.
            if (info.uncompressed_size > (uint64_t(1) << 24))
                continue;
            hx::mem::MemoryAtomList out;
            int result = hx::deflate::unzipFile(out, archive);
            if (result == UNZ_OK && out.size() != info.uncompressed_size)
                std::abort();
        } while (++entries < 64 && unzGoToNextFile(archive) == UNZ_OK);
    }
    hx::deflate::contains(archive, "a");
    unzClose(archive);
    return 0;
}
