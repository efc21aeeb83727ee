// Small remote classes on the object proxy, wire type "TestStream": readRequest goes to the home,
// onReadEvent and onNoticeEvent go to every subscriber. A home (TestStreamServer) records the reads
// it is asked for and answers them unless told to hold them; a caller (TestStreamClient) records
// the events that reach it as its own, the subscription answers and copies in the order they came,
// and what the cache asks it to free. Header only: the threading tests use it too.
#pragma once

#include "Reflection.h"
#include "block_device/BasicObjectProxy.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadObj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace proxy_test {

using service::block_device::BasicObjectProxy;
using service::block_device::ObjectProxyLCI;
using service::block_device::RequestRecord;

class TestStreamRMI : public BasicObjectProxy<sl::IExternizable> {
    SL_REMOTE_REFLECTION(TestStreamRMI, sl::IExternizable)

public:
    // The kind of a read: one kind per block.
    static constexpr unsigned int cReadKind = 0x10000000u;
    static constexpr unsigned int cNoticeKind = 1;

    TestStreamRMI()
        : BasicObjectProxy(SmartPtr<hx::threading::ThreadInfo>())
    {
    }
    TestStreamRMI(std::string const& hash, hx::threading::ThreadObj* thread)
        : BasicObjectProxy(thread ? thread->getInfo() : SmartPtr<hx::threading::ThreadInfo>())
    {
        mHash = hash;
    }

    virtual void readRequest(int, unsigned int) { }
    void onReadEvent(int transactionId, unsigned int block)
    {
        int own = transactionId;
        if (processEvent(&TestStreamRMI::onReadEvent, own, false, true, block))
            note("read", own, block);
    }
    // Goes to every slave; one that asked gets it under its own id.
    void onNoticeEvent(int transactionId, unsigned int value)
    {
        int own = transactionId;
        if (processEvent(&TestStreamRMI::onNoticeEvent, own, true, false, value))
            note("notice", own, value);
    }

    // A read of `block` under the caller's id, shared with a pending read of the same block.
    void read(int id, unsigned int block)
    {
        sequentialRequest(
            this, unsigned(id), cReadKind + block, &TestStreamRMI::readRequest, &TestStreamRMI::tryCachedRead, block);
    }
    void readAlone(int id, unsigned int block)
    {
        parallelRequest(this, unsigned(id), cReadKind + block, &TestStreamRMI::readRequest, block);
    }
    // Answers a read of a block this root holds, for the requester in mCurrentOrigin.
    bool tryCachedRead(int transactionId, unsigned int block)
    {
        if (block != mLocalBlock)
            return false;
        {
            std::lock_guard lock(mMutex);
            mTriedFor.push_back(mCurrentOrigin);
        }
        onReadEvent(transactionId, block);
        return true;
    }

    void syncWith(ObjectProxyLCI const*) override { ++mSyncs; }
    // Noted once the bytes are freed: a test that saw the request reads the cache's new level.
    void freeContent(unsigned int bytes) override
    {
        uint64_t const held = getInstanceSize();
        addInstanceSize(-int64_t(bytes < held ? bytes : held));
        std::lock_guard lock(mMutex);
        mFreeAsked.push_back(bytes);
    }
    void Copy(sl::IExternizable const& other) override
    {
        if (&other != this)
            note("Copy", 0, 0);
        BasicObjectProxy::Copy(other);
    }
    void OnSubscribeResponse(hx::ErrorID error) override
    {
        note("OnSubscribeResponse", int(error), 0);
        BasicObjectProxy::OnSubscribeResponse(error);
    }

    // Data this object holds, and when it last came.
    void holdBytes(int64_t bytes, uint64_t lastAccessMs)
    {
        addInstanceSize(bytes);
        mLastAccessMs = lastAccessMs;
    }
    // The requesters of a pending transaction, without taking it out.
    std::vector<RequestRecord> pending(int transactionId) const
    {
        Tracker::Actions actions;
        mTracker.getActions(actions, unsigned(transactionId));
        return actions.second;
    }
    bool hasPending(unsigned int kind, unsigned int& highest) const { return mTracker.has(highest, kind); }

    struct Note {
        std::string what;
        int id;
        unsigned int value;
        bool operator==(Note const&) const = default;
        friend void PrintTo(Note const& n, std::ostream* out)
        {
            *out << n.what << '(' << n.id << ", " << n.value << ')';
        }
    };
    std::vector<Note> notes() const
    {
        std::lock_guard lock(mMutex);
        return mNotes;
    }
    std::vector<Note> notes(std::string const& what) const
    {
        std::vector<Note> found;
        for (Note const& n : notes())
            if (n.what == what)
                found.push_back(n);
        return found;
    }
    std::vector<unsigned int> freeAsked() const
    {
        std::lock_guard lock(mMutex);
        return mFreeAsked;
    }
    std::vector<ObjectProxyLCI*> triedFor() const
    {
        std::lock_guard lock(mMutex);
        return mTriedFor;
    }

    unsigned int mLocalBlock = 0xFFFFFFFFu;
    std::atomic<int> mSyncs { 0 };

private:
    void note(std::string what, int id, unsigned int value)
    {
        std::lock_guard lock(mMutex);
        mNotes.push_back({ std::move(what), id, value });
    }

    mutable std::mutex mMutex;
    std::vector<Note> mNotes;
    std::vector<unsigned int> mFreeAsked;
    std::vector<ObjectProxyLCI*> mTriedFor;
};

class TestStreamServer : public TestStreamRMI {
    SL_REMOTE_REFLECTION(TestStreamServer, TestStreamRMI)

public:
    TestStreamServer() = default;
    TestStreamServer(std::string const& hash, hx::threading::ThreadObj* thread)
        : TestStreamRMI(hash, thread)
    {
    }

    void readRequest(int transactionId, unsigned int block) override
    {
        bool answer;
        {
            std::lock_guard lock(mRequestMutex);
            mRequests.emplace_back(transactionId, block);
            answer = mAnswer.load();
        }
        if (answer)
            remoteInvoke(sl::AddressLabel(), &TestStreamRMI::onReadEvent, transactionId, block);
    }
    std::vector<std::pair<int, unsigned int>> requests() const
    {
        std::lock_guard lock(mRequestMutex);
        return mRequests;
    }

    std::atomic<bool> mAnswer { true };

private:
    mutable std::mutex mRequestMutex;
    std::vector<std::pair<int, unsigned int>> mRequests;
};

class TestStreamClient : public TestStreamRMI {
    SL_REMOTE_REFLECTION(TestStreamClient, TestStreamRMI)

public:
    TestStreamClient() = default;
    TestStreamClient(std::string const& hash, hx::threading::ThreadObj* thread)
        : TestStreamRMI(hash, thread)
    {
    }
};

inline void TestStreamRMI::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_INTERFACE);
    SL_METHOD(type, TestStreamRMI, readRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, TestStreamRMI, onReadEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, TestStreamRMI, onNoticeEvent, sl::ALL_SUBSCRIBERS);
}

inline void TestStreamServer::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

inline void TestStreamClient::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

// `object` placed at `path` of `server`'s objects, held by the pointer returned.
template <class T> SmartPtr<T> placed(sl::RPC_Server* server, T* object, std::string const& path)
{
    SmartPtr<T> held(object);
    held->setUrpPath(path);
    EXPECT_TRUE(server->assignObject(held.get()));
    return held;
}

} // namespace proxy_test
