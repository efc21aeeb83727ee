// The shared-property object between RPC servers joined in process: a home, a relaying proxy in
// the middle and two clients of it, "left" and "right". No object has a working thread and the
// clients send every change at once (sync period 0), so each call has run through all servers when
// it returns. The timer-driven batching runs in the threading tests.
#include "SharedPropertyTestClasses.h"

#include "hx_test/LogCapture.h"

#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "presentation/LocalMessage.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shared_property_test {

using hx::test::LogCapture;
using service::messaging::SharedPropertyClientProxy;
using Strings = std::vector<std::string>;

namespace {

// Compared for equality and not as a mask, so a replica with any further state bit set does not
// pass as synchronised.
constexpr uint32_t cSynchronized = sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED;
// The two spaces before transactionId belong to the logged text. The tests search for it
// literally, so the constant has to keep them, or checks that the message is absent would pass
// without meaning anything.
char const cUnregistered[] = "received an unregistered  transactionId: ";
char const cPath[] = "Settings";

// Makes a replica in the given server and subscribes it over homeChannel, the connector of the
// next server towards the home. Configuring and assigning have to come before the subscription.
// Since everything runs in process, the state is expected to be final when subscribe returns, with
// no waiting. The checks are EXPECT ones because an ASSERT cannot leave a function that returns a
// value.
SmartPtr<SharedPropertyClientProxy> replica(sl::RPC_Server* server, sl::BehaviourTraitsConstants behaviour,
    int homeChannel, bool stayAlive = true, unsigned int syncPeriodMs = 0)
{
    SmartPtr<SharedPropertyClientProxy> made(new SharedPropertyClientProxy(cPath, stayAlive, syncPeriodMs));
    made->configure(cPath, behaviour, false, 0, 0);
    EXPECT_TRUE(server->assignObject(made.get()));
    EXPECT_EQ(made->subscribe(homeChannel, sl::LifeCycleCfg()), hx::NoError);
    EXPECT_EQ(made->mSubscribtionState.load(), cSynchronized);
    return made;
}

class SharedPropertyRouting : public ::testing::Test {
protected:
    SharedPropertyRouting()
        : mHomeServer("home", false, false)
        , mMiddleServer("middle", false, false)
        , mLeftServer("left", false, false)
        , mRightServer("right", false, false)
    {
        // The channels come first, then the objects from the home downwards: the middle needs a
        // home to subscribe to, and the two clients need the middle. Left and right have no
        // channel to the home, so whatever they send passes through the proxy.
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mMiddleServer.get());
        sl::SourceSinkConnector::connect(*mMiddleServer.get(), *mLeftServer.get());
        sl::SourceSinkConnector::connect(*mMiddleServer.get(), *mRightServer.get());
        mHome = placed(mHomeServer.get(), new TestHome(), cPath);
        mMiddle = replica(mMiddleServer.get(), sl::IS_PROXY, mHomeServer->connectorId());
        mLeft = replica(mLeftServer.get(), sl::IS_CLIENT, mMiddleServer->connectorId());
        mRight = replica(mRightServer.get(), sl::IS_CLIENT, mMiddleServer->connectorId());
        // The listeners are attached last, so the subscriptions made above do not show up in what
        // the tests read.
        for (SharedPropertyRMI* object : objects())
            mHeard.push_back(std::make_unique<Heard>(*object));
    }

    std::vector<SharedPropertyRMI*> objects() const
    {
        // The order has to agree with the enum below, because the listeners are made in this order
        // and looked up by those numbers.
        return { mHome.get(), mMiddle.get(), mLeft.get(), mRight.get() };
    }
    Heard& heard(size_t index) { return *mHeard[index]; }

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mMiddleServer;
    sl::RPC_Server::Holder mLeftServer;
    sl::RPC_Server::Holder mRightServer;
    SmartPtr<TestHome> mHome;
    SmartPtr<SharedPropertyClientProxy> mMiddle;
    SmartPtr<SharedPropertyClientProxy> mLeft;
    SmartPtr<SharedPropertyClientProxy> mRight;
    // Declared after the objects it listens to, so the listeners are destroyed before the objects
    // are released.
    std::vector<std::unique_ptr<Heard>> mHeard;
    LogCapture mCapture;
};

enum { HOME, MIDDLE, LEFT, RIGHT };

} // namespace

// The home announces a change to every subscriber but the requester, which applies it with its
// answer; the proxy does the same one hop down.
TEST_F(SharedPropertyRouting, AChangeIsAnnouncedToAllButTheRequester)
{
    // The change travels from left to the middle and on to the home. The home answers the middle,
    // which then answers left and sends right an event, so the one call covers both the answer and
    // the announcement at the proxy.
    std::string const log = LogCapture::loggedBy([&] { mLeft->setSlot("colour", std::string("blue")); });
    EXPECT_EQ(log.find(cUnregistered), std::string::npos) << log;
    ASSERT_EQ(mHome->requests().size(), 1u);
    EXPECT_EQ(mHome->requests()[0].what, "set");
    // The home sees the channel of the middle server; it does not learn that the change began at
    // left.
    EXPECT_EQ(mHome->requests()[0].channel, mMiddleServer->connectorId());
    // Reported as each call ends: the answer that arrived inside the request comes first.
    EXPECT_EQ(heard(MIDDLE).ours(), (Strings { "OnSetSlotResponse", "SetSlotsRequest" }));
    EXPECT_EQ(heard(LEFT).ours(), Strings { "OnSetSlotResponse" });
    // Right did not ask, so it gets the change as an event, while left applies its own change when
    // the answer comes.
    EXPECT_EQ(heard(RIGHT).ours(), Strings { "OnSetSlotsEvent" });
    for (SharedPropertyRMI* object : objects()) {
        EXPECT_EQ(object->getSlotAsString("colour"), "blue");
        EXPECT_EQ(object->getSlotContentType("colour"), DataFormat::STRING);
        // An answered request is taken out of the table. An entry left here would mean an answer
        // that was lost or given under the wrong id.
        EXPECT_TRUE(object->mRequests.empty());
    }
}

