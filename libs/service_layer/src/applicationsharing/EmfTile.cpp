/*
 * Turns a tile into a deflated, length-prefixed frame and back. The list overloads do the packing
 * and parsing; the message overloads wrap them, with mAdapter as the buffer that the reflected
 * property carries. Both directions take their zlib state from CompressStateSingleton and
 * initialise it before each tile. A failed read leaves an empty tile and its reason in mReadError.
 */
#include "applicationsharing/WindowEmfContentRMI.h"

#include "FullLog.h"
#include "deflate/CompressState.h"

#include <array>
#include <cstddef>

namespace service {

namespace {

// Two little-endian 32-bit lengths: the record's size before deflating, then its size after.
constexpr uint32_t cFrameHeader = 8;
constexpr uint32_t cCornerSize = 16;
constexpr unsigned cTileWindowBits = 14;
constexpr unsigned cTileDeflateLevel = 1;

void put16(uint8_t* at, int32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(uint32_t(value) >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        at[b] = uint8_t(value >> (8 * b));
}

// The step through int16_t restores the sign: bytes 0xFE 0xFF form 65534, which becomes -2.
int32_t get16(uint8_t const* at)
{
    return int16_t(uint16_t(at[0] | at[1] << 8));
}

uint32_t get32(uint8_t const* at)
{
    // Each byte is widened to unsigned before the shift; as an int, a top byte of 0x80 or more
    // would reach the sign bit.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Ratio x, ratio y, offset x, offset y, then the vertical edge before the horizontal one.
void putCorner(uint8_t* at, hx::RelativeCorner const& c)
{
    put16(at, c.mXPart);
    put16(at + 2, c.mYPart);
    put16(at + 4, c.mXOffset);
    put16(at + 6, c.mYOffset);
    put32(at + 8, uint32_t(c.mYPos));
    put32(at + 12, uint32_t(c.mXPos));
}

hx::RelativeCorner getCorner(uint8_t const* at)
{
    hx::RelativeCorner c;
    c.mXPart = get16(at);
    c.mYPart = get16(at + 2);
    c.mXOffset = get16(at + 4);
    c.mYOffset = get16(at + 6);
    c.mYPos = hx::RelativeCorner::Y_Pos(get32(at + 8));
    c.mXPos = hx::RelativeCorner::X_Pos(get32(at + 12));
    return c;
}

} // namespace

EmfTile::EmfTile(EmfTile const& other)
    : sl::IProperty(other)
    , mPlacement(other.mPlacement)
    , mExtraByte(other.mExtraByte)
    , mPlacementFlag(other.mPlacementFlag)
    , mEmf(other.mEmf)
    , mAdapter(other.mAdapter)
    , mReadError(other.mReadError)
{
}

EmfTile& EmfTile::operator=(EmfTile const& other)
{
    if (this == &other)
        return *this;
    sl::IProperty::operator=(other);
    mPlacement = other.mPlacement;
    mExtraByte = other.mExtraByte;
    mPlacementFlag = other.mPlacementFlag;
    mEmf = other.mEmf;
    mAdapter = other.mAdapter;
    mReadError = other.mReadError;
    return *this;
}

// Leaves mReadError and mAdapter alone, so a failed read can empty the tile and still report why.
void EmfTile::clear()
{
    mPlacement = hx::RelativeRectRegion();
    mExtraByte = 0;
    mPlacementFlag = false;
    mEmf = SmartPtr<hx::Emf>();
}

hx::ErrorID EmfTile::serialize(hx::mem::MemoryAtomList& out) const
{
    std::array<uint8_t, cFixedRecordSize - 4> fixed {};
    putCorner(fixed.data(), mPlacement.mTopLeft);
    putCorner(fixed.data() + cCornerSize, mPlacement.mBottomRight);
    // Two corners of 16 bytes fill offsets 0 to 31, so the extra byte sits at 32 and the flag at
    // 33.
    fixed[32] = mExtraByte;
    fixed[33] = mPlacementFlag ? 1 : 0;
    hx::mem::MemoryAtomList record(fixed.data(), uint32_t(fixed.size()));
    if (mEmf) {
        mEmf->serialize(record);
    } else {
        // Four zero bytes take the place of a missing metafile, which brings the record to exactly
        // cFixedRecordSize, the least that read() accepts.
        uint8_t const none[4] = {};
        record.push_back(none, 4);
    }
    // Taken before deflate(), which replaces the record's content in place; record.size() further
    // down is the packed length.
    uint32_t const rawLength = record.size();

    hx::CompressState& state = hx::CompressStateSingleton::get();
    if (state.initializeCompressionStates(cTileDeflateLevel) != 0)
        return hx::dl_CompressionError;
    if (hx::ErrorID const error = state.deflate(record); error != hx::NoError)
        return error;
    uint8_t header[cFrameHeader];
    put32(header, rawLength);
    put32(header + 4, record.size());
    // The output is touched only after deflating succeeded, so an error leaves `out` as it was.
    out.push_back(header, cFrameHeader);
    out.push_back(record);
    return hx::NoError;
}

hx::ErrorID EmfTile::deserialize(hx::mem::MemoryAtomList& in)
{
    mReadError = read(in);
    if (mReadError != hx::NoError)
        clear();
    return mReadError;
}

// Parses into locals and sets the members last. A frame with a bad header or length stays in `in`;
// later errors have already consumed it.
hx::ErrorID EmfTile::read(hx::mem::MemoryAtomList& in)
{
    uint8_t header[cFrameHeader];
    if (!in.copy_front(header, cFrameHeader))
        return hx::hx_WrongFormat;
    uint32_t const rawLength = get32(header);
    uint32_t const packedLength = get32(header + 4);
    // The header was copied, so size() is at least 8 and the subtraction cannot wrap. With 20
    // bytes in the list, a packed length of 12 passes and 13 is refused.
    if (packedLength > in.size() - cFrameHeader)
        return hx::hx_WrongFormat;
    in.pop_front(cFrameHeader);
    hx::mem::MemoryAtomList record;
    in.pop_front(record, packedLength);
    // The frame is taken either way, so the tiles after it stay in step.
    if (rawLength < cFixedRecordSize || rawLength > hx::mem::MemoryAtomList::gInflateLimit.load())
        return hx::hx_WrongFormat;

    hx::CompressState& state = hx::CompressStateSingleton::get();
    if (state.initializeDecompressionStates(cTileWindowBits) != 0)
        return hx::dl_CompressionError;
    // The inflated size must match the announced one exactly; a shorter or longer record is an
    // error.
    if (state.inflate(record, rawLength) != hx::NoError || record.size() != rawLength)
        return hx::sl_DataContentError;

    std::array<uint8_t, cFixedRecordSize - 4> fixed {};
    // Takes the fixed part off the front, so the metafile parser starts at its own first byte.
    record.pop_front(fixed.data(), uint32_t(fixed.size()));
    SmartPtr<hx::Emf> emf(new hx::Emf());
    if (hx::ErrorID const error = emf->deserialize(record); error != hx::NoError)
        return error;
    mPlacement.mTopLeft = getCorner(fixed.data());
    mPlacement.mBottomRight = getCorner(fixed.data() + cCornerSize);
    mExtraByte = fixed[32];
    mPlacementFlag = fixed[33] != 0;
    mEmf = emf;
    return hx::NoError;
}

void EmfTile::serialize(sl::Message& message) const
{
    mAdapter = hx::mem::MemoryAtomList();
    // On failure the buffer is still empty and the message is written all the same; the reader
    // then finds no header and ends with hx_WrongFormat.
    if (hx::ErrorID const error = serialize(mAdapter); error != hx::NoError)
        HX_LOG(LogError) << "EMF tile written without content: " << error << std::endl;
    sl::IProperty::serialize(message);
}

sl::ISerializable* EmfTile::deserialize(sl::Message& message)
{
    sl::IProperty::deserialize(message);
    deserialize(mAdapter);
    // One value carries one tile.
    if (mReadError == hx::NoError && !mAdapter.empty()) {
        // Bytes left after a good frame, such as a second frame, void the tile already read. An
        // earlier error is kept, not overwritten.
        clear();
        mReadError = hx::hx_WrongFormat;
    }
    if (mReadError != hx::NoError)
        HX_LOG(LogError) << "malformed EMF tile dropped: " << mReadError << std::endl;
    // Drops the received bytes; the parsed members are all that is needed from here on.
    mAdapter = hx::mem::MemoryAtomList();
    return this;
}

void EmfTile::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(
        sl::TypeInfo::cDeclarationPath, "libs/service_layer/src/applicationsharing/WindowEmfContentRMI");
    type->SetAnnotation(sl::TypeInfo::cDeclarationLine, "68");
    SL_PROPERTY(type, EmfTile, mAdapter);
}

} // namespace service
