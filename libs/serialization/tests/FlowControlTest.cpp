// Flow control: package ids, what is recorded, matching acknowledgements, the clock offset, the
// clean-up and the bound on the records, and the flow log file.
#include "FramingTestSupport.h"
#include "hx_test/TestSupport.h"

#include "FullLog.h"
#include "command_line/commandLineInterface.h"
#include "transport/Channels/FlowControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using sl::FlowControl;

namespace {

hx::time::DateTime shifted(hx::time::DateTime const& time, int64_t ms)
{
    int64_t total = time.toPosixValueMs() + ms;
    return hx::time::DateTime(total / 1000, static_cast<uint32_t>(total % 1000));
}

// The time a flow control sees, moved by the test; it must outlive the flow control it is given to.
class ManualClock {
public:
    hx::time::DateTime now() const { return shifted(hx::time::DateTime(1700000000, 0), mElapsedMs); }
    void advance(int64_t ms) { mElapsedMs += ms; }
    FlowControl::Clock clock() const
    {
        return [this] { return now(); };
    }

private:
    int64_t mElapsedMs = 0;
};

} // namespace

TEST(FlowControl, PackageIdsRunTo65534ThenStartAgainAt0)
{
    FlowControl flow(0);
    for (uint32_t expected = 0; expected <= 65534; ++expected)
        ASSERT_EQ(flow.createPackageId(), expected);
    EXPECT_EQ(flow.createPackageId(), 0);
    EXPECT_EQ(flow.createPackageId(), 1);
}

TEST(FlowControl, FramesWithoutIdAndLevelSevenAreNotRecorded)
{
    FlowControl flow(0);
    flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_3, 0xFFFF, 100);
    flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_7, 4, 100);
    EXPECT_TRUE(flow.records().empty());
    EXPECT_EQ(flow.pendingBytes(sl::PRIORITY_LEVEL_3), 0u);
    EXPECT_EQ(flow.pendingBytes(sl::PRIORITY_LEVEL_7), 0u);
    flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_3, 5, 100);
    EXPECT_EQ(flow.pendingBytes(sl::PRIORITY_LEVEL_3), 100u);
}

TEST(FlowControl, FirstFastRoundTripSynchronisesTheClock)
{
    ManualClock time;
    FlowControl flow(0, time.clock());
    flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_5, 1, 300);
    hx::time::DateTime sent = flow.records().front().mSendTime;
    EXPECT_EQ(sent, time.now());
    // The peer's clock runs 5 s behind ours; it took the package half-way through a 40 ms round trip.
    time.advance(40);
    flow.recordIncomingReceipt(1, shifted(sent, -5000 + 20));
    EXPECT_TRUE(flow.clockSynchronised());
    EXPECT_EQ(flow.minimumCycleTime(), 40u);
    EXPECT_EQ(flow.clockOffset(), 5000);
    EXPECT_EQ(flow.pendingBytes(sl::PRIORITY_LEVEL_5), 0u);
    flow.recordIncomingReceipt(1, shifted(sent, -5000));
    EXPECT_EQ(flow.pendingBytes(sl::PRIORITY_LEVEL_5), 0u) << "a repeated receipt counts nothing twice";
    flow.recordIncomingReceipt(77, sent);
    EXPECT_EQ(flow.records().size(), 1u) << "an unknown id changes nothing";
}

TEST(FlowControl, OnlyARoundTripUnderASecondSynchronises)
{
    struct Case {
        int64_t roundTripMs;
        bool synchronises;
    };
    for (Case const c : { Case { 999, true }, Case { 1000, false }, Case { 1010, false } }) {
        ManualClock time;
        FlowControl flow(0, time.clock());
        flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_5, 1, 300);
        time.advance(c.roundTripMs);
        flow.recordIncomingReceipt(1, time.now());
        EXPECT_EQ(flow.clockSynchronised(), c.synchronises) << c.roundTripMs;
        EXPECT_EQ(flow.minimumCycleTime(), c.synchronises ? uint32_t(c.roundTripMs) : 1000u) << c.roundTripMs;
        EXPECT_EQ(flow.pendingBytes(sl::PRIORITY_LEVEL_5), 0u) << c.roundTripMs;
    }
}

