/*
 * Runs checksums and base64 over a chained buffer one slice at a time, without first joining the
 * bytes. A single stateful object sees the slices in chain order and carries its state across the
 * cuts. Coded output is appended to a second buffer, which must not be the source.
 */
#include "mem/MemoryAtomList.h"

#include "mem/Base64.h"
#include "mem/Crc.h"

namespace hx::mem {

namespace {

// Scratch for the text of one slice (a slice of text decodes into fewer bytes than a block).
constexpr int cEncodedSliceRoom = int(Base64::estimate_encoded_size(cBlockSize, Base64::cLineLength));

// Reads the link to the right only after visit returns, so a visit that appends to the same list
// could be handed its own output.
template <class Visit> void forEachSliceOf(MemoryAtomList const& list, Visit visit)
{
    for (MemoryAtom const* atom = list.mHead.get(); atom != nullptr; atom = atom->mRight.get()) {
        if (atom->mLen > 0)
            visit(atom->mData, atom->mLen);
    }
}

} // namespace

// Continues from the state crc already holds, so several buffers can feed one checksum.
void MemoryAtomList::crc16(Crc16& crc) const
{
    forEachSliceOf(*this, [&](unsigned char const* data, uint32_t n) { crc.crc16_update(data, n); });
}

void MemoryAtomList::crc32(Crc32& crc) const
{
    forEachSliceOf(*this, [&](unsigned char const* data, uint32_t n) { crc.crc32_update(data, n); });
}

uint16_t MemoryAtomList::crc16() const
{
    Crc16 crc;
    crc16(crc);
    return crc.mValue;
}

uint32_t MemoryAtomList::crc32() const
{
    Crc32 crc;
    crc32(crc);
    return crc.mValue;
}

void MemoryAtomList::base64(MemoryAtomList& dst, MemoryAtomList const& src)
{
    if (src.empty())
        return;
    // One coder serves all slices because a 3-byte group may straddle a cut: slices of 4 and 5
    // bytes give 12 characters, whereas separate coders would pad each to 8.
    Base64 coder;
    coder.encodeBegin();
    char text[cEncodedSliceRoom];
    forEachSliceOf(src, [&](unsigned char const* data, uint32_t n) {
        int written = coder.encodeBlock(reinterpret_cast<char const*>(data), int(n), text);
        dst.push_back(text, uint32_t(written));
    });
    int written = coder.encodeEnd(text);
    dst.push_back(text, uint32_t(written));
}

void MemoryAtomList::unbase64(MemoryAtomList& dst, MemoryAtomList const& src)
{
    Base64 coder;
    coder.decodeBegin();
    char bytes[cBlockSize];
    forEachSliceOf(src, [&](unsigned char const* text, uint32_t n) {
        int written = coder.decodeBlock(reinterpret_cast<char const*>(text), int(n), bytes);
        dst.push_back(bytes, uint32_t(written));
    });
}

void MemoryAtomList::base64()
{
    MemoryAtomList result;
    base64(result, *this);
    *this = std::move(result);
}

void MemoryAtomList::unbase64()
{
    // Decoded apart, since the walk still reads this chain until the move replaces it.
    MemoryAtomList result;
    unbase64(result, *this);
    *this = std::move(result);
}

} // namespace hx::mem