// The proxy sends the change on under an id of its own and answers the client under the client's
// id; an error passes on, the change is applied all the same and nobody else hears of it.
TEST_F(SharedPropertyRouting, TheClientsIdComesBackUnchangedThroughTheProxy)
{
    // Makes the home keep its answer back, so the requests still waiting at each hop can be looked
    // at. The answer is sent by hand further down.
    mHome->mHoldSlots = true;
    mLeft->SetSlotsRequest(77, { { "size", entry(DataFormat::USER_DEFINED, "10", "\x01\x02") } });
    ASSERT_EQ(mLeft->mRequests.size(), 1u);
    unsigned int const clientId = mLeft->mRequests.begin()->first;
    // The table is keyed by the id used towards the home, and the entry keeps the id and the
    // channel of whoever asked. Here the asker is local, which is channel -2, with id 77.
    EXPECT_EQ(mLeft->mRequests.begin()->second->mTransactionId, 77u);
    EXPECT_EQ(mLeft->mRequests.begin()->second->mChannel, -2);
    ASSERT_EQ(mMiddle->mRequests.size(), 1u);
    unsigned int const proxyId = mMiddle->mRequests.begin()->first;
    EXPECT_NE(proxyId, clientId);
    // The same scheme one hop up: the middle's entry, under proxyId, remembers left's id and
    // left's channel. That is how an answer finds its way back: proxyId leads to clientId at the
    // middle, and clientId leads to 77 at left.
    EXPECT_EQ(mMiddle->mRequests.begin()->second->mTransactionId, clientId);
    EXPECT_EQ(mMiddle->mRequests.begin()->second->mChannel, mLeftServer->connectorId());
    ASSERT_EQ(mHome->requests().size(), 1u);
    // The home is given the proxy's id and has to answer with that one; neither 77 nor clientId
    // would mean anything in the middle's table.
    EXPECT_EQ(mHome->requests()[0].id, proxyId);
    // A replica that asked still sees the old content.
    for (SharedPropertyRMI* object : objects())
        EXPECT_FALSE(object->hasSlot("size"));

    std::string const log = LogCapture::loggedBy([&] {
        // The answer goes to the middle's channel alone and carries an error. The middle looks up
        // proxyId, applies the change it kept with the request, and passes the error to left under
        // left's own id.
        mHome->remoteInvoke(sl::AddressLabel(mMiddleServer->connectorId()), &SharedPropertyRMI::OnSetSlotResponse,
            proxyId, hx::hx_WrongParameter);
    });
    EXPECT_EQ(log.find(cUnregistered), std::string::npos) << log;
    EXPECT_TRUE(mLeft->mRequests.empty());
    EXPECT_TRUE(mMiddle->mRequests.empty());
    // The content was given as raw text, so it has no terminating zero, unlike a slot set from a
    // string.
    EXPECT_EQ(describeSlots(*mLeft), "size=2:10|\x01\x02;");
    EXPECT_EQ(describeSlots(*mMiddle), "size=2:10|\x01\x02;");
    EXPECT_FALSE(mRight->hasSlot("size"));
    EXPECT_EQ(heard(LEFT).ours(), Strings { "OnSetSlotResponse" });
    EXPECT_TRUE(heard(RIGHT).ours().empty());
}

// A proxy's own request has a local requester: its answer goes to no channel.
TEST_F(SharedPropertyRouting, AProxysOwnRequestIsAnsweredToNoChannel)
{
    // The middle is a proxy for its clients but here it asks for itself. Its entry has the local
    // channel, so the answer ends at the middle and is not passed down to left or right.
    mMiddle->saveRequest(5, service::messaging::SHARED);
    EXPECT_EQ(heard(HOME).ours(), Strings { "saveRequest" });
    EXPECT_EQ(heard(MIDDLE).ours(), Strings { "onIoResponse" });
    EXPECT_TRUE(mMiddle->mRequests.empty());
    EXPECT_TRUE(heard(LEFT).ours().empty());
    EXPECT_TRUE(heard(RIGHT).ours().empty());
}

