// The recorder with its connectors on "RecorderRMI_WorkerThread", recording a shared-property home
// of its RPC server (working thread of its own) registered as "DefaultDesktop": states and errors
// of starts, pauses and stops, the movie read back by the outside checkers (yaswfp, xmllint, zlib
// in Python), what pauses and key frames leave in it, and the recording's end on a failing disk.
#include "RecorderServerFixture.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/RpcChannels.h"
#include "hx_test/TestPeer.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "depreciated/messaging/SharedPropertyServer.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "recording/FlashRecorderServer.h"
#include "recording/RecorderControlObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace flash_recorder_test {

namespace fs = std::filesystem;
using recorder_worker_test::noise;
using service::messaging::DataFormat;
using service::messaging::SharedPropertyServer;
using service::messaging::SlotContent;
using service::recording::FlashRecorderServer;
using service::recording::RecorderRMI;

// Every wait ends a failing test only; a passing one is woken by its event.
constexpr auto cBound = std::chrono::seconds(60);

// Counts the recorder's changes of state; a test waits for the count it needs.
class StateChanges : public hx::delegate::CallBack {
public:
    ~StateChanges() override { disconnect_all(); }
    void changed()
    {
        std::lock_guard lock(mMutex);
        ++mCount;
        mChanged.notify_all();
    }
    int count()
    {
        std::lock_guard lock(mMutex);
        return mCount;
    }
    bool waitFor(int n)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, cBound, [&] { return mCount >= n; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mCount = 0;
};

struct Entry {
    std::string area;
    unsigned block; // offset of its block in the area
    bool firstInBlock;
    size_t binary;
    std::string xml;
    // Meta entries: the binary part as text, where the records stand.
    std::string binaryText;
};

class FlashRecorder : public recorder_worker_test::RecorderServerFixture {
protected:
    void SetUp() override
    {
        RecorderServerFixture::SetUp();
        mRecorder->setStreamDataSource(RecorderRMI::cDefaultDesktopStream, mDesktop->createWeakReference(),
            SmartPtr<sl::IExternizable>(mDesktop), 0);
    }
    void beforeAssign() override
    {
        mRecorder->changeSignal().connect(&mChanges, &StateChanges::changed, SmartPtr<hx::threading::ThreadInfo>());
    }
    void TearDown() override
    {
        onRecorder([this] { mChanges.disconnect_all(); });
        RecorderServerFixture::TearDown();
    }

    std::string movie() const { return (mDir.path() / "made" / "M").string(); }
    // State, error and movie path as the recorder's thread sees them.
    std::tuple<RecorderRMI::RecState, hx::ErrorID, std::string> state()
    {
        std::tuple<RecorderRMI::RecState, hx::ErrorID, std::string> seen;
        onRecorder([&] { seen = { mRecorder->mRecState, mRecorder->mLastError, mRecorder->mMoviePath }; });
        return seen;
    }
    void change(std::string const& name, std::string const& text, std::string const& binary)
    {
        onSources([&] {
            SlotContent content;
            content.first.write(text);
            content.second.push_back(binary.data(), uint32_t(binary.size()));
            mDesktop->setSlotBase(name, DataFormat::USER_DEFINED, content);
        });
    }
    bool desktopRecorded() { return mDesktop->isRecording(mRecorder->getDataStreamsChannel()); }

