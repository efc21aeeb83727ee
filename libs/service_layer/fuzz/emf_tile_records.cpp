// Reads EMF tile frames one after another from whatever bytes a peer might send, as a buffer of
// several tiles is read.
// Oracles: a read never takes more than the bytes present, and a refused frame leaves no
// metafile; an accepted tile writes again, and what it writes reads back to the same tile and is
// taken whole.
#include "applicationsharing/WindowEmfContentRMI.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>

namespace {

using hx::mem::MemoryAtomList;
using service::EmfTile;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameCorner(hx::RelativeCorner const& a, hx::RelativeCorner const& b)
{
    return a.mXPos == b.mXPos && a.mYPos == b.mYPos && a.mXPart == b.mXPart && a.mYPart == b.mYPart
        && a.mXOffset == b.mXOffset && a.mYOffset == b.mYOffset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    MemoryAtomList in(data, uint32_t(size));
    while (!in.empty()) {
        uint32_t const before = in.size();
        EmfTile tile;
        if (tile.deserialize(in) != hx::NoError) {
            check(!tile.mEmf);
            check(in.size() <= before);
            if (in.size() == before)
                break;
            continue;
        }
        check(in.size() < before);
        check(bool(tile.mEmf));

        MemoryAtomList again;
        check(tile.serialize(again) == hx::NoError);
        EmfTile back;
        check(back.deserialize(again) == hx::NoError);
        check(again.empty());
        check(sameCorner(back.mPlacement.mTopLeft, tile.mPlacement.mTopLeft));
        check(sameCorner(back.mPlacement.mBottomRight, tile.mPlacement.mBottomRight));
        check(back.mExtraByte == tile.mExtraByte && back.mPlacementFlag == tile.mPlacementFlag);
        check(back.mEmf->size() == tile.mEmf->size());
        for (uint32_t i = 0; i < tile.mEmf->size(); ++i)
            check(back.mEmf->bytes()[i] == tile.mEmf->bytes()[i]);
    }
    return 0;
}
