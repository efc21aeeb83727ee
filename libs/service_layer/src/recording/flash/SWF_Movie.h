// service::SWF_Movie: writes one recording into one uncompressed SWF file. The movie's one frame
// runs the fixed loader; the player, the meta data area (fixed size, blocks written over it) and
// the stream data area (blocks appended) are DefineBinaryData tags, and a Metadata tag of 1024
// characters near the start says where the areas lie. Every message becomes one AMF 3 entry
// (date, XML, optional binary part) deflated into blocks that each inflate alone.
//
// States: constructed -> running (start) -> stopped (stop); a writer is started once. start and
// stop hold the lock; content, sync and queries take none and run on the thread that started the
// writer (the recorder's "RecorderRMI_WorkerThread"), which also runs the disk writes.
//
// Limits: the meta blocks never run past the meta area, which always keeps room for the final
// block; a content call whose block would not fit adds nothing and answers hx_OutOfRessource. A
// start whose header could outgrow its 1024 characters fails with hx_WrongParameter.
#pragma once

#include "recording/flash/SwfBinaryData.h"
#include "recording/flash/SwfFileOutStream.h"
#include "recording/flash/SwfMovieClip.h"
#include "recording/flash/SwfRecords.h"

#include "delegate/SmartPtr.h"
#include "io/Path.h"
#include "mem/MemoryAtomList.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace sl {
class SerialScatterGather;
}

namespace tavolux {
// Its leading number is the SWF version written.
inline constexpr char const* cDefaultFlashMinVersion = "10.2.0.0";
} // namespace tavolux

namespace service {

std::string openTag(std::string const& text);
std::string closeTag(std::string const& name);
// name="value" and a blank; the text XML-escaped, the number written with "%i".
std::string attribute(std::string const& name, std::string const& value);
std::string attribute(std::string const& name, unsigned int value);

class SWF_Movie : public hx::smart_ptr::Obj, public hx::threading::Lockable {
public:
    static constexpr uint32_t cSwfMetaDataOffset = 38;
    static constexpr uint32_t cSwfMetaDataLen = 1024;
    static constexpr char const* cRecorderVersion = "RecorderVersion";
    static constexpr char const* cDate = "Date";
    static constexpr char const* cPlayerLocation = "PlayerLocation";
    static constexpr char const* cMetaData = "MetaData";
    static constexpr char const* cStreamData = "StreamData";
    static constexpr char const* cEmbeddedPlayerAsset = "flash_player_trailhut_RawBytes2";
    static constexpr char const* cMetaDataAsset = "flash_player_trailhut_RawBytes3";
    static constexpr char const* cStreamDataAsset = "flash_player_trailhut_RawBytes1";
    // The meta area's data bytes: its byte-array header and the reserve with 16 spare bytes.
    static constexpr uint32_t cMetaAreaSize = 100020;
    // Stream blocks are cut once this much deflated content waits.
    static constexpr uint32_t cStreamBlockLimit = 0x7FFFF;

    SWF_Movie();
    ~SWF_Movie() override;

    // 0; sl_WrongState when running; hx_WrongParameter when the header could not hold the paths
    // and the root object; hx_CouldNotCreateFile when the movie file cannot be created.
    hx::ErrorID start(hx::io::Path const& moviePath, hx::io::Path const& playerPath, std::string const& rootObj);
    // A time of -1 means now. hx_OutOfRessource when the meta area is (nearly) full.
    hx::ErrorID addMetaContent(sl::SerialScatterGather const& msg, long timeMs);
    void addStreamContent(sl::SerialScatterGather const& msg, long timeMs);
    // Ends the current blocks of both areas and rewrites the meta header.
    void fullSync(bool final);
    // The file stream's status once every disk write has run: 0, or the first failure.
    hx::ErrorID stop();

    int64_t getRecordingDurationMs() const;
    uint32_t currentLen() const;
    // (start offset, size) of each area.
    std::pair<unsigned int, unsigned int> getMetaDataLocation() const;
    std::pair<unsigned int, unsigned int> getStreamDataLocation() const;
    int getAvailableMetaDataSize() const;
    hx::CompressState const* getMetaXmlCompressor() const { return mMetaCompressor.get(); }
    hx::CompressState const* getStreamXmlCompressor() const { return mStreamCompressor.get(); }
    bool isRunning() const { return mRunning; }
    // A disk write that failed so far (hx_CouldNotWriteFile), read on the writing thread; 0 else.
    hx::ErrorID diskStatus() const { return mFile.diskStatus(); }

