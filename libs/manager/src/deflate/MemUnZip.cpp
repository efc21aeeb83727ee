/*
 * Serves minizip's reads, writes and seeks from a byte vector the object owns, through static
 * functions reached by pointer. init enters them in the base structure with this object as opaque,
 * and open_file hands that pointer back as the stream, ignoring path and mode. One position is
 * shared by every handle opened on the object, and opening does not rewind it.
 */
#include "deflate/MemUnZip.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstring>

namespace hx::deflate {

MemUnZip::MemUnZip(hx::mem::MemoryAtomList const& buffer)
    : zlib_filefunc_def {}
    , mBytes(buffer.size())
{
    buffer.copy(mBytes.data());
    init();
}

void MemUnZip::init()
{
    mPosition = 0;
    zopen_file = &open_file;
    zread_file = &read_file;
    zwrite_file = &write_file;
    ztell_file = &tell_file;
    zseek_file = &seek_file;
    zclose_file = &close_file;
    zerror_file = &testerror_file;
    opaque = this;
}

voidpf ZCALLBACK MemUnZip::open_file(voidpf opaque, char const*, int)
{
    return opaque;
}

uLong ZCALLBACK MemUnZip::read_file(voidpf opaque, voidpf, void* buf, uLong size)
{
    auto* self = static_cast<MemUnZip*>(opaque);
    // A seek can leave the position past the end, where the plain unsigned subtraction would wrap
    // to a huge count. With 100 bytes and position 90, a request for 16 gives 10.
    uint64_t left = self->mPosition < self->mBytes.size() ? self->mBytes.size() - self->mPosition : 0;
    uLong count = uLong(std::min<uint64_t>(size, left));
    if (count > 0)
        std::memcpy(buf, self->mBytes.data() + self->mPosition, count);
    self->mPosition += uint32_t(count);
    return count;
}

uLong ZCALLBACK MemUnZip::write_file(voidpf opaque, voidpf, void const* buf, uLong size)
{
    auto* self = static_cast<MemUnZip*>(opaque);
    uint64_t end = uint64_t(self->mPosition) + size;
    if (end > UINT32_MAX)
        return 0;
    // Growth fills with zeros, so a gap left by a seek past the end reads as zeros.
    if (self->mBytes.size() < end)
        self->mBytes.resize(size_t(end), 0);
    if (size > 0)
        std::memcpy(self->mBytes.data() + self->mPosition, buf, size);
    self->mPosition = uint32_t(end);
    return size;
}

long ZCALLBACK MemUnZip::tell_file(voidpf opaque, voidpf)
{
    return long(static_cast<MemUnZip*>(opaque)->mPosition);
}

long ZCALLBACK MemUnZip::seek_file(voidpf opaque, voidpf, uLong offset, int origin)
{
    auto* self = static_cast<MemUnZip*>(opaque);
    uint64_t base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = self->mPosition;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = self->mBytes.size();
        break;
    default:
        return -1;
    }
    uint64_t position = base + uint64_t(offset);
    self->mPosition = uint32_t(std::min<uint64_t>(position, UINT32_MAX));
    // Standing exactly at the end succeeds: seeking 0 from the end, then asking tell_file, gives
    // the size.
    return position <= self->mBytes.size() ? 0 : -1;
}

int ZCALLBACK MemUnZip::close_file(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK MemUnZip::testerror_file(voidpf, voidpf)
{
    return 0;
}

} // namespace hx::deflate
