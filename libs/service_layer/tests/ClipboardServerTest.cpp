// The clipboard server on a home RPC server, with "SystemClipboard" (the host of the local
// clipboard) and "Store" (a plain store) beside it, and clipboard clients on a peer's RPC server
// joined in process, which send the requests as a peer does. The local clipboard of this platform
// is inert: the tests raise its callbacks as a platform clipboard would, over its listener set.
// No object has a working thread, so a request has been answered when its call returns.
#include "ClipboardRMITestClasses.h"
#include "LocalClipboardCallbacks.h"

#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardLCI.h"
#include "clipboard/ClipboardServer.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace clipboard_server_test {

using clipboard_rmi_test::atoms;
using clipboard_rmi_test::Heard;
using clipboard_rmi_test::Note;
using clipboard_rmi_test::textOf;
using service::ClipboardClient;
using service::ClipboardContentList;
using service::ClipboardFormatList;
using service::ClipboardFormats;
using service::ClipboardLCI;
using service::ClipboardRMI;
using service::ClipboardServer;
using service::block_device::BlockDeviceStreamServer;

std::string const cText = ClipboardFormats::TEXT_FORMAT;
std::string const cHtml = ClipboardFormats::HTML_FORMAT;
std::string const cUrl = ClipboardFormats::URL_FORMAT;

std::string code(hx::ErrorID error)
{
    return std::to_string(int(error));
}

class ClipboardServerTest : public ::testing::Test {
protected:
    ClipboardServerTest()
        : mHomeServer("home", false, false)
        , mPeerServer("peer", false, false)
        , mLocal(ClipboardLCI::create())
    {
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mPeerServer.get());
        mSystem = new ClipboardServer(*mHomeServer.get(), ClipboardRMI::cSystemClipboardName);
        mStore = new ClipboardServer(*mHomeServer.get(), "Store");
        mSystem->subscribeClipboardEvents(mSystemHeard.get());
        mStore->subscribeClipboardEvents(mStoreHeard.get());
    }
    ~ClipboardServerTest() override
    {
        for (auto const& [client, heard] : mClients)
            client->unsubscribeClipboardEvents(heard.get());
        mStore->unsubscribeClipboardEvents(mStoreHeard.get());
        mSystem->unsubscribeClipboardEvents(mSystemHeard.get());
    }

    // A peer's replica of the named object of the home server, listened to by the Heard returned.
    std::pair<SmartPtr<ClipboardClient>, SmartPtr<Heard>> replicaOf(std::string const& name)
    {
        SmartPtr<ClipboardClient> client(new ClipboardClient());
        client->configure(name, sl::IS_CLIENT, false, 0, 0);
        EXPECT_TRUE(mPeerServer->assignObject(client.get()));
        EXPECT_EQ(client->subscribe(mHomeServer->connectorId(), sl::LifeCycleCfg()), hx::NoError);
        SmartPtr<Heard> heard(new Heard());
        client->subscribeClipboardEvents(heard.get());
        mClients.emplace_back(client, heard);
        return { client, heard };
    }
    // The store holds text and html by value; its content id.
    unsigned int storeTextAndHtml()
    {
        mStore->setClipboardData({ { cText, atoms("hello") }, { cHtml, atoms("<p>hi</p>") } });
        return mStore->mContentId;
    }
    // The system clipboard offers the store's content by reference and holds its text.
    void systemHoldsTheStoresText()
    {
        unsigned int const contentId = storeTextAndHtml();
        mSystem->setClipboardRef({ cText, cHtml }, contentId, mStore->createWeakReference());
        hx::mem::MemoryAtomList bytes;
        ASSERT_EQ(mSystem->getData(bytes, cText), hx::NoError);
        ASSERT_EQ(textOf(bytes), "hello");
        mSystemHeard->mNotes.clear();
    }
    sl::IExternizable* objectAt(std::string const& path)
    {
        hx::smart_ptr::HoldAlive hold;
        return mHomeServer->getIExternizableInstance(hold, path);
    }
    BlockDeviceStreamServer* streamAt(std::string const& path)
    {
        return dynamic_cast<BlockDeviceStreamServer*>(objectAt(path));
    }

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mPeerServer;
    SmartPtr<ClipboardLCI> mLocal;
    SmartPtr<ClipboardServer> mSystem;
    SmartPtr<ClipboardServer> mStore;
    SmartPtr<Heard> mSystemHeard { new Heard() };
    SmartPtr<Heard> mStoreHeard { new Heard() };
    std::vector<std::pair<SmartPtr<ClipboardClient>, SmartPtr<Heard>>> mClients;
};

