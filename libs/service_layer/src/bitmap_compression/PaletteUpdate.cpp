/*
 * Converts a palette change between its three containers and a compact byte form, and carries that
 * form through a reflected message. Writing checks the content first, builds the whole form in a
 * local vector and appends it in one step. Reading copies a bounded prefix into memory, and three
 * section readers consume it through one shared FormReader, so their call order is part of the
 * format. The message overloads wrap the binary ones and use mAdapter as the carrier between them
 * and the reflected base.
 */
#include "bitmap_compression/PaletteUpdate.h"

#include "FullLog.h"

#include <array>

namespace service::bmp_processing {

namespace {

// Shifting makes the byte order independent of the machine: 0x00112233 goes out as 33 22 11 00,
// and colourAt() puts it together again.
void putColour(std::vector<uint8_t>& out, uint32_t colour)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(colour >> (8 * b)));
}

// Reads from a copy of the form held in memory, so that every count is checked against what is
// really there before a byte is used.
class FormReader {
public:
    explicit FormReader(std::vector<uint8_t> const& bytes)
        : mBytes(bytes)
    {
    }
    bool byte(uint8_t& value)
    {
        if (mAt >= mBytes.size())
            return false;
        value = mBytes[mAt++];
        return true;
    }
    // Hands out a pointer into the vector, not a copy, so it holds only while that vector lives
    // unchanged. On failure neither the position nor `start` is touched.
    bool bytes(size_t n, uint8_t const*& start)
    {
        // mAt never passes the size, so the subtraction cannot wrap. A request for 0 bytes
        // succeeds even at the end, which an empty section needs.
        if (mBytes.size() - mAt < n)
            return false;
        start = mBytes.data() + mAt;
        mAt += n;
        return true;
    }
    bool done() const { return mAt == mBytes.size(); }
    size_t used() const { return mAt; }

private:
    std::vector<uint8_t> const& mBytes;
    size_t mAt = 0;
};

uint32_t colourAt(uint8_t const* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool readSingles(FormReader& in, std::map<uint32_t, uint32_t>& entries)
{
    uint8_t count = 0;
    uint8_t const* steps = nullptr;
    uint8_t const* colours = nullptr;
    if (!in.byte(count) || !in.bytes(count, steps) || !in.bytes(4u * count, colours))
        return false;
    uint8_t index = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Steps add up modulo 256: 3, 2, 10 give the indices 3, 5, 15. A step of 0 after the first
        // names the same index again, and the later colour wins.
        index = uint8_t(index + steps[i]);
        if (index >= PaletteUpdate::cPaletteSize)
            return false;
        entries[index] = colourAt(colours + 4 * i);
    }
    return true;
}

bool readRuns(FormReader& in, std::map<uint32_t, uint32_t>& entries)
{
    uint8_t count = 0;
    uint8_t runs = 0;
    uint8_t const* pairs = nullptr;
    uint8_t const* colours = nullptr;
    if (!in.byte(count) || !in.byte(runs) || !in.bytes(2u * runs, pairs) || !in.bytes(4u * count, colours))
        return false;
    unsigned placed = 0;
    uint8_t index = 0;
    for (unsigned r = 0; r < runs; ++r) {
        uint8_t const step = pairs[2 * r];
        uint8_t const length = pairs[2 * r + 1];
        // A run of nothing, or runs that place more or fewer entries than announced, is not a
        // form any writer makes.
        if (length == 0 || placed + length > count)
            return false;
        // The step is applied before each entry, so the pairs (10,1), (1,2), (8,1) give 10, 11,
        // 12, 20. `placed` counts across runs because the colours lie in one block behind all
        // pairs.
        for (unsigned k = 0; k < length; ++k) {
            index = uint8_t(index + step);
            if (index >= PaletteUpdate::cPaletteSize)
                return false;
            entries[index] = colourAt(colours + 4 * placed++);
        }
    }
    return placed == count;
}

bool readMoves(FormReader& in, std::vector<std::pair<uint8_t, uint8_t>>& moves)
{
    uint8_t count = 0;
    uint8_t const* pairs = nullptr;
    if (!in.byte(count) || !in.bytes(2u * count, pairs))
        return false;
    moves.resize(count);
    for (unsigned m = 0; m < count; ++m) {
        if (pairs[2 * m] >= PaletteUpdate::cPaletteSize || pairs[2 * m + 1] >= PaletteUpdate::cPaletteSize)
            return false;
        moves[m] = { pairs[2 * m], pairs[2 * m + 1] };
    }
    return true;
}

// The map is ordered, so its last key is the largest and one comparison covers every index.
bool fits(std::map<uint32_t, uint32_t> const& entries)
{
    return entries.size() <= PaletteUpdate::cMaxSectionCount
        && (entries.empty() || entries.rbegin()->first < PaletteUpdate::cPaletteSize);
}

} // namespace

PaletteUpdate::PaletteUpdate(PaletteUpdate const& other)
    : sl::IProperty(other)
    , mSingleEntries(other.mSingleEntries)
    , mRunEntries(other.mRunEntries)
    , mIndexMoves(other.mIndexMoves)
    , mReadError(other.mReadError)
{
}

