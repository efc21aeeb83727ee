#include "deflate/CompressState.h"

#include "FullLog.h"

#include <algorithm>
#include <ostream>
#include <zlib.h>

namespace hx {

namespace {

constexpr int cWindowBits = 14;
constexpr int cMemoryLevel = 7;

// Statistics run for the life of a thread: they wrap instead of overflowing.
void add(int32_t& counter, int64_t amount)
{
    counter = int32_t(uint32_t(counter) + uint32_t(uint64_t(amount)));
}

} // namespace

CompressState::CompressState()
    : mConnectedClients(Point {})
    , mClientScratch(Point {})
    , mStream(new z_stream_s {})
{
}

CompressState::~CompressState()
{
    endStream();
}

int CompressState::initializeCompressionStates(unsigned level)
{
    checkThread("CompressState::initializeCompressionStates");
    if (mMode == Compressor && mStream->total_out == 0)
        return Z_OK;
    endStream();
    *mStream = z_stream_s {};
    mLevel = level;
    int const result
        = deflateInit2(mStream.get(), int(level), Z_DEFLATED, cWindowBits, cMemoryLevel, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        HX_LOG(LogError) << "deflateInit2 returned error: " << result << (mStream->msg ? mStream->msg : "")
                         << ", close the stack!" << std::endl;
        return result;
    }
    mMode = Compressor;
    mCurrentLevel = level;
    return Z_OK;
}

int CompressState::initializeDecompressionStates(unsigned windowBits)
{
    checkThread("CompressState::initializeDecompressionStates");
    endStream();
    *mStream = z_stream_s {};
    int const result = inflateInit2(mStream.get(), int(windowBits));
    if (result != Z_OK) {
        HX_LOG(LogError) << "inflateInit2 returned error: " << result << (mStream->msg ? mStream->msg : "")
                         << ", close the stack!" << std::endl;
        return result;
    }
    mMode = Decompressor;
    return Z_OK;
}

void CompressState::releaseCompressionStates()
{
    checkThread("CompressState::releaseCompressionStates");
    endStream();
}

void CompressState::endStream()
{
    if (mMode == Decompressor) {
        inflateEnd(mStream.get());
        add(mInflateBytesIn, int64_t(mStream->total_in));
        add(mInflateBytesOut, int64_t(mStream->total_out));
        add(mInflateResets, 1);
    } else if (mMode == Compressor) {
        deflateEnd(mStream.get());
        add(mDeflateBytesIn, int64_t(mStream->total_in));
        add(mDeflateBytesOut, int64_t(mStream->total_out));
        add(mDeflateResets, 1);
    }
    mMode = NoStream;
    mStream->total_in = 0;
    mStream->total_out = 0;
    mConnectedClients.Reset();
    mClientScratch.Reset();
}

bool CompressState::movedData() const
{
    return (mMode == Compressor && mStream->total_out != 0) || (mMode == Decompressor && mStream->total_in != 0);
}

void CompressState::fitClients(BitArray const& clients)
{
    // A client grid larger in either direction widens the sets, so no client is left outside.
    Point const size = mConnectedClients.size();
    if (clients.size().x > size.x || clients.size().y > size.y) {
        Point const grown { std::max(size.x, clients.size().x), std::max(size.y, clients.size().y) };
        mConnectedClients.Resize(grown);
        mClientScratch.Resize(grown);
    }
}

void CompressState::updateConnectedClients(BitArray const& clients)
{
    checkThread("CompressState::updateConnectedClients");
    fitClients(clients);
    if (movedData())
        mConnectedClients.AssignIntersect(0, clients, 0, mConnectedClients.size().y);
    else
        mConnectedClients = clients;
}

bool CompressState::hasSufficientState(BitArray const& clients)
{
    checkThread("CompressState::hasSufficientState");
    fitClients(clients);
    if (mMode == NoStream)
        return false;
    if (!movedData())
        return true;
    mClientScratch = mConnectedClients;
    mClientScratch.AssignUnion(0, clients, 0, mClientScratch.size().y);
    return mClientScratch.sum() == mConnectedClients.sum();
}

void CompressState::removeClients(BitArray const& clients)
{
    checkThread("CompressState::removeClients");
    fitClients(clients);
    mConnectedClients.AssignSubtract(0, clients, 0, mConnectedClients.size().y);
}

ErrorID CompressState::deflate(mem::MemoryAtomList& buffer)
{
    checkThread("CompressState::deflate");
    time::StopWatch watch(mDeflateTime, true);
    add(mDeflateBlocks, 1);
    add(mDeflateBytesIn, buffer.size());
    ErrorID const result = buffer.compress(mStream.get(), Z_SYNC_FLUSH);
    add(mDeflateBytesOut, buffer.size());
    return result;
}

ErrorID CompressState::deflate(mem::MemoryAtomList& out, mem::MemoryAtomList const& src)
{
    checkThread("CompressState::deflate");
    time::StopWatch watch(mDeflateTime, true);
    uint32_t const before = out.size();
    add(mDeflateBlocks, 1);
    add(mDeflateBytesIn, src.size());
    ErrorID const result = out.compress(mStream.get(), src, false, Z_NO_FLUSH);
    add(mDeflateBytesOut, int64_t(out.size()) - before);
    return result;
}

ErrorID CompressState::deflate(mem::MemoryAtomList& out, void* data, unsigned n)
{
    checkThread("CompressState::deflate");
    time::StopWatch watch(mDeflateTime, true);
    uint32_t const before = out.size();
    add(mDeflateBlocks, 1);
    add(mDeflateBytesIn, n);
    ErrorID const result = out.compress(mStream.get(), data, n, false, Z_NO_FLUSH);
    add(mDeflateBytesOut, int64_t(out.size()) - before);
    return result;
}

ErrorID CompressState::inflate(mem::MemoryAtomList& buffer, unsigned expectedLength)
{
    checkThread("CompressState::inflate");
    time::StopWatch watch(mInflateTime, true);
    add(mInflateBlocks, 1);
    add(mInflateBytesIn, buffer.size());
    ErrorID const result = buffer.decompress(mStream.get(), int(expectedLength));
    add(mInflateBytesOut, buffer.size());
    return result;
}

ErrorID CompressState::flush(mem::MemoryAtomList& out, int mode)
{
    checkThread("CompressState::flush");
    uint32_t const before = out.size();
    ErrorID const result = out.compress(mStream.get(), nullptr, 0, true, mode);
    add(mDeflateBytesOut, int64_t(out.size()) - before);
    // A finished stream takes no more input, and a full flush starts the history afresh.
    if (mode == Z_FULL_FLUSH || mode == Z_FINISH)
        initializeCompressionStates(mLevel);
    return result;
}

ErrorID CompressState::switchLevel(mem::MemoryAtomList& out, uint32_t level)
{
    uint32_t const before = out.size();
    ErrorID result = out.compress(mStream.get(), nullptr, 0, true, Z_SYNC_FLUSH);
    add(mDeflateBytesOut, int64_t(out.size()) - before);
    if (result != NoError)
        return result;
    // Everything is flushed, so zlib has nothing to write here; should it write anyway, the bytes
    // land in a scratch area and are appended, never left in memory nobody claimed.
    unsigned char scratch[64];
    mStream->next_out = scratch;
    mStream->avail_out = sizeof scratch;
    int const changed = deflateParams(mStream.get(), int(level), Z_DEFAULT_STRATEGY);
    out.push_back(scratch, uint32_t(sizeof scratch - mStream->avail_out));
    add(mDeflateBytesOut, sizeof scratch - mStream->avail_out);
    if (changed != Z_OK)
        return dl_CompressionError;
    mCurrentLevel = level;
    return NoError;
}

ErrorID CompressState::disableCompression(mem::MemoryAtomList& out)
{
    checkThread("CompressState::disableCompression");
    if (mMode != Compressor || mCurrentLevel == 0)
        return NoError;
    return switchLevel(out, 0);
}

ErrorID CompressState::enableCompression(mem::MemoryAtomList& out)
{
    checkThread("CompressState::enableCompression");
    if (mMode != Compressor || mCurrentLevel == mLevel)
        return NoError;
    return switchLevel(out, mLevel);
}

std::ostream& operator<<(std::ostream& out, CompressState const& s)
{
    return out << "in: " << s.mDeflateBlocks << " blocks with " << s.mDeflateBytesIn
               << " bytes, out: " << s.mDeflateBytesOut << " bytes, " << s.mDeflateResets
               << " resets; decompressor: " << s.mInflateBlocks << " blocks with " << s.mInflateBytesIn
               << " bytes, out: " << s.mInflateBytesOut << " bytes, " << s.mInflateResets << " resets;";
}

CompressState& CompressStateSingleton::get()
{
    thread_local std::unique_ptr<CompressState> gCompressStateInstance;
    if (!gCompressStateInstance)
        gCompressStateInstance = std::make_unique<CompressState>();
    return *gCompressStateInstance;
}

} // namespace hx
