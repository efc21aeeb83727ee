// The pieces of the chained byte buffer: a shared block of payload bytes, and an atom, one slice of
// a block linked into a buffer's chain. A block lives while some atom refers to it; an atom belongs
// to one chain (or is a thread's allocation window). Counts are atomic, so blocks and atoms may be
// released on any thread; an atom's fields are changed only by the thread using its buffer.
// Releasing a chain never recurses along it, whatever its length.
#pragma once

#include "delegate/SmartPtr.h"
#include "mem/CachingAllocator.h"

#include <cstdint>
#include <iosfwd>

namespace hx::mem {

// Payload bytes of one block; chosen so a block with its header fits two 4 KiB pages.
inline constexpr uint32_t cBlockSize = 8140;

template <unsigned N>
class VirtualMemoryBlock : public hx::smart_ptr::Obj, public CachingAllocator<VirtualMemoryBlock<N>, 4, 32700> {
public:
    static constexpr unsigned cSize = N;

    // Never initialised: make it with `new VirtualMemoryBlock` (no parentheses).
    unsigned char* payload() { return mPayload; }
    unsigned char const* payload() const { return mPayload; }

private:
    unsigned char mPayload[N];
};

using MemoryBlock = VirtualMemoryBlock<cBlockSize>;

class MemoryAtom : public hx::smart_ptr::Obj, public CachingAllocator<MemoryAtom, 2, 16350> {
public:
    // A fresh block, covered whole.
    MemoryAtom();
    // A slice of a block; a null block makes an atom without data.
    MemoryAtom(SmartPtr<MemoryBlock> const& block, unsigned char* data, uint32_t len);
    // Copies the links, the block and the slice.
    MemoryAtom(MemoryAtom const& other);
    MemoryAtom& operator=(MemoryAtom const&) = delete;
    ~MemoryAtom() override;

    // Makes the right neighbour skip this atom leftwards and returns it (null without one).
    SmartPtr<MemoryAtom> UnlinkRight();

    // With a block: the slice lies inside its payload; without: no data and length 0.
    bool CheckIntegrity() const;

    SmartPtr<MemoryAtom> mRight; // owns the rest of the chain
    MemoryAtom* mLeft = nullptr;
    unsigned char* mData = nullptr;
    uint32_t mLen = 0;
    SmartPtr<MemoryBlock> mBlock;
};

// "addr: 0x.. (base: 0x.. + offset: n), len: n"
std::ostream& operator<<(std::ostream& out, MemoryAtom const& atom);

} // namespace hx::mem
