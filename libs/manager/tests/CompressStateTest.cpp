/*
 * Runs CompressState, which keeps one zlib stream for compressing or decompressing MemoryAtomList
 * buffers in place, against Python's zlib, against zlib called directly and against itself. A
 * stream is set up first with initializeCompressionStates or initializeDecompressionStates.
 * deflate then ends a non-empty buffer with a sync flush, and inflate has to take the buffers in
 * the order they were made, because later ones may refer back to earlier data. Further tests cover
 * resets, the set of clients sharing a stream's history, caps on inflated size, level switching
 * and damaged input.
 */
#include "deflate/CompressState.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace {

using hx::CompressState;
using hx::mem::MemoryAtomList;

// zlib's one-shot encoder, window bits 15.
std::string zlibCompressed(std::string const& text, int level)
{
    // compressBound gives room for the worst case. compress2 takes size as the room and sets it to
    // the length written.
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<Bytef const*>(text.data()),
        uLong(text.size()), level);
    out.resize(size);
    return out;
}

std::string textOf(MemoryAtomList const& buffer)
{
    std::string s;
    buffer.peek(s);
    return s;
}

MemoryAtomList bufferOf(std::string const& bytes)
{
    return MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

// A buffer over many small slices, so that streams cross atom boundaries.
MemoryAtomList slicedInPieces(std::string const& bytes, size_t piece)
{
    MemoryAtomList buffer;
    // piece has to be at least 1, or the loop would not advance; callers with a random size add 1
    // for this. The last slice may be shorter, and empty input gives an empty buffer.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        MemoryAtomList part = bufferOf(bytes.substr(at, piece));
        buffer.push_back(part);
    }
    return buffer;
}

// Compressible text with some noise.
std::string sample(std::mt19937& rng, size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "screen tile " + std::to_string(rng() % 50) + " changed; ";
    // Cuts the last sentence so that the length is exactly n.
    s.resize(n);
    return s;
}

hx::test::ToolResult python(std::string const& code, std::string const& input)
{
    return hx::test::runTool({ "python3", "-c", code }, { .input = input });
}

TEST(CompressState, StreamsWeWriteInflateWithPythonAtWindowBits14)
{
    std::mt19937 rng(1);
    CompressState c;
    ASSERT_EQ(c.initializeCompressionStates(1), Z_OK);
    std::string all, plain;
    // Five buffers go through one stream, so their outputs joined, with the bytes of the finishing
    // flush behind them, form a single zlib stream.
    for (size_t n : { 100u, 20000u, 0u, 7u, 70000u }) {
        std::string const text = sample(rng, n);
        MemoryAtomList buffer = slicedInPieces(text, 3000);
        ASSERT_EQ(c.deflate(buffer), hx::NoError);
        std::string const packed = textOf(buffer);
        // An empty buffer stays empty and has no flush marker. A sync flush ends in an empty
        // stored block, whose last four bytes are 00 00 FF FF; the expected string needs its
        // length given, as it starts with NUL bytes.
        if (n != 0) {
            ASSERT_GE(packed.size(), 4u);
            EXPECT_EQ(packed.substr(packed.size() - 4), std::string("\0\0\xff\xff", 4));
        }
        all += packed;
        plain += text;
    }
    MemoryAtomList tail;
    ASSERT_EQ(c.flush(tail, Z_FINISH), hx::NoError);
    all += textOf(tail);
    // The 14 makes Python refuse a stream whose header names a larger window.
    auto const back
        = python("import sys,zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read(), 14))", all);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.out, plain);
    // A finishing flush gave a new stream at once.
    EXPECT_EQ(c.mode(), CompressState::Compressor);
    EXPECT_EQ(c.mStream->total_out, 0u);
}

