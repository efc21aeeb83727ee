#include "presentation/SerializationContext.h"
#include "mem/MemoryAtomList.h"
#include "mem/StatBitArray.h"
#include "presentation/AddressLabel.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/RPC_Server.h"
#include "presentation/XmlMessage.h"
#include "threading/Thread.h"

#include "hx_test/LayerTimerRelease.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using sl::SerializationContext;

class Object : public sl::IExternizable {
public:
    void serialize(sl::Message&) const override { }
    sl::ISerializable* deserialize(sl::Message&) override { return this; }
};

class Worker : public hx::threading::Thread {
public:
    explicit Worker(std::function<void()> body)
        : Thread("context test", false, true)
        , mBody(std::move(body))
    {
    }

protected:
    hx::ErrorID OnBeginThread() override
    {
        mBody();
        return hx::NoError;
    }

private:
    std::function<void()> mBody;
};

size_t contextCount()
{
    auto& map = sl::ThreadSpecificSerializationContext::mSharedSerializationContextManager;
    hx::threading::ScopedLock lock(map);
    return map.size();
}

TEST(SerializationContext, AForeignThreadGetsAnEmptyContextThatEndsWithIt)
{
    size_t before = contextCount();
    std::thread([&] {
        SerializationContext* context = SerializationContext::GetSerializationContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(SerializationContext::GetSerializationContext(), context);
        EXPECT_TRUE(context->mObjects.empty());
        EXPECT_TRUE(context->mRpcServers.empty());
        EXPECT_EQ(SerializationContext::GetCurrentObject(), nullptr);
        EXPECT_TRUE(SerializationContext::GetCurrentRPC_Server().isNull());
        EXPECT_FALSE(SerializationContext::IsRPC_ServerReceiving());
        EXPECT_EQ(SerializationContext::GetCurrentMethod().first, nullptr);
        EXPECT_EQ(SerializationContext::PeekCurrentChannel(), -2);
        EXPECT_EQ(contextCount(), before + 1);
    }).join();
    EXPECT_EQ(contextCount(), before);
}

TEST(SerializationContext, EnclosingObjects)
{
    std::thread([] {
        Object a, b, c;
        SerializationContext* context = SerializationContext::GetSerializationContext();
        context->PushCurrentObject(&a);
        EXPECT_EQ(SerializationContext::GetCurrentParent(&a), nullptr);
        EXPECT_EQ(SerializationContext::GetNumberParents(&a), -1);
        context->PushCurrentObject(&b);
        EXPECT_EQ(SerializationContext::GetCurrentParent(&b), &a);
        EXPECT_EQ(SerializationContext::GetNumberParents(&b), 0);
        EXPECT_EQ(SerializationContext::GetCurrentParent(&c), &b);
        EXPECT_EQ(SerializationContext::GetNumberParents(&c), 1);
        EXPECT_EQ(SerializationContext::GetCurrentParent(&a), &b);
        EXPECT_EQ(context->hasObjectInParentContextStack(&b), 0);
        EXPECT_EQ(context->hasObjectInParentContextStack(&a), 1);
        EXPECT_EQ(context->hasObjectInParentContextStack(&c), -1);
        EXPECT_EQ(SerializationContext::GetCurrentObject(), &b);
        context->PopCurrentObject();
        context->PopCurrentObject();
    }).join();
}

