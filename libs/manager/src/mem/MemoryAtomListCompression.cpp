// zlib streams over the chained buffer: compressed output goes straight into the calling thread's
// current block and is claimed without a copy; compressed input is read straight from the slices.
#include "mem/MemoryAtomList.h"

#include "FullLog.h"

#include <algorithm>
#include <zlib.h>

namespace hx::mem {

namespace {

// A rest of the current block this small is abandoned, so every deflate call gets useful room.
constexpr uint32_t cSmallestOutputRoom = 64;

} // namespace

ErrorID MemoryAtomList::compress(z_stream_s* z, void const* data, unsigned n, bool finish, int mode)
{
    z->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z->avail_in = n;
    bool outputFull = false;
    for (;;) {
        if (z->avail_in == 0 && !finish && (n == 0 || !outputFull))
            return NoError;
        SmartPtr<MemoryAtom>& allocator = GetMemoryAtomAllocator();
        if (allocator->mLen < cSmallestOutputRoom)
            allocator = SmartPtr<MemoryAtom>::fresh(new MemoryAtom());
        uint32_t const room = allocator->mLen;
        z->next_out = allocator->mData;
        z->avail_out = room;
        if (z->avail_in != 0 && ::deflate(z, Z_NO_FLUSH) != Z_OK) {
            HX_LOG(LogError) << "problems while packaging..." << std::endl;
            return dl_CompressionError;
        }
        if (finish && z->avail_in == 0 && z->avail_out != 0) {
            int const result = ::deflate(z, mode);
            // zlib refuses a flush that repeats the previous one with nothing in between
            // (Z_BUF_ERROR): there is nothing to flush, so the flush is complete.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return dl_CompressionError;
            if (z->avail_out != 0 || result != Z_OK)
                finish = false;
        }
        outputFull = z->avail_out == 0;
        // The output already sits at the front of the current block: claim it in place.
        push_back(room - z->avail_out);
    }
}

ErrorID MemoryAtomList::compress(z_stream_s* z, MemoryAtomList const& src, bool finish, int mode)
{
    for (MemoryAtom const* atom = src.mHead.get(); atom; atom = atom->mRight.get()) {
        if (atom->mLen == 0)
            continue;
        if (ErrorID const result = compress(z, atom->mData, atom->mLen, false, Z_SYNC_FLUSH))
            return result;
    }
    return finish ? compress(z, nullptr, 0, true, mode) : NoError;
}

ErrorID MemoryAtomList::compress(z_stream_s* z, int mode)
{
    MemoryAtomList packed;
    ErrorID result = NoError;
    // A finished stream must inflate alone, so an empty one still gets its header and trailer;
    // any other flush of nothing leaves nothing to send.
    if (mSize == 0) {
        if (mode != Z_FINISH)
            return NoError;
        result = packed.compress(z, nullptr, 0, true, mode);
        *this = std::move(packed);
        return result;
    }
    uint32_t toGo = mSize;
    for (MemoryAtom const* atom = mHead.get(); atom && toGo != 0; atom = atom->mRight.get()) {
        if (atom->mLen == 0)
            continue;
        toGo -= atom->mLen;
        result = packed.compress(z, atom->mData, atom->mLen, toGo == 0, mode);
        if (result != NoError)
            break;
    }
    *this = std::move(packed);
    return result;
}

ErrorID MemoryAtomList::decompress(z_stream_s* z, void* out, unsigned outLen, bool finish)
{
    z->next_out = static_cast<Bytef*>(out);
    z->avail_out = outLen;
    MemoryAtom* atom = mHead.get();
    uint32_t offset = 0;
    uint32_t consumed = 0;
    // Output that did not fit is left in the stream for the next call, never dropped.
    while (z->avail_out != 0) {
        while (offset >= atom->mLen && atom->mRight) {
            atom = atom->mRight.get();
            offset = 0;
        }
        uint32_t const left = atom->mLen - offset;
        z->next_in = left ? atom->mData + offset : nullptr;
        z->avail_in = left;
        if (left == 0 && !atom->mRight)
            finish = true;
        int const result = ::inflate(z, finish ? Z_SYNC_FLUSH : Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            HX_LOG(LogError) << "an error (" << result << ") while decompressing... due to: '" << (z->msg ? z->msg : "")
                             << "'" << std::endl;
            return dl_CompressionError;
        }
        uint32_t const used = left - z->avail_in;
        offset += used;
        consumed += used;
        if (result != Z_OK)
            break;
    }
    pop_front(consumed);
    return NoError;
}

ErrorID MemoryAtomList::decompress(z_stream_s* z, int expectedLength)
{
    // A length of 0 is what callers pass when they do not know it, not an empty result.
    uint64_t const cap = expectedLength > 0 ? uint64_t(expectedLength) : gInflateLimit.load();
    MemoryAtomList unpacked;
    ErrorID result = NoError;
    uint64_t produced = 0;
    bool exceeded = false;
    for (;;) {
        // Output goes straight into the thread's current block and is claimed in place. One byte
        // beyond the cap is asked for, to see whether the stream would go on.
        SmartPtr<MemoryAtom>& allocator = GetMemoryAtomAllocator();
        if (allocator->mLen < cSmallestOutputRoom)
            allocator = SmartPtr<MemoryAtom>::fresh(new MemoryAtom());
        uint64_t const room = cap - produced;
        unsigned const ask = unsigned(std::min<uint64_t>(allocator->mLen, room + 1));
        result = decompress(z, allocator->mData, ask, false);
        unsigned const written = ask - z->avail_out;
        unsigned const kept = unsigned(std::min<uint64_t>(written, room));
        unpacked.push_back(kept);
        produced += kept;
        if (written > room) {
            exceeded = true;
            break;
        }
        if (result != NoError || written != ask)
            break;
    }
    if (exceeded) {
        // The rest of this buffer's output is inflated and dropped, so a stream that carries
        // further buffers stays in step with its sender instead of handing this buffer's tail to
        // the next one. Bounded like any output.
        uint64_t dropped = 0;
        unsigned char scratch[8140];
        while (mSize != 0 && dropped <= gInflateLimit.load()) {
            uint32_t const before = mSize;
            if (decompress(z, scratch, sizeof scratch, false) != NoError)
                break;
            unsigned const written = unsigned(sizeof scratch) - z->avail_out;
            dropped += written;
            if (written == 0 && mSize == before)
                break;
        }
        HX_LOG(LogError) << "problem within MemoryAtomList::decompress, output exceeds " << cap
                         << " bytes! (original length: " << expectedLength << ")" << std::endl;
        result = sl_DataContentError;
    } else if (mSize != 0) {
        HX_LOG(LogError) << "problem within MemoryAtomList::decompress, " << mSize
                         << " bytes was not consumed! (original length: " << expectedLength << ")" << std::endl;
        result = sl_DataContentError;
    } else if (result != NoError) {
        // zlib had taken the bad bits in along with earlier input, so nothing is left over; the
        // stream is just as corrupt, and says so the same way whatever the output steps were.
        result = sl_DataContentError;
    }
    *this = std::move(unpacked);
    return result;
}

} // namespace hx::mem