TEST(FlowControl, RecordsStayBoundedWhileTheClockIsNotSynchronised)
{
    FlowControl flow(0);
    for (uint32_t i = 0; i < FlowControl::cMaxRecords + 500; ++i)
        flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_4, flow.createPackageId(), 10);
    EXPECT_EQ(flow.records().size(), FlowControl::cMaxRecords);
    EXPECT_EQ(flow.pendingBytes(sl::PRIORITY_LEVEL_4), FlowControl::cMaxRecords * 10u)
        << "forgotten packages leave the pending count";
}

TEST(FlowControl, AcknowledgementWithABoundaryRemovesOlderRecords)
{
    ManualClock time;
    FlowControl flow(0, time.clock());
    flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_5, 0, 50);
    flow.recordIncomingReceipt(0, time.now());
    ASSERT_TRUE(flow.clockSynchronised());
    ASSERT_EQ(flow.clockOffset(), 0);
    flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_5, 1, 51);
    time.advance(20);
    flow.recordIncomingReceipt(1, time.now());
    time.advance(20);
    flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_5, 2, 52);
    flow.recordOutgoingPackage(sl::PRIORITY_LEVEL_2, 3, 53);
    // Received by the peer 50 ms after it was sent, so package 2 itself is no boundary.
    flow.recordIncomingReceipt(2, shifted(time.now(), 50));
    // In flight down to the boundary: package 2 alone, 52 bytes in its 50 ms to the peer.
    EXPECT_EQ(flow.currentBandwidth(), 52u * 1000u / 50u);
    // Package 1 had reached the peer before 2 was sent: it is the boundary, package 0 goes.
    FlowControl::MsgDescriptions level5 = flow.records().find(sl::PRIORITY_LEVEL_5);
    ASSERT_EQ(level5.size(), 2u);
    EXPECT_EQ(level5[0].mPackageId, 2);
    EXPECT_EQ(level5[1].mPackageId, 1);
    EXPECT_EQ(flow.records().find(sl::PRIORITY_LEVEL_2).size(), 1u);
    EXPECT_EQ(flow.pendingBytes(sl::PRIORITY_LEVEL_2), 53u);
}

TEST(FlowControl, FlowLogNameCarriesTheConnectorIdAndEndsInTheTime)
{
    std::string name = FlowControl::flowLogName(17, hx::time::DateTime(1699920000 + 36672, 0));
    EXPECT_EQ(name.find(':'), std::string::npos);
    EXPECT_EQ(name.rfind("flow_log_17_", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 14), "T10_11_12Z.txt") << name;
}

// The option is process-wide: the test gives it and takes it back.
TEST(FlowControl, EnabledFlowLogWritesTheHeaderAndOneRowPerAcknowledgedPackage)
{
    hx::test::TempDir dir;
    hx::FullLog::gLogDirectory = dir.path().string();
    hx::commandLineInterface::globalInstance("--enableFlowLog 1");
    {
        framing_test::Channel a(false, sl::framing::Version1);
        framing_test::Channel b(false, sl::framing::Version1);
        a.open();
        b.open().attach();
        for (int i = 0; i < 3; ++i)
            a.write(hx::test::ConnectorProbe::message(std::string(3000, 'f'), {}, sl::PRIORITY_LEVEL_5));
        framing_test::pump(a, b);
        EXPECT_EQ(b.probe->texts().size(), 3u);
    }
    hx::commandLineInterface::globalInstance("");
    hx::FullLog::gLogDirectory.clear();
    std::vector<std::filesystem::path> logs;
    for (auto const& entry : std::filesystem::directory_iterator(dir.path()))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 2u) << "one per channel, though both opened in the same second";
    bool sawRows = false;
    for (auto const& log : logs) {
        std::ifstream in(log);
        std::string header;
        std::getline(in, header);
        EXPECT_EQ(header,
            "Own Package Size (Bytes) , Current Bandwidth (Bytes/s), Pending Packages Size (Bytes), TimeToServer "
            "(ms), TimeFromServerMs (ms), Pending Packages, Send Duration of Pendings Packages (ms (incl. own)), Rec "
            "Duration of Pendings Packages (ms (incl. own)), Bandwidth ((byte/second) ");
        std::string row;
        int rows = 0;
        while (std::getline(in, row)) {
            ++rows;
            EXPECT_EQ(std::count(row.begin(), row.end(), ','), 8) << row;
            EXPECT_EQ(row.find_first_not_of("0123456789,"), std::string::npos) << row;
        }
        if (rows > 0) {
            EXPECT_EQ(rows, 6) << "two slices of each of three messages";
            sawRows = true;
        }
    }
    EXPECT_TRUE(sawRows);
}