TEST(CompressState, PythonStreamsInflateHere)
{
    std::mt19937 rng(2);
    std::string const text = sample(rng, 50000) + hx::test::randomBytes(rng, 5000);
    for (int windowBits : { 14, 15 }) {
        // Two pieces of one stream, the first ended by a sync flush; its length comes first.
        std::string const code = "import sys,zlib; c=zlib.compressobj(4, zlib.DEFLATED, " + std::to_string(windowBits)
            + ", 7); d=sys.stdin.buffer.read(); a=c.compress(d[:30000])+c.flush(zlib.Z_SYNC_FLUSH); "
              "sys.stdout.buffer.write(b\"%08d\" % len(a)+a+c.compress(d[30000:])+c.flush())";
        auto const made = python(code, text);
        ASSERT_EQ(made.status, 0);
        // The eight digits in front give the length of the first piece; bar is where the second
        // one starts.
        size_t const bar = 8 + std::stoul(made.out.substr(0, 8));
        CompressState d;
        ASSERT_EQ(d.initializeDecompressionStates(unsigned(windowBits)), Z_OK);
        MemoryAtomList first = slicedInPieces(made.out.substr(8, bar - 8), 999);
        MemoryAtomList second = slicedInPieces(made.out.substr(bar), 4096);
        // 0xFFFFFFFF stands for a length not known in advance. Both calls need the same stream, as
        // the second piece has no header of its own and may refer to data of the first.
        ASSERT_EQ(d.inflate(first, 0xFFFFFFFF), hx::NoError);
        ASSERT_EQ(d.inflate(second, 0xFFFFFFFF), hx::NoError);
        EXPECT_EQ(textOf(first) + textOf(second), text) << windowBits;
    }
}

TEST(CompressState, BuffersThroughTheSameTwoStreamsComeBack)
{
    std::mt19937 rng(3);
    CompressState c, d;
    ASSERT_EQ(c.initializeCompressionStates(4), Z_OK);
    ASSERT_EQ(d.initializeDecompressionStates(14), Z_OK);
    for (int round = 0; round < 30; ++round) {
        // Every fifth round sends random bytes, which hardly compress; the others send text of 0
        // to 29999 bytes. The two sides are sliced differently, so slice borders must not matter.
        std::string const text = round % 5 == 0 ? hx::test::randomBytes(rng, 9000) : sample(rng, rng() % 30000);
        MemoryAtomList buffer = slicedInPieces(text, 1 + rng() % 9000);
        ASSERT_EQ(c.deflate(buffer), hx::NoError);
        MemoryAtomList wire = slicedInPieces(textOf(buffer), 1 + rng() % 500);
        ASSERT_EQ(d.inflate(wire, unsigned(text.size())), hx::NoError);
        // Stops at the first mismatch, since later rounds build on the same history.
        ASSERT_EQ(textOf(wire), text) << "round " << round;
    }
    EXPECT_EQ(c.mDeflateTime.count, 30u);
    EXPECT_EQ(d.mInflateTime.count, 30u);
    std::ostringstream line;
    line << c;
    // Searching backwards from position 0 can match just there, which makes this a test for a
    // prefix.
    EXPECT_EQ(line.str().rfind("in: 30 blocks with ", 0), 0u) << line.str();
    EXPECT_NE(line.str().find("decompressor: 0 blocks with 0 bytes, out: 0 bytes, 0 resets;"), std::string::npos);
}

TEST(CompressState, EmptyBufferStaysEmptyAndCountsABlock)
{
    CompressState c;
    ASSERT_EQ(c.initializeCompressionStates(1), Z_OK);
    MemoryAtomList empty;
    EXPECT_EQ(c.deflate(empty), hx::NoError);
    EXPECT_EQ(empty.size(), 0u);
    // Nothing has passed through zlib, not even the stream header, yet mDeflateBlocks counts the
    // call.
    EXPECT_EQ(c.mStream->total_in, 0u);
    EXPECT_EQ(c.mStream->total_out, 0u);
    EXPECT_EQ(c.mDeflateBlocks, 1);
}

// zlib's own reader, whatever window the header names: the bytes of one whole stream and nothing
// behind it, or none.
std::optional<std::string> inflatedAloneByZlib(std::string const& packed)
{
    // Zero-filled fields select zlib's default allocators and say that no input is there yet.
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    std::string out;
    char chunk[4096];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    int result = Z_OK;
    // Ends at the end of the stream or at an error. Cut-off input ends it too, as inflate returns
    // Z_BUF_ERROR once it can make no progress.
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    bool const whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? std::optional<std::string>(out) : std::nullopt;
}

