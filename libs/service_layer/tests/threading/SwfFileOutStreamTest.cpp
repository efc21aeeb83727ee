// The SWF file stream and its disk writes on "RecorderRMI_WorkerThread": whole 128 KiB units
// handed over, the three ways a patch reaches the file, a Close on the worker thread itself, disk
// failures kept as the stream's status, and a complete small movie that Debian's yaswfp reads to
// its End tag (with the loader's classes read by an ABC reader written from the published format).
// The worker thread is held by a latch where a test must see what is queued on it.
#include "RecorderWorkerFixture.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "Serialization.h"
#include "recording/flash/RecorderWorkerThread.h"
#include "recording/flash/SwfBinaryData.h"
#include "recording/flash/SwfFileOutStream.h"
#include "recording/flash/SwfMovieClip.h"
#include "recording/flash/SwfRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace swf_file_stream_test {

using flash::SwfFileOutStream;

// Each byte mixes its index with the number of its 256-byte run, so neighbouring runs differ and a
// piece moved by one run shows up: with seed 0, index 0 gives 0 and index 256 gives 3328 ^ 1, cut
// to 1.
std::string pattern(size_t size, unsigned seed = 0)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + seed) ^ (i >> 8));
    return bytes;
}

void append(flash::SwfStreamInterface& stream, std::string const& bytes)
{
    stream.AppendContent(bytes.data(), int(bytes.size()));
}

// Peeks without consuming, so a test can look at a stream's pending memory and Close still writes
// those bytes to the file.
std::string contentOf(hx::mem::MemoryAtomList const& list)
{
    std::string out;
    list.peek(out);
    return out;
}

class SwfFileStream : public recorder_worker_test::RecorderWorkerFixture {
protected:
    // Holds the worker thread until the returned latch opens.
    std::shared_ptr<hx::test::Latch> holdWorker()
    {
        auto release = std::make_shared<hx::test::Latch>();
        // This second latch reports that the worker has taken the task up; without it the holding
        // task could still be counted in a queue size read afterwards.
        auto held = std::make_shared<hx::test::Latch>();
        mWorker->post(hx::test::task([release, held] {
            held->open();
            release->wait();
        }));
        held->wait();
        // The caller has to open this latch before it waits for the worker, in Close for example,
        // or that wait cannot end.
        return release;
    }

    std::string path(char const* name) const { return (mDir.path() / name).string(); }

    hx::test::TempDir mDir;
};

TEST_F(SwfFileStream, WritesAreQueuedOnTheRecorderWorkerThread)
{
    EXPECT_EQ(mWorker->getName(), "RecorderRMI_WorkerThread");
    SwfFileOutStream stream;
    EXPECT_EQ(stream.workerThread().get(), mWorker->getInfo().get());
    ASSERT_EQ(stream.Create(path("queued.swf"), -1), hx::NoError);
    std::shared_ptr<hx::test::Latch> release = holdWorker();
    size_t const queued = mWorker->GetFuncQueueSize();
    append(stream, "0123456789");
    stream.Flush(true);
    EXPECT_EQ(mWorker->GetFuncQueueSize() - queued, 1u) << "the write waits on the worker thread";
    // Counts the bytes handed over, not those on disk: it is 10 although the held worker has not
    // run the write.
    EXPECT_EQ(stream.written(), 10u);
    release->open();
    stream.Close();
    EXPECT_EQ(stream.mStatus, hx::NoError);
    EXPECT_EQ(hx::test::readFile(path("queued.swf")), "0123456789");
}

TEST_F(SwfFileStream, CloseOnTheWorkerThreadItselfCompletes)
{
    std::string const bytes = pattern(300000);
    hx::ErrorID status = hx::sl_GeneralException;
    // Here the thread that waits in Close is the one the writes are queued on, so merely blocking
    // until the queue drains would hang. Of the 300000 bytes the flush hands over two units
    // (262144), and the remaining 37856 are left to Close.
    hx::test::runOn(*mWorker, [&] {
        SwfFileOutStream stream;
        stream.Create(path("own.swf"), -1);
        append(stream, bytes);
        stream.Flush(false);
        stream.Close();
        status = stream.mStatus;
    });
    EXPECT_EQ(status, hx::NoError);
    EXPECT_EQ(hx::test::readFile(path("own.swf")), bytes);
}