// Made by name or by the type's factory: only the last path element "SystemClipboard" makes a
// server take the local clipboard (a reference to the one instance) and listen to it, until it ends.
TEST(ClipboardServerHosting, OnlyTheSystemClipboardListensToTheLocalClipboard)
{
    struct Case {
        std::string path;
        bool hosts;
    };
    std::vector<Case> const cases = { { "SystemClipboard", true }, { "desk/SystemClipboard", true }, { "Store", false },
        { "systemclipboard", false }, { "SystemClipboard2", false }, { "DragAndDropClipboard", false } };
    SmartPtr<ClipboardLCI> local = ClipboardLCI::create();
    int32_t const unused = local->getRefCount();
    for (Case const& c : cases) {
        for (bool byFactory : { false, true }) {
            SCOPED_TRACE(c.path + (byFactory ? " by factory" : " by name"));
            SmartPtr<ClipboardServer> server(byFactory
                    ? static_cast<ClipboardServer*>(ClipboardServer::CreateClass_(c.path, sl::IS_SERVER, false, 0, 0))
                    : new ClipboardServer(c.path));
            EXPECT_EQ(server->mHostsSystemClipboard, c.hosts);
            ClipboardLCI::IClipboardEvent* listener = server.get();
            EXPECT_EQ(LocalClipboard::listeners(*local).count(listener), c.hosts ? 1u : 0u);
            EXPECT_EQ(local->getRefCount(), unused + (c.hosts ? 1 : 0));
            server = SmartPtr<ClipboardServer>();
            EXPECT_TRUE(LocalClipboard::listeners(*local).empty());
            EXPECT_EQ(local->getRefCount(), unused);
        }
    }
}

TEST(ClipboardServerTypes, TheRepositoryBuildsServersAndTheirStreams)
{
    SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
    ClipboardServer::configureTypeRepository(*repository);
    EXPECT_EQ(repository->GetType("UrpClipboard", sl::IS_SERVER), ClipboardServer::getStaticTypeInfo());
    sl::TypeInfo const* server = BlockDeviceStreamServer::getStaticTypeInfo();
    EXPECT_EQ(repository->GetType(server->mXmlName, sl::IS_SERVER), server);
    sl::TypeInfo const* client = service::block_device::BlockDeviceStreamClient::getStaticTypeInfo();
    EXPECT_EQ(repository->GetType(client->mXmlName, sl::IS_CLIENT), client);
    sl::TypeInfo const* reference = sl::presentation::WeakReferenceData::getStaticTypeInfo();
    EXPECT_EQ(repository->GetType(reference->mXmlName), reference);

    SmartPtr<sl::ISerializable> made(
        repository->Create("UrpClipboard", sl::IS_SERVER, "SystemClipboard", false, sl::LifeCycleCfg()));
    auto* clipboard = dynamic_cast<ClipboardServer*>(made.get());
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->getWorkBehaviour(), sl::IS_SERVER);
    EXPECT_TRUE(clipboard->mHostsSystemClipboard);
}