    std::string headerNumber(std::string const& swf, std::string const& xpath) const
    {
        std::string const text = hx::test::readFile(swf).substr(service::SWF_Movie::cSwfMetaDataOffset, 1024);
        std::string const file = (mDir.path() / "header.xml").string();
        hx::test::writeFile(file, text);
        hx::test::ToolResult const valid = hx::test::runTool({ "xmllint", "--noout", file }, { .errorsToOut = true });
        EXPECT_EQ(valid.status, 0) << valid.out << text;
        std::string value = hx::test::runTool({ "xmllint", "--xpath", "string(" + xpath + ")", file }).out;
        if (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
    // The movie's tags through yaswfp, its areas through the block checker, then its entries;
    // `streamBlocks` gets the offset of every stream block, empty ones too.
    std::vector<Entry> readBack(std::string const& swf, std::vector<unsigned>* streamBlocks = nullptr) const
    {
        hx::test::ToolResult const tags = hx::test::runTool(
            { "/usr/bin/python3", HX_TEST_SOURCE_DIR "/swf_structure.py", swf }, { .errorsToOut = true });
        EXPECT_EQ(tags.status, 0) << tags.out;
        EXPECT_NE(tags.out.find("tag ShowFrame -\nend "), std::string::npos) << tags.out;
        std::vector<std::string> locations;
        for (char const* xpath : { "/properties/MetaData/@offset", "/properties/MetaData/@size",
                 "/properties/StreamData/@offset", "/properties/StreamData/@size" })
            locations.push_back(headerNumber(swf, xpath));
        std::vector<std::string> args = { "/usr/bin/python3", HX_TEST_SOURCE_DIR "/movie_areas.py", swf };
        args.insert(args.end(), locations.begin(), locations.end());
        hx::test::ToolResult const checked = hx::test::runTool(args, { .errorsToOut = true });
        EXPECT_EQ(checked.status, 0) << checked.out;
        args[1] = HX_TEST_SOURCE_DIR "/recorder_movie.py";
        hx::test::ToolResult const listed = hx::test::runTool(args, { .errorsToOut = true });
        EXPECT_EQ(listed.status, 0) << listed.out;

        std::vector<Entry> entries;
        std::istringstream lines(listed.out);
        std::string kind, area;
        unsigned block = 0;
        bool first = false;
        while (lines >> kind >> area) {
            if (kind == "block") {
                lines >> block;
                first = true;
                if (streamBlocks && area == "stream")
                    streamBlocks->push_back(block);
                continue;
            }
            if (kind == "binary") {
                lines.get();
                std::getline(lines, entries.back().binaryText);
                continue;
            }
            Entry entry { area, block, first, 0, {}, {} };
            long time = 0;
            lines >> time >> entry.binary;
            lines.get();
            std::getline(lines, entry.xml);
            entries.push_back(entry);
            first = false;
        }
        return entries;
    }

    StateChanges mChanges;
};

// The records in a meta entry's binary part, in order: type name and values.
struct Record {
    std::string type;
    std::vector<std::string> values;
};

std::vector<Record> recordsIn(std::string const& text)
{
    std::vector<Record> found;
    static std::regex const head(R"rx(<Val type="(\w+)" isComplex="true">)rx");
    static std::regex const value(R"rx(val="([^"]*)")rx");
    for (std::sregex_iterator it(text.begin(), text.end(), head), end; it != end; ++it) {
        size_t const from = size_t(it->position() + it->length());
        std::string const body = text.substr(from, text.find("</Val>", from) - from);
        Record record { (*it)[1], {} };
        for (std::sregex_iterator v(body.begin(), body.end(), value); v != end; ++v)
            record.values.push_back((*v)[1]);
        found.push_back(record);
    }
    return found;
}

bool isCopyOfDesktop(Entry const& entry)
{
    return entry.xml.find(R"(ref="home/desk" foo="Copy")") != std::string::npos;
}

// The acceptance run: prepared, resumed, 1 MB of changes with binary parts (key frames by size),
// paused, changes while paused, resumed, stopped.
TEST_F(FlashRecorder, RecordsTheDesktopWithPausesAndKeyFrames)
{
    mRecorder->startRecording(movie(), player(), 100000, true);
    settle();
    EXPECT_EQ(state(), std::make_tuple(RecorderRMI::PREPARED, hx::NoError, movie() + ".swf"));
    EXPECT_EQ(mRecorder->mKeyFrameDistance, 512000u);
    EXPECT_TRUE(fs::exists(movie() + ".html"));
    EXPECT_FALSE(desktopRecorded()) << "stream data waits for the resume";

    auto const resumed = std::chrono::steady_clock::now();
    mRecorder->pause(false);
    settle();
    EXPECT_EQ(state(), std::make_tuple(RecorderRMI::RECORDING, hx::NoError, movie() + ".swf"));
    EXPECT_TRUE(desktopRecorded());

    int const beforeChanges = mChanges.count();
    // Past two key-frame distances: key frames by size come while recording.
    size_t written = 0;
    for (int i = 0; written < 2 * 512000 + 60000; ++i) {
        std::string const binary = noise(60000, uint32_t(i));
        change("tile" + std::to_string(i), "<tile n=\"" + std::to_string(i) + "\"/>", binary);
        written += binary.size();
    }
    // A key frame by size leaves RECORDING and comes back: two changes.
    ASSERT_TRUE(mChanges.waitFor(beforeChanges + 2));

    mRecorder->pause(true);
    settle();
    EXPECT_EQ(std::get<0>(state()), RecorderRMI::PAUSING);
    ASSERT_FALSE(desktopRecorded()) << "the pause has taken effect";
    for (int i = 0; i < 3; ++i)
        change("late" + std::to_string(i), "<late n=\"" + std::to_string(i) + "\"/>", noise(5000, 100u + i));
    settle();
    mRecorder->pause(false);
    settle();
    EXPECT_EQ(std::get<0>(state()), RecorderRMI::RECORDING);
    mRecorder->stopRecording();
    settle();
    auto const stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(state(), std::make_tuple(RecorderRMI::STOPPED, hx::NoError, movie() + ".swf"));
    EXPECT_FALSE(desktopRecorded());
    unsigned const duration = mRecorder->getRecordingDurationMs();
    EXPECT_GT(duration, 0u);
    EXPECT_LE(duration, std::chrono::duration_cast<std::chrono::milliseconds>(stopped - resumed).count());
    EXPECT_EQ(mRecorder->getRecordingSizeBytes(), fs::file_size(movie() + ".swf"));

    std::vector<unsigned> blocks;
    std::vector<Entry> const entries = readBack(movie() + ".swf", &blocks);
    std::vector<Entry> stream;
    std::vector<Record> records;
    for (Entry const& entry : entries) {
        if (entry.area == "stream") {
            stream.push_back(entry);
            continue;
        }
        std::vector<Record> const held = recordsIn(entry.binaryText);
        records.insert(records.end(), held.begin(), held.end());
    }

    // Every message a connector wrote is one entry of its area.
    unsigned counted[2] = {};
    onRecorder([&] {
        counted[0] = mRecorder->metaConnector()->writtenCount();
        counted[1] = mRecorder->dataConnector()->writtenCount();
    });
    EXPECT_EQ(entries.size() - stream.size(), counted[0]);
    EXPECT_EQ(stream.size(), counted[1]);
    // After the stop, what still arrives is counted and dropped.
    onRecorder([&] {
        unsigned const dropped = mRecorder->dataConnector()->droppedCount();
        SmartPtr<sl::SerialScatterGather> late(new sl::SerialScatterGather());
        late->mXmlPart.write("<late/>");
        mRecorder->dataConnector()->onWriteEvent(late);
        EXPECT_EQ(mRecorder->dataConnector()->droppedCount(), dropped + 1);
        EXPECT_EQ(mRecorder->dataConnector()->writtenCount(), counted[1]);
    });

    // Meta: the stream records of the control object's state, then key frames and the pause's
    // records in the order the recorder wrote them.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].type, "StreamData");
    EXPECT_EQ(records[0].values, (std::vector<std::string> { "DefaultDesktop", "home/desk" }));
    std::string order;
    std::vector<unsigned> keyFrames;
    for (Record const& record : records) {
        if (record.type == "KeyFrameData") {
            order += "K";
            ASSERT_EQ(record.values.size(), 2u);
            keyFrames.push_back(unsigned(std::stoul(record.values[1])));
        } else if (record.type == "PauseData") {
            ASSERT_EQ(record.values.size(), 2u);
            order += record.values[1] == "true" ? "P" : "R";
        }
    }
    // The resume's full state holds all changes: more key frames by size may follow it.
    EXPECT_TRUE(std::regex_match(order, std::regex("K+KPRK*"))) << order;

    // Each key frame's position starts a block; the first entry from there on is the desktop's
    // full state (a key frame that another one followed at once leaves an empty block between).
    // The stop may come before the last one's full state: the stream then ends there.
    for (unsigned const position : keyFrames) {
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), position), blocks.end()) << "no block at " << position;
        auto const at = std::find_if(stream.begin(), stream.end(), [&](Entry const& e) { return e.block >= position; });
        if (at == stream.end() && position == keyFrames.back())
            continue;
        ASSERT_NE(at, stream.end()) << "nothing after " << position;
        EXPECT_TRUE(at->firstInBlock);
        EXPECT_TRUE(isCopyOfDesktop(*at)) << at->xml;
    }

    // The changes made while paused left no entry; the resume's full state holds them.
    auto const first = std::find_if(
        stream.begin(), stream.end(), [](Entry const& e) { return e.xml.find(R"(val="late0")") != std::string::npos; });
    ASSERT_NE(first, stream.end());
    EXPECT_TRUE(isCopyOfDesktop(*first)) << first->xml;
    EXPECT_TRUE(first->firstInBlock);
    for (char const* late : { R"(val="late1")", R"(val="late2")", R"(val="tile0")" })
        EXPECT_NE(first->xml.find(late), std::string::npos) << late;
    for (Entry const& entry : stream) {
        if (entry.xml.find("late") != std::string::npos) {
            EXPECT_TRUE(isCopyOfDesktop(entry)) << entry.xml;
        }
    }
    size_t tiles = 0;
    for (Entry const& entry : stream)
        tiles += entry.xml.find("OnSetSlotsEvent") != std::string::npos && entry.binary == 60000 + 13;
    EXPECT_GT(tiles, 0u) << "the changes with binary parts are entries of their own";
}

// Stream data that reaches the recorder while it is not recorded (what ended subscriptions still
// had on their way when a pause or key frame stopped them) would land behind the key frame's
// flush, where a player starting there expects the sources' full state first: it is dropped,
// though the movie runs. The resume opens the channel again behind the sources' new subscriptions.
TEST_F(FlashRecorder, StreamDataArrivingWhileNotRecordedIsDropped)
{
    mRecorder->startRecording(movie(), player(), 100000, false);
    settle();
    ASSERT_EQ(std::get<0>(state()), RecorderRMI::RECORDING);
    // Whether one message was written or dropped: the counts it raised.
    auto deliver = [&] {
        std::pair<unsigned, unsigned> raised;
        onRecorder([&] {
            service::recording::RecorderConnector const& connector = *mRecorder->dataConnector();
            unsigned const written = connector.writtenCount();
            unsigned const dropped = connector.droppedCount();
            SmartPtr<sl::SerialScatterGather> late(new sl::SerialScatterGather());
            late->mXmlPart.write("<late/>");
            mRecorder->dataConnector()->onWriteEvent(late);
            raised = { connector.writtenCount() - written, connector.droppedCount() - dropped };
        });
        return raised;
    };
    EXPECT_EQ(deliver(), std::make_pair(1u, 0u));
    mRecorder->pause(true);
    settle();
    ASSERT_EQ(std::get<0>(state()), RecorderRMI::PAUSING);
    EXPECT_TRUE(mRecorder->movie()->isRunning());
    EXPECT_EQ(deliver(), std::make_pair(0u, 1u));
    mRecorder->pause(false);
    settle();
    ASSERT_EQ(std::get<0>(state()), RecorderRMI::RECORDING);
    EXPECT_EQ(deliver(), std::make_pair(1u, 0u));
    mRecorder->stopRecording();
    settle();
}

// The states and errors of requests in every state; a start after a stop makes a new movie.
TEST_F(FlashRecorder, RequestsNotAllowedInAStateReportItUnchanged)
{
    enum Action { START_PAUSED, START, PAUSE, RESUME, STOP };
    struct Step {
        Action action;
        RecorderRMI::RecState state;
        hx::ErrorID error;
    };
    Step const steps[] = {
        { PAUSE, RecorderRMI::STOPPED, hx::sl_WrongState },
        { RESUME, RecorderRMI::STOPPED, hx::sl_WrongState },
        { STOP, RecorderRMI::STOPPED, hx::sl_WrongState },
        { START_PAUSED, RecorderRMI::PREPARED, hx::NoError },
        { PAUSE, RecorderRMI::PREPARED, hx::sl_WrongState },
        { START, RecorderRMI::PREPARED, hx::sl_WrongState },
        { RESUME, RecorderRMI::RECORDING, hx::NoError },
        { RESUME, RecorderRMI::RECORDING, hx::NoError },
        { PAUSE, RecorderRMI::PAUSING, hx::NoError },
        { PAUSE, RecorderRMI::PAUSING, hx::sl_WrongState },
        { STOP, RecorderRMI::STOPPED, hx::NoError },
        { STOP, RecorderRMI::STOPPED, hx::sl_WrongState },
        { START, RecorderRMI::RECORDING, hx::NoError },
        { STOP, RecorderRMI::STOPPED, hx::NoError },
    };
    SmartPtr<service::SWF_Movie> last;
    for (size_t i = 0; i < std::size(steps); ++i) {
        Step const& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.action) {
        case START_PAUSED:
        case START:
            mRecorder->startRecording(movie(), player(), 2000000, step.action == START_PAUSED);
            break;
        case PAUSE:
        case RESUME:
            mRecorder->pause(step.action == PAUSE);
            break;
        case STOP:
            mRecorder->stopRecording();
            break;
        }
        settle();
        auto const [seen, error, path] = state();
        EXPECT_EQ(seen, step.state);
        EXPECT_EQ(error, step.error);
        if (step.state != RecorderRMI::STOPPED) {
            EXPECT_TRUE(mRecorder->movie() && mRecorder->movie()->isRunning());
            EXPECT_EQ(mRecorder->mKeyFrameDistance, 2000000u);
        }
        if (step.action == START && step.error == hx::NoError) {
            EXPECT_NE(mRecorder->movie(), last) << "a new start makes a new movie";
            EXPECT_EQ(mRecorder->mDurationMs, 0u) << "and counts anew";
        }
        last = mRecorder->movie();
    }
    EXPECT_FALSE(last->isRunning());
}

// Starts that cannot make their movie end in STOPPED with their error and leave no movie behind:
// one resumed at once keeps that error.
TEST_F(FlashRecorder, StartsThatCannotWriteEndStoppedWithTheirError)
{
    hx::test::writeFile(mDir.path() / "plain", "a file, not a folder");
    fs::create_directories(mDir.path() / "taken.swf");
    struct Case {
        char const* what;
        std::string movie;
        bool paused;
        hx::ErrorID error; // NoError: whatever the folder's creation answered
        char const* logged;
    };
    Case const cases[] = {
        { "a folder that cannot be made", (mDir.path() / "plain" / "sub" / "M").string(), true, hx::NoError,
            "could not create path '" },
        { "the same, resumed at once", (mDir.path() / "plain" / "sub" / "M").string(), false, hx::NoError,
            "could not create path '" },
        { "a movie file that cannot be created", (mDir.path() / "taken").string(), false, hx::hx_CouldNotCreateFile,
            "could not swf recording create file due to: " },
    };
    hx::test::LogCapture capture;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            mRecorder->startRecording(c.movie, player(), 100000, c.paused);
            settle();
        });
        auto const [seen, error, path] = state();
        EXPECT_EQ(seen, RecorderRMI::STOPPED);
        if (c.error == hx::NoError) {
            EXPECT_NE(error, hx::NoError);
            EXPECT_NE(error, hx::sl_WrongState);
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_FALSE(mRecorder->movie());
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_FALSE(desktopRecorded());
    }
}

