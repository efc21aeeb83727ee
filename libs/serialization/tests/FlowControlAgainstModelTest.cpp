// Flow control beside the plain model of its algorithm: the same random sends and acknowledgements
// go to both, and after every step every observable must agree (records and all their fields,
// pending bytes of every level, the estimates, the clock, the flow log's lines).
#include "FlowControlModel.h"
#include "hx_test/TestSupport.h"

#include "FullLog.h"
#include "command_line/commandLineInterface.h"
#include "transport/Channels/FlowControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using flow_model::FlowModel;
using sl::FlowControl;

namespace {

// What one random run looks like.
struct Scenario {
    char const* name;
    uint32_t seed;
    int steps;
    uint16_t firstId;
    int sendPercent;
    int maxBurst;
    // The clock moves by this much before each step; steps of 1000 ms or more keep every round
    // trip too slow to synchronise the clock.
    int64_t minStepMs;
    int64_t maxStepMs;
    // The peer's clock runs this far behind ours, and the times it reports are off by up to the
    // jitter either way (so some receipts land before their package was sent).
    int64_t peerBehindMs;
    int64_t jitterMs;
    // Acknowledgements answer the oldest open package of a random level this often, else any.
    int inOrderPercent;
    int repeatPercent;
    int unknownPercent;
    // A send reuses the id of a package still open this often.
    int reusePercent;
    // What the run must have gone through, so that a quiet run cannot pass for a thorough one.
    bool mustSynchronise;
    bool mustCleanUp;
    bool mustHitBound;
    bool mustWrapIds;
};

struct OpenPackage {
    uint16_t id;
    sl::PriorityLevel level;
    int64_t sentMs;
};

struct Coverage {
    bool synchronised = false;
    bool cleanedUp = false;
    bool hitBound = false;
    bool wrappedIds = false;
};

class ScenarioClock {
public:
    hx::time::DateTime now() const { return at(mNowMs); }
    int64_t nowMs() const { return mNowMs; }
    void advance(int64_t ms) { mNowMs += ms; }
    FlowControl::Clock clock() const
    {
        return [this] { return now(); };
    }
    static hx::time::DateTime at(int64_t ms) { return hx::time::DateTime(ms / 1000, static_cast<uint32_t>(ms % 1000)); }

private:
    int64_t mNowMs = 1700000000000;
};

// The flow log option is process-wide: given for the run and taken back whatever happens.
class FlowLogEnabled {
public:
    explicit FlowLogEnabled(std::filesystem::path const& folder)
    {
        hx::FullLog::gLogDirectory = folder.string();
        hx::commandLineInterface::globalInstance("--enableFlowLog 1");
    }
    ~FlowLogEnabled()
    {
        hx::commandLineInterface::globalInstance("");
        hx::FullLog::gLogDirectory.clear();
    }
    FlowLogEnabled(FlowLogEnabled const&) = delete;
    FlowLogEnabled& operator=(FlowLogEnabled const&) = delete;
};

std::string describe(FlowControl::MsgDescription const& r)
{
    std::ostringstream text;
    text << "{level " << r.mLevel << " id " << r.mPackageId << " size " << r.mSize << " send "
         << r.mSendTime.toPosixValueMs() << " sent " << r.mSentMs << " receipt " << r.mPeerReceiptMs << " acked "
         << r.mAcknowledgedMs << " to " << r.mTimeToPeer << " from " << r.mTimeFromPeer << " cycle " << r.mCycleTime
         << "}";
    return text.str();
}

// Plain comparisons: the runs compare millions of records in unoptimised builds.
bool sameRecord(FlowControl::MsgDescription const& a, FlowControl::MsgDescription const& b)
{
    return a.mLevel == b.mLevel && a.mPackageId == b.mPackageId && a.mSize == b.mSize && a.mSendTime == b.mSendTime
        && a.mSentMs == b.mSentMs && a.mPeerReceiptMs == b.mPeerReceiptMs && a.mAcknowledgedMs == b.mAcknowledgedMs
        && a.mTimeToPeer == b.mTimeToPeer && a.mTimeFromPeer == b.mTimeFromPeer && a.mCycleTime == b.mCycleTime;
}

testing::AssertionResult sameState(FlowControl const& flow, FlowModel const& model)
{
    if (flow.records().size() != model.records().size())
        return testing::AssertionFailure()
            << "records " << flow.records().size() << " against the model's " << model.records().size();
    auto const differ = std::mismatch(
        flow.records().begin(), flow.records().end(), model.records().begin(), model.records().end(), sameRecord);
    if (differ.first != flow.records().end())
        return testing::AssertionFailure()
            << "record " << differ.first - flow.records().begin() << ": " << describe(*differ.first)
            << " against the model's " << describe(*differ.second);
    for (int level = sl::PRIORITY_LEVEL_0; level <= sl::PRIORITY_LEVEL_8; ++level) {
        auto const l = static_cast<sl::PriorityLevel>(level);
        if (flow.pendingBytes(l) != model.pendingBytes(l))
            return testing::AssertionFailure() << "pending bytes of level " << level << ": " << flow.pendingBytes(l)
                                               << " against the model's " << model.pendingBytes(l);
    }
    std::ostringstream got;
    std::ostringstream want;
    got << flow.minimumCycleTime() << " " << flow.currentBandwidth() << " " << flow.maximumBandwidth() << " "
        << flow.clockOffset() << " " << flow.clockSynchronised();
    want << model.minimumCycleTime() << " " << model.currentBandwidth() << " " << model.maximumBandwidth() << " "
         << model.clockOffset() << " " << model.clockSynchronised();
    if (got.str() != want.str())
        return testing::AssertionFailure() << "cycle, bandwidth, maximum, offset, synchronised: " << got.str()
                                           << " against the model's " << want.str();
    return testing::AssertionSuccess();
}

// Drives both sides with one scenario's random steps and reports what the run went through.
class ScenarioRun {
public:
    explicit ScenarioRun(Scenario const& scenario)
        : mScenario(scenario)
        , mRandom(scenario.seed)
        , mNextId(scenario.firstId)
    {
    }

