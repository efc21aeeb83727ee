// Recordable stream sources on servers without a working thread, where the subscription requests
// run on the calling thread: the mix-in over a plain remote object, over a persistable one and over
// a parent that says itself whether it serves; a class that overrides start and stop; a replica
// losing its home; and the helper type through which a recorder finds the interface of any object.
// A probe connector joined to the object's server plays the recorder's channel. Posting from other
// threads is in threading/RecordingStreamSourceThreadsTest.cpp.
#include "RecordingStreamSourceTestClasses.h"

#include "hx_test/ConnectorProbe.h"

#include "Reflection.h"
#include "presentation/IPersistable.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "recording/sources/RecordingStreamSourceLCI.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace stream_source_test {

using service::recording::RecordingStreamSourceBase;
using service::recording::RecordingStreamSourceHelperRMI;
using service::recording::RecordingStreamSourceLCI;

// Overrides start and stop, as a source that must prepare its stream would.
class CountingSource : public Source {
    SL_REMOTE_REFLECTION(CountingSource, Source)

public:
    // The count rises before the call goes on to Source, and the forwarding is needed: without it
    // the channel would never be recording, and the isRecording() checks after pause() would fail.
    void start(int channel) override
    {
        ++mStarts;
        Source::start(channel);
    }
    void stop(int channel) override
    {
        ++mStops;
        Source::stop(channel);
    }

    int mStarts = 0;
    int mStops = 0;
};

// Registers nothing itself. The lookup test still expects find() to reach this class's interface,
// through what its parent type Source registers.
void CountingSource::reflectionSetup(sl::TypeInfo*)
{
}

// A source whose class does not register the local method.
class Unregistered : public RecordingStreamSourceBase<sl::IExternizable> {
    SL_REMOTE_REFLECTION(Unregistered, sl::IExternizable)
};

// With nothing registered here and sl::IExternizable as the parent, find() must answer
// sl_UnknownMethod for this class, although it has the interface.
void Unregistered::reflectionSetup(sl::TypeInfo*)
{
}

class PersistentSource : public RecordingStreamSourceBase<sl::IPersistable> {
    SL_REMOTE_REFLECTION(PersistentSource, sl::IPersistable)

public:
    PersistentSource() = default;
    // The name goes through the mix-in's constructor to the parent; a test reads it back with
    // getInstanceName().
    explicit PersistentSource(std::string const& name)
        : RecordingStreamSourceBase(name)
    {
    }
    // The tests here never read a configuration, so an empty pointer is enough.
    SmartPtr<sl::ObjectCfg> getConfiguration() const override { return {}; }
};

void PersistentSource::reflectionSetup(sl::TypeInfo* type)
{
    // find() depends on this entry: without it the lookup would end as it does for Unregistered.
    // The PRIVATE attribute is the same one the helper type's method is checked for.
    SL_METHOD(type, PersistentSource, getRecordingStreamSourceLCI, sl::PRIVATE);
}

// A parent that answers itself whether it serves its data, whatever its work behaviour says.
class SelfServing : public sl::IExternizable {
    SL_REMOTE_REFLECTION(SelfServing, sl::IExternizable)

public:
    // isStreamAvailable() of the mix-in over this class must follow this answer; the test sets the
    // work behaviour to the opposite to tell the two apart.
    bool isServer() const { return mServes; }
    bool mServes = false;
};

void SelfServing::reflectionSetup(sl::TypeInfo*)
{
}

class SelfServingSource : public RecordingStreamSourceBase<SelfServing> {
    SL_REMOTE_REFLECTION(SelfServingSource, SelfServing)
};

void SelfServingSource::reflectionSetup(sl::TypeInfo*)
{
}

// Wakes a waiting test at each change of an object's subscription state.
class StateWatch : public hx::delegate::CallBack {
public:
    // Keeps only a reference, so the object must outlive the watch.
    explicit StateWatch(sl::IExternizable& object)
        : mObject(object)
    {
        object.mSubscribtionChangedEvent.connect(this, &StateWatch::changed);
    }
    // Disconnects here because the base class's destructor runs only after the mutex and the
    // condition variable are gone; a change arriving in between would use destroyed members.
    ~StateWatch() override { disconnect_all(); }

