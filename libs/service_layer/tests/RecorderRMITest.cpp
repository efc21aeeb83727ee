// The recorder's remote object on servers without a working thread, where in-process calls run
// through on the calling thread: its type description and records, the state and time accounting,
// the reference maps, the records written into the control object, and a peer server joined in
// process whose requests and control-object changes are refused while it still reads the state.
#include "recording/RecorderRMI.h"
#include "recording/RecorderControlObject.h"

#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "Reflection.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "time/Time.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recorder_rmi_test {

using service::messaging::DataFormat;
using service::messaging::SharedPropertyClientProxy;
using service::recording::RecorderControlObject;
using service::recording::RecorderRMI;

// Notes the requests that reach it, as the recorder implementation would run them.
class NotingRecorder : public RecorderRMI {
    SL_REMOTE_REFLECTION(NotingRecorder, RecorderRMI)

public:
    void startRecordingRequest(
        std::string const& movie, std::string const& player, unsigned int bytes, bool paused) override
    {
        mRequests.push_back(
            "start " + movie + " " + player + " " + std::to_string(bytes) + " " + std::to_string(paused));
        setRecordingState(PREPARED, movie, hx::NoError);
    }
    void pauseRequest(bool on) override { mRequests.push_back("pause " + std::to_string(on)); }
    void stopRecordingRequest() override { mRequests.push_back("stop"); }
    void getStateRequest() override { mRequests.push_back("state"); }

    std::vector<std::string> mRequests;
};

void NotingRecorder::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, RecorderRMI::getStaticTypeInfo()->mXmlName);
}

std::vector<std::string> namesOf(std::vector<sl::MethodInfo const*> const& methods)
{
    std::vector<std::string> names;
    for (sl::MethodInfo const* method : methods)
        names.push_back(method->mName);
    return names;
}

std::string argumentTypes(sl::MethodInfo const& method)
{
    std::string text;
    for (sl::TypeInfo const* argument : method.mSignature->mArguments)
        text += (text.empty() ? "" : ",") + argument->mXmlName;
    return text;
}

TEST(RecorderRMI, TheTypeDescriptionListsMethodsMembersAndConstants)
{
    sl::TypeInfo const* type = RecorderRMI::getStaticTypeInfo();
    EXPECT_EQ(type->mTypeName, "RecorderRMI");
    EXPECT_EQ(type->mXmlName, "Recorder");
    EXPECT_EQ(type->mBaseClass, sl::IExternizable::getStaticTypeInfo());
    EXPECT_EQ(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), uint64_t(sl::IS_INTERFACE));
    EXPECT_NE(type->GetAnnotation(sl::TypeInfo::cDeclarationPath).find("recording/RecorderRMI"), std::string::npos);

    struct Row {
        char const* name;
        int modifier;
        char const* arguments;
    };
    Row const rows[] = {
        { "startRecordingRequest", sl::HOME_CHANNEL, "xs:string,xs:string,xs:int,xs:boolean" },
        { "pauseRequest", sl::HOME_CHANNEL, "xs:boolean" },
        { "stopRecordingRequest", sl::HOME_CHANNEL, "" },
        { "getStateRequest", sl::HOME_CHANNEL, "" },
        { "onStateEvent", sl::ALL_SUBSCRIBERS, "xs:int,xs:string,xs:long,xs:int" },
    };
    ASSERT_EQ(type->mMethods.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        sl::MethodInfo const& method = *type->mMethods[i];
        EXPECT_EQ(method.mName, rows[i].name);
        EXPECT_EQ(method.mAttributes, rows[i].modifier) << rows[i].name;
        EXPECT_EQ(argumentTypes(method), rows[i].arguments) << rows[i].name;
        EXPECT_EQ(method.mSignature->mResult->mXmlName, "xs:void") << rows[i].name;
    }

    std::vector<std::string> members;
    for (sl::PropertyInfo const* property : type->mProperties)
        members.push_back(property->mName);
    EXPECT_EQ(members,
        std::vector<std::string>(
            { "mDataStreamRefs", "mMetaStreamRefs", "mRecState", "mMoviePath", "mRecordingStreamProperties",
                "cKeyFrame", "cPause", "cDefaultDesktopStream", "cDefaultMouseStream", "cKeyFrameDataTypeName",
                "cPauseDataTypeName", "cStreamDataTypeName", "STOPPED", "PREPARED", "RECORDING", "PAUSING" }));
    EXPECT_EQ(type->mPropertiesByName.at("mDataStreamRefs")->mType->mXmlName, "sl:dict[xs:string,WeakReference]");
    EXPECT_EQ(type->mPropertiesByName.at("mRecState")->mType->mXmlName, "xs:int");

    // The plain type's factory makes an object whose requests do nothing.
    SmartPtr<sl::ISerializable> made(type->Create("rec", sl::IS_SERVER, false, sl::LifeCycleCfg()));
    auto* recorder = dynamic_cast<RecorderRMI*>(made.get());
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->getTypeInfo(), type);
    recorder->startRecordingRequest("m", "p", 1, false);
    EXPECT_EQ(recorder->mRecState, RecorderRMI::STOPPED);
}