    Coverage const& coverage() const { return mCoverage; }

    // One step on both sides; the description says what it was, for a failure message.
    std::string step(FlowControl& flow, FlowModel& model)
    {
        mClock.advance(between(mScenario.minStepMs, mScenario.maxStepMs));
        if (mOpen.empty() || chance(mScenario.sendPercent)) {
            return send(flow, model);
        }
        return acknowledge(flow, model);
    }

    ScenarioClock const& clock() const { return mClock; }

private:
    int64_t between(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(mRandom); }
    bool chance(int percent) { return between(0, 99) < percent; }

    uint16_t drawId()
    {
        uint16_t const id = mNextId;
        mNextId = id >= 65534 ? 0 : static_cast<uint16_t>(id + 1);
        mCoverage.wrappedIds = mCoverage.wrappedIds || mNextId == 0;
        return id;
    }

    std::string send(FlowControl& flow, FlowModel& model)
    {
        std::ostringstream what;
        int64_t const burst = between(1, mScenario.maxBurst);
        for (int64_t i = 0; i < burst; ++i) {
            auto level = static_cast<sl::PriorityLevel>(between(sl::PRIORITY_LEVEL_0, sl::PRIORITY_LEVEL_8));
            uint16_t id = drawId();
            if (chance(3)) {
                id = 65535;
            } else if (!mOpen.empty() && chance(mScenario.reusePercent)) {
                id = mOpen[static_cast<size_t>(between(0, static_cast<int64_t>(mOpen.size()) - 1))].id;
            }
            auto const size = static_cast<uint32_t>(between(1, 70000));
            flow.recordOutgoingPackage(level, id, size);
            model.recordOutgoingPackage(level, id, size);
            if (id != 65535 && level != sl::PRIORITY_LEVEL_7) {
                mOpen.push_back({ id, level, mClock.nowMs() });
            }
            what << "send " << id << "@" << level << " ";
        }
        mCoverage.hitBound = mCoverage.hitBound || flow.records().size() == FlowControl::cMaxRecords;
        // Packages long forgotten on both sides would only slow the picking.
        if (mOpen.size() > 2 * FlowControl::cMaxRecords) {
            mOpen.erase(mOpen.begin(), mOpen.begin() + FlowControl::cMaxRecords);
        }
        return what.str();
    }

    size_t pickOpen()
    {
        if (!chance(mScenario.inOrderPercent)) {
            return static_cast<size_t>(between(0, static_cast<int64_t>(mOpen.size()) - 1));
        }
        auto const level = mOpen[static_cast<size_t>(between(0, static_cast<int64_t>(mOpen.size()) - 1))].level;
        size_t oldest = 0;
        while (mOpen[oldest].level != level) {
            ++oldest;
        }
        return oldest;
    }

