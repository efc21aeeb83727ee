// File streams in tests. FileStreamCaller is a caller-side "FileStream" object that notes the
// events accepted for it, each under its own request id, in the order they came. FileStreamHome
// is a home that notes every request it receives and answers opens, closes, aborts and reads
// (each read with the block's number repeated, raw) unless told to hold them; writes and
// truncates it only notes, so a test sends their events itself. A caller keeps the bytes of the
// last block read under each id, inflated and as they came. Header only: the threading tests use
// it too.
#pragma once

#include "Reflection.h"
#include "block_device/BlockDeviceStreamRMI.h"
#include "block_device/StreamBlock.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadObj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace file_stream_test {

using service::block_device::BlockDeviceStreamRMI;
namespace events = service::events;

struct Note {
    std::string what;
    int id;
    long value;
    bool operator==(Note const&) const = default;
    friend void PrintTo(Note const& n, std::ostream* out) { *out << n.what << '(' << n.id << ", " << n.value << ')'; }
};

class NoteBook {
public:
    void note(std::string what, int id, long value)
    {
        std::lock_guard lock(mMutex);
        mNotes.push_back({ std::move(what), id, value });
    }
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

private:
    mutable std::mutex mMutex;
    std::vector<Note> mNotes;
};

class FileStreamCaller : public BlockDeviceStreamRMI, public NoteBook {
    SL_REMOTE_REFLECTION(FileStreamCaller, BlockDeviceStreamRMI)

public:
    FileStreamCaller()
        : BlockDeviceStreamRMI(SmartPtr<hx::threading::ThreadInfo>())
    {
    }
    FileStreamCaller(std::string const& hash, hx::threading::ThreadObj& thread)
        : BlockDeviceStreamRMI(thread.getInfo())
    {
        mHash = hash;
    }

    void OnSubscribeResponse(hx::ErrorID error) override
    {
        mSubscribeAnswered = true;
        BlockDeviceStreamRMI::OnSubscribeResponse(error);
    }
    // Subscribed, and the home's answer came. The home's copy synchronizes the object before the
    // answer, and the answer goes on to every slave the object has by then: a slave joining in
    // between would find itself subscribed already.
    bool subscribedAndAnswered() const
    {
        return mSubscribtionState.load() == (sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED)
            && mSubscribeAnswered.load();
    }
    void onIOErrorEvent(int id, std::string const& eventName, std::string const& message, int code,
        events::EVENT_PROPERTIES properties) override
    {
        BlockDeviceStreamRMI::onIOErrorEvent(id, eventName, message, code, properties);
        if (int own; accepted(id, own)) {
            note("error:" + message, own, code);
            finish(own);
        }
    }
    void onIOResultEvent(int id, std::string const& result, hx::ErrorID error) override
    {
        BlockDeviceStreamRMI::onIOResultEvent(id, result, error);
        if (int own; accepted(id, own)) {
            note(result, own, long(error));
            finish(own);
        }
    }
    void onOutputProgressEvent(int id, std::string const& eventName, unsigned long remaining, unsigned long written,
        events::EVENT_PROPERTIES properties) override
    {
        BlockDeviceStreamRMI::onOutputProgressEvent(id, eventName, remaining, written, properties);
        if (int own; accepted(id, own)) {
            note("progress", own, long(written) * 10 + properties);
            if (events::isFinalEvent(properties))
                finish(own);
        }
    }
    void onReadBytesEvent(int id, int block, hx::mem::MemoryAtomList const& data, bool compressed,
        events::EVENT_PROPERTIES properties) override
    {
        BlockDeviceStreamRMI::onReadBytesEvent(id, block, data, compressed, properties);
        if (int own; accepted(id, own)) {
            hx::mem::MemoryAtomList bytes(data);
            bool const whole = !compressed || service::block_device::inflateBlock(bytes) == hx::NoError;
            {
                std::lock_guard lock(mDataMutex);
                mData[own] = bytes;
                mRaw[own] = data;
            }
            note("properties", own, properties);
            note("bytes", own, whole ? long(bytes.size()) : -1);
            // Last: a test that saw this note finds the rest.
            note("read", own, block);
            if (events::isFinalEvent(properties))
                finish(own);
        }
    }
    void onClearCacheEvent() override
    {
        BlockDeviceStreamRMI::onClearCacheEvent();
        note("clearCache", -1, 0);
    }