TEST(RecorderRMI, TheRecordsAreValuesWithTheirMembers)
{
    struct Row {
        sl::TypeInfo const* type;
        char const* name;
        std::vector<std::string> members;
    };
    Row const rows[] = {
        { RecorderRMI::KeyFrameData::getStaticTypeInfo(), "KeyFrameData", { "mTimeMs:xs:int", "mStreamPos:xs:int" } },
        { RecorderRMI::PauseData::getStaticTypeInfo(), "PauseData", { "mTimeMs:xs:int", "mOnOff:xs:boolean" } },
        { RecorderRMI::StreamData::getStaticTypeInfo(), "StreamData", { "mSlot:xs:string", "mUrpPath:xs:string" } },
    };
    for (Row const& row : rows) {
        EXPECT_EQ(row.type->mTypeName, row.name);
        EXPECT_EQ(row.type->mBaseClass, sl::IProperty::getStaticTypeInfo()) << row.name;
        EXPECT_EQ(row.type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64u) << row.name;
        EXPECT_NE(row.type->mCreateFunction, nullptr) << row.name;
        std::vector<std::string> members;
        for (sl::PropertyInfo const* property : row.type->mProperties)
            members.push_back(property->mName + ":" + property->mType->mXmlName);
        EXPECT_EQ(members, row.members) << row.name;
    }
    EXPECT_EQ(RecorderRMI::cKeyFrameDataTypeName, rows[0].type->mTypeName);
    EXPECT_EQ(RecorderRMI::cPauseDataTypeName, rows[1].type->mTypeName);
    EXPECT_EQ(RecorderRMI::cStreamDataTypeName, rows[2].type->mTypeName);
}

TEST(RecorderRMI, EachKindOfStreamIsRecordedInItsStates)
{
    struct Row {
        RecorderRMI::RecState state;
        bool meta;
        bool data;
    };
    Row const rows[] = {
        { RecorderRMI::STOPPED, false, false },
        { RecorderRMI::PREPARED, true, false },
        { RecorderRMI::RECORDING, true, true },
        { RecorderRMI::PAUSING, true, false },
    };
    SmartPtr<RecorderRMI> recorder(new RecorderRMI());
    for (Row const& row : rows) {
        recorder->setRecordingState(row.state, "m.swf", hx::NoError);
        EXPECT_EQ(recorder->shouldRecord(RecorderRMI::META_DATA), row.meta) << row.state;
        EXPECT_EQ(recorder->shouldRecord(RecorderRMI::STREAM_DATA), row.data) << row.state;
    }
}

