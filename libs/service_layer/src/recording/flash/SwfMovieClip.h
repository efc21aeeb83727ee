// flash::SwfMovieClip: the SWF header and the tag sequence of one movie, passed on to a parent
// stream (the file stream). Create writes the header, FileAttributes and SetBackgroundColor; the
// owner appends tags; Close writes the End tag, patches the file length into the header (with
// patch-length on) and hands the rest to the parent. Binary-data tags created on the clip take
// its character ids 1, 2, 3 and so on. Offsets and patches are absolute, passed to the parent.
//
// The signature is C with a compressor, else F; the length patch counts the bytes passed on, so
// it is right only for an uncompressed clip, the only kind the recorder writes.
// Driven by one thread at a time, as its chain.
#pragma once

#include "recording/flash/SwfStreamInterface.h"

#include "graphic/Rect.h"

namespace flash {

class SwfMovieClip : public SwfStreamInterface {
public:
    using SwfStreamInterface::Create;
    // Always 0.
    hx::ErrorID Create(SwfStreamInterface& parent, int version, int frameRate, int level, bool hasMetadata,
        bool actionScript3, bool flag3, bool flag4, bool useNetwork, hx::Point const& sizePx, unsigned backgroundRgb,
        bool patchLength);
    // Signature, version and the placeholder length 20000000 go straight into the output buffer;
    // the frame RECT (pixels to twips), the 8.8 frame rate and the frame count 1 are appended.
    void EncodeHeader(int version, int frameRate, hx::Point const& sizePx);
    // Passes the whole output buffer to the parent, which flushes with the same force.
    void Flush(bool force) override;
    void Close() override;
    uint32_t GetOutputOffset() const override;
    void InsertContent(uint32_t offset, hx::mem::MemoryAtomList& bytes) override;

    // The id for the next binary-data tag.
    uint16_t nextCharacterId() { return ++mCharacterId; }

    // The length the header announces until Close patches it.
    static constexpr uint32_t cPlaceholderLength = 20000000;

    uint16_t mCharacterId = 0;
    int mLengthFieldOffset = -1;
    int mStartOffset = -1;
    bool mPatchLength = false;
    SwfStreamInterface* mParent = nullptr;
};

} // namespace flash
