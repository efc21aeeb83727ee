// The clipboard client as the replica of a peer's "SystemClipboard": the stream clients it makes
// for one format of one content version, its own numbering of by-reference offers, and the types
// it registers. The peer's clipboard is a test home on a second RPC server joined in process.
#include "ClipboardRMITestClasses.h"

#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardClient.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace clipboard_rmi_test {

using service::ClipboardClient;
using service::block_device::BlockDeviceStreamClient;
using Stream = std::pair<SmartPtr<BlockDeviceStreamClient>, unsigned int>;

namespace {

constexpr uint32_t cRootSynchronized = sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED;

class ClipboardStreams : public ClipboardPair {
protected:
    ClipboardStreams()
        : ClipboardPair("peer", "local")
    {
    }

    static sl::IExternizable* masterOf(BlockDeviceStreamClient& stream)
    {
        service::block_device::ObjectProxyLCI* master = stream.getMaster();
        return master ? master->getIExternizable() : nullptr;
    }
    std::vector<Note> streamRequests() const
    {
        std::vector<Note> found;
        for (Note const& note : mPeer->mRequestsSeen)
            if (note.what == "stream")
                found.push_back(note);
        return found;
    }
};

} // namespace

// The first call makes the master and asks the peer for the stream under the master's name; the
// second finds that master subscribed, sends nothing, and hands out another slave of it under an
// id that no response will come for.
TEST_F(ClipboardStreams, TwoCallersOfOneNameShareOneMasterAndOneRequest)
{
    mPeer->mAnswer = false;
    mClient->mLastResult = hx::sl_ConnectionClosed;
    Stream const first = mClient->createStream("air:file list", 0x2a);
    EXPECT_EQ(mClient->mLastResult, hx::NoError);
    Stream const second = mClient->createStream("air:file list", 0x2a);
    ASSERT_TRUE(first.first && second.first);
    EXPECT_NE(first.first.get(), second.first.get());
    EXPECT_TRUE(first.first->isSlave());
    EXPECT_TRUE(second.first->isSlave());
    sl::IExternizable* master = masterOf(*first.first);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(masterOf(*second.first), master);
    EXPECT_EQ(master->mSubscribtionState.load(), cRootSynchronized);
    EXPECT_EQ(master->mHomeChannel.load(), mPeerServer->connectorId());
    EXPECT_NE(first.second, second.second);

    std::string const expected = master->getInstanceName() + "|air:file list|42";
    EXPECT_EQ(streamRequests(), (std::vector<Note> { { "stream", first.second, expected } }));
    EXPECT_EQ(dynamic_cast<BlockDeviceStreamClient*>(master)->getHash(), "air:file list-$2a@");
    EXPECT_EQ(mClient->mRequests.count(first.second), 1u);
    EXPECT_EQ(mClient->mRequests.count(second.second), 0u);

    mPeer->onResultResponse(first.second, hx::NoError);
    EXPECT_EQ(mHeard->mNotes, (std::vector<Note> { { "result", first.second, "0" } }));
}

// Another format or another content version is another stream: a master and a request each.
TEST_F(ClipboardStreams, EachFormatAndVersionHasAStreamOfItsOwn)
{
    std::vector<std::pair<std::string, unsigned int>> const asked
        = { { "air:text", 1 }, { "air:text", 2 }, { "air:html", 1 }, { "air:text", 1 } };
    std::vector<Stream> streams;
    for (auto const& [format, contentId] : asked)
        streams.push_back(mClient->createStream(format, contentId));
    ASSERT_EQ(streamRequests().size(), 3u);
    EXPECT_NE(masterOf(*streams[0].first), masterOf(*streams[1].first));
    EXPECT_NE(masterOf(*streams[0].first), masterOf(*streams[2].first));
    EXPECT_EQ(masterOf(*streams[0].first), masterOf(*streams[3].first));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(streamRequests()[i].detail,
            masterOf(*streams[i].first)->getInstanceName() + "|" + asked[i].first + "|"
                + std::to_string(asked[i].second));
}

// A master whose home went is bound to the clipboard's home again and the peer asked again for the
// stream under the master's name.
TEST_F(ClipboardStreams, AMasterThatLostItsHomeIsBoundAgainAndAskedFor)
{
    Stream const first = mClient->createStream("air:text", 9);
    sl::IExternizable* master = masterOf(*first.first);
    ASSERT_NE(master, nullptr);
    master->onObjectHomeDisconnecting(hx::sl_ConnectionClosed, false, true);
    ASSERT_TRUE(master->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED);

    Stream const again = mClient->createStream("air:text", 9);
    EXPECT_EQ(masterOf(*again.first), master);
    EXPECT_EQ(master->mSubscribtionState.load(), cRootSynchronized);
    EXPECT_EQ(master->mHomeChannel.load(), mPeerServer->connectorId());
    std::string const detail = master->getInstanceName() + "|air:text|9";
    EXPECT_EQ(streamRequests(),
        (std::vector<Note> { { "stream", first.second, detail }, { "stream", again.second, detail } }));
    EXPECT_EQ(mHeard->mNotes, (std::vector<Note> { { "result", first.second, "0" }, { "result", again.second, "0" } }));
}

// The offer without an id numbers its requests per client from 0.
TEST_F(ClipboardStreams, OffersWithoutIdAreNumberedPerClientFromZero)
{
    SmartPtr<sl::presentation::WeakReferenceData> const ref = mClient->createWeakReference();
    for (unsigned int contentId : { 100u, 101u, 102u })
        mClient->setDataByReferenceRequest({ "air:text" }, contentId, ref);
    std::vector<Note> const expected
        = { { "setRef", 0, "air:text#100" }, { "setRef", 1, "air:text#101" }, { "setRef", 2, "air:text#102" } };
    EXPECT_EQ(mPeer->mRequestsSeen, expected);

    SmartPtr<ClipboardClient> other(new ClipboardClient());
    other->setDataByReferenceRequest({ "air:url" }, 5, ref);
    EXPECT_EQ(other->mRequests.count(0), 1u);
}

TEST(ClipboardClientTypes, TheRepositoryBuildsClipboardReplicasAndTheirParts)
{
    SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
    ClipboardClient::configureTypeRepository(*repository);
    ClipboardClient::configureTypeRepository(*repository);
    EXPECT_EQ(repository->GetType("UrpClipboard", sl::IS_CLIENT), ClipboardClient::getStaticTypeInfo());
    sl::TypeInfo const* stream = BlockDeviceStreamClient::getStaticTypeInfo();
    EXPECT_EQ(repository->GetType(stream->mXmlName, sl::IS_CLIENT), stream);
    sl::TypeInfo const* reference = sl::presentation::WeakReferenceData::getStaticTypeInfo();
    EXPECT_EQ(repository->GetType(reference->mXmlName), reference);

    SmartPtr<sl::ISerializable> made(
        repository->Create("UrpClipboard", sl::IS_CLIENT, "SystemClipboard", false, sl::LifeCycleCfg()));
    auto* client = dynamic_cast<ClipboardClient*>(made.get());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->getWorkBehaviour(), sl::IS_CLIENT);
    EXPECT_TRUE(client->mHostsSystemClipboard);
    EXPECT_EQ(client->getInstanceName(), "SystemClipboard");
}

} // namespace clipboard_rmi_test