    std::string createMetaHeader() const;
    void flushMetaHeader(bool final);
    void flushMetaContent(bool final);
    void flushStreamContent(bool final);
    void addFixedAssets();
    void addUrpStreams();
    void addTail(bool final);
    void addContent(hx::mem::MemoryAtomList& pending, hx::CompressState& compressor, sl::SerialScatterGather const& msg,
        long timeMs);

    // ---- debug output (option "debugRecording")
    void setupDbgOutput();
    void finishDbgOutput();
    // The name written in the debug folder, empty when nothing was written.
    static std::string savePng(hx::mem::MemoryAtomList const& first, hx::mem::MemoryAtomList const& second);
    static std::string saveJpg(hx::mem::MemoryAtomList const& first, hx::mem::MemoryAtomList const& second);
    static std::string saveImage(unsigned& counter, char const* extension, hx::mem::MemoryAtomList const& first,
        hx::mem::MemoryAtomList const& second);
    static std::string createFileName(unsigned number, char const* extension);
    static bool isDebugEnabled();
    static void decodeSerializedByteArray(
        std::string const& outPath, std::string const& moviePath, std::pair<unsigned int, unsigned int> location);
    // Appends the XML and the binary parts of every entry of the area's blocks; stops at the end
    // marker, at the area's end, or at the first block or entry that does not read.
    static void decodeByteArray(
        hx::mem::MemoryAtomList& xmlOut, hx::mem::MemoryAtomList& binaryOut, hx::mem::MemoryAtomList& area);
    static void createKeyFrameBlock(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& in);
    // The folder name under the temporary folder for a start at `startSec`.
    static std::string dbgFolderName(time_t startSec);

    hx::mem::MemoryAtomList mMetaPending;
    hx::mem::MemoryAtomList mStreamPending;
    hx::mem::MemoryAtomList mMetaCache;
    hx::mem::MemoryAtomList mStreamCache;
    std::unique_ptr<hx::CompressState> mMetaCompressor;
    std::unique_ptr<hx::CompressState> mStreamCompressor;
    int mMetaReserve = 100000;
    bool mCacheStreams = false;
    flash::SwfFileOutStream mFile;
    flash::SwfMovieClip mClip;
    hx::io::Path mPlayerPath;
    flash::SwfActionEncoder mActions;
    SmartPtr<flash::SwfBinaryData> mMetaStream;
    uint32_t mMetaStart = 0;
    uint32_t mMetaEnd = 0;
    SmartPtr<flash::SwfBinaryData> mStreamStream;
    uint32_t mStreamEnd = 0;
    uint32_t mStreamStart = 0;
    std::string mMetaHeader;
    uint32_t mMetaTagOffset = 0;
    hx::io::Path mMovieFolder;
    hx::io::Path mMoviePath;
    time_t mStartSec = 0;
    uint64_t mStartMs = 0;
    uint64_t mStopMs = 0;
    std::string mRootObj;
    bool mRunning = false;
    hx::Point mSizePx { 1024, 768 };
    int mSwfVersion = 10;
    // Where this movie's debug files go; empty without debug output.
    std::string mDbgFolder;

    static inline unsigned gPng = 0;
    static inline unsigned gJpeg = 0;

private:
    // Debug builds: ends the process when called off the thread of the last start.
    void checkWriterThread(char const* entry) const;
    // The message time for a content call: -1 is now (or the stop) since the start.
    long contentTime(long timeMs) const;
    // The size of the meta block that ending the pending content now (after adding `msg`) gives.
    uint32_t metaBlockSizeWith(sl::SerialScatterGather const& msg, long timeMs);
    // The header text with the numbers given.
    std::string metaHeaderText(unsigned startSec, unsigned durationMs, unsigned metaOffset, unsigned metaSize,
        unsigned streamOffset, unsigned streamSize) const;
    // Where the meta area ends less the room its final block needs.
    uint32_t metaLimit() const;
};

} // namespace service
