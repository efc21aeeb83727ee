// flash::SwfStreamInterface: one link of the chain of output streams that writes an SWF file. Bytes
// appended to a stream collect in a small pending buffer (tags of a few bytes), move on to the
// output buffer (deflated when the stream compresses) and from there to the next stream down the
// chain: a binary-data tag into its movie clip, the clip into the file stream, which writes the file.
// Every stream knows the absolute file offset of the next byte it passes on, so a length field or
// a reserved area behind the write position is rewritten with InsertContent, which travels down
// the chain to the file stream.
//
// States: closed (constructed) -> open (Create) -> closed (Close). A compressor lives from Create
// to Close. One thread at a time drives a chain; the streams do not take their lock.
#pragma once

#include "ErrorID.h"
#include "deflate/CompressState.h"
#include "mem/MemoryAtomList.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flash {

// Tag codes of the format's tags that the recorder writes.
enum SwfTagCode : uint16_t {
    cTagEnd = 0,
    cTagShowFrame = 1,
    cTagSetBackgroundColor = 9,
    cTagFileAttributes = 69,
    cTagSymbolClass = 76,
    cTagMetadata = 77,
    cTagDoABC = 82,
    cTagDefineBinaryData = 87,
};

// The longest body that the short tag header can announce.
constexpr uint32_t cShortTagMaxLength = 62;

// Appends the header of a tag with a body of `length` bytes: the short form up to 62 bytes, else
// the long form. EncodeLongTagHeader always writes the long form (for lengths patched later).
void EncodeTagHeader(hx::mem::MemoryAtomList& out, uint16_t code, uint32_t length);
void EncodeLongTagHeader(hx::mem::MemoryAtomList& out, uint16_t code, uint32_t length);
// Little-endian integers, as every field of the format is written.
void PutUI16(hx::mem::MemoryAtomList& out, uint16_t value);
void PutUI32(hx::mem::MemoryAtomList& out, uint32_t value);

// The text of a Metadata tag.
struct SwfMetaData {
    std::string mText;
};

class SwfStreamInterface : public hx::threading::Lockable {
public:
    // Bytes a pending buffer holds at most before they move to the output buffer.
    static constexpr uint32_t cPendingLimit = 16000;
    static constexpr uint32_t cPendingCapacity = 18048;

    SwfStreamInterface();
    SwfStreamInterface(SwfStreamInterface const&) = delete;
    SwfStreamInterface& operator=(SwfStreamInterface const&) = delete;
    virtual ~SwfStreamInterface();

    // Opens the stream; a level of 0 or more deflates the output (zlib format, window bits 14,
    // memory level 7), -1 writes it as it is.
    virtual hx::ErrorID Create(int level);
    // Moves the pending bytes to the output buffer: always when forced, else only once 16000 are
    // pending. A compressing stream ends them with a sync flush.
    virtual void Flush(bool force);
    // Moves the pending bytes to the output buffer and ends a deflate stream.
    virtual void Close();
    // The offset of the next byte this stream passes on; here the output buffer's length.
    virtual uint32_t GetOutputOffset() const;
    // Overwrites bytes at `offset` (here counted from the start of the output buffer; in the
    // chain an absolute file offset); bytes beyond what the stream holds are left out.
    virtual void InsertContent(uint32_t offset, hx::mem::MemoryAtomList& bytes);
    // Switch a compressing stream to stored blocks and back, after a forced flush.
    virtual void DisableCompression();
    virtual void EnableCompression();

    void AppendContent(char const* data, int length);
    // Takes all bytes of the list, which is left empty.
    void AppendContent(hx::mem::MemoryAtomList& bytes);
    // Writes a Metadata tag.
    SwfStreamInterface& operator<<(SwfMetaData const& metaData);

    hx::ErrorID mStatus = hx::NoError;
    uint32_t mTotal = 0;
    int mConfiguredLevel = -1;
    int mCurrentLevel = -1;
    bool mClosed = true;
    std::vector<unsigned char> mPending;
    // Where the tag encoders assemble a tag before appending it.
    hx::mem::MemoryAtomList mScratch;
    hx::mem::MemoryAtomList mOutput;
    std::unique_ptr<hx::CompressState> mCompressor;

protected:
    // Moves the pending bytes to the output buffer, deflated with `flushMode` when compressing.
    void movePendingToOutput(int flushMode);
    void moveToOutput(hx::mem::MemoryAtomList& bytes, int flushMode);
};

} // namespace flash