// The duration counts the RECORDING periods that have ended; the one in progress began at
// mRecordingSinceMs, set back here instead of waiting.
TEST(RecorderRMI, TheDurationCountsClosedRecordingPeriods)
{
    SmartPtr<RecorderRMI> recorder(new RecorderRMI());
    recorder->onStateEvent(RecorderRMI::PREPARED, "m.swf", 777, hx::NoError);
    EXPECT_EQ(recorder->mDurationMs, 0u);
    recorder->onStateEvent(RecorderRMI::RECORDING, "m.swf", 12345, hx::NoError);
    EXPECT_NE(recorder->mRecordingSinceMs, 0u);
    EXPECT_EQ(recorder->mDurationMs, 0u) << "the sender's duration is not used";

    uint64_t const before = hx::time::time_ms();
    recorder->mRecordingSinceMs = before - 500;
    recorder->onStateEvent(RecorderRMI::PAUSING, "m.swf", 0, hx::NoError);
    uint64_t const after = hx::time::time_ms();
    EXPECT_GE(recorder->mDurationMs, 500u);
    EXPECT_LE(recorder->mDurationMs, 500u + (after - before));
    EXPECT_EQ(recorder->mRecordingSinceMs, 0u);

    // An unchanged state updates path and error only.
    uint64_t const paused = recorder->mDurationMs;
    recorder->onStateEvent(RecorderRMI::PAUSING, "other.swf", 0, hx::sl_WrongState);
    EXPECT_EQ(recorder->mMoviePath, "other.swf");
    EXPECT_EQ(recorder->mLastError, hx::sl_WrongState);
    EXPECT_EQ(recorder->mDurationMs, paused);

    recorder->onStateEvent(RecorderRMI::STOPPED, "other.swf", 0, hx::NoError);
    EXPECT_EQ(recorder->mDurationMs, paused) << "a stop keeps the duration";
    EXPECT_EQ(recorder->mLastError, hx::NoError);
    recorder->onStateEvent(RecorderRMI::PREPARED, "next.swf", 0, hx::NoError);
    EXPECT_EQ(recorder->mDurationMs, 0u) << "a new start resets it";
}

// Observers hear each change of state once; a report of the same state is no change.
TEST(RecorderRMI, OnlyAChangeOfStateNotifiesObservers)
{
    hx::test::Worker worker("recorder observers");
    SmartPtr<RecorderRMI> recorder(new RecorderRMI());
    int changes = 0;
    struct Counter : public hx::delegate::CallBack {
        explicit Counter(int& count)
            : mCount(count)
        {
        }
        ~Counter() override { disconnect_all(); }
        void changed() { ++mCount; }
        int& mCount;
    } counter(changes);
    recorder->changeSignal().connect(&counter, &Counter::changed, SmartPtr<hx::threading::ThreadInfo>());

    struct Row {
        RecorderRMI::RecState state;
        int changes;
    };
    Row const rows[] = {
        { RecorderRMI::PREPARED, 1 },
        { RecorderRMI::PREPARED, 1 },
        { RecorderRMI::RECORDING, 2 },
        { RecorderRMI::PAUSING, 3 },
        { RecorderRMI::PAUSING, 3 },
        { RecorderRMI::STOPPED, 4 },
    };
    for (Row const& row : rows) {
        hx::test::runOn(worker, [&] { recorder->setRecordingState(row.state, "m.swf", hx::NoError); });
        // The notification was posted behind the call: this runs after it.
        hx::test::runOn(worker, [] {});
        EXPECT_EQ(changes, row.changes) << row.state;
    }
}