    // Compares the whole state, not single bits: waiting for SYNCHRONIZED | ROOT does not end at
    // SYNCHRONIZED alone. A state already reached returns true at once, since the predicate is
    // tested before any sleep; false means cBound ran out first.
    bool reaches(uint32_t state)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, cBound, [&] { return mObject.mSubscribtionState.load() == state; });
    }

private:
    void changed(sl::IExternizable*)
    {
        // Nothing is written under the lock, yet it is needed: without it the notification could
        // fall between the waiter's look at the state and its going to sleep, and be lost.
        std::lock_guard lock(mMutex);
        mChanged.notify_all();
    }

    sl::IExternizable& mObject;
    std::mutex mMutex;
    std::condition_variable mChanged;
};

// One server holding the source, a probe channel on it playing the recorder's connector.
class OneServer : public ::testing::Test {
protected:
    OneServer()
        : mServer("stream source", false, false)
    {
        sl::SourceSinkConnector::connect(*mServer.get(), mProbe);
    }
    // Leaves the server while both ends still exist; the members are destroyed only after this
    // body.
    ~OneServer() override { sl::SourceSinkConnector::disconnect(*mServer.get(), mProbe); }

    // The probe's connector id serves as the channel number in every call to a source.
    int channel() const { return mProbe.connectorId(); }

    sl::RPC_Server::Holder mServer;
    hx::test::ConnectorProbe mProbe { sl::ConnectorBehaviour(4) };
};

TEST_F(OneServer, PauseOnIsStopAndPauseOffIsStartThroughTheVirtualSlots)
{
    SmartPtr<CountingSource> counting = placed(mServer.get(), new CountingSource(), "counting");
    SmartPtr<Source> plain = placed(mServer.get(), new Source(), "plain");
    struct Row {
        Source* source;
        CountingSource* counting;
    };
    // The same calls run on a class that overrides start and stop and on one that does not; the
    // null in the second row skips the counter checks.
    for (Row row : { Row { counting.get(), counting.get() }, Row { plain.get(), nullptr } }) {
        SCOPED_TRACE(row.source->getInstanceName());
        // Calls go through the interface, so pause() can reach the counters only by virtual
        // dispatch. Counts of 1 and 1 show that pause(false) ran the overridden start once and
        // pause(true) the overridden stop once.
        RecordingStreamSourceLCI& lci = *row.source;
        lci.pause(channel(), false);
        EXPECT_TRUE(lci.isRecording(channel()));
        lci.pause(channel(), true);
        EXPECT_FALSE(lci.isRecording(channel()));
        // One stop leaves one end for the channel, with sl_StopRecording as its reason.
        EXPECT_EQ(row.source->endsOf(channel(), 1), (std::vector<Source::End> { { channel(), hx::sl_StopRecording } }));
        if (row.counting) {
            EXPECT_EQ(row.counting->mStarts, 1);
            EXPECT_EQ(row.counting->mStops, 1);
        }
    }
}

TEST_F(OneServer, TheHomeOffersAStreamWhateverItsSubscriptionState)
{
    SmartPtr<Source> home = placed(mServer.get(), new Source(), "home");
    home->setWorkBehaviour(sl::IS_SERVER);
    for (uint32_t state : { uint32_t(sl::IExternizable::UNSUBSCRIBED), uint32_t(sl::IExternizable::SUBSCRIBING),
             uint32_t(sl::IExternizable::SYNCHRONIZED | sl::IExternizable::ROOT) }) {
        // Writes the state directly, with no subscription behind it. Even UNSUBSCRIBED must give
        // true, because the object is IS_SERVER.
        home->mSubscribtionState = state;
        EXPECT_TRUE(home->isStreamAvailable()) << state;
    }
}

// A replica's subscription that is requested but not yet answered offers a stream already.
TEST_F(OneServer, AReplicaWaitingForItsHomeOffersAStream)
{
    SmartPtr<Source> replica(new Source());
    replica->configure("replica", sl::IS_CLIENT, false, 0, 0);
    ASSERT_TRUE(mServer->assignObject(replica.get()));
    EXPECT_FALSE(replica->isStreamAvailable());
    ASSERT_EQ(replica->subscribe(channel(), sl::LifeCycleCfg()), hx::NoError);
    // Secures the premise: had the state already moved on from SUBSCRIBING, the next check would
    // pass without testing the waiting replica. Only the one bit is tested, so others may be set
    // beside it.
    ASSERT_NE(replica->mSubscribtionState.load() & sl::IExternizable::SUBSCRIBING, 0u);
    EXPECT_TRUE(replica->isStreamAvailable());
}

