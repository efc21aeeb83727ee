/*
 * Writes a movie's header and opening tags, then relays the appended tags to the parent stream.
 * Create must run first, as it sets the parent that flushes, offsets and patches go through. Close
 * completes the movie but neither flushes nor closes the parent afterwards; that is left to the
 * owner.
 */
#include "recording/flash/SwfMovieClip.h"

#include "recording/flash/SwfRecords.h"

namespace flash {

hx::ErrorID SwfMovieClip::Create(SwfStreamInterface& parent, int version, int frameRate, int level, bool hasMetadata,
    bool actionScript3, bool flag3, bool flag4, bool useNetwork, hx::Point const& sizePx, unsigned backgroundRgb,
    bool patchLength)
{
    SwfStreamInterface::Create(level);
    mParent = &parent;
    mPatchLength = patchLength;
    mCharacterId = 0;
    mLengthFieldOffset = -1;
    mStartOffset = -1;
    EncodeHeader(version, frameRate, sizePx);
    EncodeFileAttributes(*this, hasMetadata, actionScript3, flag3, flag4, useNetwork);
    EncodeBackgroundColor(*this, backgroundRgb);
    return hx::NoError;
}

void SwfMovieClip::EncodeHeader(int version, int frameRate, hx::Point const& sizePx)
{
    if (mPatchLength) {
        // Brings the offset up to date, as pending bytes are not counted in it. The start is kept
        // because the movie need not begin at the parent's offset 0.
        Flush(true);
        mStartOffset = int(GetOutputOffset());
    }
    // Never deflated: a player reads the signature and the length before it inflates.
    unsigned char const signature[4] = { uint8_t(mCompressor ? 'C' : 'F'), 'W', 'S', uint8_t(version) };
    mOutput.push_back(signature, sizeof signature);
    PutUI32(mOutput, cPlaceholderLength);
    // The eight bytes bypassed AppendContent, which otherwise does this count.
    mTotal += 8;
    if (mPatchLength) {
        Flush(true);
        // The length is the last field passed on: for a movie starting at 0 the offset is now 8
        // and the field lies at 4.
        mLengthFieldOffset = int(GetOutputOffset()) - 4;
    }
    RECT const frame(hx::Rect { 0, 0, sizePx.x * 20, sizePx.y * 20 });
    AppendContent(reinterpret_cast<char const*>(frame.mBytes.data()), int(frame.mBytes.size()));
    // The whole frames go into the high byte: 25 becomes 0x1900, written as 00 19. Rates up to 255
    // fit.
    PutUI16(mScratch, uint16_t(frameRate << 8));
    PutUI16(mScratch, 1);
    AppendContent(mScratch);
}

void SwfMovieClip::Flush(bool force)
{
    SwfStreamInterface::Flush(force);
    mParent->AppendContent(mOutput);
    mParent->Flush(force);
}

void SwfMovieClip::Close()
{
    // The End tag precedes the length patch because the length includes it; the forced flush then
    // makes the offset cover every byte.
    EncodeEnd(*this);
    if (mPatchLength && mLengthFieldOffset >= 0) {
        Flush(true);
        hx::mem::MemoryAtomList length;
        PutUI32(length, GetOutputOffset() - uint32_t(mStartOffset));
        InsertContent(uint32_t(mLengthFieldOffset), length);
    }
    SwfStreamInterface::Close();
    mParent->AppendContent(mOutput);
}

uint32_t SwfMovieClip::GetOutputOffset() const
{
    return mParent->GetOutputOffset() + mOutput.size();
}

void SwfMovieClip::InsertContent(uint32_t offset, hx::mem::MemoryAtomList& bytes)
{
    // The clip's own mOutput is not searched, so the range must have been flushed to the parent
    // before.
    mParent->InsertContent(offset, bytes);
}

} // namespace flash
