// The window content base: its description, its neutral hooks, its stream-source face on a server
// with a probe channel playing the recorder, and a content reference written and read back, also
// when the receiver does not know the content's type or the reference names something else.
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"

#include "hx_test/ConnectorProbe.h"

#include "Reflection.h"
#include "graphic/Bitmap.h"
#include "mem/StatBitArray.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/UrpXml.h"
#include "presentation/XmlMessage.h"
#include "recording/sources/RecordingStreamSourceLCI.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace window_content_test {

using service::WindowContentRMI;
using ContentPtr = SmartPtr<WindowContentRMI>;

std::string textOf(hx::mem::MemoryAtomList const& list)
{
    std::string text;
    list.peek(text);
    return text;
}

// A content class a receiver may or may not know; like the live content layers it takes the
// replica roles.
class MarkedContentRMI : public WindowContentRMI {
    SL_REMOTE_REFLECTION(MarkedContentRMI, WindowContentRMI)
};

void MarkedContentRMI::reflectionSetup(sl::TypeInfo* type)
{
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, inherited | sl::IS_PROXY | sl::IS_CLIENT);
}

// Some remote object that is no content.
class Stranger : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Stranger, sl::IExternizable)
};

void Stranger::reflectionSetup(sl::TypeInfo*)
{
}

// A content pointer read from `text` (and `binary`) with the repository, as a replica node (an
// object of behaviour 48) reads it, while `server` is the thread's current server.
ContentPtr readContent(std::string const& text, std::string const& binary, SmartPtr<sl::TypeRepository> const& types,
    SmartPtr<sl::RPC_Server> const& server = {})
{
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    if (server)
        context->PushCurrentRPC_Server(server, false);
    SmartPtr<Stranger> node(new Stranger());
    node->setWorkBehaviour(sl::BehaviourTraitsConstants(sl::IS_PROXY | sl::IS_CLIENT));
    context->PushCurrentObject(node.get());
    hx::mem::MemoryAtomList const xml(text.data(), uint32_t(text.size()));
    hx::mem::MemoryAtomList const bytes(binary.data(), uint32_t(binary.size()));
    sl::XmlMessage reader;
    reader.Initialize(xml, bytes, types);
    ContentPtr read(new WindowContentRMI());
    sl::RpcProperty<ContentPtr>::deserialize(&read, reader);
    context->PopCurrentObject();
    if (server)
        context->PopCurrentRPC_Server();
    return read;
}

std::string nullReferenceText()
{
    return textOf(sl::asUrpXml(ContentPtr())->mXmlPart);
}

TEST(WindowContentRMI, TheDescriptionIsAnInterfaceOfWireTypeWindowContent)
{
    sl::TypeInfo const* type = WindowContentRMI::getStaticTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetXmlName_c_str(), "WindowContent");
    EXPECT_EQ(
        type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT) & sl::IS_INTERFACE, uint64_t(sl::IS_INTERFACE));
    sl::MethodInfo const* method = type->GetMethod("getRecordingStreamSourceLCI");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->mAttributes & sl::PRIVATE, sl::PRIVATE);
    ASSERT_EQ(type->mProperties.size(), 1u);
    EXPECT_EQ(type->mProperties[0]->mName, "mDebugName");
    EXPECT_STREQ(MarkedContentRMI::getStaticTypeInfo()->GetXmlName_c_str(), "MarkedContent");

    SmartPtr<sl::ISerializable> made(type->Create("made", sl::IS_CLIENT, false, sl::LifeCycleCfg()));
    auto* content = dynamic_cast<WindowContentRMI*>(made.get());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getInstanceName(), "made");
}

TEST(WindowContentRMI, APlainContentSupportsNothing)
{
    ContentPtr content(new WindowContentRMI());
    EXPECT_EQ(content->getLifeCycleState() & 0x60u, 0x60u);
    EXPECT_TRUE(content->mDebugName.empty());
    EXPECT_EQ(content->GetCacheSize(), 0u);
    EXPECT_FALSE(content->equals(*content));
    EXPECT_EQ(content->HasPaintingAbilities(), hx::dl_ServiceNotSupported);
    EXPECT_EQ(content->HasServerAbilities(), hx::dl_ServiceNotSupported);
    EXPECT_FALSE(content->HasRecordingAbilities());
    EXPECT_EQ(content->RecordFrame(true), hx::dl_ServiceNotSupported);
    EXPECT_EQ(content->CreateCGImage(), nullptr);

    SmartPtr<hx::Bitmap> bitmap(new hx::Bitmap(4, 4, false, false));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap->row(y)[x] = uint32_t(0x10101 * (x + 4 * y));
    std::vector<uint32_t> const before(bitmap->row(0), bitmap->row(0) + 16);
    EXPECT_EQ(content->Paint(*bitmap, true), hx::dl_ServiceNotSupported);
    EXPECT_EQ(std::vector<uint32_t>(bitmap->row(0), bitmap->row(0) + 16), before);

    hx::StatBitArray const clients(hx::Point { 64, 1 });
    EXPECT_FALSE(content->BroadcastDelta(clients, nullptr, clients));
    hx::Region covered;
    service::applicationsharing::ColorFilterUrpAdapter const filter;
    content->UpdatePaintingRegion(hx::Point { 5, 5 }, hx::Region(hx::Rect { 0, 0, 10, 10 }), covered,
        hx::Region(hx::Rect { 0, 0, 100, 100 }), 0, filter, true);
    EXPECT_EQ(covered.NumRects(), 0);
    hx::Rectlist coveredRects;
    content->UpdateServerRegion(hx::Point { 5, 5 }, hx::Region(hx::Rect { 0, 0, 10, 10 }), coveredRects,
        hx::Region(hx::Rect { 0, 0, 100, 100 }), 0, filter, true);
    EXPECT_TRUE(coveredRects.empty());
}

