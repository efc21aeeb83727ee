// MemUnZip: the minizip file functions over a copy of a buffer's bytes, so an archive received in
// memory opens without a file. It must outlive the handle opened on it; one thread per handle:
//   MemUnZip source(buffer); unzFile archive = unzOpen2("fromMemory", &source);
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::deflate {

class MemUnZip : public zlib_filefunc_def {
public:
    explicit MemUnZip(hx::mem::MemoryAtomList const& buffer);
    MemUnZip(MemUnZip const&) = delete;
    MemUnZip& operator=(MemUnZip const&) = delete;

    // Back to the start; the bytes stay.
    void init();

    static voidpf ZCALLBACK open_file(voidpf opaque, char const* name, int mode);
    static uLong ZCALLBACK read_file(voidpf opaque, voidpf stream, void* buf, uLong size);
    static uLong ZCALLBACK write_file(voidpf opaque, voidpf stream, void const* buf, uLong size);
    static long ZCALLBACK tell_file(voidpf opaque, voidpf stream);
    // -1 for an unknown origin (position kept) or a position past the end (position stored).
    static long ZCALLBACK seek_file(voidpf opaque, voidpf stream, uLong offset, int origin);
    static int ZCALLBACK close_file(voidpf opaque, voidpf stream);
    static int ZCALLBACK testerror_file(voidpf opaque, voidpf stream);

    uint32_t mPosition = 0;
    std::vector<unsigned char> mBytes;
};

} // namespace hx::deflate