// A plain store keeps content offered by value and announces it under a fresh id with a reference
// to itself; the host of the local clipboard hands it to the local clipboard and keeps nothing.
TEST_F(ClipboardServerTest, ByValueAPlainStoreKeepsAndAnnouncesTheHostKeepsNothing)
{
    auto [client, heard] = replicaOf("Store");
    unsigned int const id = client->setClipboardData({ { cText, atoms("hello") } });
    EXPECT_EQ(heard->mNotes.back(), (Note { "result", id, code(hx::NoError) }));
    ASSERT_EQ(mStore->content().size(), 1u);
    EXPECT_EQ(textOf(mStore->content().front().second), "hello");
    ASSERT_EQ(mStoreHeard->mNotes.size(), 2u);
    Note const changed = mStoreHeard->mNotes[0];
    EXPECT_EQ(changed.what, "changed");
    EXPECT_EQ(changed.detail, cText + "@" + mStore->createWeakReference()->mResourcePath);
    EXPECT_EQ(changed.id, mStore->mContentId);
    EXPECT_TRUE(mStore->isMyself(mStore->mRefSource));
    // The replica learns the offer too.
    EXPECT_EQ(client->mFormats, ClipboardFormatList { cText });

    unsigned int const cleared = client->clearAsync();
    EXPECT_EQ(heard->mNotes.back(), (Note { "result", cleared, code(hx::NoError) }));
    EXPECT_TRUE(mStore->content().empty());
    EXPECT_TRUE(client->mFormats.empty());
    EXPECT_NE(mStore->mContentId, changed.id);

    unsigned int const before = mSystem->mContentId;
    mSystem->setClipboardData({ { cText, atoms("hello") } });
    EXPECT_TRUE(mSystem->content().empty());
    EXPECT_EQ(mSystem->mContentId, before);
    ASSERT_EQ(mSystemHeard->mNotes.size(), 1u);
    EXPECT_EQ(mSystemHeard->mNotes[0].what, "result");
}