TEST_F(SharedPropertyRouting, PersistenceRequestsTravelToTheHomeAndBack)
{
    // The detail column is the number of the option, followed by +merge when the load is to merge:
    // GLOBAL with merging gives 1+merge, and USER without gives 0.
    struct Case {
        char const* name;
        std::function<void(SharedPropertyClientProxy&)> call;
        char const* what;
        char const* detail;
    };
    std::vector<Case> const cases = {
        { "save", [](SharedPropertyClientProxy& p) { p.save(service::messaging::SHARED); }, "save", "2" },
        { "load", [](SharedPropertyClientProxy& p) { p.load(service::messaging::GLOBAL, true); }, "load", "1+merge" },
        { "load anew", [](SharedPropertyClientProxy& p) { p.load(service::messaging::USER, false); }, "load", "0" },
        { "remove", [](SharedPropertyClientProxy& p) { p.remove(service::messaging::SHARED); }, "remove", "2" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so what the home and the two clients noted in the row before
        // has to go first.
        mHome->forgetRequests();
        heard(RIGHT).forget();
        heard(LEFT).forget();
        // The request starts at right, so right alone of the two clients hears the answer.
        // Persistence requests change no slots here and are not announced to left.
        std::string const log = LogCapture::loggedBy([&] { c.call(*mRight); });
        EXPECT_EQ(log.find(cUnregistered), std::string::npos) << log;
        ASSERT_EQ(mHome->requests().size(), 1u);
        EXPECT_EQ(mHome->requests()[0].what, c.what);
        EXPECT_EQ(mHome->requests()[0].detail, c.detail);
        // The request reaches the home over the middle's channel, just as a slot change does.
        EXPECT_EQ(mHome->requests()[0].channel, mMiddleServer->connectorId());
        EXPECT_EQ(heard(RIGHT).ours(), Strings { "onIoResponse" });
        EXPECT_TRUE(heard(LEFT).ours().empty());
        EXPECT_TRUE(mRight->mRequests.empty());
        EXPECT_TRUE(mMiddle->mRequests.empty());
    }
}

TEST_F(SharedPropertyRouting, ClearingGoesToTheHomeAndIsAnnouncedOnlyWhenSlotsWent)
{
    // The slot is set at the home so that there is something to clear. The events this causes are
    // forgotten before the part under test begins.
    mHome->setSlot("a", std::string("1"));
    for (auto& h : mHeard)
        h->forget();
    // A client alone does nothing with the request.
    mLeft->ClearRequest();
    EXPECT_TRUE(heard(HOME).ours().empty());
    EXPECT_TRUE(heard(MIDDLE).ours().empty());

    mLeft->clear();
    // The middle notes a call when it ends. The home's event arrives while the middle is still
    // inside ClearRequest, so the event is listed first.
    EXPECT_EQ(heard(MIDDLE).ours(), (Strings { "OnClearEvent", "ClearRequest" }));
    EXPECT_EQ(heard(HOME).ours(), Strings { "ClearRequest" });
    // Clearing has no answer of its own. The requester learns of it by the same event as the
    // others, so left hears OnClearEvent just like right.
    EXPECT_EQ(heard(LEFT).ours(), Strings { "OnClearEvent" });
    EXPECT_EQ(heard(RIGHT).ours(), Strings { "OnClearEvent" });
    for (SharedPropertyRMI* object : objects())
        EXPECT_FALSE(object->hasSlot("a"));

    // Nothing left: no event.
    for (auto& h : mHeard)
        h->forget();
    // The request still reaches the home, but with no slots to remove the home sends nothing down.
    mRight->clear();
    EXPECT_EQ(heard(HOME).ours(), Strings { "ClearRequest" });
    EXPECT_TRUE(heard(LEFT).ours().empty());
}

// The home's own changes: a removal of a missing slot is still announced, to every subscriber.
TEST_F(SharedPropertyRouting, TheHomesOwnChangesReachEverySubscriber)
{
    mHome->setSlot("title", std::string("abc"));
    // The home does not check whether the slot exists before announcing, so this gives the second
    // of the two events counted below.
    mHome->removeSlot("absent");
    for (size_t who : { MIDDLE, LEFT, RIGHT })
        EXPECT_EQ(heard(who).ours(), (Strings { "OnSetSlotsEvent", "OnSetSlotsEvent" })) << who;
    EXPECT_EQ(mLeft->getSlotAsString("title"), "abc");
    EXPECT_FALSE(mLeft->hasSlot("absent"));
    // An entry of format EMPTY is a removal, so a set of changes can add and remove slots in one
    // call.
    mHome->setSlotsLocal({ { "title", entry(DataFormat::EMPTY, "") } });
    EXPECT_FALSE(mRight->hasSlot("title"));
}

// A change the home makes while it handles a request from channel c is not announced to c, which
// gets the home's own id as an answer and ignores it.
TEST_F(SharedPropertyRouting, TheHomesChangeWhileHandlingARequestSkipsTheRequester)
{
    // Makes the home set the slot named saved while it handles the save request, which puts a
    // change of its own inside a request from the middle.
    mHome->mStampOnSave = true;
    std::string const log = LogCapture::loggedBy([&] { mMiddle->saveRequest(9, service::messaging::SHARED); });
    EXPECT_EQ(log.find(cUnregistered), std::string::npos) << log;
    EXPECT_EQ(mHome->getSlotAsString("saved"), "yes");
    // The change is made during the save, so its answer comes before the answer to the save
    // itself. It carries no id that the middle has pending, so there is no stored change to apply.
    EXPECT_EQ(heard(MIDDLE).ours(), (Strings { "OnSetSlotResponse", "onIoResponse" }));
    EXPECT_FALSE(mMiddle->hasSlot("saved"));
}

TEST_F(SharedPropertyRouting, AnswersToUnknownIdsAreLoggedButTheHomesOwnIdOnlyForIo)
{
    struct Case {
        char const* name;
        std::function<void()> call;
        bool logged;
    };
    // The home's own id is expected with slot answers, since a change made while handling a
    // request is answered with it, and it passes silently. For persistence answers no such case
    // exists, so there the same id is logged like any unknown one.
    std::vector<Case> const cases = {
        { "own id, slots", [&] { mLeft->OnSetSlotResponse(SharedPropertyRMI::cNoTransaction, hx::NoError); }, false },
        { "unknown id, slots", [&] { mLeft->OnSetSlotResponse(4242, hx::NoError); }, true },
        { "own id, io", [&] { mLeft->onIoResponse(SharedPropertyRMI::cNoTransaction, hx::NoError); }, true },
        { "unknown id, io", [&] { mLeft->onIoResponse(4243, hx::NoError); }, true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const log = LogCapture::loggedBy(c.call);
        // Compares found with expected, so a row fails both when the message is missing and when
        // it appears without cause.
        EXPECT_EQ(log.find(cUnregistered) != std::string::npos, c.logged) << log;
    }
    // An answer without a matching request stops where it arrived; left sent nothing on to the
    // middle.
    EXPECT_TRUE(heard(MIDDLE).ours().empty());
}

// A replica's reads show the home's state, not its own pending or unanswered changes.
TEST(SharedPropertyReads, ReadsOfMissingAndStringSlots)
{
    // The object belongs to no server, which is enough for reading and writing its own slots.
    SmartPtr<TestHome> home(new TestHome());
    home->setSlot("s", std::string("abc"));
    EXPECT_EQ(home->getSlotAsString("s"), "abc");
    hx::mem::MemoryAtomList text;
    hx::mem::MemoryAtomList binary;
    EXPECT_EQ(home->getSlot("s", text, binary), DataFormat::STRING);
    // Four bytes, because the slot holds the terminating zero as well. getSlotAsString above
    // leaves it out.
    EXPECT_EQ(textOf(text), std::string("abc", 4));
    EXPECT_TRUE(binary.empty());

    hx::mem::MemoryAtomList untouched = atoms("kept");
    // For a missing slot the arguments are left as they were, so a caller has to look at the
    // returned format before using them; the old content may still be there.
    EXPECT_EQ(home->getSlot("missing", untouched, binary), DataFormat::EMPTY);
    EXPECT_EQ(textOf(untouched), "kept");
    // A missing slot reads as an empty string here, so this call alone cannot tell it from a slot
    // holding an empty text. hasSlot can.
    EXPECT_EQ(home->getSlotAsString("missing"), "");
    EXPECT_EQ(home->getSlotContentType("missing"), DataFormat::EMPTY);
    EXPECT_FALSE(home->hasSlot("missing"));
    // The result is the number of slots removed, which is 1 here and 0 when called again.
    EXPECT_EQ(home->clearSlots(), 1u);
    EXPECT_EQ(home->clearSlots(), 0u);
}

TEST(SharedPropertyStream, TheObjectYieldsItsStreamInterfaceAndPublishesNothing)
{
    SmartPtr<TestHome> home(new TestHome());
    service::recording::RecordingStreamSourceLCI* found = nullptr;
    EXPECT_EQ(service::recording::RecordingStreamSourceHelperRMI::find(*home, found), hx::NoError);
    // The cast turns the object's address into that of its interface part. The two can differ when
    // a class has several bases, so comparing with the plain object pointer would not do.
    EXPECT_EQ(found, static_cast<service::recording::RecordingStreamSourceLCI*>(home.get()));
    EXPECT_TRUE(found->isStreamAvailable());

    // Two different refusals: without a server the object cannot publish at all, and once it has
    // one, the server in turn lacks a root to publish to.
    EXPECT_EQ(home->publishWeakReference(), hx::sl_ServerNotFound);
    sl::RPC_Server::Holder server("alone", false, false);
    ASSERT_TRUE(server->assignObject(home.get()));
    // No root server is known yet.
    EXPECT_EQ(home->publishWeakReference(), hx::sl_WrongState);
    // The server is declared after the object and so is destroyed first. Taking the object off
    // here keeps the server from going while it still holds it.
    server->removeObject(home.get());
}

class SharedPropertyValues : public ::testing::Test {
protected:
    SharedPropertyValues()
        : mServer("values", false, false)
    {
        mHome = placed(mServer.get(), new TestHome(), cPath);
        // Lets the server find the type by its XML name. This is not yet permission to create one
        // from a slot, which is granted separately where a test needs it.
        mServer->getTypeRepository()->SetType(SlotValue::getStaticTypeInfo());
        mValue.mNumber = 42;
        // The characters & and < have a meaning in XML, so the text comes back right only if it is
        // escaped on writing and restored on reading.
        mValue.mText = "forty-two & <more>";
        // The slot holds a written form of the value. The member is kept unchanged as the expected
        // result for the reads.
        mHome->setSlot("value", &mValue);
    }

    // The name as it stands in the stored text, which is also the one used in the permission list
    // and in the log.
    std::string valueType() const { return SlotValue::getStaticTypeInfo()->mXmlName; }

    sl::RPC_Server::Holder mServer;
    SmartPtr<TestHome> mHome;
    SlotValue mValue;
    LogCapture mCapture;
};

TEST_F(SharedPropertyValues, AValueReadsBackIntoATarget)
{
    EXPECT_EQ(mHome->getSlotContentType("value"), DataFormat::URP_XML);
    SlotValue target;
    // No permission was given for the type, and none is needed: the caller brings the object and
    // the slot just fills it in.
    EXPECT_TRUE(mHome->getSlot("value", &target));
    EXPECT_EQ(target.mNumber, 42);
    EXPECT_EQ(target.mText, "forty-two & <more>");
    // Reading left the slot as it was.
    SlotValue again;
    EXPECT_TRUE(mHome->getSlot("value", &again));
    EXPECT_EQ(again.mText, mValue.mText);

    mHome->setSlot("plain", std::string("x"));
    // A string slot holds no object to read, so the call reports false just as it does for a
    // missing slot. The target is not looked at afterwards.
    EXPECT_FALSE(mHome->getSlot("plain", &target));
    EXPECT_FALSE(mHome->getSlot("missing", &target));
}

TEST_F(SharedPropertyValues, AValueRecordWrittenAloneReadsBack)
{
    std::map<std::string, int> const record = { { "frames", 12 }, { "pauses", 2 } };
    // A value that is not a shared type is written alone, under the format the caller names. The
    // slot does not say what it holds, so a reader has to know the type and the format must not be
    // taken as a description of it.
    mHome->setSlot("record", DataFormat::STRING, &record);
    EXPECT_EQ(mHome->getSlotContentType("record"), DataFormat::STRING);
    hx::mem::MemoryAtomList text;
    hx::mem::MemoryAtomList binary;
    mHome->getSlot("record", text, binary);
    // Reading back takes the steps by hand: a message is built from the slot's text and binary
    // parts, and the property reader for the very same map type takes the value out of it.
    sl::XmlMessage message;
    message.Initialize(text, binary, {});
    std::map<std::string, int> read;
    sl::RpcProperty<std::map<std::string, int>>::deserialize(&read, message);
    EXPECT_EQ(read, record);

    // The pointer is null but still has the type std::string const*, so the kind of value is known
    // though there is none. The slot is made all the same, with the format given, and is not
    // treated as a removal.
    std::string const* none = nullptr;
    mHome->setSlot("none", DataFormat::USER_DEFINED, none);
    EXPECT_EQ(mHome->getSlotContentType("none"), DataFormat::USER_DEFINED);
}

// A type read from a slot, which a replica may have written, is made only when the server lets
// peers create it; the caller's own type needs no permission.
TEST_F(SharedPropertyValues, OnlyAllowedTypesAreMadeFromASlot)
{
    // The type is registered with the server and the slot is well formed, so the permission is the
    // one thing lacking. The result is null and the refusal is logged with the type's name.
    std::string log = LogCapture::loggedBy([&] {
        SmartPtr<sl::ISerializable> made(mHome->getSlotAsURP("value"));
        EXPECT_FALSE(made);
    });
    EXPECT_NE(log.find("refused to create a '" + valueType() + "'"), std::string::npos) << log;

    // Permission goes by type name and takes effect at once: the same slot that was refused above
    // is now read.
    mServer->getNameResolution()->allowCreationBySubscription(valueType());
    SmartPtr<sl::ISerializable> made(mHome->getSlotAsURP("value"));
    // The result comes back as the general serialisable type. The cast shows that the object made
    // is really a SlotValue and not just something non-null.
    auto* value = dynamic_cast<SlotValue*>(made.get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->mNumber, 42);
    EXPECT_EQ(value->mText, mValue.mText);

    // Here the caller gives the type name along with the slot, and the object made has the same
    // content as the one whose type was taken from the slot.
    SmartPtr<sl::ISerializable> chosen(mHome->getSlotAsURP("value", valueType(), sl::cDataBehaviour, false));
    ASSERT_NE(dynamic_cast<SlotValue*>(chosen.get()), nullptr);
    EXPECT_EQ(dynamic_cast<SlotValue*>(chosen.get())->mNumber, 42);
}

TEST_F(SharedPropertyValues, SlotsThatHoldNoKnownObjectGiveNothing)
{
    // Both names are allowed beforehand, so a null result below cannot come from a refused
    // permission and must have the cause that the row is about.
    mServer->getNameResolution()->allowCreationBySubscription("Unregistered");
    mServer->getNameResolution()->allowCreationBySubscription(valueType());
    // The text looks like XML, but the slot has the format of a string, and the format decides
    // whether an object is read.
    mHome->setSlot("text", std::string("<Val/>"));
    // The stored value, its type renamed to one this server does not know.
    hx::mem::MemoryAtomList text;
    hx::mem::MemoryAtomList binary;
    mHome->getSlot("value", text, binary);
    std::string xml = textOf(text);
    // Has to hold before the replacement, since std::string::replace throws when it is given a
    // position that was not found.
    ASSERT_NE(xml.find(valueType()), std::string::npos) << xml;
    xml.replace(xml.find(valueType()), valueType().size(), "Unregistered");
    mHome->setSlotsLocal({ { "stranger", entry(DataFormat::URP_XML, xml) } });
    // A null in the logged column means the slot is passed over silently. An unknown type is
    // reported, because there the slot does claim to hold an object.
    struct Case {
        char const* slot;
        char const* logged;
    };
    std::vector<Case> const cases = {
        { "text", nullptr },
        { "missing", nullptr },
        { "stranger", "cannot deserialize SharedProperty slot 'stranger' into unknown type 'Unregistered'" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.slot);
        std::string const log = LogCapture::loggedBy([&] { EXPECT_EQ(mHome->getSlotAsURP(c.slot), nullptr); });
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("SharedProperty slot"), std::string::npos) << log;
    }
    // Without a server nothing is read.
    SmartPtr<TestHome> alone(new TestHome());
    // Setting the value works without a server, but making an object from a slot needs the
    // server's types and permissions, so the result is null.
    alone->setSlot("value", &mValue);
    EXPECT_EQ(alone->getSlotAsURP("value"), nullptr);
}

// ---- lifetime

class SharedPropertyLifetime : public ::testing::Test, public hx::delegate::CallBack {
protected:
    SharedPropertyLifetime()
        : mHomeServer("home", false, false)
        , mOwnerServer("owner", false, false)
        , mOtherServer("other", false, false)
    {
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mOwnerServer.get());
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mOtherServer.get());
        mHome = placed(mHomeServer.get(), new TestHome(), cPath);
        // The signal is a static member, so it reports ended subscriptions of all such objects in
        // the process. The entries therefore keep the server and the object, which the test
        // compares with its own.
        SharedPropertyRMI::gSusbcribtionChanged.connect(this, &SharedPropertyLifetime::onEnded);
    }
    // The signal outlives the fixture. Without this it would go on calling onEnded on an object
    // that no longer exists.
    ~SharedPropertyLifetime() override { disconnect_all(); }

    // The owner's client subscribes with the flag, the other client without; then the owner's
    // channel goes.
    void ownerLeaves(bool stayAlive);

    void onEnded(sl::RPC_Server const* server, SharedPropertyRMI* object, int channel, hx::ErrorID reason)
    {
        // The pointers are kept for comparison and are not followed later.
        mEnded.push_back({ server, object, channel, reason });
    }

    struct Ended {
        sl::RPC_Server const* server;
        SharedPropertyRMI* object;
        int channel;
        hx::ErrorID reason;
    };

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mOwnerServer;
    sl::RPC_Server::Holder mOtherServer;
    SmartPtr<TestHome> mHome;
    std::vector<Ended> mEnded;
};

