/*
 * Keeps a byte buffer as a doubly linked chain of atoms, each a slice of a shared block. Pushed
 * bytes are carved from the thread's allocation window, a part-used block, or get whole blocks of
 * their own; moving between buffers relinks atoms, and peeking into a buffer makes new atoms on
 * the same blocks, so neither copies payload. Between calls a chain has at least one atom: mHead
 * owns it rightwards, mTail points at the last atom and mSize is the sum of the lengths. Helpers
 * that link slices or blocks leave mSize to their callers, while those that join chains add to it.
 */
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstring>

namespace hx::mem {

namespace {

// A rest of the current block smaller than this is abandoned when a request moves on.
constexpr uint32_t cSmallestUsefulRest = 64;

// This thread's window: mData is the first unused byte of the current block and mLen the unused
// rest. Appends take from its front, prepends from its end.
thread_local SmartPtr<MemoryAtom> tAllocator;

// Calls `visit(bytes, n)` for each piece of the range [from, to) of one chain.
template <class Visit>
void forEachSliceBetween(MemoryAtomList::iterator const& from, MemoryAtomList::iterator const& to, Visit visit)
{
    // From offset 10 to offset 25 of one atom gives a single visit of 15 bytes. If `to` is not met
    // going right, the walk runs to the chain's end.
    for (MemoryAtom* atom = from.mAtom; atom != nullptr; atom = atom->mRight.get()) {
        uint32_t start = atom == from.mAtom ? std::min(from.mOffset, atom->mLen) : 0;
        uint32_t stop = atom == to.mAtom ? std::min(to.mOffset, atom->mLen) : atom->mLen;
        if (stop > start)
            visit(atom->mData + start, stop - start);
        if (atom == to.mAtom)
            break;
    }
}

} // namespace

ErrorID MemoryAtomList::Init()
{
    GetMemoryAtomAllocator();
    return NoError;
}

void MemoryAtomList::Exit()
{
    // Drops only the window; its block lives on while a buffer's atom refers to it, and a later
    // push makes a new window.
    tAllocator = nullptr;
}

SmartPtr<MemoryAtom>& MemoryAtomList::GetMemoryAtomAllocator()
{
    if (!tAllocator)
        tAllocator = SmartPtr<MemoryAtom>::fresh(new MemoryAtom());
    return tAllocator;
}

MemoryAtomList::MemoryAtomList()
{
    reset();
}

MemoryAtomList::MemoryAtomList(uint32_t n)
{
    reset();
    push_back(n);
}

MemoryAtomList::MemoryAtomList(void const* data, uint32_t n)
{
    reset();
    push_back(data, n);
}

// Shares the other buffer's blocks through new atoms, so bytes later changed in place show in
// both.
MemoryAtomList::MemoryAtomList(MemoryAtomList const& other)
{
    reset();
    other.peek_front(*this, other.mSize);
}

MemoryAtomList::MemoryAtomList(MemoryAtomList&& other)
    : mHead(std::move(other.mHead))
    , mTail(other.mTail)
    , mSize(other.mSize)
{
    // The move took the other buffer's chain; a new empty atom makes it usable again.
    other.reset();
}

MemoryAtomList& MemoryAtomList::operator=(MemoryAtomList const& other)
{
    if (this != &other) {
        // Building the copy first leaves this buffer as it was should that fail.
        MemoryAtomList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MemoryAtomList& MemoryAtomList::operator=(MemoryAtomList&& other)
{
    // Moving a buffer onto itself would otherwise end in reset() and lose the contents.
    if (this != &other) {
        mHead = std::move(other.mHead);
        mTail = other.mTail;
        mSize = other.mSize;
        other.reset();
    }
    return *this;
}

MemoryAtomList::~MemoryAtomList() = default;

void MemoryAtomList::reset()
{
    mHead = SmartPtr<MemoryAtom>::fresh(new MemoryAtom(nullptr, nullptr, 0));
    mTail = mHead.get();
    mSize = 0;
}

bool MemoryAtomList::holdsOnlyAnEmptyAtom() const
{
    // An atom emptied by popping still has its block and does not count. A reference count of 1
    // shows that only mHead holds the atom, so it can be filled in place or dropped.
    return mHead.get() == mTail && mTail->mLen == 0 && !mTail->mBlock && mTail->getRefCount() == 1;
}

MemoryAtomList::iterator MemoryAtomList::begin() const
{
    MemoryAtom* atom = mHead.get();
    // Steps over leading empty atoms but stops at the last atom, so the result has an atom even in
    // an empty buffer.
    while (atom->mLen == 0 && atom->mRight)
        atom = atom->mRight.get();
    return { atom, 0 };
}

MemoryAtomList::iterator MemoryAtomList::end() const
{
    return { mTail, mTail->mLen };
}

// ---- appending and prepending

void MemoryAtomList::appendSlice(SmartPtr<MemoryBlock> const& block, unsigned char* data, uint32_t n)
{
    MemoryAtom* tail = mTail;
    // Two pushes of 10 and 20 bytes from one window become a single atom of 30. The block is
    // compared as well, since separate blocks could happen to touch in memory.
    if (tail->mData != nullptr && tail->mData + tail->mLen == data && tail->mBlock == block) {
        tail->mLen += n;
    } else if (holdsOnlyAnEmptyAtom()) {
        tail->mBlock = block;
        tail->mData = data;
        tail->mLen = n;
    } else {
        SmartPtr<MemoryAtom> atom = SmartPtr<MemoryAtom>::fresh(new MemoryAtom(block, data, n));
        atom->mLeft = tail;
        mTail = atom.get();
        tail->mRight = std::move(atom);
    }
}

void MemoryAtomList::prependSlice(SmartPtr<MemoryBlock> const& block, unsigned char* data, uint32_t n)
{
    MemoryAtom* head = mHead.get();
    if (head->mData != nullptr && head->mData == data + n && head->mBlock == block) {
        head->mData = data;
        head->mLen += n;
    } else if (holdsOnlyAnEmptyAtom()) {
        head->mBlock = block;
        head->mData = data;
        head->mLen = n;
    } else {
        SmartPtr<MemoryAtom> atom = SmartPtr<MemoryAtom>::fresh(new MemoryAtom(block, data, n));
        head->mLeft = atom.get();
        atom->mRight = std::move(mHead);
        mHead = std::move(atom);
    }
}

// Three blocks need 6 objects, or 5 in a new buffer.
uint32_t MemoryAtomList::objectsOfWholeBlocks(uint32_t blocks) const
{
    // A block and its atom each; the first block goes into a new buffer's empty atom.
    return blocks == 0 ? 0 : 2 * blocks - (holdsOnlyAnEmptyAtom() ? 1 : 0);
}

MemoryAtom& MemoryAtomList::addWholeBlock(bool atFront)
{
    if (holdsOnlyAnEmptyAtom()) {
        MemoryAtom& atom = *mTail;
        atom.mBlock = SmartPtr<MemoryBlock>::fresh(new MemoryBlock);
        atom.mData = atom.mBlock->payload();
        atom.mLen = cBlockSize;
        return atom;
    }
    SmartPtr<MemoryAtom> atom = SmartPtr<MemoryAtom>::fresh(new MemoryAtom());
    MemoryAtom& whole = *atom;
    if (atFront) {
        mHead->mLeft = &whole;
        whole.mRight = std::move(mHead);
        mHead = std::move(atom);
    } else {
        whole.mLeft = mTail;
        mTail->mRight = std::move(atom);
        mTail = &whole;
    }
    return whole;
}

void MemoryAtomList::appendBytes(unsigned char const* data, uint32_t n, bool given)
{
    SmartPtr<MemoryAtom>& allocator = GetMemoryAtomAllocator();
    auto take = [&](uint32_t k) {
        MemoryAtom& a = *allocator;
        appendSlice(a.mBlock, a.mData, k);
        if (given)
            std::memcpy(a.mData, data, k);
        a.mData += k;
        a.mLen -= k;
        // Without given bytes data is null and stays put; the new room is left unwritten.
        data += given ? k : 0;
    };
    mSize += n;
    if (allocator->mLen >= n) {
        take(n);
        return;
    }
    // Whole blocks serve this buffer alone; the current block is kept for what follows. They are
    // all linked first and filled after.
    if (n >= cBlockSize) {
        // 20000 bytes give 2 whole blocks (16280 bytes) and a rest of 3720.
        uint32_t const blocks = n / cBlockSize;
        hx::smart_ptr::Obj::SerialNumberRun serials(objectsOfWholeBlocks(blocks));
        // Everything right of the first new block is a whole block too, so the fill loop can run
        // to the chain's end.
        MemoryAtom* whole = &addWholeBlock(false);
        for (uint32_t i = 1; i < blocks; ++i)
            addWholeBlock(false);
        n -= blocks * cBlockSize;
        for (; given && whole != nullptr; whole = whole->mRight.get()) {
            std::memcpy(whole->mData, data, cBlockSize);
            data += cBlockSize;
        }
    }
    if (n == 0)
        return;
    // With 40 bytes left in the window, a rest of 30 still uses them, while a rest of 3720 skips
    // them for a new block. With 100 left, those go first and 3620 come from the new block, which
    // is enough since the rest is below cBlockSize.
    if (allocator->mLen >= std::min(n, cSmallestUsefulRest)) {
        uint32_t k = std::min(n, allocator->mLen);
        take(k);
        n -= k;
    }
    if (n > 0) {
        allocator = SmartPtr<MemoryAtom>::fresh(new MemoryAtom());
        take(n);
    }
}

void MemoryAtomList::prependBytes(unsigned char const* data, uint32_t n, bool given)
{
    SmartPtr<MemoryAtom>& allocator = GetMemoryAtomAllocator();
    // Takes the last k of the n bytes still to place from the end of the current window.
    auto take = [&](uint32_t k) {
        MemoryAtom& a = *allocator;
        // Taking from the window's end lets the next prepend lie directly before this slice and
        // merge with it.
        unsigned char* at = a.mData + a.mLen - k;
        prependSlice(a.mBlock, at, k);
        if (given)
            std::memcpy(at, data + (n - k), k);
        a.mLen -= k;
        n -= k;
    };
    mSize += n;
    if (allocator->mLen >= n) {
        take(n);
        return;
    }
    hx::smart_ptr::Obj::SerialNumberRun serials(objectsOfWholeBlocks(n / cBlockSize));
    // Each piece goes in front of the one before, so the data is placed from its end: of 20000
    // bytes, first 11860 to 19999, then 3720 to 11859, then the rest.
    while (n >= cBlockSize) {
        MemoryAtom& whole = addWholeBlock(true);
        if (given)
            std::memcpy(whole.mData, data + (n - cBlockSize), cBlockSize);
        n -= cBlockSize;
    }
    if (n == 0)
        return;
    if (allocator->mLen >= std::min(n, cSmallestUsefulRest))
        take(std::min(n, allocator->mLen));
    if (n > 0) {
        allocator = SmartPtr<MemoryAtom>::fresh(new MemoryAtom());
        take(n);
    }
}

bool MemoryAtomList::insert(void const* data, uint32_t n, bool atFront)
{
    if (!fits(n))
        return false;
    // Null data makes room for n bytes without writing them; the public calls that take a pointer
    // refuse null before they get here.
    auto const* bytes = static_cast<unsigned char const*>(data);
    if (atFront)
        prependBytes(bytes, n, bytes != nullptr);
    else
        appendBytes(bytes, n, bytes != nullptr);
    return true;
}

bool MemoryAtomList::push_back(void const* data, uint32_t n)
{
    return data != nullptr && insert(data, n, false);
}

bool MemoryAtomList::push_back(uint32_t n)
{
    return insert(nullptr, n, false);
}

bool MemoryAtomList::push_front(void const* data, uint32_t n)
{
    return data != nullptr && insert(data, n, true);
}

bool MemoryAtomList::push_front(uint32_t n)
{
    return insert(nullptr, n, true);
}

void MemoryAtomList::write(std::string const& s)
{
    if (s.size() <= UINT32_MAX)
        push_back(s.data(), uint32_t(s.size()));
}

MemoryAtomList& MemoryAtomList::operator<<(std::string const& s)
{
    if (s.size() > UINT32_MAX || !fits(uint32_t(s.size())) || !fits(uint32_t(s.size()) + 4))
        return *this;
    uint32_t n = uint32_t(s.size());
    // Least significant byte first: a length of 300 is stored as 2C 01 00 00.
    unsigned char length[4] = { uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24) };
    push_back(length, 4);
    push_back(s.data(), n);
    return *this;
}

// ---- between buffers

void MemoryAtomList::appendChain(SmartPtr<MemoryAtom> first, MemoryAtom* last, uint32_t bytes)
{
    // `first` owns the chain and `last` must be its final atom. A lone empty atom is replaced, not
    // left in front.
    if (holdsOnlyAnEmptyAtom()) {
        first->mLeft = nullptr;
        mHead = std::move(first);
    } else {
        first->mLeft = mTail;
        mTail->mRight = std::move(first);
    }
    mTail = last;
    mSize += bytes;
}

void MemoryAtomList::prependChain(SmartPtr<MemoryAtom> first, MemoryAtom* last, uint32_t bytes)
{
    if (holdsOnlyAnEmptyAtom()) {
        mHead = std::move(first);
        mHead->mLeft = nullptr;
        mTail = last;
    } else {
        mHead->mLeft = last;
        last->mRight = std::move(mHead);
        mHead = std::move(first);
    }
    mSize += bytes;
}

bool MemoryAtomList::takeAll(MemoryAtomList& other, bool atFront)
{
    if (&other == this || !fits(other.mSize))
        return false;
    if (other.mSize == 0)
        return true;
    if (holdsOnlyAnEmptyAtom()) {
        // Nothing to join to: the chains trade places, so the other is left with this empty atom
        // instead of a new one.
        std::swap(mHead, other.mHead);
        std::swap(mTail, other.mTail);
        std::swap(mSize, other.mSize);
        return true;
    }
    uint32_t bytes = other.mSize;
    MemoryAtom* last = other.mTail;
    if (atFront)
        prependChain(std::move(other.mHead), last, bytes);
    else
        appendChain(std::move(other.mHead), last, bytes);
    other.reset();
    return true;
}

bool MemoryAtomList::push_back(MemoryAtomList& other)
{
    return takeAll(other, false);
}

bool MemoryAtomList::push_front(MemoryAtomList& other)
{
    return takeAll(other, true);
}

// Splits the chain at `it` and returns the last atom of the left part, still owned by the chain,
// and the owner of the right part. Callers must set mHead, mTail and mSize to match.
std::pair<MemoryAtom*, SmartPtr<MemoryAtom>> MemoryAtomList::cut(iterator it)
{
    // At an atom's start the cut falls between atoms and no split is needed.
    MemoryAtom* left;
    SmartPtr<MemoryAtom> right;
    if (it.mOffset == 0 && it.mAtom->mLeft != nullptr) {
        left = it.mAtom->mLeft;
        right = left->mRight;
    } else {
        right = rip(it);
        left = it.mAtom;
    }
    // `right` already holds a reference, so clearing the link does not release the right part.
    left->mRight = nullptr;
    right->mLeft = nullptr;
    return { left, std::move(right) };
}

bool MemoryAtomList::moveOut(MemoryAtomList& dst, uint32_t n, bool fromFront)
{
    if (n == 0)
        return true;
    if (n > mSize || &dst == this || !dst.fits(n))
        return false;
    // Taking everything hands over the whole chain; past this point both parts of the cut hold
    // bytes.
    if (n == mSize)
        return dst.push_back(*this);
    SmartPtr<MemoryAtom> moved;
    MemoryAtom* movedLast;
    if (fromFront) {
        iterator it = begin();
        it += n;
        auto [lastMoved, rest] = cut(it);
        moved = std::move(mHead);
        movedLast = lastMoved;
        mHead = std::move(rest);
        // A single remaining atom must be the tail too; it may be the right half of the old tail,
        // split by the cut.
        if (!mHead->mRight)
            mTail = mHead.get();
    } else {
        iterator it = end();
        it -= n;
        auto [newTail, rest] = cut(it);
        // If the cut fell inside the tail atom, newTail is that atom and its split-off half is the
        // last one moved; otherwise the old tail is.
        movedLast = mTail == newTail ? rest.get() : mTail;
        moved = std::move(rest);
        mTail = newTail;
    }
    mSize -= n;
    // Moved bytes join the end of dst, also when they came from this buffer's back.
    dst.appendChain(std::move(moved), movedLast, n);
    return true;
}

bool MemoryAtomList::pop_front(MemoryAtomList& dst, uint32_t n)
{
    return moveOut(dst, n, true);
}

bool MemoryAtomList::pop_back(MemoryAtomList& dst, uint32_t n)
{
    return moveOut(dst, n, false);
}

// ---- bytes out

bool MemoryAtomList::pop_front(void* dst, uint32_t n)
{
    // Removal follows only a complete copy, so too large an n changes nothing.
    return copy_front(dst, n) && pop_front(n);
}

bool MemoryAtomList::pop_back(void* dst, uint32_t n)
{
    return copy_back(dst, n) && pop_back(n);
}

bool MemoryAtomList::pop_front(uint32_t n)
{
    if (n > mSize)
        return false;
    if (n == 0)
        return true;
    iterator it = begin();
    it += n;
    // From atoms of 100 and 50 bytes, popping 120 lands 20 bytes into the second, which keeps 30.
    MemoryAtom* atom = it.mAtom;
    if (atom->mData != nullptr)
        atom->mData += it.mOffset;
    atom->mLen -= it.mOffset;
    if (atom != mHead.get()) {
        // The left neighbour's mRight owns this atom, so a reference is needed before that link is
        // cleared. Assigning mHead then lets go of the atoms in front.
        SmartPtr<MemoryAtom> keep(atom);
        atom->mLeft->mRight = nullptr;
        atom->mLeft = nullptr;
        mHead = std::move(keep);
    }
    mSize -= n;
    return true;
}

bool MemoryAtomList::pop_back(uint32_t n)
{
    if (n > mSize)
        return false;
    if (n == 0)
        return true;
    iterator it = end();
    it -= n;
    MemoryAtom* atom = it.mAtom;
    // From atoms of 100 and 50 bytes, popping 70 lands at offset 80 of the first; clearing mRight
    // then lets go of the second.
    atom->mLen = it.mOffset;
    atom->mRight = nullptr;
    mTail = atom;
    mSize -= n;
    return true;
}

bool MemoryAtomList::append(std::string& s, uint32_t n)
{
    if (n > mSize)
        return false;
    size_t old = s.size();
    s.resize(old + n);
    copy_front(s.data() + old, n);
    pop_front(n);
    // Strips zero bytes from the end of the whole string, including those s had before: "ab" plus
    // 'c', 0, 0 gives "abc".
    size_t keep = s.find_last_not_of('\0');
    s.resize(keep == std::string::npos ? 0 : keep + 1);
    return true;
}

bool MemoryAtomList::read(std::string& s, uint32_t n)
{
    if (n > mSize)
        return false;
    s.clear();
    return append(s, n);
}

bool MemoryAtomList::operator>>(std::string& s)
{
    unsigned char length[4];
    if (!copy_front(length, 4))
        return false;
    uint32_t n = uint32_t(length[0]) | uint32_t(length[1]) << 8 | uint32_t(length[2]) << 16 | uint32_t(length[3]) << 24;
    // copy_front has shown that at least 4 bytes are there, so the subtraction cannot wrap.
    // Nothing is removed until the length proves good.
    if (n > mSize - 4)
        return false;
    pop_front(4);
    s.resize(n);
    pop_front(s.data(), n);
    return true;
}

// ---- bytes out, kept

bool MemoryAtomList::peek_front(MemoryAtomList& dst, uint32_t n) const
{
    if (n > mSize || !dst.fits(n))
        return false;
    if (n == 0)
        return true;
    // A fresh buffer's empty atom takes the first slice instead of being replaced by a new atom;
    // it is filled last, so dst is untouched should making the other atoms fail.
    bool const intoFresh = dst.holdsOnlyAnEmptyAtom();
    MemoryAtom const* firstSlice = nullptr;
    uint32_t firstLen = 0;
    SmartPtr<MemoryAtom> first;
    MemoryAtom* last = nullptr;
    uint32_t wanted = n;
    for (MemoryAtom* atom = mHead.get(); atom != nullptr && wanted > 0; atom = atom->mRight.get()) {
        if (atom->mLen == 0)
            continue;
        uint32_t k = std::min(atom->mLen, wanted);
        wanted -= k;
        if (intoFresh && firstSlice == nullptr) {
            firstSlice = atom;
            firstLen = k;
            continue;
        }
        SmartPtr<MemoryAtom> piece = SmartPtr<MemoryAtom>::fresh(new MemoryAtom(atom->mBlock, atom->mData, k));
        MemoryAtom* raw = piece.get();
        if (last == nullptr) {
            first = std::move(piece);
        } else {
            raw->mLeft = last;
            last->mRight = std::move(piece);
        }
        last = raw;
    }
    if (intoFresh) {
        // Filled before the other atoms join: appendChain would otherwise still see only an empty
        // atom and replace it.
        MemoryAtom& head = *dst.mHead;
        head.mBlock = firstSlice->mBlock;
        head.mData = firstSlice->mData;
        head.mLen = firstLen;
        dst.mSize = firstLen;
        if (first)
            dst.appendChain(std::move(first), last, n - firstLen);
        return true;
    }
    // The walk is over by now, so a buffer can also append its own front to itself.
    dst.appendChain(std::move(first), last, n);
    return true;
}

void MemoryAtomList::peek(MemoryAtomList& dst) const
{
    peek_front(dst, mSize);
}

void MemoryAtomList::peek(std::string& s) const
{
    size_t old = s.size();
    s.resize(old + mSize);
    copy(s.data() + old);
}

void MemoryAtomList::copy(void* dst) const
{
    copy_front(dst, mSize);
}

bool MemoryAtomList::copy_front(void* dst, uint32_t n) const
{
    if (n > mSize)
        return false;
    iterator it = begin();
    it >> std::pair<void*, uint32_t>(dst, n);
    return true;
}

bool MemoryAtomList::copy_back(void* dst, uint32_t n) const
{
    if (n > mSize)
        return false;
    iterator it = end();
    it -= n;
    it >> std::pair<void*, uint32_t>(dst, n);
    return true;
}

// Copies payload into new room at the end of dst, unlike peek, which shares the blocks.
void MemoryAtomList::copy(MemoryAtomList& dst) const
{
    copy(dst, begin(), end());
}

void MemoryAtomList::copy(MemoryAtomList& dst, iterator const& from, iterator const& to) const
{
    // Into itself, the appends would grow the chain being walked: copy aside, then join.
    if (&dst == this) {
        MemoryAtomList aside;
        copy(aside, from, to);
        dst.push_back(aside);
        return;
    }
    // Room for all of it first (whole blocks for the total), then the bytes.
    uint32_t total = 0;
    forEachSliceBetween(from, to, [&](unsigned char const*, uint32_t n) { total += n; });
    // Taken before the room is made, so it marks where the new bytes begin; appending fills or
    // follows the tail atom and never replaces it.
    iterator at = dst.end();
    if (!dst.push_back(total))
        return;
    forEachSliceBetween(from, to, [&](unsigned char const* bytes, uint32_t n) { at.write(bytes, n); });
}

} // namespace hx::mem
