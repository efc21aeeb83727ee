#include "SessionDocumentation.h"

#include "domainmodel/log/LogPaths.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using application::test::CallRecordingEndpoint;
using application::test::DocumentationModel;
using application::test::DocumentedSession;
using application::test::PresenterResource;
using Calls = std::vector<std::string>;

namespace {

// Counts the recorder's change notifications.
struct RecorderWatcher : hx::delegate::CallBack, hx::SingleThreadPolicy {
    ~RecorderWatcher() override { disconnect_all(); }
    void onChange() { ++changes; }
    int changes = 0;
};

struct RecorderEntityTest : testing::Test {
    // A recorder made as the session makes it, with the presenter as given.
    void make(RecorderEntity::ControlPolicy policy, bool presenter, std::string const& sessionId = "12345678")
    {
        model.run([&] {
            resource = new PresenterResource;
            resource->presenter = presenter;
            resource->onCreationDone();
            paths = std::make_shared<LogPaths>(
                root.path().string(), new DocumentedSession(DateTime(1394183102, 0), sessionId));
            recorder = model.repository().createLocal_w_Name<RecorderEntity>(
                "RecorderEntity~12345678", SmartPtr<CurrentResource>(resource), policy, paths);
            watcher = std::make_unique<RecorderWatcher>();
            recorder->changeSignal().connect(watcher.get(), &RecorderWatcher::onChange);
        });
        model.settle();
    }
    ~RecorderEntityTest() override
    {
        model.run([this] {
            if (recorder)
                recorder->onShutdownBegin();
            recorder.reset();
            resource.reset();
            watcher.reset();
        });
    }
    std::shared_ptr<CallRecordingEndpoint> endpoint() const { return resource->recording; }
    // The endpoint's calls since the last look.
    Calls takeCalls()
    {
        Calls calls;
        model.run([&] { calls.swap(endpoint()->calls); });
        return calls;
    }
    void presenter(bool available)
    {
        model.run([&] { resource->setPresenter(available); });
        model.settle();
    }
    void step(void (RecorderEntity::*operation)())
    {
        model.run([&] { (recorder.get()->*operation)(); });
        model.settle();
    }
    RecorderEntity::RecorderState state()
    {
        RecorderEntity::RecorderState s {};
        model.run([&] { s = recorder->state(); });
        return s;
    }
    std::string startCall() const
    {
        return "startRecording " + paths->sessionFolder().GetCanonicalPath() + paths->logName() + " "
            + std::filesystem::current_path().string() + "/recording_player.swf";
    }

    hx::test::TempDir root;
    DocumentationModel model;
    SmartPtr<PresenterResource> resource;
    std::shared_ptr<LogPaths> paths;
    SmartPtr<RecorderEntity> recorder;
    std::unique_ptr<RecorderWatcher> watcher;
};

} // namespace

TEST_F(RecorderEntityTest, AutomaticStartsWithTheFirstNotificationIntoTheSessionFolder)
{
    make(RecorderEntity::AUTOMATIC, true);
    EXPECT_EQ(state(), RecorderEntity::RECORDING);
    Calls const calls = takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], startCall());
    EXPECT_NE(calls[0].find("/" + paths->logName() + "/" + paths->logName() + " "), std::string::npos) << calls[0];
}

TEST_F(RecorderEntityTest, AutomaticPausesWithoutAPresenterAndResumesWhenItIsBack)
{
    make(RecorderEntity::AUTOMATIC, true);
    takeCalls();
    presenter(false);
    EXPECT_EQ(state(), RecorderEntity::PAUSED);
    presenter(true);
    EXPECT_EQ(state(), RecorderEntity::RECORDING);
    EXPECT_EQ(takeCalls(), (Calls { "pauseRecording", "resumeRecording" })) << "no second start";
}