TEST_F(SwfFileStream, UnforcedFlushHandsOverWhole128KiBUnits)
{
    SwfFileOutStream stream;
    ASSERT_EQ(stream.Create(path("units.swf"), -1), hx::NoError);
    std::string const bytes = pattern(200000);
    append(stream, bytes);
    stream.Flush(false);
    EXPECT_EQ(stream.written(), 131072u);
    // 200000 - 131072 = 68928 bytes stay in memory, and the output offset counts both parts. The
    // next 62144 bytes fill this rest to exactly 131072, a second unit with nothing left over.
    EXPECT_EQ(stream.mOutput.size(), 68928u);
    EXPECT_EQ(stream.GetOutputOffset(), 200000u);
    append(stream, bytes.substr(0, 62144));
    stream.Flush(false);
    EXPECT_EQ(stream.written(), 262144u) << "a second unit once enough is there";
    EXPECT_EQ(stream.mOutput.size(), 0u);
    stream.Close();
    EXPECT_EQ(hx::test::readFile(path("units.swf")), bytes + bytes.substr(0, 62144));
}

TEST_F(SwfFileStream, InsertPatchesTheFileWhereHandedOverAndMemoryBeyond)
{
    struct Case {
        char const* what;
        uint32_t offset;
        uint32_t inFile; // bytes of the patch that lie in what was handed over
    };
    // With 131072 bytes handed over, the patch at 131068 is split: "PATC" goes to the file and
    // "HED!" to the start of the memory. The one at 150000 lands at 18928 in memory.
    std::vector<Case> const cases = {
        { "handed over", 1000, 8 },
        { "beyond the written count", 150000, 0 },
        { "across the written count", 131068, 4 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const file = path("insert.swf");
        SwfFileOutStream stream;
        ASSERT_EQ(stream.Create(file, -1), hx::NoError);
        std::string expected = pattern(200000);
        append(stream, expected);
        stream.Flush(false);
        ASSERT_EQ(stream.written(), 131072u);
        std::string const patch = "PATCHED!";
        expected.replace(c.offset, patch.size(), patch);

        // The worker stays held while the queue and the memory are checked, which shows that the
        // calling thread patches the memory part itself and posts only the file part.
        std::shared_ptr<hx::test::Latch> release = holdWorker();
        size_t const queued = mWorker->GetFuncQueueSize();
        hx::mem::MemoryAtomList bytes(patch.data(), uint32_t(patch.size()));
        stream.InsertContent(c.offset, bytes);
        EXPECT_EQ(mWorker->GetFuncQueueSize() - queued, c.inFile > 0 ? 1u : 0u) << "an insert posted";
        EXPECT_TRUE(bytes.empty());
        std::string const memory = contentOf(stream.mOutput);
        EXPECT_EQ(memory, expected.substr(131072)) << "the part not handed over is patched in memory";
        // Has to come before the infinite wait, which would otherwise hang on the held worker.
        release->open();
        EXPECT_EQ(stream.WaitForPendingOperations(hx::threading::cInfinite), hx::NoError);
        if (c.inFile > 0) {
            // Read while the stream is still open: without a flush after the insert, the patch
            // could still sit in the C library's buffer.
            std::string const onDisk = hx::test::readFile(file);
            ASSERT_GE(onDisk.size(), c.offset + c.inFile) << "an insert flushes the file";
            EXPECT_EQ(onDisk.substr(c.offset, c.inFile), patch.substr(0, c.inFile));
        }
        stream.Close();
        EXPECT_EQ(hx::test::readFile(file), expected);
    }
}

TEST_F(SwfFileStream, DiskFailuresBecomeTheStatusThatCloseLeaves)
{
    struct Case {
        char const* what;
        size_t bytes;
        bool insert;
    };
    // The device /dev/full can be opened but refuses writes for lack of space. Of 300000 bytes the
    // flush hands over two units; 10 unforced bytes stay in memory until Close; 10 forced bytes
    // are handed over, so the 5-byte patch at offset 2 falls inside them.
    std::vector<Case> const cases = {
        { "a unit larger than the C library's buffer", 300000, false },
        { "bytes that fail only when the file is closed", 10, false },
        { "a patch of bytes handed over, which flushes the file", 10, true },
    };
    hx::test::LogCapture capture;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SwfFileOutStream stream;
        ASSERT_EQ(stream.Create("/dev/full", -1), hx::NoError);
        hx::ErrorID beforeClose = hx::sl_GeneralException;
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            append(stream, pattern(c.bytes));
            stream.Flush(c.insert);
            if (c.insert) {
                hx::mem::MemoryAtomList bytes("patch", 5);
                stream.InsertContent(2, bytes);
            }
            beforeClose = stream.mStatus;
            stream.Close();
        });
        EXPECT_EQ(beforeClose, hx::NoError) << "failures come back only after the wait";
        EXPECT_EQ(stream.mStatus, hx::hx_CouldNotWriteFile);
        EXPECT_NE(log.find("/dev/full"), std::string::npos) << log;
    }
}

