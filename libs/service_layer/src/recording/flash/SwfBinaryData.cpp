/*
 * Wraps a run of bytes in one DefineBinaryData tag and hands it to a movie clip. Create must come
 * first, since Flush, Close and GetOutputOffset all go through mClip, a bare pointer to a clip
 * that has to outlive the stream. Close settles the length, from the finished output or by
 * overwriting the header.
 */
#include "recording/flash/SwfBinaryData.h"

namespace flash {

void SwfBinaryData::encodeTagStart(hx::mem::MemoryAtomList& out, uint32_t length, bool longForm) const
{
    if (longForm)
        EncodeLongTagHeader(out, cTagDefineBinaryData, length);
    else
        EncodeTagHeader(out, cTagDefineBinaryData, length);
    PutUI16(out, mCharacterId);
    PutUI32(out, 0);
}

uint16_t SwfBinaryData::Create(SwfMovieClip& clip, int level, bool inPlace)
{
    SwfStreamInterface::Create(level);
    mCharacterId = clip.nextCharacterId();
    mClip = &clip;
    mInPlace = inPlace;
    mHeaderOffset = -1;
    if (!inPlace)
        return mCharacterId;
    // The clip's offset leaves out its pending bytes, so they must be flushed before mHeaderOffset
    // is taken.
    clip.Flush(true);
    clip.DisableCompression();
    mHeaderOffset = int(GetOutputOffset());
    encodeTagStart(mScratch, cPlaceholderLength, true);
    AppendContent(mScratch);
    // Pushes the header down the chain while the clip still stores rather than deflates, so that
    // Close can overwrite it byte for byte.
    Flush(true);
    clip.EnableCompression();
    return mCharacterId;
}

void SwfBinaryData::Flush(bool force)
{
    SwfStreamInterface::Flush(force);
    if (mInPlace && (force || mOutput.size() >= cPassOnThreshold))
        mClip->AppendContent(mOutput);
    mClip->Flush(force);
}

void SwfBinaryData::Close()
{
    SwfStreamInterface::Close();
    if (mInPlace) {
        mClip->AppendContent(mOutput);
        // With 100 data bytes mTotal is 112, as Create appended 12 bytes of header, id and zero;
        // the body length is then 106.
        hx::mem::MemoryAtomList header;
        // The 6 header bytes are not part of the body.
        encodeTagStart(header, mTotal - 6, true);
        mClip->InsertContent(uint32_t(mHeaderOffset), header);
        return;
    }
    encodeTagStart(mScratch, mOutput.size() + 6, false);
    mClip->AppendContent(mScratch);
    mClip->AppendContent(mOutput);
}

uint32_t SwfBinaryData::GetOutputOffset() const
{
    return mClip->GetOutputOffset() + mOutput.size();
}

void SwfBinaryData::GetContent(hx::mem::MemoryAtomList& out) const
{
    // Pending bytes are not in the copy, so flush first.
    if (!mInPlace && !mCompressor)
        mOutput.copy(out);
}

} // namespace flash
