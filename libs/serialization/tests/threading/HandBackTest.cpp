// A message of several commands whose objects work on different threads: a command for an object
// on another thread is handed to that thread with the commands after it, and every command runs
// once, reading its own bytes of the appendix.
#include "../RpcTestSupport.h"

#include "hx_test/Workers.h"

#include "Reflection.h"
#include "mem/MemoryAtomList.h"
#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

using rpc_test::CaptureConnector;
using rpc_test::Worker;
using sl::RPC_Server;

namespace hand_back_test {

// Records the bytes of every call, on the thread it ran.
class Recorder : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Recorder, sl::IExternizable)

public:
    Recorder() = default;
    explicit Recorder(hx::threading::ThreadObj* thread)
        : sl::IExternizable(std::string(), thread)
    {
    }

    void Record(hx::mem::MemoryAtomList bytes)
    {
        std::string text;
        bytes.peek(text);
        std::lock_guard<std::mutex> lock(mMutex);
        mRecords.push_back(text);
        mOnOwnThread = mOnOwnThread && (!getOwnerThreadObj() || isCurrentThread());
    }
    std::vector<std::string> records() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRecords;
    }
    bool onOwnThread() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mOnOwnThread;
    }
    void forget()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRecords.clear();
        mOnOwnThread = true;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mRecords;
    bool mOnOwnThread = true;
};

void Recorder::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    SL_METHOD(type, Recorder, Record, sl::ALL_CHANNELS);
}

} // namespace hand_back_test

namespace {

using hand_back_test::Recorder;

// "here" has no working thread (it runs on the dispatching thread); "first" and "second" work on
// threads of their own.
class HandBack : public ::testing::Test {
protected:
    HandBack()
        : mFirstWork("first work")
        , mSecondWork("second work")
        , mServer("dispatching", false, false)
        , mChannel(new CaptureConnector())
    {
        sl::SourceSinkConnector::connect(*mServer.get(), *mChannel);
        mRecorders["here"] = rpc_test::placed(mServer.get(), new Recorder(), "here");
        mRecorders["first"] = rpc_test::placed(mServer.get(), new Recorder(mFirstWork.get()), "first");
        mRecorders["second"] = rpc_test::placed(mServer.get(), new Recorder(mSecondWork.get()), "second");
        mServer->clearStatistic();
    }

    struct Call {
        char const* object;
        char const* bytes;
    };

    // One message with a "Record" command per call, the bytes of all of them in the appendix.
    SmartPtr<sl::SerialScatterGather> message(std::vector<Call> const& calls)
    {
        std::string xml = "<Msg>";
        std::string appendix;
        for (Call const& call : calls) {
            xml += std::string("<Cmd ref=\"") + call.object + "\" foo=\"Record\"><Val type=\"sl:byteArray\" val=\""
                + std::to_string(std::string(call.bytes).size()) + "\"/></Cmd>";
            appendix += call.bytes;
        }
        xml += "</Msg>";
        SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
        package->mXmlPart.push_back(xml.data(), uint32_t(xml.size()));
        package->push_back(appendix.data(), uint32_t(appendix.size()));
        package->mSourceChannel = mChannel->connectorId();
        return package;
    }

    // Every task the message left on the working threads has run, in the order the threads were
    // handed the message.
    void drain(std::vector<std::string> const& order)
    {
        for (std::string const& name : order)
            hx::test::runOn(*(name == "first" ? mFirstWork : mSecondWork).get(), [] {});
    }

    Worker mFirstWork;
    Worker mSecondWork;
    RPC_Server::Holder mServer;
    SmartPtr<CaptureConnector> mChannel;
    std::map<std::string, SmartPtr<Recorder>> mRecorders;
};

} // namespace

TEST_F(HandBack, EveryCommandRunsOnceWhateverThreadItIsHandedTo)
{
    struct Case {
        char const* name;
        std::vector<Call> calls;
        // The working threads the message passes through, in order.
        std::vector<std::string> threads;
    };
    Case const cases[] = {
        { "later command handed back", { { "here", "one" }, { "first", "two" }, { "here", "three" } }, { "first" } },
        { "first command handed back", { { "first", "one" }, { "here", "two" } }, { "first" } },
        { "handed on twice", { { "first", "one" }, { "here", "two" }, { "second", "three" }, { "here", "four" } },
            { "first", "second" } },
        { "back and forth", { { "first", "a" }, { "second", "bb" }, { "first", "ccc" }, { "here", "" } },
            { "first", "second", "first" } },
    };
    for (Case const& c : cases) {
        for (auto& [name, recorder] : mRecorders)
            recorder->forget();
        mServer->clearStatistic();
        std::map<std::string, std::vector<std::string>> expected;
        for (Call const& call : c.calls)
            expected[call.object].push_back(call.bytes);

        SmartPtr<sl::SerialScatterGather> package = message(c.calls);
        mServer->onWriteEvent(package);
        drain(c.threads);

        for (auto const& [name, recorder] : mRecorders) {
            EXPECT_EQ(recorder->records(), expected[name]) << c.name << ": " << name;
            EXPECT_TRUE(recorder->onOwnThread()) << c.name << ": " << name;
        }
        EXPECT_EQ(mServer->mStatistics.mExecutedCommands.load(), c.calls.size()) << c.name;
        EXPECT_EQ(mServer->mStatistics.mFailedCommands.load(), 0u) << c.name;
    }
}
