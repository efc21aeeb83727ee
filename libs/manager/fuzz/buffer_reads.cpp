// Drives the chained buffer's reading operations with counts taken from the input: whatever the
// counts, nothing may read outside the chain and the buffer must stay consistent.
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

uint32_t sliceSum(MemoryAtomList const& list)
{
    uint64_t sum = 0;
    for (auto const* a = list.mHead.get(); a != nullptr; a = a->mRight.get()) {
        require(a->CheckIntegrity());
        sum += a->mLen;
    }
    require(sum == list.size());
    return uint32_t(sum);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks how the content is cut into slices; the rest is the content and also
    // the stream of operation codes and counts.
    MemoryAtomList list;
    size_t step = 1 + data[0] % 97;
    for (size_t at = 1; at < size; at += step) {
        MemoryAtomList piece(data + at, uint32_t(std::min(step, size - at)));
        list.push_back(piece);
        MemoryAtomList breaker(data, 1); // ends in-place growth of the tail
    }
    size_t pos = 1;
    auto next = [&]() -> uint32_t {
        uint32_t v = 0;
        for (int i = 0; i < 2; ++i)
            v = (v << 8) | data[pos++ % size];
        return v;
    };
    MemoryAtomList other;
    std::vector<uint8_t> scratch(70000);
    for (int round = 0; round < 64 && !list.empty(); ++round) {
        uint32_t op = next() % 10;
        uint32_t n = next();
        switch (op) {
        case 0: {
            std::string s;
            list >> s;
            break;
        }
        case 1:
            list.pop_front(scratch.data(), n);
            break;
        case 2:
            list.pop_back(other, n);
            break;
        case 3:
            list.pop_front(other, n);
            break;
        case 4: {
            std::string s;
            list.read(s, n);
            break;
        }
        case 5: {
            auto it = list.begin();
            it += n;
            it >> std::pair<void*, uint32_t>(scratch.data(), next());
            break;
        }
        case 6: {
            auto it = list.end();
            it -= n;
            uint32_t where = 0;
            MemoryAtomList::compare(it, scratch.data(), next(), &where);
            break;
        }
        case 7: {
            std::string pattern(
                reinterpret_cast<char const*>(data + pos % size), std::min<size_t>(n % 5, size - pos % size));
            MemoryAtomList::find_first_of(list.begin(), list.end(), pattern);
            break;
        }
        case 8:
            list.copy_back(scratch.data(), n);
            break;
        default:
            list.push_front(other);
            break;
        }
        sliceSum(list);
        sliceSum(other);
    }
    return 0;
}