    // The bytes of the last block read under `id`, inflated.
    std::vector<uint8_t> data(int id) const
    {
        std::lock_guard lock(mDataMutex);
        return bytesUnder(mData, id);
    }
    // The same block as it came.
    std::vector<uint8_t> raw(int id) const
    {
        std::lock_guard lock(mDataMutex);
        return bytesUnder(mRaw, id);
    }
    // Whether the final event of the request has been noted.
    bool finished(int id) const
    {
        std::lock_guard lock(mDataMutex);
        return mFinished.count(id) != 0;
    }
    bool outstanding(int id) const
    {
        hx::threading::ScopedReadLock lock(this);
        return mRequestsOut.count(id) != 0;
    }
    bool hasPending(unsigned int kind, unsigned int& highest) const { return mTracker.has(highest, kind); }
    uint64_t cachedBytes() const { return mCache.totalBytes(); }

private:
    std::atomic<bool> mSubscribeAnswered { false };
    mutable std::mutex mDataMutex;
    std::map<int, hx::mem::MemoryAtomList> mData;
    std::map<int, hx::mem::MemoryAtomList> mRaw;
    std::set<int> mFinished;

    static std::vector<uint8_t> bytesUnder(std::map<int, hx::mem::MemoryAtomList> const& blocks, int id)
    {
        auto found = blocks.find(id);
        if (found == blocks.end())
            return {};
        std::vector<uint8_t> bytes(found->second.size());
        found->second.copy_front(bytes.data(), unsigned(bytes.size()));
        return bytes;
    }

    void finish(int own)
    {
        std::lock_guard lock(mDataMutex);
        mFinished.insert(own);
    }

    // Accepted for this object: the id -1 reaches everyone, others when the base approved them.
    bool accepted(int id, int& own) const
    {
        hx::threading::ScopedReadLock lock(this);
        own = id == -1 ? -1 : mApprovedOwnId;
        return id == -1 || mApprovedInId == id;
    }
};

class FileStreamHome : public BlockDeviceStreamRMI, public NoteBook {
    SL_REMOTE_REFLECTION(FileStreamHome, BlockDeviceStreamRMI)

public:
    FileStreamHome()
        : BlockDeviceStreamRMI(SmartPtr<hx::threading::ThreadInfo>())
    {
    }
    explicit FileStreamHome(hx::threading::ThreadObj& thread)
        : BlockDeviceStreamRMI(thread.getInfo())
    {
    }

    void openAsyncRequest(int id, AccessMode mode) override
    {
        note("openAsyncRequest", id, long(mode));
        send(&BlockDeviceStreamRMI::onIOResultEvent, id, getOpenEventType(mode), hx::NoError);
    }
    void closeRequest(int id) override
    {
        note("closeRequest", id, 0);
        send(&BlockDeviceStreamRMI::onIOResultEvent, id, events::closeEvent, hx::NoError);
    }
    void abortRequest(int id, std::set<int> const& ids, bool all) override
    {
        note("abortRequest", id, long(ids.size()) + (all ? 1000 : 0));
        send(&BlockDeviceStreamRMI::onIOResultEvent, id, events::cancelEvent, hx::hx_UserCanceldAction);
    }
    void readBlockRequest(int id, unsigned int block) override
    {
        note("readBlockRequest", id, long(block));
        if (!mHoldReads)
            sendBlock(id, block, events::EVENT_PROPERTIES(events::EVENT_FIRST_PART | events::EVENT_LAST_PART));
    }
    void truncateRequest(int id, unsigned int length) override { note("truncateRequest", id, long(length)); }
    void writeBytesRequest(int id, unsigned int position, hx::mem::MemoryAtomList const& data, bool) override
    {
        note("writeBytesRequest", id, long(position) + long(data.size()));
    }

    void sendBlock(int id, unsigned int block, events::EVENT_PROPERTIES properties)
    {
        std::vector<uint8_t> bytes(64, uint8_t(block));
        send(&BlockDeviceStreamRMI::onReadBytesEvent, id, int(block), hx::mem::MemoryAtomList(bytes.data(), 64u), false,
            properties);
    }
    template <class F, class... A> void send(F method, A const&... args)
    {
        remoteInvoke(sl::AddressLabel(), method, args...);
    }

    std::atomic<bool> mHoldReads { false };
};

inline void FileStreamCaller::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

inline void FileStreamHome::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

// `object` placed at `path` of `server`'s objects, held by the pointer returned.
template <class T> SmartPtr<T> placedStream(sl::RPC_Server* server, T* object, std::string const& path)
{
    SmartPtr<T> held(object);
    held->setUrpPath(path);
    EXPECT_TRUE(server->assignObject(held.get()));
    return held;
}

} // namespace file_stream_test
