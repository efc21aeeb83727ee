/*
 * Implements the buffering and optional deflating shared by the chain's streams, and the integer
 * and tag header encoding. AppendContent gathers small pieces in mPending; from there, or directly
 * when large, bytes pass through moveToOutput into mOutput. Nothing here passes mOutput on: the
 * overrides of Flush and Close do that after calling these versions. mTotal counts bytes as
 * appended, before deflating, while offsets count output bytes.
 */
#include "recording/flash/SwfStreamInterface.h"

#include <zlib.h>

namespace flash {

void PutUI16(hx::mem::MemoryAtomList& out, uint16_t value)
{
    unsigned char const bytes[2] = { uint8_t(value), uint8_t(value >> 8) };
    out.push_back(bytes, sizeof bytes);
}

void PutUI32(hx::mem::MemoryAtomList& out, uint32_t value)
{
    unsigned char const bytes[4] = { uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) };
    out.push_back(bytes, sizeof bytes);
}

void EncodeLongTagHeader(hx::mem::MemoryAtomList& out, uint16_t code, uint32_t length)
{
    // All six length bits set announce that a 32-bit length follows.
    PutUI16(out, uint16_t(code << 6 | 0x3F));
    PutUI32(out, length);
}

void EncodeTagHeader(hx::mem::MemoryAtomList& out, uint16_t code, uint32_t length)
{
    // A length of 63 would read as the long-form mark, hence the limit of 62. For code 87, length
    // 10 gives 0x15CA alone; length 106 gives 0x15FF and then the 32-bit 106.
    if (length <= cShortTagMaxLength)
        PutUI16(out, uint16_t(code << 6 | length));
    else
        EncodeLongTagHeader(out, code, length);
}

SwfStreamInterface::SwfStreamInterface()
{
    // The capacity exceeds cPendingLimit, so the resize in AppendContent never reallocates.
    mPending.reserve(cPendingCapacity);
}

SwfStreamInterface::~SwfStreamInterface() = default;

hx::ErrorID SwfStreamInterface::Create(int level)
{
    mCompressor.reset();
    if (level >= 0) {
        mCompressor = std::make_unique<hx::CompressState>();
        mCompressor->initializeCompressionStates(unsigned(level));
    }
    // The configured level is what EnableCompression returns to; the current one drops to 0 while
    // compression is disabled.
    mConfiguredLevel = level;
    mCurrentLevel = level;
    mClosed = false;
    mTotal = 0;
    return hx::NoError;
}

void SwfStreamInterface::moveToOutput(hx::mem::MemoryAtomList& bytes, int flushMode)
{
    if (!mCompressor) {
        mOutput.push_back(bytes);
        return;
    }
    mCompressor->deflate(mOutput, bytes);
    // Leaves the list empty, as the uncompressed branch does.
    bytes = hx::mem::MemoryAtomList();
    if (flushMode != Z_NO_FLUSH)
        mCompressor->flush(mOutput, flushMode);
}

void SwfStreamInterface::movePendingToOutput(int flushMode)
{
    hx::mem::MemoryAtomList pending(mPending.data(), uint32_t(mPending.size()));
    mPending.clear();
    moveToOutput(pending, flushMode);
}

void SwfStreamInterface::AppendContent(char const* data, int length)
{
    if (length <= 0)
        return;
    hx::mem::MemoryAtomList bytes(data, uint32_t(length));
    AppendContent(bytes);
}

void SwfStreamInterface::AppendContent(hx::mem::MemoryAtomList& bytes)
{
    uint32_t const n = bytes.size();
    mTotal += n;
    // With 15990 bytes pending, 10 more still fit; 11 more send the pending bytes on first, which
    // keeps the order, and then follow directly.
    if (mPending.size() + n <= cPendingLimit) {
        size_t const at = mPending.size();
        mPending.resize(at + n);
        bytes.pop_front(mPending.data() + at, n);
        return;
    }
    // Large appends are chained into the output buffer as they are, never copied.
    movePendingToOutput(Z_NO_FLUSH);
    // This sync flush also brings out the pending bytes deflated just before, which is why those
    // needed none.
    moveToOutput(bytes, Z_SYNC_FLUSH);
}

void SwfStreamInterface::Flush(bool force)
{
    if (!force && mPending.size() < cPendingLimit)
        return;
    if (!mPending.empty())
        movePendingToOutput(Z_SYNC_FLUSH);
}

void SwfStreamInterface::Close()
{
    movePendingToOutput(Z_NO_FLUSH);
    if (mCompressor) {
        // Ends the zlib stream and drains what the compressor still holds.
        mCompressor->flush(mOutput, Z_FINISH);
        mCompressor.reset();
    }
    mClosed = true;
}

uint32_t SwfStreamInterface::GetOutputOffset() const
{
    return mOutput.size();
}

void SwfStreamInterface::InsertContent(uint32_t offset, hx::mem::MemoryAtomList& bytes)
{
    // An offset at or past the end changes nothing, and the caller's list stays as it is.
    if (offset >= mOutput.size())
        return;
    hx::mem::MemoryAtomList::iterator at = mOutput.begin();
    at += offset;
    at.write(bytes);
}

void SwfStreamInterface::DisableCompression()
{
    if (!mCompressor || mCurrentLevel == 0)
        return;
    // Bytes appended so far must be deflated before the switch. Flush is virtual, so a clip also
    // passes them to its parent.
    Flush(true);
    mCompressor->disableCompression(mOutput);
    mCurrentLevel = 0;
}

void SwfStreamInterface::EnableCompression()
{
    // Calls do not nest: a single call undoes any number of DisableCompression calls.
    if (!mCompressor || mCurrentLevel == mConfiguredLevel)
        return;
    Flush(true);
    mCompressor->enableCompression(mOutput);
    mCurrentLevel = mConfiguredLevel;
}

SwfStreamInterface& SwfStreamInterface::operator<<(SwfMetaData const& metaData)
{
    // The extra byte is the closing zero: "hello" gives a length of 6.
    uint32_t const length = uint32_t(metaData.mText.size()) + 1;
    EncodeTagHeader(mScratch, cTagMetadata, length);
    mScratch.write(metaData.mText);
    unsigned char const end = 0;
    mScratch.push_back(&end, 1);
    AppendContent(mScratch);
    return *this;
}

} // namespace flash
