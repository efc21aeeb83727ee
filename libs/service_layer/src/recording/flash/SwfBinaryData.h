// flash::SwfBinaryData: one DefineBinaryData tag inside a movie clip. Appended, its bytes stay
// with it until Close, which appends the whole tag to the clip. In place, Create writes the tag
// header at once with the placeholder length 1234, the data follow straight into the clip as they
// come, and Close patches the length at the header's offset: that is how the recorder writes an
// area of fixed offset whose size is known only at the end.
// Driven by the thread that drives its clip.
#pragma once

#include "recording/flash/SwfMovieClip.h"

#include "delegate/SmartPtr.h"

namespace flash {

class SwfBinaryData : public SwfStreamInterface, public hx::smart_ptr::Obj {
public:
    // The length an in-place tag carries until Close.
    static constexpr uint32_t cPlaceholderLength = 1234;
    // Output bytes from which an unforced flush passes an in-place stream's bytes to the clip.
    static constexpr uint32_t cPassOnThreshold = 16001;

    using SwfStreamInterface::Create;
    // The character id given to the tag (the clip's next one).
    uint16_t Create(SwfMovieClip& clip, int level, bool inPlace);
    void Flush(bool force) override;
    void Close() override;
    // The clip's offset plus this stream's output: the absolute offset of its next byte.
    uint32_t GetOutputOffset() const override;
    // A copy of the output buffer, for a stream neither in place nor compressing.
    void GetContent(hx::mem::MemoryAtomList& out) const;

    uint16_t mCharacterId = 0xFFFF;
    SwfMovieClip* mClip = nullptr;
    int mHeaderOffset = -1;
    bool mInPlace = false;

private:
    // Header, id and the reserved 32-bit zero, for a body of `length` bytes.
    void encodeTagStart(hx::mem::MemoryAtomList& out, uint32_t length, bool longForm) const;
};

} // namespace flash