void SharedPropertyLifetime::ownerLeaves(bool stayAlive)
{
    // The owner subscribes first and passes its flag on to the home. The other client uses the
    // default, staying alive, and does not take the ownership away, as the checks below show.
    SmartPtr<SharedPropertyClientProxy> owner
        = replica(mOwnerServer.get(), sl::IS_CLIENT, mHomeServer->connectorId(), stayAlive);
    SmartPtr<SharedPropertyClientProxy> other = replica(mOtherServer.get(), sl::IS_CLIENT, mHomeServer->connectorId());
    // Noted before the disconnect, to be compared with the channel that the signal reports
    // afterwards.
    int const ownerChannel = mOwnerServer->connectorId();
    EXPECT_EQ(mHome->isStayingAliveAfterDisconnect(), stayAlive);
    // With the flag set nobody owns the object's life and the channel is -2. Without it, the
    // subscriber's channel is kept, and its loss is what ends the subscriptions.
    EXPECT_EQ(mHome->lifeTimeOwnerChannel(), stayAlive ? -2 : ownerChannel);

    sl::SourceSinkConnector::disconnect(*mHomeServer.get(), *mOwnerServer.get());
    if (stayAlive) {
        EXPECT_TRUE(mEnded.empty());
        // The other client must be fully synchronised, as if nothing had happened; the loss of the
        // first channel is no concern of it.
        EXPECT_EQ(other->mSubscribtionState.load(), cSynchronized);
        return;
    }
    // The signal reports the owner's subscription, whose channel was closed. The other client was
    // still connected and learns of the end through its own state and reason, checked at the end.
    ASSERT_EQ(mEnded.size(), 1u);
    EXPECT_EQ(mEnded[0].server, mHomeServer.get());
    EXPECT_EQ(mEnded[0].object, mHome.get());
    EXPECT_EQ(mEnded[0].channel, ownerChannel);
    EXPECT_EQ(mEnded[0].reason, hx::sl_ConnectionClosed);
    EXPECT_TRUE(other->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED);
    // The reason sets this end apart from a broken connection: the client's own channel is still
    // up, and the subscription ended because another user left.
    EXPECT_EQ(other->mStateChangeReason.load(), hx::sl_DisconnectByOtherUsersRequest);
}