// mAdapter is left out here and in the copy constructor: it is only a carrier, and writing to a
// message rebuilds it from the containers.
PaletteUpdate& PaletteUpdate::operator=(PaletteUpdate const& other)
{
    mSingleEntries = other.mSingleEntries;
    mRunEntries = other.mRunEntries;
    mIndexMoves = other.mIndexMoves;
    mReadError = other.mReadError;
    return *this;
}

// mReadError stays as it is, because reading from a message clears the content after a failure and
// must still be able to report the reason.
void PaletteUpdate::clear()
{
    mSingleEntries.clear();
    mRunEntries.clear();
    mIndexMoves.clear();
}

hx::ErrorID PaletteUpdate::serialize(hx::mem::MemoryAtomList& out) const
{
    if (!fits(mSingleEntries) || !fits(mRunEntries) || mIndexMoves.size() > cMaxSectionCount)
        return hx::hx_WrongFormat;
    for (auto const& [from, to] : mIndexMoves)
        if (from >= cPaletteSize || to >= cPaletteSize)
            return hx::hx_WrongFormat;

    std::vector<uint8_t> form;
    form.push_back(uint8_t(mSingleEntries.size()));
    uint32_t previous = 0;
    for (auto const& entry : mSingleEntries) {
        form.push_back(uint8_t(entry.first - previous));
        previous = entry.first;
    }
    for (auto const& entry : mSingleEntries)
        putColour(form, entry.second);

    std::vector<std::array<uint8_t, 2>> runs;
    previous = 0;
    for (auto const& entry : mRunEntries) {
        auto const step = uint8_t(entry.first - previous);
        previous = entry.first;
        // Entries at 10, 11, 12, 20 have the steps 10, 1, 1, 8 and become the runs (10,1), (1,2),
        // (8,1). At most 255 entries passed fits(), so a run length cannot overflow its byte.
        if (!runs.empty() && runs.back()[0] == step)
            ++runs.back()[1];
        else
            runs.push_back({ step, 1 });
    }
    form.push_back(uint8_t(mRunEntries.size()));
    form.push_back(uint8_t(runs.size()));
    for (auto const& run : runs)
        form.insert(form.end(), run.begin(), run.end());
    for (auto const& entry : mRunEntries)
        putColour(form, entry.second);

    form.push_back(uint8_t(mIndexMoves.size()));
    for (auto const& [from, to] : mIndexMoves)
        form.insert(form.end(), { from, to });
    out.push_back(form.data(), uint32_t(form.size()));
    return hx::NoError;
}

hx::ErrorID PaletteUpdate::deserialize(hx::mem::MemoryAtomList& in)
{
    clear();
    // The longest form: 1 + 255 + 1020, 2 + 510 + 1020, 1 + 510 bytes.
    constexpr uint32_t cLongestForm = 3319;
    // The cap bounds the memory a long input can claim without cutting off a valid form. Bytes
    // behind the form stay in `in`, since only what the reader used is popped.
    std::vector<uint8_t> bytes(std::min(in.size(), cLongestForm));
    in.copy_front(bytes.data(), uint32_t(bytes.size()));
    FormReader reader(bytes);
    if (!readSingles(reader, mSingleEntries) || !readRuns(reader, mRunEntries) || !readMoves(reader, mIndexMoves)) {
        // The section readers store entries as they go, so a failure in a later section would
        // otherwise leave half an update behind.
        clear();
        return hx::hx_WrongFormat;
    }
    in.pop_front(uint32_t(reader.used()));
    return hx::NoError;
}

void PaletteUpdate::serialize(sl::Message& message) const
{
    // Starting from an empty list keeps an earlier form from being sent again. When the content is
    // refused nothing is appended, and the base call still runs with the empty list.
    mAdapter = hx::mem::MemoryAtomList();
    if (hx::ErrorID const error = serialize(mAdapter); error != hx::NoError)
        HX_LOG(LogError) << "palette update not sent: " << error << std::endl;
    sl::IProperty::serialize(message);
}

sl::ISerializable* PaletteUpdate::deserialize(sl::Message& message)
{
    sl::IProperty::deserialize(message);
    mReadError = deserialize(mAdapter);
    // The binary read popped exactly the bytes it used, so whatever is left in mAdapter does not
    // belong to the form.
    if (mReadError == hx::NoError && !mAdapter.empty())
        mReadError = hx::hx_WrongFormat;
    if (mReadError != hx::NoError) {
        clear();
        HX_LOG(LogError) << "malformed palette update dropped: " << mReadError << std::endl;
    }
    mAdapter = hx::mem::MemoryAtomList();
    return this;
}

void PaletteUpdate::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cDeclarationPath, "libs/service_layer/src/bitmap_compression/AnalyzeTile");
    type->SetAnnotation(sl::TypeInfo::cDeclarationLine, "419");
    SL_PROPERTY(type, PaletteUpdate, mAdapter);
}

} // namespace service::bmp_processing
