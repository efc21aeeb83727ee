// The base of the recorder's tests: a recorder "Recorder" in the RPC server "home" beside a
// shared-property home "desk" of the same server, whose working thread is its own.
#pragma once

#include "RecorderWorkerFixture.h"

#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "depreciated/messaging/SharedPropertyServer.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "recording/FlashRecorderServer.h"

#include <functional>
#include <memory>
#include <string>

namespace recorder_worker_test {

// A player of our own: header, a zero RECT, rate, one frame, End.
inline std::string const cPlayer = std::string("FWS\x0A\x0F\x00\x00\x00\x00\x00\x14\x01\x00\x00\x00", 15);

inline SmartPtr<sl::TypeRepository> recorderTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    service::messaging::SharedPropertyServer::configureTypeRepository(*types);
    types->SetType(service::recording::RecorderRMI::getStaticTypeInfo());
    types->SetType(service::recording::FlashRecorderServer::getStaticTypeInfo());
    return types;
}

class RecorderServerFixture : public RecorderWorkerFixture {
protected:
    void SetUp() override
    {
        RecorderWorkerFixture::SetUp();
        mWork = std::make_unique<hx::test::Worker>("recorded work");
        mServer = std::make_unique<sl::RPC_Server::Holder>("home", recorderTypes(), false, false,
            sl::ChannelAttributes { sl::ConnectorBehaviour(1), "RPC_Server", mWork->getInfo() });
        mDesktop = new service::messaging::SharedPropertyServer();
        mDesktop->setUrpPath("desk");
        ASSERT_TRUE((*mServer)->assignObject(mDesktop.get()));
        mRecorder = new service::recording::FlashRecorderServer();
        mRecorder->configure("Recorder", sl::IS_SERVER, false, 0, 0);
        beforeAssign();
        ASSERT_TRUE((*mServer)->assignObject(mRecorder.get()));
        hx::test::writeFile(player(), cPlayer);
    }
    void TearDown() override
    {
        mRecorder = SmartPtr<service::recording::FlashRecorderServer>();
        mDesktop = SmartPtr<service::messaging::SharedPropertyServer>();
        mServer.reset();
        mWork.reset();
        RecorderWorkerFixture::TearDown();
    }
    // What a test needs to see of the recorder from its first moment in the server.
    virtual void beforeAssign() { }

    std::string player() const { return (mDir.path() / "player.swf").string(); }
    void onRecorder(std::function<void()> body) { hx::test::runOn(*mWorker, std::move(body)); }
    void onSources(std::function<void()> body) { hx::test::runOn(*mWork, std::move(body)); }
    // What was asked so far has run: the recorder's requests, the subscriptions they posted to the
    // sources' thread, and the messages those sent to the recorder.
    void settle()
    {
        onRecorder([] {});
        onSources([] {});
        onRecorder([] {});
    }

    hx::test::TempDir mDir;
    std::unique_ptr<hx::test::Worker> mWork;
    std::unique_ptr<sl::RPC_Server::Holder> mServer;
    SmartPtr<service::messaging::SharedPropertyServer> mDesktop;
    SmartPtr<service::recording::FlashRecorderServer> mRecorder;
};

} // namespace recorder_worker_test