TEST(RecorderRMI, ReferencesAreSetReplacedAndRemovedByName)
{
    RecorderRMI::StreamRefs refs;
    RecorderRMI::Reference desktop(new sl::presentation::WeakReferenceData());
    RecorderRMI::Reference other(new sl::presentation::WeakReferenceData());

    EXPECT_EQ(RecorderRMI::setReference(refs, "DefaultMouse", {}), RecorderRMI::Reference());
    EXPECT_EQ(refs.count("DefaultMouse"), 0u) << "an empty reference leaves no entry";
    EXPECT_EQ(RecorderRMI::setReference(refs, "DefaultDesktop", desktop), RecorderRMI::Reference());
    EXPECT_EQ(RecorderRMI::getReference(refs, "DefaultDesktop"), desktop);
    EXPECT_EQ(RecorderRMI::setReference(refs, "DefaultDesktop", other), desktop);
    EXPECT_EQ(RecorderRMI::getReference(refs, "DefaultDesktop"), other);
    EXPECT_EQ(RecorderRMI::setReference(refs, "DefaultDesktop", {}), other);
    EXPECT_TRUE(refs.empty());
    EXPECT_EQ(RecorderRMI::getReference(refs, "DefaultDesktop"), RecorderRMI::Reference());
    EXPECT_TRUE(refs.empty()) << "reading creates nothing";

    // The source events store the reference and the error of their kind.
    SmartPtr<RecorderRMI> recorder(new RecorderRMI());
    recorder->onStreamDataSourceEvent("DefaultDesktop", desktop, {}, hx::sl_UnknownMethod);
    recorder->onMetaDataSourceEvent("cControlSlot", other, {}, hx::NoError);
    EXPECT_EQ(RecorderRMI::getReference(recorder->mDataStreamRefs, "DefaultDesktop"), desktop);
    EXPECT_EQ(RecorderRMI::getReference(recorder->mMetaStreamRefs, "cControlSlot"), other);
    EXPECT_EQ(recorder->mStreamDataSourceError, hx::sl_UnknownMethod);
    EXPECT_EQ(recorder->mMetaDataSourceError, hx::NoError);
    recorder->onStreamDataSourceEvent("DefaultDesktop", {}, {}, hx::NoError);
    EXPECT_TRUE(recorder->mDataStreamRefs.empty());
    EXPECT_EQ(recorder->mStreamDataSourceError, hx::NoError);
}

// A record read back from the slot the control object holds: it is written alone, as a string slot.
template <class Record> Record readSlot(service::messaging::SharedPropertyRMI const& control, std::string const& slot)
{
    hx::mem::MemoryAtomList text;
    hx::mem::MemoryAtomList binary;
    EXPECT_EQ(control.getSlot(slot, text, binary), DataFormat::STRING) << slot;
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
    sl::XmlMessage* message = context->PushDeserializingMessage(text, binary, repository);
    EXPECT_EQ(message->ReadTypeName(), Record::getStaticTypeInfo()->mXmlName);
    Record record;
    EXPECT_EQ(record.rawDeserialize(*message), &record);
    context->PopDeserializingMessage();
    return record;
}

TEST(RecorderRMI, TheRecordsAreWrittenIntoTheControlObject)
{
    SmartPtr<RecorderRMI> recorder(new RecorderRMI());
    recorder->setRootObject(new RecorderControlObject());
    service::messaging::SharedPropertyRMI& control = *recorder->mRecordingStreamProperties;

    RecorderRMI::KeyFrameData key;
    key.mTimeMs = 1500;
    key.mStreamPos = 512001;
    RecorderRMI::PauseData pause;
    pause.mTimeMs = 1501;
    pause.mOnOff = true;
    RecorderRMI::StreamData stream;
    stream.mSlot = RecorderRMI::cDefaultDesktopStream;
    stream.mUrpPath = "host/desk";
    control.setSlot(RecorderRMI::cKeyFrame, DataFormat::STRING, &key);
    control.setSlot(RecorderRMI::cPause, DataFormat::STRING, &pause);
    control.setSlot(stream.mSlot, DataFormat::STRING, &stream);

    RecorderRMI::KeyFrameData const keyRead = readSlot<RecorderRMI::KeyFrameData>(control, "cKeyFrame");
    EXPECT_EQ(keyRead.mTimeMs, 1500u);
    EXPECT_EQ(keyRead.mStreamPos, 512001u);
    RecorderRMI::PauseData const pauseRead = readSlot<RecorderRMI::PauseData>(control, "cPause");
    EXPECT_EQ(pauseRead.mTimeMs, 1501u);
    EXPECT_TRUE(pauseRead.mOnOff);
    RecorderRMI::StreamData const streamRead = readSlot<RecorderRMI::StreamData>(control, "DefaultDesktop");
    EXPECT_EQ(streamRead.mSlot, "DefaultDesktop");
    EXPECT_EQ(streamRead.mUrpPath, "host/desk");
}