TEST(WindowContentRMI, ANullReferenceIsNamedNullAndReadsBackAsNone)
{
    std::string const text = nullReferenceText();
    EXPECT_NE(text.find("type=\"WindowContent\""), std::string::npos) << text;
    EXPECT_NE(text.find("isRef=\"true\""), std::string::npos) << text;
    EXPECT_NE(text.find("val=\"NULL\""), std::string::npos) << text;
    EXPECT_FALSE(readContent(text, {}, SmartPtr<sl::TypeRepository>(new sl::TypeRepository())));
}

TEST(WindowContentRMI, AReceivedContentOfAnUnknownTypeArrivesPlain)
{
    ContentPtr sent(new MarkedContentRMI());
    sent->mDebugName = "tiles";
    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(sent);
    std::string const text = textOf(package->mXmlPart);
    std::string const binary = textOf(*package);

    SmartPtr<sl::TypeRepository> knowing(new sl::TypeRepository());
    knowing->SetType(MarkedContentRMI::getStaticTypeInfo(), sl::IS_PROXY | sl::IS_CLIENT);
    struct Row {
        char const* what;
        SmartPtr<sl::TypeRepository> types;
        bool marked;
    };
    std::vector<Row> const rows = {
        { "knows the type", knowing, true },
        { "knows nothing", SmartPtr<sl::TypeRepository>(new sl::TypeRepository()), false },
        { "no repository", {}, false },
    };
    for (Row const& row : rows) {
        ContentPtr read = readContent(text, binary, row.types);
        ASSERT_TRUE(read) << row.what << ": " << text;
        EXPECT_EQ(dynamic_cast<MarkedContentRMI*>(read.get()) != nullptr, row.marked) << row.what;
        EXPECT_EQ(read->mDebugName, "tiles") << row.what;
        EXPECT_NE(read.get(), sent.get());
    }
}

// One server holding objects by name, a probe channel on it playing the recorder's connector.
class ContentOnServer : public ::testing::Test {
protected:
    ContentOnServer()
        : mServer("content", false, false)
    {
        sl::SourceSinkConnector::connect(*mServer.get(), mProbe);
    }
    ~ContentOnServer() override { sl::SourceSinkConnector::disconnect(*mServer.get(), mProbe); }

    template <class T> SmartPtr<T> placed(T* object, std::string const& path)
    {
        SmartPtr<T> held(object);
        held->setUrpPath(path);
        EXPECT_TRUE(mServer->assignObject(held.get()));
        return held;
    }
    int channel() const { return mProbe.connectorId(); }

    sl::RPC_Server::Holder mServer;
    hx::test::ConnectorProbe mProbe { sl::ConnectorBehaviour(4) };
};

// A reference by name is a content only when the named object is one.
TEST_F(ContentOnServer, AReferenceToAnObjectThatIsNoContentIsRefused)
{
    ContentPtr content = placed(new WindowContentRMI(), "window/content");
    SmartPtr<Stranger> stranger = placed(new Stranger(), "window/stranger");
    std::string const null = nullReferenceText();
    size_t const at = null.find("NULL");
    ASSERT_NE(at, std::string::npos) << null;
    auto naming = [&](std::string const& name) { return std::string(null).replace(at, 4, name); };
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    SmartPtr<sl::RPC_Server> server(mServer.get());

    EXPECT_EQ(readContent(naming("window/content"), {}, types, server).get(), content.get());
    EXPECT_FALSE(readContent(naming("window/stranger"), {}, types, server));
    EXPECT_FALSE(readContent(naming("window/nobody"), {}, types, server));
}

TEST_F(ContentOnServer, PauseEndsTheStreamsSubscriptionAndResumeStartsItAgain)
{
    ContentPtr content = placed(new WindowContentRMI(), "content");
    service::recording::RecordingStreamSourceLCI* first = nullptr;
    service::recording::RecordingStreamSourceLCI* second = nullptr;
    content->getRecordingStreamSourceLCI(&first);
    ASSERT_EQ(service::recording::RecordingStreamSourceHelperRMI::find(*content, second), hx::NoError);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    first->start(channel());
    EXPECT_TRUE(first->isRecording(channel()));
    first->pause(channel(), true);
    EXPECT_FALSE(first->isRecording(channel()));
    first->pause(channel(), false);
    EXPECT_TRUE(first->isRecording(channel()));
    first->stop(channel());
    EXPECT_FALSE(first->isRecording(channel()));
}

TEST_F(ContentOnServer, AServingContentOffersAStreamBeforeAnySubscription)
{
    ContentPtr serving = placed(new WindowContentRMI(), "serving");
    serving->setWorkBehaviour(sl::IS_SERVER);
    ContentPtr replica = placed(new WindowContentRMI(), "replica");
    replica->setWorkBehaviour(sl::IS_CLIENT);
    EXPECT_TRUE(serving->isStreamAvailable());
    EXPECT_FALSE(replica->isStreamAvailable());
    replica->mSubscribtionState = sl::IExternizable::SYNCHRONIZED | sl::IExternizable::ROOT;
    EXPECT_TRUE(replica->isStreamAvailable());
}

} // namespace window_content_test