TEST(StreamSource, AParentThatSaysWhetherItServesDecides)
{
    for (bool serves : { true, false }) {
        SmartPtr<SelfServingSource> source(new SelfServingSource());
        // The work behaviour contradicts the parent's answer on purpose: serves = true goes with
        // IS_CLIENT and must give true, serves = false goes with IS_SERVER and must give false.
        // Code that looked at the work behaviour would fail both rounds.
        source->setWorkBehaviour(serves ? sl::IS_CLIENT : sl::IS_SERVER);
        source->mServes = serves;
        EXPECT_EQ(source->isStreamAvailable(), serves);
    }
}

// A home and a replica of it in two servers joined in process.
class HomeAndReplica : public ::testing::Test {
protected:
    HomeAndReplica()
        : mHomeServer("stream home", false, false)
        , mReplicaServer("stream replica", false, false)
    {
        join();
        mHome = placed(mHomeServer.get(), new Source(), "source");
        mHome->setWorkBehaviour(sl::IS_SERVER);
        // Carries the same name as the home but lives in the other server. It is not subscribed
        // here, so each test sees the state before the first request.
        mReplica = SmartPtr<Source>(new Source());
        mReplica->configure("source", sl::IS_CLIENT, false, 0, 0);
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(mReplicaServer->assignObject(mReplica.get()));
    }

    void join() { sl::SourceSinkConnector::connect(*mHomeServer.get(), *mReplicaServer.get()); }
    // The request is addressed to the home's server by that server's connector id.
    hx::ErrorID subscribe() { return mReplica->subscribe(mHomeServer->connectorId(), sl::LifeCycleCfg()); }

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mReplicaServer;
    SmartPtr<Source> mHome;
    SmartPtr<Source> mReplica;
};

TEST_F(HomeAndReplica, AReplicaThatLostItsHomeOffersNoStreamUntilItSubscribesAgain)
{
    // Complete state values, as reaches() tests for equality. ROOT belongs to both: it stays set
    // when the home is lost.
    uint32_t const live = sl::IExternizable::SYNCHRONIZED | sl::IExternizable::ROOT;
    uint32_t const lost = sl::IExternizable::UNSUBSCRIBED | sl::IExternizable::ROOT;
    StateWatch watch(*mReplica);
    EXPECT_FALSE(mReplica->isStreamAvailable());
    ASSERT_EQ(subscribe(), hx::NoError);
    ASSERT_TRUE(watch.reaches(live));
    EXPECT_TRUE(mReplica->isStreamAvailable());

    sl::SourceSinkConnector::disconnect(*mHomeServer.get(), *mReplicaServer.get());
    ASSERT_TRUE(watch.reaches(lost));
    EXPECT_FALSE(mReplica->isStreamAvailable());
    // The loss concerns the replica alone; the home goes on offering its stream with no connection
    // at all.
    EXPECT_TRUE(mHome->isStreamAvailable());

    // Joining the servers again does not renew the subscription: the replica offers nothing until
    // subscribe() is called and answered.
    join();
    EXPECT_FALSE(mReplica->isStreamAvailable());
    ASSERT_EQ(subscribe(), hx::NoError);
    ASSERT_TRUE(watch.reaches(live));
    EXPECT_TRUE(mReplica->isStreamAvailable());
}

TEST(StreamSource, EveryConstructorMarksTheObjectAndForwardsToTheParent)
{
    SmartPtr<Source> plain(new Source());
    SmartPtr<PersistentSource> unnamed(new PersistentSource());
    SmartPtr<PersistentSource> named(new PersistentSource("recorder control"));
    // The casts give the list one element type; the three pointers have different classes
    // otherwise.
    for (sl::IExternizable* object : { static_cast<sl::IExternizable*>(plain.get()),
             static_cast<sl::IExternizable*>(unnamed.get()), static_cast<sl::IExternizable*>(named.get()) })
        EXPECT_NE(object->getLifeCycleState() & 64u, 0u) << object->getInstanceName();
    // The control: the same parent class without the mix-in has bit 64 clear, so the bit set above
    // comes from the mix-in's constructors.
    SmartPtr<SelfServing> bare(new SelfServing());
    EXPECT_EQ(bare->getLifeCycleState() & 64u, 0u);
    EXPECT_EQ(named->getInstanceName(), "recorder control");
    // An object made without a name still gets one that is not empty.
    EXPECT_NE(unnamed->getInstanceName(), "");
    EXPECT_NE(unnamed->getInstanceName(), "recorder control");
}