// Each row: the policy and presenter at creation, then steps; the state and endpoint calls after.
TEST_F(RecorderEntityTest, DecisionsAsATable)
{
    enum Step { PresenterOn, PresenterOff, WishStart, WishPause, WishResume, FinallyStop, Stop };
    struct Case {
        char const* what;
        RecorderEntity::ControlPolicy policy;
        bool presenter;
        std::vector<Step> steps;
        RecorderEntity::RecorderState state;
        RecorderEntity::UserWish wish;
        RecorderEntity::ControlPolicy policyAfter;
        Calls calls; // "start" stands for the start call with the session's paths
    };
    using R = RecorderEntity;
    std::vector<Case> const cases {
        { "automatic without presenter waits", R::AUTOMATIC, false, {}, R::IDLE, R::NO_WISH, R::AUTOMATIC, {} },
        { "automatic starts when the presenter comes", R::AUTOMATIC, false, { PresenterOn }, R::RECORDING, R::NO_WISH,
            R::AUTOMATIC, { "start" } },
        { "user controlled without a wish never starts", R::USER_CONTROLLED, true, { PresenterOff, PresenterOn },
            R::IDLE, R::NO_WISH, R::USER_CONTROLLED, {} },
        { "no policy does nothing", R::NO_POLICY, true, { PresenterOff, PresenterOn }, R::IDLE, R::NO_WISH,
            R::NO_POLICY, {} },
        { "the user's start records", R::USER_CONTROLLED, true, { WishStart }, R::RECORDING, R::WISH_RECORD,
            R::USER_CONTROLLED, { "start" } },
        { "the user's start waits for a presenter", R::USER_CONTROLLED, false, { WishStart, PresenterOn }, R::RECORDING,
            R::WISH_RECORD, R::USER_CONTROLLED, { "start" } },
        { "pause and resume by the user", R::USER_CONTROLLED, true, { WishStart, WishPause, WishResume }, R::RECORDING,
            R::WISH_RECORD, R::USER_CONTROLLED, { "start", "pauseRecording", "resumeRecording" } },
        { "a wished recording pauses without presenter and resumes", R::USER_CONTROLLED, true,
            { WishStart, PresenterOff, PresenterOn }, R::RECORDING, R::WISH_RECORD, R::USER_CONTROLLED,
            { "start", "pauseRecording", "resumeRecording" } },
        { "a paused wish stays paused when the presenter returns", R::USER_CONTROLLED, true,
            { WishStart, WishPause, PresenterOff, PresenterOn }, R::PAUSED, R::WISH_PAUSE, R::USER_CONTROLLED,
            { "start", "pauseRecording" } },
        { "pause in idle keeps no wish and ends the automatic", R::AUTOMATIC, false, { WishPause, PresenterOn },
            R::IDLE, R::NO_WISH, R::USER_CONTROLLED, {} },
        { "resume in idle stores no wish", R::USER_CONTROLLED, true, { WishResume }, R::IDLE, R::NO_WISH,
            R::USER_CONTROLLED, {} },
        { "after the final stop a start changes only the policy", R::AUTOMATIC, true,
            { FinallyStop, WishStart, PresenterOff, PresenterOn }, R::STOPPED, R::NO_WISH, R::USER_CONTROLLED,
            { "start", "stopRecording" } },
        { "stop in idle asks the endpoint all the same", R::USER_CONTROLLED, true, { Stop }, R::STOPPED, R::NO_WISH,
            R::USER_CONTROLLED, { "stopRecording" } },
        { "a second stop asks again", R::AUTOMATIC, true, { Stop, Stop }, R::STOPPED, R::NO_WISH, R::AUTOMATIC,
            { "start", "stopRecording", "stopRecording" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.policy, c.presenter);
        for (Step const s : c.steps) {
            switch (s) {
            case PresenterOn:
                presenter(true);
                break;
            case PresenterOff:
                presenter(false);
                break;
            case WishStart:
                step(&RecorderEntity::userWishStart);
                break;
            case WishPause:
                step(&RecorderEntity::userWishPause);
                break;
            case WishResume:
                step(&RecorderEntity::userWishResume);
                break;
            case FinallyStop:
                step(&RecorderEntity::finallyStop);
                break;
            case Stop:
                step(&RecorderEntity::stop);
                break;
            }
        }
        Calls expected;
        for (std::string const& call : c.calls)
            expected.push_back(call == "start" ? startCall() : call);
        model.run([&] {
            EXPECT_EQ(recorder->state(), c.state);
            EXPECT_EQ(recorder->userWish(), c.wish);
            EXPECT_EQ(recorder->policy(), c.policyAfter);
        });
        EXPECT_EQ(takeCalls(), expected);
        model.run([this] {
            recorder->onShutdownBegin();
            recorder.reset();
            resource.reset();
            watcher.reset();
        });
    }
}

TEST_F(RecorderEntityTest, QueriesAnswerFromTheStateWhereTheyCan)
{
    make(RecorderEntity::USER_CONTROLLED, true);
    model.run([this] {
        endpoint()->recording = true;
        EXPECT_TRUE(recorder->isRecording()) << "idle asks the endpoint";
        EXPECT_TRUE(recorder->isInternStopped());
        endpoint()->recording = false;
        recorder->userWishStart();
        recorder->userWishPause();
        endpoint()->calls.clear();
        EXPECT_TRUE(recorder->isRecording());
        EXPECT_TRUE(recorder->isPause());
        EXPECT_TRUE(recorder->isInternRecording());
        EXPECT_TRUE(recorder->isInternPause());
        EXPECT_FALSE(recorder->isInternStopped());
        EXPECT_TRUE(endpoint()->calls.empty()) << "paused answers without the endpoint";
        endpoint()->durationMs = 61500;
        endpoint()->sizeBytes = 4096;
        endpoint()->recordable = false;
        EXPECT_EQ(recorder->getRecordingDurationMs(), 61500u);
        EXPECT_EQ(recorder->getRecordingSizeBytes(), 4096u);
        EXPECT_FALSE(recorder->isRecordingPossible());
        EXPECT_TRUE(recorder->streamForRecordAvailable());
    });
}

TEST_F(RecorderEntityTest, ChangesOfStateAndOfTheEndpointReachObservers)
{
    make(RecorderEntity::USER_CONTROLLED, true);
    model.run([this] { EXPECT_EQ(watcher->changes, 0); });
    step(&RecorderEntity::userWishStart);
    model.run([this] { EXPECT_EQ(watcher->changes, 1); });
    model.run([this] { endpoint()->notifyChange(); });
    model.settle();
    model.run([this] { EXPECT_EQ(watcher->changes, 2) << "recording progress reaches the observers"; });
    model.run([this] { recorder->setCurrenState(RecorderEntity::RECORDING); });
    model.settle();
    model.run([this] { EXPECT_EQ(watcher->changes, 2) << "an unchanged state notifies nobody"; });
}

TEST_F(RecorderEntityTest, EvaluationOnlyWhileActive)
{
    model.run([&] {
        resource = new PresenterResource;
        resource->presenter = true;
        paths = std::make_shared<LogPaths>(
            root.path().string(), new DocumentedSession(DateTime(1394183102, 0), "12345678"));
        SmartPtr<RecorderEntity> early(new RecorderEntity);
        early->set(SmartPtr<CurrentResource>(resource));
        early->set(RecorderEntity::AUTOMATIC);
        early->set(paths);
        early->evualateRecordingConditions();
        EXPECT_EQ(early->state(), RecorderEntity::IDLE) << "before the creation step";
        early->onCreationDone();
        early->onShutdownBegin();
        early->evualateRecordingConditions();
        EXPECT_EQ(early->state(), RecorderEntity::IDLE) << "after the shutdown began";
        EXPECT_TRUE(resource->recording->calls.empty());
        early.reset();
        EXPECT_EQ(resource->recording->calls, Calls { "stopRecording" }) << "the destructor always asks to stop";
    });
    model.settle();
}

TEST_F(RecorderEntityTest, ASessionWithoutAFolderIsNotRecorded)
{
    make(RecorderEntity::AUTOMATIC, true, "../x");
    EXPECT_EQ(state(), RecorderEntity::RECORDING);
    EXPECT_TRUE(takeCalls().empty()) << "no movie outside the log root";
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}