// A buffer compressed in place with the final flush is one whole zlib stream, the empty one too:
// a peer inflates each such buffer alone.
TEST(CompressState, AFinishedBufferIsOneWholeZlibStreamWhateverItsSize)
{
    std::mt19937 rng(7);
    for (size_t const size : { size_t(0), size_t(1), size_t(70000) }) {
        SCOPED_TRACE(size);
        std::string const text = sample(rng, size);
        CompressState c;
        ASSERT_EQ(c.initializeCompressionStates(1), Z_OK);
        MemoryAtomList buffer = slicedInPieces(text, 3000);
        // Goes to the buffer's own compress with the stream of c. Z_FINISH writes a complete
        // stream even for no data, whereas c.deflate leaves an empty buffer empty.
        ASSERT_EQ(buffer.compress(c.mStream.get(), Z_FINISH), hx::NoError);
        std::string const packed = textOf(buffer);
        EXPECT_EQ(inflatedAloneByZlib(packed), text);
        if (size == 0) {
            EXPECT_EQ(packed, std::string("\x68\x05\x03\x00\x00\x00\x00\x01", 8)) << "level 1, window bits 14";
        }
    }
}

TEST(CompressState, SetupKeepsAnUnusedCompressorAndCountsResets)
{
    CompressState c;
    ASSERT_EQ(c.initializeCompressionStates(1), Z_OK);
    // The compressor has not taken in data yet, so this call keeps it, level 1 included, and
    // counts no reset. After the deflate below, the same call replaces the stream and level 4
    // takes effect.
    ASSERT_EQ(c.initializeCompressionStates(4), Z_OK);
    EXPECT_EQ(c.level(), 1u);
    EXPECT_EQ(c.mDeflateResets, 0);
    MemoryAtomList buffer = bufferOf("some bytes");
    ASSERT_EQ(c.deflate(buffer), hx::NoError);
    ASSERT_EQ(c.initializeCompressionStates(4), Z_OK);
    EXPECT_EQ(c.level(), 4u);
    EXPECT_EQ(c.mDeflateResets, 1);
    EXPECT_EQ(c.mDeflateBytesIn, 20); // 10 counted by the call, 10 by the stream's totals
    ASSERT_EQ(c.initializeDecompressionStates(14), Z_OK);
    EXPECT_EQ(c.mode(), CompressState::Decompressor);
    // Switching to a decompressor drops the compressor, which counts as a reset although it was
    // unused at level 4.
    EXPECT_EQ(c.mDeflateResets, 2);
    c.releaseCompressionStates();
    EXPECT_EQ(c.mode(), CompressState::NoStream);
    EXPECT_EQ(c.mInflateResets, 1);
    // 3 is below the window sizes zlib accepts, and the failed setup leaves no stream behind.
    EXPECT_NE(c.initializeDecompressionStates(3), Z_OK);
    EXPECT_EQ(c.mode(), CompressState::NoStream);
}

