// Recordable stream sources as the recorder drives them: start, stop and pause called on other
// threads than the server's working thread, which runs the posted subscription requests. Each
// test waits for the message or the end of subscription it needs.
#include "../RecordingStreamSourceTestClasses.h"

#include "hx_test/Workers.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stream_source_test {

namespace {

class RecordingChannel : public ::testing::Test {
protected:
    static constexpr char const* cPath = "recorded/recorded";

    RecordingChannel()
        : mServer("recorded", SmartPtr<sl::TypeRepository>(), false, false,
            sl::ChannelAttributes { sl::ConnectorBehaviour(1), "RPC_Server", mWork.getInfo() })
    {
        mSource = placed(mServer.get(), new Source(&mWork), "recorded");
        mSource->setWorkBehaviour(sl::IS_SERVER);
    }

    // A recorder channel joined to the server; disjoined when the test ends.
    RecorderChannel& join()
    {
        mChannels.push_back(std::make_unique<RecorderChannel>(cPath));
        sl::SourceSinkConnector::connect(*mServer.get(), *mChannels.back());
        return *mChannels.back();
    }
    ~RecordingChannel() override
    {
        for (auto& channel : mChannels)
            sl::SourceSinkConnector::disconnect(*mServer.get(), *channel);
    }

    void change(int value)
    {
        hx::test::runOn(mWork, [this, value] { mSource->change(value); });
    }

    hx::test::Worker mWork { "recorded work" };
    sl::RPC_Server::Holder mServer;
    std::vector<std::unique_ptr<RecorderChannel>> mChannels;
    SmartPtr<Source> mSource;
};

} // namespace

TEST_F(RecordingChannel, StartSendsTheFullStateThenChangesAndStopEndsWithStopRecording)
{
    RecorderChannel& recorder = join();
    int const c = recorder.connectorId();
    change(12);
    mSource->start(c);
    // The copy and the answer come from the posted request, once it has run.
    std::vector<std::string> texts = recorder.first(2);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(mSource->isRecording(c));
    change(13);
    texts = recorder.first(3);
    ASSERT_EQ(texts.size(), 3u);
    struct Expected {
        char const* method;
        char const* value;
    };
    Expected const expected[] = { { "foo=\"Copy\"", "val=\"12\"" }, { "foo=\"OnSubscribeResponse\"", "val=\"0\"" },
        { "foo=\"onValueEvent\"", "val=\"13\"" } };
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_NE(texts[i].find(expected[i].method), std::string::npos) << texts[i];
        EXPECT_NE(texts[i].find(expected[i].value), std::string::npos) << texts[i];
    }

    mSource->stop(c);
    EXPECT_EQ(mSource->endsOf(c, 1), (std::vector<Source::End> { { c, hx::sl_StopRecording } }));
    EXPECT_FALSE(mSource->isRecording(c));
    change(14);
    EXPECT_EQ(recorder.count(), 3u);
}

// Streams paused and resumed on threads of their own: every resume begins with the full state and
// every pause ends the subscription with sl_StopRecording, each channel apart from the others.
TEST_F(RecordingChannel, PausesAndResumesOnSeveralThreadsKeepEachChannelApart)
{
    constexpr int cThreads = 4;
    constexpr size_t cRounds = 20;
    std::vector<RecorderChannel*> recorders;
    for (int t = 0; t < cThreads; ++t)
        recorders.push_back(&join());
    change(7);

    std::vector<std::thread> threads;
    for (RecorderChannel* recorder : recorders) {
        threads.emplace_back([this, recorder] {
            int const c = recorder->connectorId();
            for (size_t round = 1; round <= cRounds; ++round) {
                mSource->pause(c, false);
                // A copy and the answer to the subscription per resume.
                if (recorder->first(2 * round).size() != 2 * round)
                    return;
                mSource->pause(c, true);
                if (mSource->endsOf(c, round).size() != round)
                    return;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (RecorderChannel* recorder : recorders) {
        int const c = recorder->connectorId();
        std::vector<std::string> const texts = recorder->first(2 * cRounds);
        ASSERT_EQ(texts.size(), 2 * cRounds) << c;
        for (size_t i = 0; i < texts.size(); i += 2) {
            EXPECT_NE(texts[i].find("foo=\"Copy\""), std::string::npos) << texts[i];
            EXPECT_NE(texts[i].find("val=\"7\""), std::string::npos) << texts[i];
            EXPECT_NE(texts[i + 1].find("foo=\"OnSubscribeResponse\""), std::string::npos) << texts[i + 1];
        }
        EXPECT_EQ(mSource->endsOf(c, cRounds), std::vector<Source::End>(cRounds, { c, hx::sl_StopRecording }));
        EXPECT_FALSE(mSource->isRecording(c));
    }
    change(8);
    for (RecorderChannel* recorder : recorders)
        EXPECT_EQ(recorder->count(), 2 * cRounds);
}

} // namespace stream_source_test
