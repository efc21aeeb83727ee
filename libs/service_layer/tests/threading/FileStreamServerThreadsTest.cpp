// A file stream server read by two slaves, each on a working thread of its own, while a third
// thread sends the server aborts of other sequences (which run where they arrive) and asks it to
// look for changes: every block reaches both slaves whole, under their own ids.
#include "../FileStreamTestClasses.h"
#include "../TestBlockDevice.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "block_device/BlockDeviceStreamServer.h"
#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using file_stream_test::FileStreamCaller;
using file_stream_test::FileStreamHome;
using file_stream_test::Note;
using file_stream_test::placedStream;
using file_stream_test::TestBlockDevice;
using service::block_device::BlockDeviceStreamRMI;
using service::block_device::BlockDeviceStreamServer;

// Runs the server on the home worker and gives a master and two slaves on a second RPC server a
// worker each. The master subscribes and is answered first, then both slaves subscribe and open;
// once both opens are noted, each slave's worker requests all six blocks. A plain thread meanwhile
// calls straight into the server. Each slave's data is then looked up by the ids it sent and
// compared with the source bytes. The server is released last, on the home worker, and must leave
// the device closed.
TEST(FileStreamServerThreads, TwoSlavesOnTheirOwnThreadsReadEveryBlockWhileAbortsArrive)
{
    constexpr unsigned int cBlocks = 6;
    // The last block is 1000 bytes short of a chunk, so the read at the end of the file is covered
    // along with full ones.
    std::vector<uint8_t> file(cBlocks * BlockDeviceStreamRMI::cChunkSize - 1000);
    // i * 13 alone repeats every 256 bytes; the shifted term adds one per 64 KiB, so byte 0 holds
    // 0 and byte 65536 holds 1, and data from another such stretch does not match.
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i * 13 + (i >> 16));
    hx::test::Worker homeWork("stream home");
    hx::test::Worker masterWork("stream master");
    hx::test::Worker firstWork("stream first");
    hx::test::Worker secondWork("stream second");
    sl::RPC_Server::Holder homeServer("home", false, false);
    sl::RPC_Server::Holder callerServer("caller", false, false);
    SmartPtr<FileStreamHome> parent = placedStream(homeServer.get(), new FileStreamHome(homeWork), "owner");
    SmartPtr<TestBlockDevice> device(new TestBlockDevice(file));
    SmartPtr<BlockDeviceStreamServer> server;
    hx::test::runOn(homeWork, [&] {
        server = new BlockDeviceStreamServer(*parent, "", SmartPtr<service::block_device::BlockDeviceLCI>(device.get()),
            service::block_device::SHARE_PROPERTIES(1), false, "file", false);
    });
    sl::SourceSinkConnector::connect(*homeServer.get(), *callerServer.get());
    SmartPtr<FileStreamCaller> master
        = placedStream(callerServer.get(), new FileStreamCaller("file", masterWork), "file");
    SmartPtr<FileStreamCaller> slaves[]
        = { placedStream(callerServer.get(), new FileStreamCaller("file", firstWork), "first"),
              placedStream(callerServer.get(), new FileStreamCaller("file", secondWork), "second") };
    hx::test::Worker* slaveWork[] = { &firstWork, &secondWork };
    int const channel = homeServer->connectorId();
    hx::test::runOn(masterWork, [&] { EXPECT_EQ(master->subscribe(channel, sl::LifeCycleCfg()), hx::NoError); });
    ASSERT_TRUE(hx::test::eventually([&] { return master->subscribedAndAnswered(); }, 10000));
    for (int i = 0; i < 2; ++i) {
        hx::test::runOn(*slaveWork[i], [&] {
            EXPECT_EQ(slaves[i]->subscribe(channel, sl::LifeCycleCfg()), hx::NoError);
            slaves[i]->callOpen(int(sl::AddressLabel::CreateTransactionId()), BlockDeviceStreamRMI::AccessMode(1));
        });
    }
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            return !slaves[0]->notes(service::events::openRdEvent).empty()
                && !slaves[1]->notes(service::events::openRdEvent).empty();
        },
        10000));

    std::vector<int> ids[2];
    for (int i = 0; i < 2; ++i) {
        // ids[i] is filled before the task reading it is posted and not changed afterwards. Slave
        // 0's task may run while ids[1] is still being filled, which is a separate vector.
        for (unsigned int block = 0; block < cBlocks; ++block)
            ids[i].push_back(int(sl::AddressLabel::CreateTransactionId()));
        slaveWork[i]->post(hx::test::task([&, i] {
            for (unsigned int block = 0; block < cBlocks; ++block)
                slaves[i]->callReadBlockRequest(ids[i][block], block);
        }));
    }
    std::thread meddler([&] {
        for (int n = 0; n < 50; ++n) {
            server->abortRequest(int(sl::AddressLabel::CreateTransactionId()), { 7000000 + n }, false);
            // True for n = 0, 10, 20, 30 and 40: five changes spread among the fifty aborts.
            if (n % 10 == 0) {
                device->changed();
                server->inspectChanges();
            }
        }
    });
    // Joined before the ASSERTs below, which may leave the function: destroying a std::thread that
    // is still joinable terminates the process.
    meddler.join();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(hx::test::eventually([&] { return slaves[i]->notes("read").size() == cBlocks; }, 20000));
        for (unsigned int block = 0; block < cBlocks; ++block) {
            std::vector<uint8_t> const data = slaves[i]->data(ids[i][block]);
            size_t const start = size_t(block) * BlockDeviceStreamRMI::cChunkSize;
            // For block 5 one chunk less 1000 bytes remains, so min picks the rest of the file;
            // blocks 0 to 4 take a full chunk.
            size_t const length = std::min<size_t>(BlockDeviceStreamRMI::cChunkSize, file.size() - start);
            // The length has to match before the bytes are compared: std::equal is given no end
            // for the file and would run past it if the data were longer.
            ASSERT_EQ(data.size(), length) << "block " << block;
            EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + long(start))) << "block " << block;
        }
    }
    hx::test::runOn(homeWork, [&] { server = SmartPtr<BlockDeviceStreamServer>(); });
    EXPECT_FALSE(device->isOpened());
}