TEST(CompressState, ClientsShareTheHistoryUntilTheStreamMovesOn)
{
    auto clients = [](std::initializer_list<unsigned> ids) {
        // A grid 40 wide and one row high, in which a client's id is its column.
        hx::BitArray grid(hx::Point { 40, 1 });
        for (unsigned id : ids)
            grid.Set(id, 0u);
        return grid;
    };
    CompressState c;
    // Without a stream the answer is no. A stream that has written nothing suits new clients, as
    // there is no history to miss. After the first deflate the clients registered before it
    // qualify, and one outsider in the set is enough for a no.
    EXPECT_FALSE(c.hasSufficientState(clients({ 1 })));
    ASSERT_EQ(c.initializeCompressionStates(1), Z_OK);
    EXPECT_TRUE(c.hasSufficientState(clients({ 1, 2, 3 })));
    c.updateConnectedClients(clients({ 0, 1 })); // A = 0, B = 1, C = 2
    MemoryAtomList buffer = bufferOf("history");
    ASSERT_EQ(c.deflate(buffer), hx::NoError);
    EXPECT_TRUE(c.hasSufficientState(clients({ 0 })));
    EXPECT_FALSE(c.hasSufficientState(clients({ 0, 2 })));
    // Keeps the overlap of the old set {0, 1} and the new {0, 2}: client 2 lacks the history so
    // far, and client 1 is no longer named.
    c.updateConnectedClients(clients({ 0, 2 }));
    EXPECT_TRUE(c.connectedClients().equals(hx::StatBitArray(clients({ 0 }))));
    c.removeClients(clients({ 0 }));
    EXPECT_EQ(c.connectedClients().sum(), 0);

    // A client beyond the rows known so far is not taken as sharing the history.
    hx::BitArray tall(hx::Point { 40, 3 });
    tall.Set(0u, 2u);
    EXPECT_FALSE(c.hasSufficientState(tall));
    ASSERT_EQ(c.initializeCompressionStates(1), Z_OK);
    EXPECT_EQ(c.connectedClients().sum(), 0);
}

TEST(CompressState, LeftoverAndCorruptInputAreReported)
{
    std::string const text(5000, 'x');
    std::string const packed = zlibCompressed(text, 6);
    {
        CompressState d;
        ASSERT_EQ(d.initializeDecompressionStates(15), Z_OK);
        // The stream ends before the extra bytes, so the 5000 characters are in the buffer in
        // spite of the error.
        MemoryAtomList buffer = bufferOf(packed + "trailing");
        EXPECT_EQ(d.inflate(buffer, 5000), hx::sl_DataContentError);
        EXPECT_EQ(textOf(buffer), text);
    }
    std::string corrupt = packed;
    // These bytes lie past the two header bytes, so the header is still accepted and the damage is
    // in the compressed data.
    corrupt[4] = char(corrupt[4] ^ 0x5A);
    corrupt[5] = char(corrupt[5] ^ 0xA5);
    {
        CompressState d;
        ASSERT_EQ(d.initializeDecompressionStates(15), Z_OK);
        MemoryAtomList buffer = bufferOf(corrupt);
        // Far more room than the 5000 bytes need, so the error cannot come from a full array. A
        // failed decompress into an array leaves the buffer as it was.
        unsigned char out[100000];
        EXPECT_EQ(buffer.decompress(d.mStream.get(), out, sizeof out, false), hx::dl_CompressionError);
        EXPECT_EQ(textOf(buffer), corrupt);
    }
    {
        CompressState d;
        ASSERT_EQ(d.initializeDecompressionStates(15), Z_OK);
        MemoryAtomList buffer = bufferOf(corrupt);
        EXPECT_EQ(d.inflate(buffer, 5000), hx::sl_DataContentError);
        EXPECT_LT(buffer.size(), 5000u);
    }
}

TEST(CompressState, InflatedOutputIsCapped)
{
    std::string const huge(3 << 20, '\0');
    std::string const packed = zlibCompressed(huge, 9);
    ASSERT_LT(packed.size(), 5000u);
    // Output is capped at the smaller of the given length and gInflateLimit. Data that ends
    // exactly at the cap is accepted, as with 3 << 20 for either one; with a cap one byte lower,
    // the buffer holds the capped size and the call reports an error.
    struct Case {
        unsigned expected;
        uint32_t limit;
        hx::ErrorID result;
        uint32_t size;
    };
    Case const cases[] = {
        { 1000, 64u << 20, hx::sl_DataContentError, 1000 },
        { 3u << 20, 64u << 20, hx::NoError, 3u << 20 },
        { (3u << 20) - 1, 64u << 20, hx::sl_DataContentError, (3u << 20) - 1 },
        { 0xFFFFFFFF, 100000, hx::sl_DataContentError, 100000 },
        { 0xFFFFFFFF, 3u << 20, hx::NoError, 3u << 20 },
        // 0 is a length not known, like 0xFFFFFFFF
        { 0, 64u << 20, hx::NoError, 3u << 20 },
        { 0, 100000, hx::sl_DataContentError, 100000 },
    };
    // The limit is shared with the tests that follow, so it is put back after the loop.
    uint32_t const saved = MemoryAtomList::gInflateLimit.load();
    for (auto const& c : cases) {
        MemoryAtomList::gInflateLimit = c.limit;
        CompressState d;
        ASSERT_EQ(d.initializeDecompressionStates(15), Z_OK);
        MemoryAtomList buffer = bufferOf(packed);
        EXPECT_EQ(d.inflate(buffer, c.expected), c.result) << c.expected << " " << c.limit;
        EXPECT_EQ(buffer.size(), c.size) << c.expected << " " << c.limit;
    }
    MemoryAtomList::gInflateLimit = saved;
}

