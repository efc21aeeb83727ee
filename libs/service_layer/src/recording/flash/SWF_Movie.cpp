#include "recording/flash/SWF_Movie.h"

#include "recording/flash/AMFCodec.h"

#include "FullLog.h"
#include "PlatformInfo.h"
#include "command_line/commandLineOptions.h"
#include "io/File.h"
#include "presentation/SerialScatterGather.h"
#include "str_utils.h"
#include "threading/ThreadCheck.h"
#include "time/Time.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>
#include <zlib.h>

namespace service {

namespace {

constexpr int cLevel = 4;
// An empty final block (10 bytes) and its end marker: the meta area always keeps room for them.
constexpr uint32_t cFinalBlockRoom = 11;
// Slack the reserve check keeps for what the compressor holds back.
constexpr int cMetaSlack = 48;
constexpr unsigned char cEndMarker = 0x01;
// The widest number "%i" writes for a 32-bit value.
constexpr unsigned cWidestNumber = 0x80000000u;

// The process-wide debug folder, set by a start with the option and read by the image dumps of
// other threads.
std::mutex gDbgMutex;
std::string gWorkPath;
bool mDbgOutputInitialized = false;

std::string asctimeUtc(time_t seconds)
{
    tm utc {};
    gmtime_r(&seconds, &utc);
    char text[32] = {};
    asctime_r(&utc, text);
    return text;
}

uint32_t u29Size(uint32_t value)
{
    return value < 0x80 ? 1 : value < 0x4000 ? 2 : value < 0x200000 ? 3 : 4;
}

uint32_t blockSize(uint32_t deflated)
{
    return 1 + u29Size(deflated * 2 + 1) + deflated;
}

// Removes `name` below `dirFd` with everything in it; a link is removed itself, never followed.
bool removeTree(int dirFd, char const* name)
{
    struct stat st { };
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(dirFd, name, 0) == 0;
    int const fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ok = removeTree(dirfd(dir), entry->d_name) && ok;
    }
    closedir(dir);
    return ok && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

// Opens (making it when missing) an owner-only folder of ours; -1 for a link, a non-folder or a
// folder of another user.
int openOwnFolder(int dirFd, char const* name)
{
    if (mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST)
        return -1;
    int const fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st { };
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || fchmod(fd, 0700) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string openTag(std::string const& text)
{
    return "<" + text + ">";
}

std::string closeTag(std::string const& name)
{
    return "</" + name + ">";
}

std::string attribute(std::string const& name, std::string const& value)
{
    std::string text = name + "=\"";
    std::makeStringXMLConform(text, value);
    return text + "\" ";
}

std::string attribute(std::string const& name, unsigned int value)
{
    char number[16];
    std::snprintf(number, sizeof number, "%i", int(value));
    return name + "=\"" + number + "\" ";
}

SWF_Movie::SWF_Movie()
    : mMetaHeader(cSwfMetaDataLen, ' ')
    , mSwfVersion(std::atoi(tavolux::cDefaultFlashMinVersion))
{
}

SWF_Movie::~SWF_Movie() = default;

hx::ErrorID SWF_Movie::start(hx::io::Path const& moviePath, hx::io::Path const& playerPath, std::string const& rootObj)
{
    hx::threading::ScopedLock const lock(this);
    if (mRunning)
        return hx::sl_WrongState;
    mPlayerPath = playerPath;
    mRootObj = rootObj;
    mMetaCache = hx::mem::MemoryAtomList();
    mStreamCache = hx::mem::MemoryAtomList();
    mMetaStart = mMetaEnd = mStreamStart = mStreamEnd = 0;
    mStopMs = 0;
    mMoviePath = moviePath;
    mMovieFolder = moviePath;
    mMovieFolder.PopBack();
    // The header is rewritten in place: refuse texts that could one day push it past its slot.
    if (metaHeaderText(cWidestNumber, cWidestNumber, cWidestNumber, cWidestNumber, cWidestNumber, cWidestNumber).size()
        > cSwfMetaDataLen) {
        HX_LOG(LogError) << "the recording's header cannot hold the player path and the root object '" << rootObj << "'"
                         << std::endl;
        return hx::hx_WrongParameter;
    }
    if (mFile.Create(moviePath.GetCanonicalPath_wo_Separator(), -1) != hx::NoError) {
        HX_LOG(LogError) << "could not swf recording create file due to: " << hx::lastError << std::endl;
        return hx::hx_CouldNotCreateFile;
    }
    // The compressors belong to the thread that drives the recording.
    mMetaCompressor = std::make_unique<hx::CompressState>();
    mMetaCompressor->initializeCompressionStates(cLevel);
    mStreamCompressor = std::make_unique<hx::CompressState>();
    mStreamCompressor->initializeCompressionStates(cLevel);
    mClip.Create(mFile, mSwfVersion, 20, -1, true, true, false, true, false, mSizePx, 0x91A7B2, true);
    mStartSec = time(nullptr);
    mStartMs = hx::time::time_ms();
    setupDbgOutput();
    addFixedAssets();
    addUrpStreams();
    mRunning = true;
    return hx::NoError;
}

void SWF_Movie::addFixedAssets()
{
    mClip.Flush(true);
    mMetaTagOffset = mClip.GetOutputOffset();
    mClip << flash::SwfMetaData { mMetaHeader };
    mActions.EncodeSetupCommand(mClip);
    hx::io::File player(mPlayerPath.GetCanonicalPath_wo_Separator(), "rb");
    if (!player.isOpen())
        return;
    hx::mem::MemoryAtomList bytes;
    long const length = player.Length();
    if (length > 0)
        player.Read(bytes, size_t(length));
    SmartPtr<flash::SwfBinaryData> data(new flash::SwfBinaryData);
    uint16_t const id = data->Create(mClip, -1, false);
    data->AppendContent(bytes);
    mActions.LinkByteArray(cEmbeddedPlayerAsset, id);
    data->Close();
}

void SWF_Movie::addUrpStreams()
{
    mMetaStream = new flash::SwfBinaryData;
    uint16_t const metaId = mMetaStream->Create(mClip, -1, true);
    mMetaStream->Flush(true);
    mMetaStart = mMetaEnd = mMetaStream->GetOutputOffset();
    mActions.LinkByteArray(cMetaDataAsset, metaId);
    uint32_t const filler = uint32_t(mMetaReserve) + 16;
    hx::mem::MemoryAtomList area;
    unsigned char head[8];
    unsigned char* p = head;
    *p++ = flash::cAMF3ByteArray;
    flash::WriteAMF3ArrayLen(p, filler, false);
    area.push_back(head, uint32_t(p - head));
    std::vector<unsigned char> const zeros(filler, 0);
    area.push_back(zeros.data(), filler);
    mMetaStream->AppendContent(area);
    mMetaStream->Flush(false);
    mMetaStream->Close();

    mStreamStream = new flash::SwfBinaryData;
    uint16_t const streamId = mStreamStream->Create(mClip, -1, true);
    mActions.LinkByteArray(cStreamDataAsset, streamId);
    mStreamStream->Flush(true);
    mStreamStart = mStreamEnd = mStreamStream->GetOutputOffset();
}

long SWF_Movie::contentTime(long timeMs) const
{
    if (timeMs != -1)
        return timeMs;
    uint64_t const now = mRunning ? hx::time::time_ms() : mStopMs;
    return long(uint32_t(now - mStartMs));
}

void SWF_Movie::addContent(
    hx::mem::MemoryAtomList& pending, hx::CompressState& compressor, sl::SerialScatterGather const& msg, long timeMs)
{
    hx::mem::MemoryAtomList entry;
    flash::WriteAMF3Date(entry, timeMs);
    unsigned char head[8];
    unsigned char* p = head;
    *p++ = flash::cAMF3Xml;
    flash::WriteAMF3ArrayLen(p, msg.mXmlPart.size(), false);
    entry.push_back(head, uint32_t(p - head));
    compressor.deflate(pending, entry);
    compressor.deflate(pending, msg.mXmlPart);
    hx::mem::MemoryAtomList const& binary = msg;
    if (binary.empty())
        return;
    // Binary parts are images, compressed already: stored, not deflated again.
    compressor.disableCompression(pending);
    p = head;
    *p++ = flash::cAMF3ByteArray;
    flash::WriteAMF3ArrayLen(p, binary.size(), false);
    hx::mem::MemoryAtomList const header(head, uint32_t(p - head));
    compressor.deflate(pending, header);
    compressor.deflate(pending, binary);
    compressor.enableCompression(pending);
}

uint32_t SWF_Movie::metaLimit() const
{
    return mMetaStart + cMetaAreaSize - cFinalBlockRoom;
}

uint32_t SWF_Movie::metaBlockSizeWith(sl::SerialScatterGather const& msg, long timeMs)
{
    // A copy of the compressor deflates the entry exactly as the real one would.
    hx::CompressState trial;
    trial.initializeCompressionStates(cLevel);
    deflateEnd(trial.mStream.get());
    if (deflateCopy(trial.mStream.get(), mMetaCompressor->mStream.get()) != Z_OK) {
        *trial.mStream = z_stream_s {};
        trial.mMode = hx::CompressState::NoStream;
        return UINT32_MAX;
    }
    trial.mLevel = mMetaCompressor->mLevel;
    trial.mCurrentLevel = mMetaCompressor->mCurrentLevel;
    hx::mem::MemoryAtomList added;
    addContent(added, trial, msg, timeMs);
    trial.flush(added, Z_FINISH);
    return blockSize(mMetaPending.size() + added.size());
}

hx::ErrorID SWF_Movie::addMetaContent(sl::SerialScatterGather const& msg, long timeMs)
{
    if (!mRunning)
        return hx::sl_WrongState;
    checkWriterThread("SWF_Movie::addMetaContent");
    long const time = contentTime(timeMs);
    uint32_t const block = metaBlockSizeWith(msg, time);
    if (block == UINT32_MAX || uint64_t(mMetaEnd) + block > metaLimit()) {
        HX_LOG(LogError) << "the recording's meta data area is full: an entry of " << msg.mXmlPart.size()
                         << " bytes is left out" << std::endl;
        return hx::hx_OutOfRessource;
    }
    addContent(mMetaPending, *mMetaCompressor, msg, time);
    return getAvailableMetaDataSize() <= 0 ? hx::hx_OutOfRessource : hx::NoError;
}

void SWF_Movie::addStreamContent(sl::SerialScatterGather const& msg, long timeMs)
{
    if (!mRunning)
        return;
    checkWriterThread("SWF_Movie::addStreamContent");
    addContent(mStreamPending, *mStreamCompressor, msg, contentTime(timeMs));
    if (mStreamPending.size() > cStreamBlockLimit)
        flushStreamContent(false);
}

void SWF_Movie::createKeyFrameBlock(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& in)
{
    unsigned char head[8];
    unsigned char* p = head;
    *p++ = flash::cAMF3ByteArray;
    flash::WriteAMF3ArrayLen(p, in.size(), false);
    out.push_back(head, uint32_t(p - head));
    out.push_back(in);
}

void SWF_Movie::flushMetaContent(bool final)
{
    mMetaCompressor->flush(mMetaPending, Z_FINISH);
    hx::mem::MemoryAtomList block;
    createKeyFrameBlock(block, mMetaPending);
    uint32_t const length = block.size();
    uint64_t const end = uint64_t(mMetaEnd) + length;
    if (final ? end + 1 > mMetaStart + cMetaAreaSize : end > metaLimit()) {
        HX_LOG(LogError) << "a meta block of " << length << " bytes does not fit the recording's meta data area"
                         << std::endl;
        return;
    }
    if (mCacheStreams)
        block.copy(mMetaCache);
    block.push_back(&cEndMarker, 1);
    uint32_t const advance = final ? length + 1 : length;
    if (mCacheStreams && final) {
        mMetaCache.push_back(&cEndMarker, 1);
        if (mMetaCache.size() < uint32_t(mMetaReserve)) {
            std::vector<unsigned char> const zeros(uint32_t(mMetaReserve) - mMetaCache.size(), 0);
            mMetaCache.push_back(zeros.data(), uint32_t(zeros.size()));
        }
    }
    mFile.InsertContent(mMetaEnd, block);
    mMetaEnd += advance;
}

void SWF_Movie::flushStreamContent(bool final)
{
    mStreamCompressor->flush(mStreamPending, Z_FINISH);
    hx::mem::MemoryAtomList block;
    createKeyFrameBlock(block, mStreamPending);
    if (mCacheStreams)
        block.copy(mStreamCache);
    uint32_t const length = block.size();
    mStreamStream->AppendContent(block);
    mStreamStream->Flush(true);
    mStreamEnd += length;
    if (final)
        mStreamStream->Close();
}

std::string SWF_Movie::metaHeaderText(unsigned startSec, unsigned durationMs, unsigned metaOffset, unsigned metaSize,
    unsigned streamOffset, unsigned streamSize) const
{
    std::string info;
    int version[4] = {};
    hx::basic_service::LoadVersionInformation(info, version[0], version[1], version[2], version[3], 0);
    char number[64];
    std::snprintf(number, sizeof number, "%u.%u.%u.%u", unsigned(version[0]), unsigned(version[1]),
        unsigned(version[2]), unsigned(version[3]));
    std::string relative;
    mMovieFolder.GetRelativePathTo(mPlayerPath, relative);
    std::string startDate = asctimeUtc(mStartSec);
    return "<!-- " + std::string(cRecorderVersion) + " " + number + " built " __DATE__ " " __TIME__ " -->"
        + openTag("properties") + "\t" + openTag(cRecorderVersion) + " " + attribute("info", info)
        + attribute("version", number) + closeTag(cRecorderVersion) + "\t"
        + openTag(std::string(cDate) + " " + attribute("startDate", startDate) + attribute("startSec", startSec)
            + attribute("durationMs", durationMs))
        + closeTag(cDate) + "\t" + openTag(std::string(cPlayerLocation) + " " + attribute("path", relative))
        + closeTag(cPlayerLocation) + "\t"
        + openTag(std::string(cMetaData) + " " + attribute("rootObj", mRootObj) + attribute("offset", metaOffset)
            + attribute("size", metaSize))
        + closeTag(cMetaData) + "\t"
        + openTag(std::string(cStreamData) + " " + attribute("offset", streamOffset) + attribute("size", streamSize))
        + closeTag(cStreamData) + closeTag("properties");
}

std::string SWF_Movie::createMetaHeader() const
{
    int64_t const duration = std::max<int64_t>(getRecordingDurationMs(), 0);
    return metaHeaderText(unsigned(mStartSec), unsigned(duration), mMetaStart, mMetaEnd - mMetaStart, mStreamStart,
        mStreamEnd - mStreamStart);
}

void SWF_Movie::flushMetaHeader(bool)
{
    std::string text = createMetaHeader();
    // start refused texts that could grow past the slot; this guards the slot all the same.
    if (text.size() > cSwfMetaDataLen)
        return;
    if (text.size() < mMetaHeader.size())
        text.append(mMetaHeader.size() - text.size(), ' ');
    mMetaHeader = text;
    hx::mem::MemoryAtomList tag;
    flash::EncodeLongTagHeader(tag, flash::cTagMetadata, uint32_t(text.size()) + 1);
    tag.write(text);
    unsigned char const nul = 0;
    tag.push_back(&nul, 1);
    mFile.InsertContent(mMetaTagOffset, tag);
}

void SWF_Movie::fullSync(bool final)
{
    if (!mRunning)
        return;
    checkWriterThread("SWF_Movie::fullSync");
    flushMetaContent(final);
    flushStreamContent(final);
    flushMetaHeader(false);
}

void SWF_Movie::addTail(bool)
{
    flash::SwfStreamInterface tail;
    tail.Create(-1);
    mActions.EncodeSymbolLinks(tail);
    flash::EncodeShowFrame(tail);
    tail.Close();
    mClip.AppendContent(tail.mOutput);
}

hx::ErrorID SWF_Movie::stop()
{
    hx::threading::ScopedLock const lock(this);
    if (!mRunning)
        return mFile.mStatus;
    mStopMs = hx::time::time_ms();
    flushMetaContent(true);
    flushStreamContent(true);
    flushMetaHeader(false);
    addTail(false);
    mClip.Close();
    mFile.Close();
    mRunning = false;
    finishDbgOutput();
    return mFile.mStatus;
}

void SWF_Movie::checkWriterThread([[maybe_unused]] char const* entry) const
{
    // The compressors are made by start and belong to its thread; before the first start any thread may ask.
    HX_CHECK_THREAD(!mMetaCompressor || mMetaCompressor->isOnBoundThread(),
        mMetaCompressor ? mMetaCompressor->boundThread() : pthread_self(), entry);
}

int64_t SWF_Movie::getRecordingDurationMs() const
{
    checkWriterThread("SWF_Movie::getRecordingDurationMs");
    if (mStartMs == 0)
        return 0;
    uint64_t const end = mRunning ? hx::time::time_ms() : mStopMs;
    return int64_t(end - mStartMs);
}

uint32_t SWF_Movie::currentLen() const
{
    checkWriterThread("SWF_Movie::currentLen");
    return mFile.GetOutputOffset();
}

std::pair<unsigned int, unsigned int> SWF_Movie::getMetaDataLocation() const
{
    checkWriterThread("SWF_Movie::getMetaDataLocation");
    return { mMetaStart, mMetaEnd - mMetaStart };
}

std::pair<unsigned int, unsigned int> SWF_Movie::getStreamDataLocation() const
{
    checkWriterThread("SWF_Movie::getStreamDataLocation");
    return { mStreamStart, mStreamEnd - mStreamStart };
}

int SWF_Movie::getAvailableMetaDataSize() const
{
    checkWriterThread("SWF_Movie::getAvailableMetaDataSize");
    int64_t const room = std::min<int64_t>(
        int64_t(mMetaReserve) - (int64_t(mMetaEnd) - mMetaStart), int64_t(metaLimit()) - int64_t(mMetaEnd));
    return int(std::max<int64_t>(room - cMetaSlack - int64_t(mMetaPending.size()), 0));
}

// ---- debug output

bool SWF_Movie::isDebugEnabled()
{
    return hx::hasOption("debugRecording");
}

std::string SWF_Movie::dbgFolderName(time_t startSec)
{
    std::string stamp = asctimeUtc(startSec);
    if (!stamp.empty() && stamp.back() == '\n')
        stamp.pop_back();
    std::replace(stamp.begin(), stamp.end(), ':', '_');
    return "SWF_Movie/" + stamp;
}

void SWF_Movie::setupDbgOutput()
{
    if (!isDebugEnabled())
        return;
    // The folder lies in the shared temporary folder under a name anyone can predict.
    std::string const temp = hx::io::Path::StripFinalSeparator(hx::io::Path::mTempDirectory);
    std::string const name = dbgFolderName(mStartSec);
    std::string const leaf = name.substr(name.find('/') + 1);
    int const tempFd = open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int const parent = tempFd < 0 ? -1 : openOwnFolder(tempFd, "SWF_Movie");
    if (tempFd >= 0)
        close(tempFd);
    bool ok = parent >= 0;
    if (ok) {
        struct stat st { };
        bool const exists = fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        ok = !exists || (S_ISDIR(st.st_mode) && st.st_uid == geteuid());
        ok = ok && removeTree(parent, leaf.c_str());
        int const folder = ok ? openOwnFolder(parent, leaf.c_str()) : -1;
        ok = folder >= 0;
        if (ok)
            close(folder);
        close(parent);
    }
    std::string const path = temp + "/" + name + "/";
    if (!ok) {
        HX_LOG(LogError) << "no recording debug output: the folder '" << path << "' is not an owner-only folder of ours"
                         << std::endl;
        return;
    }
    mDbgFolder = path;
    std::lock_guard<std::mutex> const guard(gDbgMutex);
    gWorkPath = path;
    mDbgOutputInitialized = true;
}

void SWF_Movie::finishDbgOutput()
{
    if (mDbgFolder.empty())
        return;
    std::string const movie = mMoviePath.GetCanonicalPath_wo_Separator();
    decodeSerializedByteArray(mDbgFolder + "meta.xml", movie, getMetaDataLocation());
    decodeSerializedByteArray(mDbgFolder + "stream.xml", movie, getStreamDataLocation());
}

std::string SWF_Movie::createFileName(unsigned number, char const* extension)
{
    char name[64];
    std::snprintf(name, sizeof name, "file%u.%s", number, extension);
    return name;
}

std::string SWF_Movie::saveImage(unsigned& counter, char const* extension, hx::mem::MemoryAtomList const& first,
    hx::mem::MemoryAtomList const& second)
{
    if (!isDebugEnabled())
        return {};
    std::lock_guard<std::mutex> const guard(gDbgMutex);
    if (!mDbgOutputInitialized)
        return {};
    std::string const name = createFileName(counter++, extension);
    hx::io::File file(gWorkPath + name, "wb");
    if (!file.isOpen())
        return {};
    file.Write(first);
    file.Write(second);
    return name;
}

std::string SWF_Movie::savePng(hx::mem::MemoryAtomList const& first, hx::mem::MemoryAtomList const& second)
{
    return saveImage(gPng, "png", first, second);
}

std::string SWF_Movie::saveJpg(hx::mem::MemoryAtomList const& first, hx::mem::MemoryAtomList const& second)
{
    return saveImage(gJpeg, "jpg", first, second);
}

void SWF_Movie::decodeSerializedByteArray(
    std::string const& outPath, std::string const& moviePath, std::pair<unsigned int, unsigned int> location)
{
    hx::io::File movie(moviePath, "rb");
    if (!movie.isOpen() || !movie.Seek(long(location.first), hx::io::SEEK_FROM_BEGIN))
        return;
    hx::mem::MemoryAtomList area;
    movie.Read(area, location.second);
    hx::mem::MemoryAtomList xml;
    hx::mem::MemoryAtomList binary;
    decodeByteArray(xml, binary, area);
    hx::io::File out(outPath, "wb");
    if (!out.isOpen())
        return;
    char head[64];
    std::snprintf(head, sizeof head, "' offset='%u' len='%u'>\n", location.first, location.second);
    out.Write(("<root src='" + moviePath + head).c_str());
    out.Write(xml);
    out.Write("</root>");
}

void SWF_Movie::decodeByteArray(
    hx::mem::MemoryAtomList& xmlOut, hx::mem::MemoryAtomList& binaryOut, hx::mem::MemoryAtomList& area)
{
    hx::CompressState& inflater = hx::CompressStateSingleton::get();
    while (!area.empty() && flash::GetAMF3Type(area) != cEndMarker) {
        hx::mem::MemoryAtomList block;
        if (!flash::ReadAMF3ByteArray(block, area))
            return;
        inflater.initializeDecompressionStates(14);
        if (inflater.inflate(block, 0) != hx::NoError)
            return;
        while (flash::GetAMF3Type(block) == flash::cAMF3Date) {
            flash::ReadAMF3Date(block);
            if (flash::GetAMF3Type(block) == flash::cAMF3Xml && !flash::ReadAMF3String(xmlOut, block))
                return;
            if (flash::GetAMF3Type(block) == flash::cAMF3ByteArray && !flash::ReadAMF3ByteArray(binaryOut, block))
                return;
        }
    }
}

} // namespace service