    std::string acknowledge(FlowControl& flow, FlowModel& model)
    {
        uint16_t id = 0;
        int64_t sentMs = mClock.nowMs() - between(0, 2000);
        if (!mAnswered.empty() && chance(mScenario.repeatPercent)) {
            id = mAnswered[static_cast<size_t>(between(0, static_cast<int64_t>(mAnswered.size()) - 1))];
        } else if (chance(mScenario.unknownPercent)) {
            id = static_cast<uint16_t>(between(0, 65534));
        } else {
            size_t const picked = pickOpen();
            id = mOpen[picked].id;
            sentMs = mOpen[picked].sentMs;
            mOpen.erase(mOpen.begin() + static_cast<std::ptrdiff_t>(picked));
            mAnswered.push_back(id);
        }
        // The peer took it half-way through the round trip, by its own clock.
        int64_t const peerMs = sentMs + (mClock.nowMs() - sentMs) / 2 - mScenario.peerBehindMs
            + between(-mScenario.jitterMs, mScenario.jitterMs);
        size_t const before = flow.records().size();
        flow.recordIncomingReceipt(id, ScenarioClock::at(peerMs));
        model.recordIncomingReceipt(id, ScenarioClock::at(peerMs));
        mCoverage.synchronised = mCoverage.synchronised || flow.clockSynchronised();
        mCoverage.cleanedUp = mCoverage.cleanedUp || flow.records().size() < before;
        return "acknowledge " + std::to_string(id) + " peer " + std::to_string(peerMs);
    }

    Scenario const mScenario;
    std::mt19937 mRandom;
    ScenarioClock mClock;
    uint16_t mNextId;
    std::vector<OpenPackage> mOpen;
    std::vector<uint16_t> mAnswered;
    Coverage mCoverage;
};

// New lines of the flow log file since the last call (each line is flushed whole).
std::vector<std::string> newLines(std::ifstream& log)
{
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(log, line)) {
        lines.push_back(line);
    }
    log.clear();
    return lines;
}

// The runs, one case each: all eight in one case took 31 s on a loaded machine.
// name, seed, steps, first id, send %, burst, step ms, peer behind, jitter, in order %, repeat %,
// unknown %, reuse %, then what the run must go through.
Scenario const cScenarios[] = {
    { "in order", 1, 3000, 0, 50, 6, 0, 4, 5000, 0, 100, 0, 0, 0, true, true, false, false },
    { "out of order across levels", 2, 3000, 100, 50, 8, 0, 6, -3000, 2, 60, 0, 0, 0, true, true, false, false },
    { "repeated, unknown and reused ids", 3, 3000, 0, 45, 5, 0, 5, 0, 1, 70, 15, 10, 8, true, true, false, false },
    { "clock never synchronised", 4, 2500, 0, 85, 4, 1000, 1400, 0, 0, 80, 5, 5, 0, false, false, true, false },
    { "beyond the bound, synchronised", 5, 2500, 0, 80, 12, 0, 3, 700, 1, 100, 0, 0, 0, true, true, true, false },
    { "ids wrap around", 6, 3000, 65400, 55, 6, 0, 4, 0, 0, 90, 5, 5, 2, true, true, false, true },
    { "peer clock far off", 7, 3000, 30000, 50, 6, 0, 20, 100, 400, 50, 5, 5, 2, true, true, false, false },
    { "slow then fast", 8, 3000, 0, 60, 6, 0, 900, 0, 50, 80, 3, 3, 1, true, true, false, false },
};

// A scenario's name as a test's: letters and digits, the rest as "_".
std::string caseName(::testing::TestParamInfo<Scenario> const& info)
{
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

class FlowControlAgainstModel : public ::testing::TestWithParam<Scenario> { };

} // namespace

TEST_P(FlowControlAgainstModel, EveryStepOfARandomRunAgreesWithThePlainAlgorithm)
{
    Scenario const& scenario = GetParam();
    hx::test::TempDir folder;
    FlowLogEnabled enabled(folder.path());
    ScenarioRun run(scenario);
    FlowControl flow(0, run.clock().clock());
    FlowModel model(run.clock().clock(), true);
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(folder.path()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    std::ifstream log(files.front());
    std::string header;
    ASSERT_TRUE(std::getline(log, header));
    size_t logged = 0;
    for (int step = 0; step < scenario.steps; ++step) {
        std::string const what = run.step(flow, model);
        ASSERT_TRUE(sameState(flow, model)) << "step " << step << ": " << what;
        for (std::string const& line : newLines(log)) {
            ASSERT_LT(logged, model.logLines().size()) << "step " << step << ": " << what;
            ASSERT_EQ(line, model.logLines()[logged]) << "step " << step << ": " << what;
            ++logged;
        }
        ASSERT_EQ(logged, model.logLines().size()) << "step " << step << ": " << what;
    }
    EXPECT_GT(logged, 0u);
    EXPECT_EQ(run.coverage().synchronised, scenario.mustSynchronise);
    EXPECT_EQ(run.coverage().cleanedUp, scenario.mustCleanUp);
    EXPECT_TRUE(run.coverage().hitBound || !scenario.mustHitBound);
    EXPECT_TRUE(run.coverage().wrappedIds || !scenario.mustWrapIds);
}

INSTANTIATE_TEST_SUITE_P(Runs, FlowControlAgainstModel, ::testing::ValuesIn(cScenarios), caseName);
