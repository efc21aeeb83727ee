// Helpers of the RPC tests: a connector that records what reaches it, a counter of an object's
// method calls, the channel a message comes from, a worker thread object, objects placed on a
// server and the names below a node of its tree.
#pragma once

#include "presentation/IExternizableDecl.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializableObjectInfo.h"
#include "presentation/SerializationContext.h"
#include "threading/ThreadObj.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rpc_test {

class CaptureConnector : public sl::SourceSinkConnector {
public:
    explicit CaptureConnector(
        std::string const& name = "capture", sl::ConnectorBehaviour behaviour = sl::ConnectorBehaviour(4))
        : sl::SourceSinkConnector({ behaviour, name, {} })
    {
    }
    ~CaptureConnector() override { shutDownConnector(); }

    uint64_t getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override { }
    bool isConnected() const override { return mConnected; }
    void onAddedConnector(int id) override { record("added " + std::to_string(id)); }
    void onRemovedConnector(int id, std::string const& name) override
    {
        record("removed " + std::to_string(id) + " " + name);
    }
    void onWriteEvent(SmartPtr<sl::SerialScatterGather>& package) override
    {
        std::string text;
        package->mXmlPart.peek(text);
        record(text);
    }
    void close(hx::ErrorID error) override
    {
        record("close " + std::to_string(int(error)));
        mConnected = false;
    }

    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
    // The events other than received messages: joining, parting and closing.
    std::vector<std::string> lifeEvents() const
    {
        std::vector<std::string> life;
        for (std::string const& event : events())
            if (event.rfind('<', 0) != 0)
                life.push_back(event);
        return life;
    }
    // How many of the events so far contain `text`.
    int count(std::string const& text) const
    {
        int n = 0;
        for (std::string const& event : events())
            n += event.find(text) != std::string::npos;
        return n;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.clear();
    }

    bool mConnected = true;

private:
    void record(std::string const& event)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
    }

    mutable std::mutex mMutex;
    std::vector<std::string> mEvents;
};

// Counts the calls of one method on an object.
struct InvokedCounter : hx::delegate::CallBack {
    InvokedCounter(sl::IExternizable& object, std::string method)
        : mMethod(std::move(method))
    {
        object.mInvokedEvent.connect(this, &InvokedCounter::invoked);
    }
    ~InvokedCounter() override { disconnect_all(); }
    void invoked(sl::IExternizable*, std::string name)
    {
        if (name == mMethod)
            ++mCount;
    }
    std::string mMethod;
    std::atomic<int> mCount { 0 };
};

// Makes `channel` the channel of the message being handled, for a scope.
class FromChannel {
public:
    explicit FromChannel(int channel)
    {
        sl::SerializationContext::GetSerializationContext()->mChannels.push_back(channel);
    }
    FromChannel(FromChannel const&) = delete;
    FromChannel& operator=(FromChannel const&) = delete;
    ~FromChannel() { sl::SerializationContext::GetSerializationContext()->mChannels.pop_back(); }
};

// A started thread object that is finished and joined when the holder goes.
class Worker {
public:
    explicit Worker(std::string const& name)
        : mThread(new hx::threading::ThreadObj(name, true, true))
    {
    }
    ~Worker() { mThread->FinishThread(); }
    hx::threading::ThreadObj* get() const { return mThread.get(); }

private:
    SmartPtr<hx::threading::ThreadObj> mThread;
};

// The names of a node's children, in order.
inline std::vector<std::string> keys(sl::SerializableObjectInfo const& node)
{
    std::vector<std::string> names;
    for (auto const& entry : node.mChilds)
        names.push_back(entry.first);
    return names;
}

// `object` placed at `path` of `server`'s objects, held by the pointer returned.
template <class T> SmartPtr<T> placed(sl::RPC_Server* server, T* object, std::string const& path)
{
    SmartPtr<T> held(object);
    held->setUrpPath(path);
    EXPECT_TRUE(server->assignObject(held.get()));
    return held;
}

} // namespace rpc_test