TEST_F(SwfFileStream, FileThatCannotBeCreatedLeavesTheStreamClosed)
{
    SwfFileOutStream stream;
    EXPECT_EQ(stream.Create(path("missing/folder.swf"), -1), hx::hx_CouldNotCreateFile);
    EXPECT_FALSE(stream.isOpen());
    // More than one unit, so that an open stream would have something to hand over at the flush.
    // The Close that follows keeps the creation error as the status.
    append(stream, pattern(200000));
    stream.Flush(true);
    EXPECT_EQ(stream.written(), 0u) << "nothing is handed over";
    stream.Close();
    EXPECT_EQ(stream.mStatus, hx::hx_CouldNotCreateFile);
}

// A movie as the recorder lays it out: header, FileAttributes, background, Metadata, the loader,
// an appended player, an in-place area patched after 128 KiB went to disk, links, ShowFrame, End.
TEST_F(SwfFileStream, SmallMovieReadsToItsEndTag)
{
    std::string const file = path("movie.swf");
    SwfFileOutStream stream;
    ASSERT_EQ(stream.Create(file, -1), hx::NoError);
    flash::SwfMovieClip clip;
    clip.Create(stream, 10, 20, -1, true, true, false, true, false, hx::Point { 1024, 768 }, 0x91A7B2, true);
    flash::SwfActionEncoder actions;
    clip.Flush(true);
    // 21 bytes of file header (8 fixed, 9 for the frame size, 4 for rate and frame count), 6 of
    // FileAttributes and 5 of background colour.
    EXPECT_EQ(clip.GetOutputOffset(), 32u);
    clip << flash::SwfMetaData { "<properties>" + std::string(1012, ' ') };
    actions.EncodeSetupCommand(clip);

    SmartPtr<flash::SwfBinaryData> player(new flash::SwfBinaryData);
    uint16_t const playerId = player->Create(clip, -1, false);
    append(*player, pattern(300, 7));
    actions.LinkByteArray("flash_player_trailhut_RawBytes2", playerId);
    player->Close();

    SmartPtr<flash::SwfBinaryData> area(new flash::SwfBinaryData);
    uint16_t const areaId = area->Create(clip, -1, true);
    // Links are only collected here, by class name and character id; EncodeSymbolLinks writes them
    // in one tag, so it has to follow the last link.
    actions.LinkByteArray("flash_player_trailhut_RawBytes1", areaId);
    append(*area, pattern(300000, 3));
    area->Flush(true);
    // The area's length is known only after its data, when the six bytes of its tag header are
    // already with the worker, so the patch has to go to the file.
    EXPECT_GT(stream.written(), uint32_t(area->mHeaderOffset) + 6) << "the header is patched in the file";
    area->Close();

    actions.EncodeSymbolLinks(clip);
    flash::EncodeShowFrame(clip);
    // The clip closes first, since what ends the movie still has to go through the open stream.
    clip.Close();
    stream.Close();
    ASSERT_EQ(stream.mStatus, hx::NoError);

    size_t const size = hx::test::readFile(file).size();
    hx::test::ToolResult const read = hx::test::runTool(
        { "/usr/bin/python3", HX_TEST_SOURCE_DIR "/swf_structure.py", file }, { .errorsToOut = true });
    ASSERT_EQ(read.status, 0) << read.out;
    // A DefineBinaryData length is the data plus 2 bytes of id and 4 reserved: 300 + 6 = 306.
    // SymbolClass has 2 bytes of count, 24 for the sprite's link and 34 for each byte array (id,
    // name, closing zero), 94 together. Links come out in the order they were made, and RawBytes3
    // is declared but not linked.
    std::string const expected = "header FWS 10 " + std::to_string(size) + " 1\n"
        + "tag FileAttributes -\n"
          "tag SetBackgroundColor -\n"
          "tag Metadata -\n"
          "tag DoABC 5934\n"
          "class flash_player_trailhut flash.display:Sprite\n"
          "class flash_player_trailhut_RawBytes1 flash.utils:ByteArray\n"
          "class flash_player_trailhut_RawBytes2 flash.utils:ByteArray\n"
          "class flash_player_trailhut_RawBytes3 flash.utils:ByteArray\n"
          "tag DefineBinaryData 306\n"
          "binary 1\n"
          "tag DefineBinaryData 300006\n"
          "binary 2\n"
          "tag SymbolClass 94\n"
          "link 0 flash_player_trailhut\n"
          "link 1 flash_player_trailhut_RawBytes2\n"
          "link 2 flash_player_trailhut_RawBytes1\n"
          "tag ShowFrame -\n"
          "end "
        + std::to_string(size) + " " + std::to_string(size) + "\n";
    EXPECT_EQ(read.out, expected);
}

} // namespace swf_file_stream_test