TEST_F(FlashRecorder, StartBeforeItIsInAServerIsAWrongState)
{
    SmartPtr<FlashRecorderServer> alone(new FlashRecorderServer());
    alone->configure("Alone", sl::IS_SERVER, false, 0, 0);
    alone->startRecording(movie(), player(), 100000, false);
    RecorderRMI::RecState seen = RecorderRMI::RECORDING;
    hx::ErrorID error = hx::NoError;
    onRecorder([&] {
        seen = alone->mRecState;
        error = alone->mLastError;
    });
    EXPECT_EQ(seen, RecorderRMI::STOPPED);
    EXPECT_EQ(error, hx::sl_WrongState);
    EXPECT_FALSE(alone->movie());
    EXPECT_FALSE(fs::exists(movie() + ".swf"));
    EXPECT_FALSE(fs::exists(movie() + ".html"));
}

// Records that fill the movie's meta area end the recording with the movie's answer; the movie
// is finished and reads to its end.
TEST_F(FlashRecorder, AFullMetaAreaEndsTheRecording)
{
    mRecorder->startRecording(movie(), player(), 100000, true);
    settle();
    int written = 0;
    for (; written < 100 && std::get<0>(state()) != RecorderRMI::STOPPED; ++written)
        onRecorder([&] {
            mRecorder->mRecordingStreamProperties->setSlot(
                "fill" + std::to_string(written), noise(3000, uint32_t(written)));
        });
    EXPECT_LT(written, 100);
    EXPECT_EQ(state(), std::make_tuple(RecorderRMI::STOPPED, hx::hx_OutOfRessource, movie() + ".swf"));
    ASSERT_TRUE(mRecorder->movie());
    EXPECT_FALSE(mRecorder->movie()->isRunning());
    std::vector<Entry> const entries = readBack(movie() + ".swf");
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
        [](Entry const& e) { return e.xml.find(R"(val="fill0")") != std::string::npos; }));
}