TEST_F(SharedPropertyLifetime, AClientThatOwnsTheObjectEndsEverySubscriptionWhenItGoes)
{
    ownerLeaves(false);
}

TEST_F(SharedPropertyLifetime, AClientThatLetsItStayAliveEndsNothing)
{
    ownerLeaves(true);
}

TEST_F(SharedPropertyLifetime, ALocalSwitchHasNoOwnerAndTheSameValueSendsNothing)
{
    SmartPtr<SharedPropertyClientProxy> other = replica(mOtherServer.get(), sl::IS_CLIENT, mHomeServer->connectorId());
    Heard heardByOther(*other);
    // Called directly and not over a channel, so there is no subscriber to become the owner and
    // the channel stays -2, although the flag is now false.
    mHome->configureLifeTimeRequest(false);
    EXPECT_EQ(mHome->lifeTimeOwnerChannel(), -2);
    EXPECT_EQ(heardByOther.ours(), Strings { "onConfigureLifeTimeEvent" });
    EXPECT_FALSE(other->isStayingAliveAfterDisconnect());
    // The replica took it from its home: the home is its owner, which never disconnects as a subscriber.
    EXPECT_EQ(other->lifeTimeOwnerChannel(), mHomeServer->connectorId());

    // The list of heard events is not emptied in between, so a single entry after this second call
    // means that repeating the value sent nothing.
    mHome->configureLifeTimeRequest(false);
    EXPECT_EQ(heardByOther.ours(), Strings { "onConfigureLifeTimeEvent" });
    mHome->configureLifeTimeRequest(true);
    EXPECT_TRUE(other->isStayingAliveAfterDisconnect());
    // Turning the flag back on also clears the owner at the replica, which had the home's channel
    // there a moment ago.
    EXPECT_EQ(other->lifeTimeOwnerChannel(), -2);

    // A local owner never ends the subscriptions.
    mHome->configureLifeTimeRequest(false);
    sl::SourceSinkConnector::disconnect(*mHomeServer.get(), *mOwnerServer.get());
    EXPECT_TRUE(mEnded.empty());
}

