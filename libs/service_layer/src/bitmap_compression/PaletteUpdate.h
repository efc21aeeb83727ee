// service::bmp_processing::PaletteUpdate: one change of a layered bitmap's global palette of 255
// colours (indices 0-254), sent to every holder of a copy before tiles that use it: colours for
// single indices, colours for run-coded indices and index moves (old index, new index). Travels
// as a reflected value whose one property, "mAdapter", carries the binary form:
//   section 1: count S, S index steps, S colours;
//   section 2: count E, run count R, R (step, length) pairs, E colours;
//   section 3: count M, M (old, new) index pairs.
// Counts are bytes, colours 4 bytes least significant first, steps are the index minus the
// previous index modulo 256 (starting from 0), a run is a stretch of entries with equal steps.
//
// Index 255 has no palette entry, and a count is one byte: the writer refuses more than 255 entries
// or moves in a section and indices above 254; the reader refuses a form that runs short, runs past
// its counts, places an index above 254 or leaves bytes over, and then holds nothing.
// Built, written and read on one thread; no lock.
#pragma once

#include "ErrorID.h"
#include "Reflection.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IProperty.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace service::bmp_processing {

class PaletteUpdate : public sl::IProperty {
    SL_VALUE_REFLECTION(PaletteUpdate, sl::IProperty)

public:
    static constexpr uint32_t cPaletteSize = 255;
    static constexpr uint32_t cMaxSectionCount = 255;

    PaletteUpdate() = default;
    PaletteUpdate(PaletteUpdate const& other);
    PaletteUpdate& operator=(PaletteUpdate const& other);

    // Appends the binary form; hx_WrongFormat, with nothing appended, for content it cannot carry.
    hx::ErrorID serialize(hx::mem::MemoryAtomList& out) const;
    // Takes the binary form from the front of `in`, replacing the whole content. On hx_WrongFormat
    // the update is left empty and `in` may have lost bytes.
    hx::ErrorID deserialize(hx::mem::MemoryAtomList& in);

    void serialize(sl::Message& message) const override;
    // A malformed form is logged and leaves the update empty, with readError() telling why.
    sl::ISerializable* deserialize(sl::Message& message) override;

    bool empty() const { return mSingleEntries.empty() && mRunEntries.empty() && mIndexMoves.empty(); }
    void clear();
    hx::ErrorID readError() const { return mReadError; }

    std::map<uint32_t, uint32_t> mSingleEntries;
    std::map<uint32_t, uint32_t> mRunEntries;
    std::vector<std::pair<uint8_t, uint8_t>> mIndexMoves;
    mutable hx::mem::MemoryAtomList mAdapter;

private:
    hx::ErrorID mReadError = hx::NoError;
};

} // namespace service::bmp_processing
