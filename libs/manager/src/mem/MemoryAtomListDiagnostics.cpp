#include "mem/MemoryAtomList.h"

#include "FullLog.h"
#include "str_utils.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace hx::mem {

std::pair<uint32_t, uint32_t> MemoryAtomList::get_data_segments(std::vector<iovec>& out, int limit) const
{
    out.clear();
    if (limit == 0)
        return { 0, 0 };
    if (limit > 0)
        out.reserve(size_t(limit));
    uint32_t bytes = 0;
    for (MemoryAtom* atom = mHead.get(); atom != nullptr; atom = atom->mRight.get()) {
        if (limit > 0 && out.size() >= size_t(limit))
            break;
        if (atom->mLen == 0)
            continue;
        out.push_back({ atom->mData, atom->mLen });
        bytes += atom->mLen;
    }
    return { uint32_t(out.size()), bytes };
}

bool MemoryAtomList::check_integrity() const
{
    if (checkcycle.fetch_sub(1) > 1)
        return true;
    checkcycle = 100;
    ++wasHere;
    if (mHead->mLeft != nullptr || mTail->mRight)
        return false;
    std::set<MemoryAtom const*> visited;
    uint64_t sum = 0;
    MemoryAtom const* atom = mHead.get();
    for (; atom != mTail; atom = atom->mRight.get()) {
        if (atom == nullptr) {
            HX_LOG(LogError) << "memory atoms are linked wrong... the chain ends before its tail" << std::endl;
            return false;
        }
        sum += atom->mLen;
        if (!visited.insert(atom).second) {
            HX_LOG(LogError) << "memory atoms are linked in a circle... " << std::endl;
            return false;
        }
        if ((atom->mRight && atom->mRight->mLeft != atom)
            || (atom->mLeft != nullptr && atom->mLeft->mRight.get() != atom)) {
            HX_LOG(LogError) << "memory atoms are linked wrong... " << std::endl;
            return false;
        }
    }
    sum += mTail->mLen;
    if (sum != mSize) {
        HX_LOG(LogError) << "wrong size, " << sum << " instead " << mSize << std::endl;
        return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, std::pair<MemoryAtomList const, uint32_t> const& p)
{
    MemoryAtomList const& list = p.first;
    auto flags = out.flags();
    out << "dump MemoryAtomList at 0x" << std::hex << reinterpret_cast<uintptr_t>(&list) << std::dec << "\n";
    out << "overall size: " << list.size() << "\n";
    uint32_t left = p.second;
    uint32_t distance = 0;
    for (MemoryAtom const* atom = list.mHead.get(); atom != nullptr && left > 0; atom = atom->mRight.get()) {
        uint32_t piece = std::min(atom->mLen, left);
        if (piece == 0)
            continue;
        out << "0) "
            << ", raddr: " << distance << "\n";
        out << " ->";
        std::dumpMemory(out, atom->mData, std::min<uint32_t>(piece, 256), 16);
        distance += piece;
        left -= piece;
    }
    out.flags(flags);
    return out;
}

std::ostream& operator<<(std::ostream& out, MemoryAtomList const& list)
{
    return out << std::pair<MemoryAtomList const, uint32_t>(list, list.size());
}

} // namespace hx::mem