// Taken out of its server, the recorder loses its channels: the movie is finished first and reads
// to its end with what was recorded.
TEST_F(FlashRecorder, RecorderLeavingWhileRecordingFinishesTheMovie)
{
    mRecorder->startRecording(movie(), player(), 100000, false);
    settle();
    change("tile", "<tile n=\"1\"/>", noise(3000, 1));
    settle();
    SmartPtr<service::SWF_Movie> const made = mRecorder->movie();
    ASSERT_TRUE(made && made->isRunning());
    ASSERT_TRUE((*mServer)->removeObject(mRecorder.get()));
    settle();
    EXPECT_FALSE(made->isRunning());
    EXPECT_EQ(state(), std::make_tuple(RecorderRMI::STOPPED, hx::NoError, movie() + ".swf"));
    EXPECT_EQ(mRecorder->getDataStreamsChannel(), -1) << "the channels went with the server";
    std::vector<Entry> const entries = readBack(movie() + ".swf");
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
        [](Entry const& e) { return e.xml.find(R"(val="tile")") != std::string::npos && e.binary == 3013; }));
}

// A recorder let go while it records finishes its movie before it goes.
TEST_F(FlashRecorder, RecorderDestroyedWhileRecordingFinishesTheMovie)
{
    mRecorder->startRecording(movie(), player(), 100000, false);
    settle();
    change("tile", "<tile n=\"2\"/>", noise(2000, 2));
    settle();
    SmartPtr<service::SWF_Movie> const made = mRecorder->movie();
    ASSERT_TRUE(made && made->isRunning());
    ASSERT_TRUE((*mServer)->removeObject(mRecorder.get()));
    mRecorder = SmartPtr<FlashRecorderServer>();
    // The last reference went on this thread: the recorder is destroyed on its own, after this.
    onRecorder([] {});
    EXPECT_FALSE(made->isRunning());
    std::vector<Entry> const entries = readBack(movie() + ".swf");
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
        [](Entry const& e) { return e.xml.find(R"(val="tile")") != std::string::npos && e.binary == 2013; }));
}