// A given length below what a buffer holds is an error on that buffer; the stream it came on
// goes on with the next buffer intact.
TEST(CompressState, AGivenLengthBelowTheDataFailsThatBufferOnly)
{
    // The text has 11 characters, so 10 is just one short. The rest of the first buffer still has
    // to run through the stream, or the second would be read from the wrong place.
    for (unsigned length : { 5u, 10u }) {
        CompressState c, d;
        ASSERT_EQ(c.initializeCompressionStates(1), Z_OK);
        ASSERT_EQ(d.initializeDecompressionStates(14), Z_OK);
        MemoryAtomList first = bufferOf("hello world");
        MemoryAtomList second = bufferOf("second message");
        ASSERT_EQ(c.deflate(first), hx::NoError);
        ASSERT_EQ(c.deflate(second), hx::NoError);
        EXPECT_EQ(d.inflate(first, length), hx::sl_DataContentError) << length;
        EXPECT_EQ(textOf(first), std::string("hello world").substr(0, length));
        EXPECT_EQ(d.inflate(second, 0), hx::NoError) << length;
        EXPECT_EQ(textOf(second), "second message") << length;
    }
}

TEST(CompressState, FlushesStartNewStreamsAndLevelsSwitch)
{
    std::mt19937 rng(4);
    std::string const text = sample(rng, 4000);
    CompressState c;
    ASSERT_EQ(c.initializeCompressionStates(1), Z_OK);
    MemoryAtomList out;
    // This deflate appends output made from plain memory to out, and the one below appends output
    // made from another buffer.
    ASSERT_EQ(c.deflate(out, const_cast<char*>(text.data()), unsigned(text.size())), hx::NoError);
    ASSERT_EQ(c.flush(out, Z_FINISH), hx::NoError);
    // Offset at which the second stream starts, checked below through its header byte.
    size_t const firstStream = out.size();
    MemoryAtomList src = bufferOf(text);
    ASSERT_EQ(c.deflate(out, src), hx::NoError);
    ASSERT_EQ(c.flush(out, Z_FINISH), hx::NoError);
    std::string const both = textOf(out);
    // decompressobj stops at the end of the first stream and leaves the second in unused_data.
    auto const back = python("import sys,zlib; d=sys.stdin.buffer.read(); o=zlib.decompressobj(14); a=o.decompress(d); "
                             "sys.stdout.buffer.write(a+zlib.decompress(o.unused_data, 14))",
        both);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.out, text + text);

    EXPECT_EQ(both[0], '\x68'); // window bits 14
    EXPECT_EQ(both[firstStream], '\x68');

    // Switching off and straight on again: one sync flush each.
    MemoryAtomList off, on;
    // The switch ends in a sync flush, so a reader can decode everything up to it. currentLevel is
    // 0 while compression is off and returns to the level given at setup, 1, when it is enabled
    // again.
    ASSERT_EQ(c.disableCompression(off), hx::NoError);
    EXPECT_EQ(c.currentLevel(), 0u);
    EXPECT_EQ(textOf(off).substr(off.size() - 4), std::string("\0\0\xff\xff", 4));
    ASSERT_EQ(c.enableCompression(on), hx::NoError);
    EXPECT_EQ(c.currentLevel(), 1u);
    ASSERT_GE(on.size(), 4u);
    EXPECT_LE(on.size(), 6u);
    EXPECT_EQ(textOf(on).substr(on.size() - 4), std::string("\0\0\xff\xff", 4));
    uint32_t const onSize = on.size();
    // Compression is already on, so the call succeeds without writing another flush.
    EXPECT_EQ(c.enableCompression(on), hx::NoError);
    EXPECT_EQ(on.size(), onSize);

    // Storing only: the output is no smaller than the input; afterwards compression resumes.
    MemoryAtomList off2, stored = bufferOf(text), on2, packed = bufferOf(text);
    ASSERT_EQ(c.disableCompression(off2), hx::NoError);
    ASSERT_EQ(c.deflate(stored), hx::NoError);
    EXPECT_GE(stored.size(), text.size());
    ASSERT_EQ(c.enableCompression(on2), hx::NoError);
    ASSERT_EQ(c.deflate(packed), hx::NoError);
    EXPECT_LT(packed.size(), text.size() / 4);
    // The pieces must be joined in the order they were made, as they belong to the one stream
    // begun after the last finishing flush. It has no end yet, hence decompressobj:
    // zlib.decompress would raise an error for an incomplete stream.
    auto const all
        = python("import sys,zlib; sys.stdout.buffer.write(zlib.decompressobj(14).decompress(sys.stdin.buffer.read()))",
            textOf(off) + textOf(on) + textOf(off2) + textOf(stored) + textOf(on2) + textOf(packed));
    ASSERT_EQ(all.status, 0);
    EXPECT_EQ(all.out, text + text);
}