// ---- the client proxy's batching without its timer

class SharedPropertyBatching : public ::testing::Test {
protected:
    SharedPropertyBatching()
        : mHomeServer("home", false, false)
        , mProxyServer("proxy", false, false)
    {
        // The proxy subscribes directly to the home with nothing between them, so what the home
        // notes is exactly what the proxy sent.
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mProxyServer.get());
        mHome = placed(mHomeServer.get(), new TestHome(), cPath);
        // A period no test waits for: only an explicit sync sends.
        mProxy = replica(mProxyServer.get(), sl::IS_CLIENT, mHomeServer->connectorId(), true, 3600000);
    }

    std::vector<std::string> seenAtHome() const
    {
        std::vector<std::string> seen;
        // Flattens the requests to short texts such as "save:2", in the order of arrival, so
        // content and order are compared together.
        for (Request const& r : mHome->requests())
            seen.push_back(r.what + ":" + r.detail);
        return seen;
    }

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mProxyServer;
    SmartPtr<TestHome> mHome;
    SmartPtr<SharedPropertyClientProxy> mProxy;
};

TEST_F(SharedPropertyBatching, PendingChangesGoUpInOneRequestWhenSynchronised)
{
    // A string of one zero byte, joined to the expected texts by hand. Written inside a plain
    // literal, the zero would cut the text short.
    std::string const z(1, '\0');
    struct Case {
        char const* name;
        std::function<void(SharedPropertyClientProxy&)> changes;
        Strings expected;
    };
    std::vector<Case> const cases = {
        { "last change per slot wins",
            [](SharedPropertyClientProxy& p) {
                // Pending changes are kept by slot name, so the 2 replaces the 1 before anything
                // is sent. Three calls end as one request with two slots.
                p.setSlot("a", std::string("1"));
                p.setSlot("a", std::string("2"));
                p.setSlot("b", std::string("3"));
            },
            { "set:a=3:2" + z + "|;b=3:3" + z + "|;" } },
        { "a removal replaces the change",
            [](SharedPropertyClientProxy& p) {
                p.setSlot("a", std::string("1"));
                // The removal takes the place of the pending change and goes up as an entry of
                // format 0 without content. It may not simply cancel the change, because the home
                // can have a slot of that name from before.
                p.removeSlot("a");
            },
            { "set:a=0:|;" } },
        { "save sends the changes first",
            [](SharedPropertyClientProxy& p) {
                p.setSlot("a", std::string("4"));
                // Saving has to send the pending changes first, or the home would write a state
                // that lacks them. Hence the set comes before the save in the expected list.
                p.save(service::messaging::SHARED);
            },
            { "set:a=3:4" + z + "|;", "save:2" } },
        { "load does not",
            [](SharedPropertyClientProxy& p) {
                p.setSlot("a", std::string("5"));
                // A load goes up at once and leaves the changes pending. They follow with the sync
                // after the row's calls and so are applied on top of what was loaded.
                p.load(service::messaging::SHARED, false);
            },
            { "load:2", "set:a=3:5" + z + "|;" } },
        { "clear drops them",
            [](SharedPropertyClientProxy& p) {
                p.setSlot("a", std::string("6"));
                // The pending change is thrown away and not sent ahead of the clearing. The
                // expected list is empty because the home's notes do not include the clear request
                // itself.
                p.clear();
            },
            {} },
        { "a message of another id does nothing",
            [](SharedPropertyClientProxy& p) {
                p.setSlot("c", std::string("7"));
                // The message with the other id must leave the change pending. The one after it is
                // the sync message, which sends it, so the explicit sync below finds nothing more
                // to do.
                p.onLocalMessage(SmartPtr<sl::LocalMessage>(new sl::LocalMessage(0x10002)));
                p.onLocalMessage(SharedPropertyClientProxy::mDefaultSyncMessage);
            },
            { "set:c=3:7" + z + "|;" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the notes are forgotten. The slots stay from row to row, so the rows compare
        // requests and not the home's content.
        mHome->forgetRequests();
        c.changes(*mProxy);
        // Runs for every row, also where the calls have already sent everything. With nothing
        // pending it sends no request, which is why those rows expect no extra one.
        mProxy->syncWithServer();
        EXPECT_EQ(seenAtHome(), c.expected);
        // Both have to be reset: a flag left set with nothing pending would make the next change
        // believe that a sync is already on its way.
        EXPECT_FALSE(mProxy->mIsSyncScheduled);
        EXPECT_TRUE(mProxy->mPendingSlots.empty());
    }
}

TEST_F(SharedPropertyBatching, PendingChangesShowOnlyOnceTheHomeHasThem)
{
    mProxy->setSlot("a", std::string("1"));
    EXPECT_TRUE(mProxy->mIsSyncScheduled);
    // The proxy answers reads from its own copy of the home's state. The change enters that copy
    // with the home's answer, so it shows after the sync and not before.
    EXPECT_FALSE(mProxy->hasSlot("a"));
    EXPECT_TRUE(mHome->requests().empty());
    mProxy->syncWithServer();
    EXPECT_EQ(mProxy->getSlotAsString("a"), "1");
}

TEST_F(SharedPropertyBatching, ImmediateWithoutAPeriodOrASubscription)
{
    mProxy->setSyncPeriod(0);
    mProxy->setSlot("a", std::string("1"));
    mProxy->setSlot("a", std::string("2"));
    // With period 0 nothing is collected, so two changes of the same slot make two requests, where
    // batching would have sent one.
    EXPECT_EQ(mHome->requests().size(), 2u);

    // Not subscribed: every change is sent at once (and, without a server, dropped).
    SmartPtr<SharedPropertyClientProxy> alone(new SharedPropertyClientProxy("alone", true, 3600000));
    alone->configure("alone", sl::IS_CLIENT, false, 0, 0);
    // Without a subscription there is no home to batch for. The change skips the pending slots and
    // goes straight to the send, which leaves one entry in the request table with no answer to
    // remove it.
    alone->setSlot("a", std::string("1"));
    EXPECT_TRUE(alone->mPendingSlots.empty());
    EXPECT_FALSE(alone->mIsSyncScheduled);
    EXPECT_EQ(alone->mRequests.size(), 1u);
}

TEST_F(SharedPropertyBatching, CopiedSlotsKeepPendingChangesAndLocalCopiesSendNothing)
{
    SmartPtr<TestHome> source(new TestHome());
    source->setSlot("a", std::string("theirs"));
    source->setSlot("b", std::string("theirs"));
    mProxy->setSlot("a", std::string("mine"));
    // Copying fills in slots that have no pending change. The proxy's own change to a is newer
    // than the copy and stays, while b is taken from the source, and both go up with the next
    // sync.
    mProxy->addSlots(*source);
    mProxy->syncWithServer();
    EXPECT_EQ(mProxy->getSlotAsString("a"), "mine");
    EXPECT_EQ(mProxy->getSlotAsString("b"), "theirs");

    mHome->forgetRequests();
    source->setSlot("c", std::string("local"));
    // Writes into the proxy's own slots directly, with nothing pending and nothing sent. From here
    // on the proxy shows a slot that its home does not have, and the sync below does not even that
    // out.
    mProxy->localAddSlots(*source);
    EXPECT_EQ(mProxy->getSlotAsString("c"), "local");
    EXPECT_FALSE(mHome->hasSlot("c"));
    EXPECT_TRUE(mProxy->mPendingSlots.empty());
    mProxy->syncWithServer();
    EXPECT_TRUE(mHome->requests().empty());
}

// The restorable record: taken from an object, it makes a home again with the slots, and fills in
// a replica's home with only the slots it lacks.
TEST_F(SharedPropertyBatching, ARecordRestoresAHomeAndFillsInAReplicasHome)
{
    SmartPtr<TestHome> earlier(new TestHome());
    earlier->setSlot("kept", std::string("record"));
    earlier->setSlot("added", std::string("record"));
    earlier->stayAliveAfterDisconnect(false);
    SmartPtr<sl::ObjectCfg> taken = earlier->getConfiguration();
    // The configuration comes back as the general record type. The cast gives access to the slots
    // and the flag that this kind of record adds.
    auto* record = dynamic_cast<SharedPropertyRMI::PersistedSharedProperty*>(taken.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(describe(record->mContent), describeSlots(*earlier));
    EXPECT_FALSE(record->mIsStayingAliveAfterDisconnect);
    EXPECT_EQ(record->mUrpName, earlier->getInstanceName());

    // The object is made from its type, so the server that is to hold it has to know TestHome
    // first.
    mHomeServer->getTypeRepository()->SetType(TestHome::getStaticTypeInfo());
    // The restored object goes into the server that already holds mHome, so it is given a name of
    // its own.
    record->mUrpName = "Restored";
    // Makes the record describe a home, the side that holds the state itself, and not a replica
    // that would need someone to subscribe to.
    record->mBehaviour = sl::IS_SERVER;
    hx::smart_ptr::HoldAlive hold;
    hx::ErrorID error = hx::NoError;
    // The caller owns what apply makes.
    SmartPtr<sl::IPersistable> made(record->apply(mHomeServer.get(), hold, error));
    auto* restored = dynamic_cast<TestHome*>(made.get());
    ASSERT_NE(restored, nullptr) << error;
    EXPECT_EQ(describeSlots(*restored), describeSlots(*earlier));
    EXPECT_FALSE(restored->isStayingAliveAfterDisconnect());

    // The home now has its own value for one of the two slots in the record. That value has to win
    // over the recorded one.
    mHome->setSlot("kept", std::string("home"));
    mHome->forgetRequests();
    // The record compares its slots with those of the connected replica and sends the missing
    // ones, so added goes up and kept does not. The request has reached the home when the call
    // returns, although this proxy would otherwise wait an hour before sending.
    record->onSharedPropertyConnected(mProxy.get());
    ASSERT_EQ(mHome->requests().size(), 1u);
    EXPECT_EQ(mHome->getSlotAsString("kept"), "home");
    EXPECT_EQ(mHome->getSlotAsString("added"), "record");
    EXPECT_EQ(mProxy->getSlotAsString("added"), "record");
    // Nothing missing any more: nothing sent.
    record->onSharedPropertyConnected(mProxy.get());
    EXPECT_EQ(mHome->requests().size(), 1u);
}

} // namespace shared_property_test