// Writes fail past a lowered file size limit (SIGXFSZ ignored, so the write answers EFBIG), in a
// child of its own whose exit code tells.
TEST_F(FlashRecorder, FailingDiskWritesEndTheRecording)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const run = [this]() -> std::string {
        rlimit const limit { 400000, 400000 };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
            return "no limit";
        mRecorder->startRecording(movie(), player(), 100000, false);
        settle();
        if (std::get<0>(state()) != RecorderRMI::RECORDING)
            return "no start";
        for (int i = 0; i < 60 && std::get<0>(state()) != RecorderRMI::STOPPED; ++i)
            change("tile" + std::to_string(i), "<tile/>", noise(60000, uint32_t(i)));
        settle();
        auto const [seen, error, path] = state();
        if (seen != RecorderRMI::STOPPED || error != hx::hx_CouldNotWriteFile)
            return "ended in " + std::to_string(seen) + " with " + std::to_string(error);
        if (mRecorder->movie()->isRunning() || desktopRecorded())
            return "still recording";
        return "";
    };
    recorder_worker_test::expectPassesInChild(run);
}

// The movie writes on the recorder's thread as it is told to, so a failed write shows at once in
// the movie's disk status. A key frame's flush has no change of the screen after it, but its own
// record in the meta data follows, and that write reports the failure: the recording ends.
TEST_F(FlashRecorder, AKeyFrameThatCannotBeWrittenEndsTheRecording)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const run = [this]() -> std::string {
        if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
            return "no signal";
        mRecorder->startRecording(movie(), player(), 100000, false);
        settle();
        if (std::get<0>(state()) != RecorderRMI::RECORDING)
            return "no start";
        // Changes until a key frame is due; then the file may grow no more, before the recorder's
        // check (on its thread, as this) makes the key frame.
        bool limited = false;
        for (int i = 0; i < 60 && !limited; ++i) {
            change("tile" + std::to_string(i), "<tile/>", noise(60000, uint32_t(i)));
            settle();
            onRecorder([&] {
                if (mRecorder->movie()->getStreamDataLocation().second <= mRecorder->mNextKeyFrame)
                    return;
                auto const size = rlim_t(fs::file_size(movie() + ".swf"));
                rlimit const limit { size, size };
                limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
            });
        }
        if (!limited)
            return "no key frame due";
        hx::test::eventually([&] { return std::get<0>(state()) == RecorderRMI::STOPPED; }, 10000);
        auto const [seen, error, path] = state();
        if (seen != RecorderRMI::STOPPED || error != hx::hx_CouldNotWriteFile)
            return "ended in " + std::to_string(seen) + " with " + std::to_string(error);
        return "";
    };
    recorder_worker_test::expectPassesInChild(run);
}