// However the offer names its holder, it empties the held content, is announced as offered and
// answered 0; the reference is kept as given.
TEST_F(ClipboardServerTest, AByReferenceOfferEmptiesTheContentAndIsAnnounced)
{
    struct Case {
        char const* name;
        std::function<ClipboardRMI::Reference()> ref;
    };
    std::vector<Case> const cases = {
        { "itself", [&] { return mSystem->createWeakReference(); } },
        { "the store", [&] { return mStore->createWeakReference(); } },
        { "nothing", [] { return ClipboardRMI::Reference(); } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        systemHoldsTheStoresText();
        ClipboardRMI::Reference const ref = c.ref();
        unsigned int const id = mSystem->setClipboardRef({ cUrl }, 4242, ref);
        EXPECT_TRUE(mSystem->content().empty());
        EXPECT_EQ(mSystem->mContentId, 4242u);
        EXPECT_EQ(mSystem->mRefSource.get(), ref.get());
        std::string const where = ref ? ref->mResourcePath : "none";
        EXPECT_EQ(mSystemHeard->mNotes,
            (std::vector<Note> { { "changed", 4242, cUrl + "@" + where }, { "result", id, code(hx::NoError) } }));
    }
}

// A change of the local clipboard always drops the held bytes. Content this program wrote there
// itself (marked) stays the content announced; any other is announced under a fresh id.
TEST_F(ClipboardServerTest, ALocalClipboardChangeIsAnnouncedUnlessItIsOurOwn)
{
    auto [client, heard] = replicaOf(ClipboardRMI::cSystemClipboardName);
    struct Case {
        ClipboardFormatList formats;
        bool announced;
    };
    std::vector<Case> const cases = { { { cText, ClipboardFormats::VORNA_PRESERVED }, false },
        { { ClipboardFormats::VORNA_PRESERVED }, false }, { { cText, cHtml }, true }, { {}, true } };
    for (Case const& c : cases) {
        SCOPED_TRACE(clipboard_rmi_test::joined(c.formats));
        systemHoldsTheStoresText();
        heard->mNotes.clear();
        unsigned int const offered = mSystem->mContentId;
        LocalClipboard::raise(*mLocal,
            [&](ClipboardLCI::IClipboardEvent& listener) { listener.onClipboardChanged(mLocal, c.formats, 12345); });
        EXPECT_TRUE(mSystem->content().empty());
        if (!c.announced) {
            EXPECT_EQ(mSystem->mContentId, offered);
            EXPECT_TRUE(mSystemHeard->mNotes.empty());
            EXPECT_TRUE(heard->mNotes.empty());
            continue;
        }
        unsigned int const fresh = mSystem->mContentId;
        EXPECT_NE(fresh, offered);
        EXPECT_NE(fresh, 12345u);
        std::string const where = mSystem->createWeakReference()->mResourcePath;
        std::vector<Note> const announced
            = { { "changed", fresh, clipboard_rmi_test::joined(c.formats) + "@" + where } };
        EXPECT_EQ(mSystemHeard->mNotes, announced);
        EXPECT_EQ(heard->mNotes, announced);
    }
}

TEST_F(ClipboardServerTest, RenderingWithoutFormatsAnswersTheSizesOfAllHeldContent)
{
    storeTextAndHtml();
    auto [client, heard] = replicaOf("Store");
    unsigned int const all = client->renderDataAsync({});
    unsigned int const one = client->renderDataAsync({ cHtml });
    unsigned int const unlisted = client->renderDataAsync({ cHtml, cUrl });
    EXPECT_EQ(heard->mNotes,
        (std::vector<Note> { { "render", all, "air:text=5;air:html=9;" }, { "render", one, "air:text=5;air:html=9;" },
            { "result", unlisted, code(hx::hx_WrongFormat) } }));
}

// What a peer's getDataAsyncRequest and renderDataAsyncRequest of one format are answered, by
// what the server holds and where its offer points. Bytes that are not held answer a get with
// hx_WrongFormat whatever kept them from being held.
TEST_F(ClipboardServerTest, GetAndRenderAnswerHeldBytesAndAnErrorOtherwise)
{
    auto [client, heard] = replicaOf(ClipboardRMI::cSystemClipboardName);
    SmartPtr<ClipboardClient> const peerObject = replicaOf("Store").first;
    SmartPtr<ClipboardClient> mirror(new ClipboardClient());
    mirror->configure("Mirror", sl::IS_CLIENT, false, 0, 0);
    ASSERT_TRUE(mHomeServer->assignObject(mirror.get()));
    std::string const wrongFormat = code(hx::hx_WrongFormat);
    std::string const noRoute = code(hx::sl_CannotResolveRoute);
    struct Case {
        char const* name;
        std::function<void()> offer;
        std::string format;
        Note get; // the ids are the requests'
        Note render;
    };
    std::vector<Case> const cases = {
        { "held from a source in this process", [&] { systemHoldsTheStoresText(); }, cText,
            { "data", 0, "air:text=hello" }, { "render", 0, "air:text=5;" } },
        { "read now from a source in this process",
            [&] {
                mSystem->setClipboardRef({ cText, cHtml }, storeTextAndHtml(), mStore->createWeakReference());
            },
            cHtml, { "data", 0, "air:html=<p>hi</p>" }, { "render", 0, "air:html=9;" } },
        { "not offered", [&] { systemHoldsTheStoresText(); }, cUrl, { "result", 0, wrongFormat },
            { "result", 0, wrongFormat } },
        { "offered by this server, unreadable",
            [&] { mSystem->setClipboardRef({ cText }, 7, mSystem->createWeakReference()); }, cText,
            { "result", 0, wrongFormat }, { "render", 0, "" } },
        { "offered, missing at its source in this process",
            [&] { mSystem->setClipboardRef({ cUrl }, storeTextAndHtml(), mStore->createWeakReference()); }, cUrl,
            { "result", 0, wrongFormat }, { "result", 0, wrongFormat } },
        { "held by a client in this process",
            [&] { mSystem->setClipboardRef({ cText }, 8, mirror->createWeakReference()); }, cText,
            { "result", 0, wrongFormat }, { "result", 0, noRoute } },
        { "at a peer, not copied", [&] { mSystem->setClipboardRef({ cText }, 9, peerObject->createWeakReference()); },
            cText, { "result", 0, wrongFormat }, { "result", 0, noRoute } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.offer();
        heard->mNotes.clear();
        Note get = c.get;
        get.id = client->getClipboardDataAsync(c.format);
        Note render = c.render;
        render.id = client->renderDataAsync({ c.format });
        EXPECT_EQ(heard->mNotes, (std::vector<Note> { get, render }));
    }
}

// The peer's client asks for a stream of the store's text: the requester's name becomes a slave
// that is root-subscribed by the peer, its master "<name>_m" holds the bytes. A second request for
// the same content under another name joins that master and moves nothing.
TEST_F(ClipboardServerTest, AStreamIsASlaveUnderTheRequestersNameBesideItsMaster)
{
    unsigned int const contentId = storeTextAndHtml();
    auto [client, heard] = replicaOf("Store");
    auto const [stream, id] = client->createStream(cText, contentId);
    ASSERT_TRUE(stream);
    ASSERT_EQ(heard->mNotes.back(), (Note { "result", id, code(hx::NoError) }));
    std::string const name = stream->getMaster()->getIExternizable()->getInstanceName();
    BlockDeviceStreamServer* slave = streamAt(name);
    BlockDeviceStreamServer* master = streamAt(name + "_m");
    ASSERT_TRUE(slave && master);
    EXPECT_TRUE(slave->isSlave());
    EXPECT_EQ(slave->getMaster(), static_cast<service::block_device::ObjectProxyLCI*>(master));
    EXPECT_TRUE(master->isMaster());
    EXPECT_EQ(master->getHash(), mStore->createHash(cText, contentId));
    ASSERT_TRUE(master->getDevice());
    EXPECT_EQ(master->getDevice()->length(), 5u);
    EXPECT_TRUE(slave->hasClientRootSubscriber(mPeerServer->connectorId()));

    unsigned int const again = 0x51;
    client->createStreamRequest(again, "second", cText, contentId);
    EXPECT_EQ(heard->mNotes.back(), (Note { "result", again, code(hx::NoError) }));
    BlockDeviceStreamServer* joined = streamAt("second");
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->getMaster(), static_cast<service::block_device::ObjectProxyLCI*>(master));
    EXPECT_EQ(objectAt("second_m"), nullptr);
    EXPECT_EQ(streamAt(name + "_m"), master);
    EXPECT_EQ(streamAt(name), slave);

    // The same name again is the stream already there.
    client->createStreamRequest(again + 1, "second", cText, contentId);
    EXPECT_EQ(heard->mNotes.back(), (Note { "result", again + 1, code(hx::NoError) }));
    EXPECT_EQ(streamAt("second"), joined);
    EXPECT_EQ(objectAt("second_m"), nullptr);
}

// The stream lives for its requester's channel: when the peer's channel leaves, the slave lets
// itself go and the master it held goes with it.
TEST_F(ClipboardServerTest, AStreamGoesWithTheChannelOfItsRequester)
{
    unsigned int const contentId = storeTextAndHtml();
    auto [client, heard] = replicaOf("Store");
    auto const [stream, id] = client->createStream(cText, contentId);
    ASSERT_TRUE(stream);
    ASSERT_EQ(heard->mNotes.back(), (Note { "result", id, code(hx::NoError) }));
    std::string const name = stream->getMaster()->getIExternizable()->getInstanceName();
    ASSERT_TRUE(streamAt(name) && streamAt(name + "_m"));

    sl::SourceSinkConnector::disconnect(*mHomeServer.get(), *mPeerServer.get());
    EXPECT_EQ(objectAt(name), nullptr);
    EXPECT_EQ(objectAt(name + "_m"), nullptr);
    EXPECT_EQ(objectAt("Store"), static_cast<sl::IExternizable*>(mStore.get()));
}

// A peer may name only a plain object name that no other object holds: never this server or
// another object of it, a path, a stream of other content or of another clipboard, nor a name
// whose "_m" is taken. Each is
// refused with sl_ObjectInUse and leaves every object where it was.
TEST_F(ClipboardServerTest, AStreamRequestNamingAnotherObjectOrAPathIsRefused)
{
    unsigned int const contentId = storeTextAndHtml();
    auto [client, heard] = replicaOf("Store");
    SmartPtr<ClipboardServer> busy(new ClipboardServer(*mHomeServer.get(), "Busy_m"));
    client->createStreamRequest(1, "html", cHtml, contentId);
    ASSERT_EQ(heard->mNotes.back(), (Note { "result", 1, code(hx::NoError) }));
    sl::IExternizable* const html = objectAt("html");
    // A stream another clipboard of this location made for the very name the store would give it.
    SmartPtr<BlockDeviceStreamServer> foreign(new BlockDeviceStreamServer(*mSystem,
        mStore->createHash(cText, contentId + 1), SmartPtr<service::block_device::BlockDeviceLCI>(),
        service::block_device::SHARE_PROPERTIES(1), false, "foreign", false));
    std::set<std::string> before;
    mHomeServer->getObjectRepository()->getObjects(before);

    std::vector<std::pair<std::string, unsigned int>> const requests
        = { { ClipboardRMI::cSystemClipboardName, 0 }, { "Store", 0 }, { "html", 0 }, { "foreign", 1 }, { "Busy", 0 },
              { "Busy_m", 0 }, { "Store/x", 0 }, { "a/b", 0 }, { "/Store", 0 }, { "", 0 }, { "x<y", 0 } };
    unsigned int id = 100;
    for (auto const& [name, newer] : requests) {
        SCOPED_TRACE("'" + name + "'");
        client->createStreamRequest(++id, name, cText, contentId + newer);
        EXPECT_EQ(heard->mNotes.back(), (Note { "result", id, code(hx::sl_ObjectInUse) }));
        std::set<std::string> after;
        mHomeServer->getObjectRepository()->getObjects(after);
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(objectAt(ClipboardRMI::cSystemClipboardName), static_cast<sl::IExternizable*>(mSystem.get()));
    EXPECT_EQ(objectAt("Store"), static_cast<sl::IExternizable*>(mStore.get()));
    EXPECT_EQ(objectAt("Busy_m"), static_cast<sl::IExternizable*>(busy.get()));
    EXPECT_EQ(objectAt("html"), html);
    EXPECT_EQ(objectAt("foreign"), static_cast<sl::IExternizable*>(foreign.get()));
}

// A stream of a format the offer did not list is refused before anything is made.
TEST_F(ClipboardServerTest, AStreamOfAFormatNotOfferedIsRefused)
{
    unsigned int const contentId = storeTextAndHtml();
    auto [client, heard] = replicaOf("Store");
    std::set<std::string> before;
    mHomeServer->getObjectRepository()->getObjects(before);
    client->createStreamRequest(3, "rtf", ClipboardFormats::RICH_TEXT_FORMAT, contentId);
    EXPECT_EQ(heard->mNotes.back(), (Note { "result", 3, code(hx::hx_WrongFormat) }));
    std::set<std::string> after;
    mHomeServer->getObjectRepository()->getObjects(after);
    EXPECT_EQ(after, before);
}

// Asked for everything at once, the host writes what it holds to the local clipboard as it stands,
// held or empty, and copies nothing.
TEST_F(ClipboardServerTest, RenderingEverythingWritesTheHeldContentAtOnce)
{
    for (bool holding : { true, false }) {
        SCOPED_TRACE(holding ? "holding" : "empty");
        systemHoldsTheStoresText();
        if (!holding)
            mSystem->setClipboardRef({ cText }, 5, mSystem->createWeakReference());
        mSystemHeard->mNotes.clear();
        ClipboardContentList const held = mSystem->content();
        LocalClipboard::raise(*mLocal, [&](ClipboardLCI::IClipboardEvent& listener) {
            listener.onClipboardRendering(mLocal, { cText, cHtml }, true);
        });
        ASSERT_EQ(mSystemHeard->mNotes.size(), 1u);
        EXPECT_EQ(mSystemHeard->mNotes[0].what, "result");
        EXPECT_EQ(mSystemHeard->mNotes[0].detail, code(hx::NoError));
        EXPECT_EQ(mSystem->content().size(), held.size());
        EXPECT_EQ(mSystem->mProgress, 0u);
    }
}

} // namespace clipboard_server_test
