#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstring>

namespace hx::mem {

using iterator = MemoryAtomList::iterator;

iterator& iterator::operator+=(uint32_t n)
{
    uint64_t wanted = uint64_t(mOffset) + n;
    while (mAtom->mRight && wanted >= mAtom->mLen) {
        wanted -= mAtom->mLen;
        mAtom = mAtom->mRight.get();
    }
    mOffset = uint32_t(std::min<uint64_t>(wanted, mAtom->mLen));
    return *this;
}

iterator& iterator::operator-=(uint32_t n)
{
    if (mOffset >= n) {
        mOffset -= n;
        return *this;
    }
    while (mAtom->mLeft != nullptr) {
        n -= mOffset;
        mAtom = mAtom->mLeft;
        mOffset = mAtom->mLen;
        if (mOffset >= n)
            break;
    }
    mOffset -= std::min(n, mOffset);
    return *this;
}

// Runs step(bytes, count) over n bytes from here, atom by atom, and moves past them. Stops at the
// chain's end; answers the bytes visited.
template <class Step> uint32_t iterator::walk(uint32_t n, Step step)
{
    uint32_t done = 0;
    while (mAtom->mRight && uint64_t(mOffset) + n >= mAtom->mLen) {
        uint32_t k = mAtom->mLen - mOffset;
        step(mAtom->mData + mOffset, k);
        n -= k;
        done += k;
        mAtom = mAtom->mRight.get();
        mOffset = 0;
    }
    uint32_t k = std::min(n, mAtom->mLen - mOffset);
    if (k > 0)
        step(mAtom->mData + mOffset, k);
    mOffset += k;
    return done + k;
}

iterator& iterator::operator>>(std::pair<void*, uint32_t> dst)
{
    auto* out = static_cast<unsigned char*>(dst.first);
    uint32_t done = walk(dst.second, [&](unsigned char* bytes, uint32_t k) {
        std::memcpy(out, bytes, k);
        out += k;
    });
    if (done < dst.second)
        std::memset(out, 0, dst.second - done);
    return *this;
}

uint32_t iterator::write(void const* data, uint32_t n)
{
    auto const* in = static_cast<unsigned char const*>(data);
    return walk(n, [&](unsigned char* bytes, uint32_t k) {
        std::memcpy(bytes, in, k);
        in += k;
    });
}

uint32_t iterator::write(MemoryAtomList const& src)
{
    uint32_t done = 0;
    for (MemoryAtom* atom = src.mHead.get(); atom != nullptr; atom = atom->mRight.get()) {
        if (atom->mLen == 0)
            continue;
        uint32_t k = write(atom->mData, atom->mLen);
        done += k;
        if (k < atom->mLen)
            break;
    }
    return done;
}

uint32_t iterator::fill(unsigned char value, uint32_t n)
{
    return walk(n, [&](unsigned char* bytes, uint32_t k) { std::memset(bytes, value, k); });
}

SmartPtr<MemoryAtom> MemoryAtomList::rip(iterator& it)
{
    MemoryAtom* atom = it.mAtom;
    uint32_t offset = std::min(it.mOffset, atom->mLen);
    SmartPtr<MemoryAtom> piece
        = SmartPtr<MemoryAtom>::fresh(new MemoryAtom(atom->mBlock, atom->mData + offset, atom->mLen - offset));
    piece->mRight = std::move(atom->mRight);
    if (piece->mRight)
        piece->mRight->mLeft = piece.get();
    piece->mLeft = atom;
    atom->mRight = piece;
    atom->mLen = offset;
    return piece;
}

int MemoryAtomList::compare(MemoryAtomList const& a, MemoryAtomList const& b, uint32_t* pos)
{
    iterator ia = a.begin();
    iterator ib = b.begin();
    uint32_t compared = 0;
    while (!ia.atEnd() && !ib.atEnd()) {
        uint32_t k = std::min(ia.mAtom->mLen - ia.mOffset, ib.mAtom->mLen - ib.mOffset);
        unsigned char const* pa = ia.mAtom->mData + ia.mOffset;
        unsigned char const* pb = ib.mAtom->mData + ib.mOffset;
        if (int r = std::memcmp(pa, pb, k); r != 0) {
            if (pos != nullptr)
                *pos = compared + uint32_t(std::mismatch(pa, pa + k, pb).first - pa);
            return r;
        }
        ia += k;
        ib += k;
        compared += k;
    }
    if (a.mSize == b.mSize)
        return 0;
    return a.mSize > b.mSize ? -1 : 1;
}

int MemoryAtomList::compare(iterator const& from, void const* data, uint32_t n, uint32_t* pos)
{
    if (n == 0)
        return 0;
    if (from.mAtom == nullptr) {
        if (pos != nullptr)
            *pos = 0;
        return -1;
    }
    iterator it = from;
    auto const* bytes = static_cast<unsigned char const*>(data);
    uint32_t matched = 0;
    for (;;) {
        if (it.atEnd()) {
            if (pos != nullptr)
                *pos = matched;
            return 1;
        }
        uint32_t left = it.mAtom->mLen - it.mOffset;
        uint32_t k = std::min(left, n);
        unsigned char const* here = it.mAtom->mData + it.mOffset;
        if (int r = std::memcmp(here, bytes, k); r != 0) {
            if (pos != nullptr)
                *pos = matched + uint32_t(std::mismatch(here, here + k, bytes).first - here);
            return r;
        }
        it += k;
        matched += k;
        if (left >= n)
            return 0;
        bytes += k;
        n -= k;
    }
}

uint32_t MemoryAtomList::find_first_of(iterator const& from, iterator const& to, std::string const& pattern)
{
    constexpr uint32_t cNotFound = 0xFFFFFFFF;
    if (pattern.empty())
        return 0;
    if (from.mAtom == nullptr)
        return cNotFound;
    auto const first = static_cast<unsigned char>(pattern[0]);
    uint32_t distance = 0; // from `from` to the start of the current atom's scanned part
    for (MemoryAtom* atom = from.mAtom; atom != nullptr; atom = atom->mRight.get()) {
        uint32_t start = atom == from.mAtom ? std::min(from.mOffset, atom->mLen) : 0;
        uint32_t stop = atom == to.mAtom ? std::min(to.mOffset, atom->mLen) : atom->mLen;
        uint32_t at = start;
        while (at < stop) {
            auto const* hit = static_cast<unsigned char const*>(std::memchr(atom->mData + at, first, stop - at));
            if (hit == nullptr)
                break;
            uint32_t offset = uint32_t(hit - atom->mData);
            // Every start is tried, so an occurrence beginning inside a partial match is found.
            if (compare(iterator(atom, offset), pattern.data(), uint32_t(pattern.size()), nullptr) == 0)
                return distance + (offset - start);
            at = offset + 1;
        }
        if (atom == to.mAtom)
            break;
        distance += atom->mLen - start;
    }
    return cNotFound;
}

} // namespace hx::mem