TEST(CompressState, EachThreadHasItsOwnState)
{
    CompressState* mine = &hx::CompressStateSingleton::get();
    EXPECT_EQ(mine, &hx::CompressStateSingleton::get());
    CompressState* theirs = nullptr;
    // Just the address leaves the thread. It is compared after join and not followed, as a
    // thread's own state may be gone by then.
    std::thread([&theirs] {
        theirs = &hx::CompressStateSingleton::get();
        theirs->initializeCompressionStates(1);
    }).join();
    EXPECT_NE(mine, theirs);
}

// Output steps follow the room left in the thread's current block. zlib may take a bad code in
// with the last input and only fail on the next step, when no input is left over: a stream cut
// up by a peer that way is still reported as corrupt, whatever room the block had.
TEST(CompressState, ACorruptStreamIsReportedAlikeWhateverRoomTheOutputBlockHas)
{
    // 122812 zero bytes, then an invalid code in the bits zlib has already read.
    std::string stream("\x78\xda\xec\xc1\x01\x01\x00\x00\x00\x80\x90\xfe\xaf\xee\x08\x0a", 16);
    stream.append(42, '\0');
    stream += '\x08';
    stream.append(75, '\0');
    stream += "\x21\xff";
    for (uint32_t room = 64; room <= hx::mem::cBlockSize; room += 16) {
        SCOPED_TRACE(room);
        auto& allocator = MemoryAtomList::GetMemoryAtomAllocator();
        // A fresh atom followed by an allocation of cBlockSize - room bytes leaves room bytes in
        // the current block, so the loop tries first output steps from 64 bytes up to a whole
        // block.
        allocator = SmartPtr<hx::mem::MemoryAtom>::fresh(new hx::mem::MemoryAtom());
        MemoryAtomList const taken(hx::mem::cBlockSize - room);
        CompressState d;
        ASSERT_EQ(d.initializeDecompressionStates(15), Z_OK);
        // 136 bytes in slices of 128, so the last 8 come from a second slice.
        MemoryAtomList buffer = slicedInPieces(stream, 128);
        EXPECT_EQ(d.inflate(buffer, 0), hx::sl_DataContentError);
        // The output before the bad code is kept, and its length must not depend on the room.
        EXPECT_EQ(buffer.size(), 122812u);
    }
}

} // namespace