SmartPtr<sl::TypeRepository> recorderTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    service::messaging::SharedPropertyServer::configureTypeRepository(*types);
    types->SetType(RecorderRMI::getStaticTypeInfo());
    return types;
}

// The recorder and its control object in one server; a peer's server joined in process, with
// replicas of both.
class RecorderFromAPeer : public ::testing::Test {
protected:
    RecorderFromAPeer()
    {
        mRecorder = new NotingRecorder();
        mRecorder->configure("Recorder", sl::IS_SERVER, false, 0, 0);
        mControl = new RecorderControlObject();
        mControl->setUrpPath("control");
        mRecorder->setRootObject(mControl.get());
        EXPECT_TRUE(mHomeServer->assignObject(mRecorder.get()));
        EXPECT_TRUE(mHomeServer->assignObject(mControl.get()));
        mControl->setSlot("DefaultDesktop", std::string("host/desk"));
        mRecorder->startRecordingRequest("/tmp/m", "/tmp/player.swf", 512000, true);
        mRecorder->mRequests.clear();

        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mPeerServer.get());
        // The recorder's state names the control object: its replica is there first.
        mControlReplica = new SharedPropertyClientProxy(mControl->getInstanceName(), true, 0);
        mControlReplica->configure(mControl->getInstanceName(), sl::IS_CLIENT, false, 0, 0);
        EXPECT_TRUE(mPeerServer->assignObject(mControlReplica.get()));
        EXPECT_EQ(mControlReplica->subscribe(mHomeServer->connectorId(), sl::LifeCycleCfg()), hx::NoError);
        mReplica = new RecorderRMI();
        mReplica->configure("Recorder", sl::IS_CLIENT, false, 0, 0);
        EXPECT_TRUE(mPeerServer->assignObject(mReplica.get()));
        EXPECT_EQ(mReplica->subscribe(mHomeServer->connectorId(), sl::LifeCycleCfg()), hx::NoError);
    }

    sl::RPC_Server::Holder mHomeServer { "home", recorderTypes(), false, false,
        { sl::ConnectorBehaviour(1), "RPC_Server", {} } };
    sl::RPC_Server::Holder mPeerServer { "peer", recorderTypes(), false, false,
        { sl::ConnectorBehaviour(1), "RPC_Server", {} } };
    SmartPtr<NotingRecorder> mRecorder;
    SmartPtr<RecorderControlObject> mControl;
    SmartPtr<RecorderRMI> mReplica;
    SmartPtr<SharedPropertyClientProxy> mControlReplica;
};

TEST_F(RecorderFromAPeer, APeerReadsTheState)
{
    ASSERT_TRUE(mReplica->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED);
    EXPECT_EQ(mReplica->mRecState, RecorderRMI::PREPARED);
    EXPECT_EQ(mReplica->mMoviePath, "/tmp/m");
    ASSERT_TRUE(mControlReplica->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED);
    EXPECT_EQ(mControlReplica->getSlotAsString("DefaultDesktop"), "host/desk");
}