// The supporter's side, played by the test peer over loopback: its start, its state event and its
// change of the control object write nothing and change no state; subscribed, it reads the state.
TEST_F(FlashRecorder, APeerReadsTheStateButDrivesNothing)
{
    using hx::test::TestPeer;
    hx::test::RpcChannels channels(*mServer->get(), "our transport");
    TestPeer peer(channels.listen());
    ASSERT_TRUE(peer.ready());
    std::string const control = mRecorder->mRecordingStreamProperties->getInstanceName();
    // The recorder's state names the control object: its replica comes first.
    ASSERT_EQ(peer.call("subscribe SharedProperty " + TestPeer::encode("home/" + control) + " control"), "ok");
    ASSERT_EQ(peer.call("subscribe Recorder " + TestPeer::encode("home/Recorder") + " rec"), "ok");
    EXPECT_EQ(peer.call("recorder-state rec"), "ok 0");

    fs::path const chosen = mDir.path() / "chosen" / "M";
    std::string const start
        = "recorder-start rec " + TestPeer::encode(chosen.string()) + " " + TestPeer::encode(player());
    std::string const refused = "ok " + std::to_string(hx::sl_ConnectionRefused);
    EXPECT_EQ(peer.call(start), refused);
    settle();
    EXPECT_FALSE(fs::exists(chosen.parent_path())) << "no folder made, no file written";
    EXPECT_EQ(std::get<0>(state()), RecorderRMI::STOPPED);

    mRecorder->startRecording(movie(), player(), 100000, true);
    settle();
    ASSERT_EQ(std::get<0>(state()), RecorderRMI::PREPARED);
    // The recorder's own state event reaches the peer too: once its replica shows it, the next
    // event the peer hears is the answer to its start.
    EXPECT_TRUE(hx::test::eventually([&] { return peer.call("recorder-state rec") == "ok 1"; }));
    EXPECT_EQ(peer.call(start), refused);

    sl::RPC_Server::Statistics const& statistics = (*mServer)->mStatistics;
    uint64_t const executed = statistics.mExecutedCommands;
    uint64_t const failed = statistics.mFailedCommands;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        EXPECT_EQ(peer.call("recorder-state-event rec 2"), "ok");
        EXPECT_EQ(peer.call("control-set control cPause " + TestPeer::encode("<from the peer/>")), "ok");
        // Answered after the two above, which the channel delivers first.
        EXPECT_EQ(peer.call(start), refused);
        settle();
    });
    EXPECT_NE(log.find("a slot change of the recorder's control object"), std::string::npos) << log;
    // The state event reached the server and did not run; the other two ran into their refusals.
    EXPECT_EQ(statistics.mFailedCommands - failed, 1u);
    EXPECT_GE(statistics.mExecutedCommands - executed, 2u);
    EXPECT_EQ(state(), std::make_tuple(RecorderRMI::PREPARED, hx::NoError, movie() + ".swf"));
    EXPECT_FALSE(desktopRecorded());
    EXPECT_FALSE(mRecorder->mRecordingStreamProperties->hasSlot(RecorderRMI::cPause));
    EXPECT_FALSE(fs::exists(chosen.parent_path()));
    EXPECT_EQ(peer.call("recorder-state rec"), "ok 1");

    mRecorder->stopRecording();
    settle();
    EXPECT_EQ(peer.end(), 0);
    for (Entry const& entry : readBack(movie() + ".swf")) {
        EXPECT_EQ(entry.binaryText.find("from the peer"), std::string::npos) << entry.binaryText;
        EXPECT_EQ(entry.xml.find("cPause"), std::string::npos) << entry.xml;
    }
}

} // namespace flash_recorder_test
