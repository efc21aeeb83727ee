// Reads a palette update from whatever bytes a peer might send. The first input byte chooses where
// the buffer's chain is split, so counts also straddle two atoms.
// Oracles: a refused form leaves an empty update; an accepted one holds only palette indices
// (0-254), takes no more bytes than were there, writes again, and what it writes reads back to the
// same update and is taken whole.
#include "bitmap_compression/PaletteUpdate.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>

namespace {

using hx::mem::MemoryAtomList;
using service::bmp_processing::PaletteUpdate;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameContent(PaletteUpdate const& a, PaletteUpdate const& b)
{
    return a.mSingleEntries == b.mSingleEntries && a.mRunEntries == b.mRunEntries && a.mIndexMoves == b.mIndexMoves;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t const split = size > 1 ? data[0] % size : 0;
    MemoryAtomList in(data + 1, uint32_t(split > 0 ? split - 1 : 0));
    MemoryAtomList tail(data + (split > 0 ? split : 1), uint32_t(size - (split > 0 ? split : 1)));
    in.push_back(tail);
    uint32_t const before = in.size();

    PaletteUpdate update;
    update.mRunEntries[3] = 3;
    if (update.deserialize(in) != hx::NoError) {
        check(update.empty());
        return 0;
    }
    check(in.size() <= before);
    for (auto const& [index, colour] : update.mSingleEntries)
        check(index < PaletteUpdate::cPaletteSize);
    for (auto const& [index, colour] : update.mRunEntries)
        check(index < PaletteUpdate::cPaletteSize);
    for (auto const& [from, to] : update.mIndexMoves)
        check(from < PaletteUpdate::cPaletteSize && to < PaletteUpdate::cPaletteSize);

    MemoryAtomList again;
    check(update.serialize(again) == hx::NoError);
    PaletteUpdate back;
    check(back.deserialize(again) == hx::NoError);
    check(again.empty());
    check(sameContent(back, update));
    return 0;
}
