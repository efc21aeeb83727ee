#include "mem/MemoryAtom.h"

#include <ostream>

namespace hx::mem {

MemoryAtom::MemoryAtom()
    : mBlock(SmartPtr<MemoryBlock>::fresh(new MemoryBlock))
{
    mData = mBlock->payload();
    mLen = cBlockSize;
}

MemoryAtom::MemoryAtom(SmartPtr<MemoryBlock> const& block, unsigned char* data, uint32_t len)
    : mData(block ? data : nullptr)
    , mLen(block ? len : 0)
    , mBlock(block)
{
}

MemoryAtom::MemoryAtom(MemoryAtom const& other)
    : Obj(other)
    , mRight(other.mRight)
    , mLeft(other.mLeft)
    , mData(other.mData)
    , mLen(other.mLen)
    , mBlock(other.mBlock)
{
}

MemoryAtom::~MemoryAtom()
{
    // Take the rest of the chain apart from the left: each atom released here has lost its right
    // link first, so its own destructor ends at once instead of recursing.
    SmartPtr<MemoryAtom> next = std::move(mRight);
    MemoryAtom const* gone = this;
    while (next && next->getRefCount() == 1) {
        SmartPtr<MemoryAtom> after = std::move(next->mRight);
        gone = next.get();
        next = std::move(after);
    }
    // A neighbour that others keep alive must not point back at an atom that is gone.
    if (next && next->mLeft == gone)
        next->mLeft = nullptr;
}

SmartPtr<MemoryAtom> MemoryAtom::UnlinkRight()
{
    if (mRight)
        mRight->mLeft = mLeft;
    return mRight;
}

bool MemoryAtom::CheckIntegrity() const
{
    if (!mBlock)
        return mLen == 0 && mData == nullptr;
    unsigned char const* start = mBlock->payload();
    return mLen <= cBlockSize && mData >= start && mData + mLen <= start + cBlockSize;
}

std::ostream& operator<<(std::ostream& out, MemoryAtom const& atom)
{
    uintptr_t base = atom.mBlock ? reinterpret_cast<uintptr_t>(atom.mBlock->payload()) : 0;
    uintptr_t data = reinterpret_cast<uintptr_t>(atom.mData);
    auto flags = out.flags();
    out << "addr: 0x" << std::hex << data << " (base: 0x" << base << std::dec
        << " + offset: " << (atom.mBlock ? data - base : 0) << "), len: " << atom.mLen;
    out.flags(flags);
    return out;
}

} // namespace hx::mem