TEST(SerializationContext, PooledMessagesAreReusedByDepth)
{
    std::thread([] {
        SerializationContext* context = SerializationContext::GetSerializationContext();
        sl::AddressLabel label("objects/a", "m", false);
        sl::XmlMessage* first = context->PushSerializingMessage(&label);
        EXPECT_EQ(first->mAddressLabel, &label);
        first->WriteSignedInt(1);
        sl::XmlMessage* second = context->PushSerializingMessage();
        sl::XmlMessage* third = context->PushSerializingMessage();
        EXPECT_NE(first, second);
        EXPECT_NE(second, third);
        context->PopSerializingMessage();
        context->PopSerializingMessage();
        context->PopSerializingMessage();
        EXPECT_EQ(context->mSerializingMessages.size(), 3u);
        sl::XmlMessage* again = context->PushSerializingMessage();
        EXPECT_EQ(again, first);
        EXPECT_EQ(again->mAddressLabel, nullptr);
        std::ostringstream text;
        *again << text;
        EXPECT_EQ(text.str(), "<Msg/>\n\n");
        context->PopSerializingMessage();

        std::string xml = "<Msg><Val val='9'/></Msg>";
        sl::XmlMessage* reader = context->PushDeserializingMessage(
            hx::mem::MemoryAtomList(xml.data(), static_cast<uint32_t>(xml.size())), hx::mem::MemoryAtomList(), {});
        int nine = 0;
        reader->ReadSignedInt(nine);
        EXPECT_EQ(nine, 9);
        context->PopDeserializingMessage();
    }).join();
}

TEST(SerializationContext, ScratchBitGridsGrowInStepsOf64)
{
    std::thread([] {
        SerializationContext* context = SerializationContext::GetSerializationContext();
        hx::StatBitArray* small = context->PushStatBitArray(10);
        EXPECT_EQ(small->size(), (hx::Point { 64, 1 }));
        small->Set(3u, 0u);
        hx::StatBitArray* wide = context->PushStatBitArray(65);
        EXPECT_EQ(wide->size(), (hx::Point { 128, 1 }));
        context->PopStatBitArray();
        context->PopStatBitArray();
        hx::StatBitArray* reused = context->PushStatBitArray(1);
        EXPECT_EQ(reused, small);
        EXPECT_EQ(reused->size(), (hx::Point { 128, 1 }));
        EXPECT_EQ(reused->sum(), 0);
        context->PopStatBitArray();
    }).join();
}

TEST(SerializationContext, GuardsRestoreTheStacks)
{
    std::thread([] {
        sl::RPC_Server::Holder holder("contexts", false, false);
        SmartPtr<sl::RPC_Server> server(holder.get());
        Object object;
        object.mRpcServer = server;
        {
            sl::RPC_ServerContext receiving(server, false);
            EXPECT_TRUE(SerializationContext::IsRPC_ServerReceiving());
            {
                sl::IExternizableAndRpcServerContext sending(&object, true);
                EXPECT_FALSE(SerializationContext::IsRPC_ServerReceiving());
                EXPECT_EQ(SerializationContext::GetCurrentObject(), &object);
                EXPECT_EQ(SerializationContext::GetCurrentRPC_Server().get(), server.get());
            }
            EXPECT_TRUE(SerializationContext::IsRPC_ServerReceiving());
            EXPECT_EQ(SerializationContext::GetCurrentObject(), nullptr);
        }
        EXPECT_FALSE(SerializationContext::IsRPC_ServerReceiving());
        try {
            sl::IExternizableAndRpcServerContext guard(&object, false);
            throw std::runtime_error("passes the guard");
        } catch (std::runtime_error const&) {
        }
        EXPECT_TRUE(SerializationContext::GetSerializationContext()->mObjects.empty());
        EXPECT_TRUE(SerializationContext::GetSerializationContext()->mRpcServers.empty());
        SerializationContext::GetSerializationContext()->mChannels.push_back(5);
        EXPECT_EQ(SerializationContext::PeekCurrentChannel(), 5);
        SerializationContext::GetSerializationContext()->mChannels.pop_back();
    }).join();
}

TEST(SerializationContext, LibraryThreadsAnnounceStartAndEnd)
{
    SerializationContext::Init();
    size_t before = contextCount();
    std::atomic<size_t> during { 0 };
    SmartPtr<Worker> worker(new Worker([&] { during = contextCount(); }));
    worker->Start();
    worker->Join();
    EXPECT_EQ(during.load(), before + 1);
    EXPECT_EQ(contextCount(), before);
    SerializationContext::Exit();
    EXPECT_EQ(contextCount(), 0u);
    // After a release the calling thread gets a fresh context on its next use.
    EXPECT_TRUE(SerializationContext::GetSerializationContext()->mObjects.empty());
    EXPECT_EQ(contextCount(), 1u);
}

} // namespace