// A peer could otherwise start a recording with paths of its choosing, or drive the states.
TEST_F(RecorderFromAPeer, ThePeersRequestsAreRefusedAndChangeNothing)
{
    struct Row {
        char const* name;
        std::function<void(RecorderRMI&)> send;
    };
    Row const rows[] = {
        { "startRecordingRequest",
            [](RecorderRMI& r) {
                r.remoteInvoke(sl::AddressLabel(), &RecorderRMI::startRecordingRequest, std::string("/etc/x"),
                    std::string("/etc/shadow"), 0u, false);
            } },
        { "pauseRequest",
            [](RecorderRMI& r) { r.remoteInvoke(sl::AddressLabel(), &RecorderRMI::pauseRequest, false); } },
        { "stopRecordingRequest",
            [](RecorderRMI& r) { r.remoteInvoke(sl::AddressLabel(), &RecorderRMI::stopRecordingRequest); } },
        { "getStateRequest",
            [](RecorderRMI& r) { r.remoteInvoke(sl::AddressLabel(), &RecorderRMI::getStateRequest); } },
    };
    hx::test::LogCapture capture;
    for (Row const& row : rows) {
        mReplica->mLastError = hx::NoError;
        std::string const log = hx::test::LogCapture::loggedBy([&] { row.send(*mReplica); });
        EXPECT_NE(log.find(std::string("'") + row.name + "' of the recorder"), std::string::npos) << log;
        EXPECT_TRUE(mRecorder->mRequests.empty()) << row.name;
        EXPECT_EQ(mRecorder->mRecState, RecorderRMI::PREPARED) << row.name;
        EXPECT_EQ(mRecorder->mMoviePath, "/tmp/m") << row.name;
        // The answer carries the unchanged state.
        EXPECT_EQ(mReplica->mLastError, hx::sl_ConnectionRefused) << row.name;
        EXPECT_EQ(mReplica->mRecState, RecorderRMI::PREPARED) << row.name;
    }

    // A state event goes only from the home to its subscribers.
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        mReplica->remoteInvoke(sl::AddressLabel(mHomeServer->connectorId()), &RecorderRMI::onStateEvent,
            RecorderRMI::RECORDING, std::string("/etc/y"), 0ul, hx::NoError);
    });
    EXPECT_NE(log.find("refused 'onStateEvent'"), std::string::npos) << log;
    EXPECT_EQ(mRecorder->mRecState, RecorderRMI::PREPARED);
    EXPECT_EQ(mRecorder->mMoviePath, "/tmp/m");

    // The same requests made in this process reach the recorder.
    bool on = true;
    ASSERT_EQ(mRecorder->rawInvokeWith("pauseRequest", on), hx::NoError);
    ASSERT_EQ(mRecorder->rawInvokeWith("stopRecordingRequest"), hx::NoError);
    EXPECT_EQ(mRecorder->mRequests, std::vector<std::string>({ "pause 1", "stop" }));
}

// What enters the control object enters the movie; a peer that owned its lifetime could end the
// recorder's own subscription by leaving.
TEST_F(RecorderFromAPeer, ThePeersControlObjectChangesAreRefused)
{
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        mControlReplica->setSlot("cKeyFrame", std::string("forged"));
        mControlReplica->removeSlot("DefaultDesktop");
        mControlReplica->remoteInvoke(sl::AddressLabel(), &service::messaging::SharedPropertyRMI::ClearRequest);
        mControlReplica->remoteInvoke(
            sl::AddressLabel(), &service::messaging::SharedPropertyRMI::configureLifeTimeRequest, false);
    });
    for (char const* what : { "a slot change of", "a clear of", "a lifetime change of" })
        EXPECT_NE(log.find(what + std::string(" the recorder's control object")), std::string::npos) << what;
    EXPECT_FALSE(mControl->hasSlot("cKeyFrame"));
    EXPECT_EQ(mControl->getSlotAsString("DefaultDesktop"), "host/desk");
    EXPECT_TRUE(mControl->isStayingAliveAfterDisconnect());
    EXPECT_EQ(mControl->lifeTimeOwnerChannel(), -2);

    // The recorder's own changes go on.
    mControl->setSlot("cKeyFrame", std::string("1"));
    EXPECT_EQ(mControl->getSlotAsString("cKeyFrame"), "1");
    EXPECT_EQ(mControlReplica->getSlotAsString("cKeyFrame"), "1");
}

} // namespace recorder_rmi_test