TEST(StreamSource, TheLocalMethodFindsTheInterfaceOnlyWhereItIsRegistered)
{
    SmartPtr<Source> plain(new Source());
    SmartPtr<CountingSource> inherited(new CountingSource());
    SmartPtr<PersistentSource> persistent(new PersistentSource("persistent"));
    SmartPtr<Unregistered> unregistered(new Unregistered());
    SmartPtr<Source> other(new Source());
    // The address of an unrelated source, put into the result before each lookup. A failed find()
    // that wrote null or anything else would show, which a null start value could not reveal.
    RecordingStreamSourceLCI* const before = other.get();

    struct Row {
        sl::IExternizable* object;
        RecordingStreamSourceLCI* interface; // null: not registered
    };
    // Each object pointer converts to two different base classes. find() is given only the
    // sl::IExternizable side and must come back with the same address as the direct conversion to
    // the interface.
    for (Row row : { Row { plain.get(), plain.get() }, Row { inherited.get(), inherited.get() },
             Row { persistent.get(), persistent.get() }, Row { unregistered.get(), nullptr } }) {
        RecordingStreamSourceLCI* found = before;
        hx::ErrorID const result = RecordingStreamSourceHelperRMI::find(*row.object, found);
        if (row.interface) {
            EXPECT_EQ(result, hx::NoError);
            EXPECT_EQ(found, row.interface);
        } else {
            EXPECT_EQ(result, hx::sl_UnknownMethod);
            EXPECT_EQ(found, before);
        }
    }
}

TEST(StreamSource, TheHelperTypeNamesThePrivateMethodAndMakesNothing)
{
    sl::TypeInfo const* type = RecordingStreamSourceHelperRMI::getStaticTypeInfo();
    EXPECT_EQ(type->mTypeName, "RecordingStreamSourceHelperRMI");
    // A remote type's wire name loses its role suffix.
    EXPECT_EQ(type->mXmlName, "RecordingStreamSourceHelper");
    EXPECT_EQ(type->mBaseClass, sl::IExternizable::getStaticTypeInfo());
    EXPECT_NE(type->GetAnnotation(sl::TypeInfo::cDeclarationPath).find("recording/sources/RecordingStreamSourceLCI.h"),
        std::string::npos);
    // ASSERT, since front() on an empty list would be undefined behaviour.
    ASSERT_EQ(type->mMethods.size(), 1u);
    sl::MethodInfo const* method = type->mMethods.front();
    EXPECT_EQ(method->mName, "getRecordingStreamSourceLCI");
    EXPECT_EQ(RecordingStreamSourceHelperRMI::methodName(), method->mName);
    EXPECT_EQ(method->mAttributes, sl::PRIVATE);
    EXPECT_EQ(method->mSignature->mResult->mXmlName, "xs:void");
    ASSERT_EQ(method->mSignature->mArguments.size(), 1u);
    sl::TypeInfo const* argument = method->mSignature->mArguments.front();
    // A pointer to a pointer: the method returns void and hands the interface over by writing into
    // the caller's variable.
    EXPECT_TRUE(argument->hasTrait(sl::TypeInfo::IS_POINTER));
    ASSERT_EQ(argument->mNestedTypes.size(), 1u);
    EXPECT_TRUE(argument->mNestedTypes.front()->hasTrait(sl::TypeInfo::IS_POINTER));

    ASSERT_NE(type->mCreateFunction, nullptr);
    // The factory exists but returns null, so no helper object ever comes of it.
    EXPECT_EQ(type->Create("helper", sl::IS_SYSTEM, false, sl::LifeCycleCfg()), nullptr);
    // A repository takes only types with a factory: this one is known, and creates nothing.
    SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
    repository->SetType(type);
    // The type is found by its wire name, without the suffix, while Create() below is given the
    // full type name.
    EXPECT_EQ(repository->GetType("RecordingStreamSourceHelper", sl::IS_SYSTEM), type);
    EXPECT_EQ(repository->Create("RecordingStreamSourceHelperRMI", sl::IS_SYSTEM, "helper", false, sl::LifeCycleCfg()),
        nullptr);
}

} // namespace stream_source_test
