// What the stream-source tests share: a recordable object with one replicated value and an event
// that changes it on the subscribers, which notes every subscription that ends with its reason, and
// a connector that plays the recorder's: it keeps the messages about one object. Header only: the
// threading tests use it too.
#pragma once

#include "Reflection.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "recording/sources/RecordingStreamSourceLCI.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace stream_source_test {

// Every wait ends a failing test only; a passing one is woken by its event.
constexpr auto cBound = std::chrono::seconds(60);

class Source : public service::recording::RecordingStreamSourceBase<sl::IExternizable> {
    SL_REMOTE_REFLECTION(Source, sl::IExternizable)

public:
    using End = std::pair<int, hx::ErrorID>;

    Source() = default;
    explicit Source(hx::threading::ThreadObj* thread)
        : RecordingStreamSourceBase(thread)
    {
    }

    // Sets the value here and on every subscriber.
    void change(int value)
    {
        onValueEvent(value);
        remoteInvoke(sl::AddressLabel(), &Source::onValueEvent, value);
    }
    void onValueEvent(int value)
    {
        hx::threading::ScopedWriteLock lock(this);
        mValue = value;
    }
    void onSubscriberDisconnected(int channel, hx::ErrorID reason) override
    {
        std::lock_guard lock(mEndsMutex);
        mEnds.emplace_back(channel, reason);
        mEnded.notify_all();
    }
    // The ends of the channel's subscriptions once n have come; fewer past the bound.
    std::vector<End> endsOf(int channel, size_t n)
    {
        std::unique_lock lock(mEndsMutex);
        std::vector<End> found;
        mEnded.wait_for(lock, cBound, [&] {
            found.clear();
            std::copy_if(mEnds.begin(), mEnds.end(), std::back_inserter(found),
                [channel](End const& end) { return end.first == channel; });
            return found.size() >= n;
        });
        return found;
    }

    int mValue = 0;

private:
    std::mutex mEndsMutex;
    std::condition_variable mEnded;
    std::vector<End> mEnds;
};

inline void Source::reflectionSetup(sl::TypeInfo* type)
{
    SL_METHOD(type, Source, getRecordingStreamSourceLCI, sl::PRIVATE);
    SL_METHOD(type, Source, onValueEvent, sl::ALL_SUBSCRIBERS);
    SL_PROPERTY(type, Source, mValue);
}

template <class T> SmartPtr<T> placed(sl::RPC_Server* server, T* object, std::string const& path)
{
    SmartPtr<T> held(object);
    held->setUrpPath(path);
    EXPECT_TRUE(server->assignObject(held.get()));
    return held;
}

// Keeps the texts of the messages about the object at `path`, in order, and wakes a waiting test
// at each.
class RecorderChannel : public sl::SourceSinkConnector {
public:
    explicit RecorderChannel(std::string const& path)
        : sl::SourceSinkConnector({ sl::ConnectorBehaviour(4), "recorder", {} })
        , mRef("ref=\"" + path + "\"")
    {
    }
    ~RecorderChannel() override { shutDownConnector(); }

    uint64_t getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override { }
    void onAddedConnector(int) override { }
    void onRemovedConnector(int, std::string const&) override { }
    void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override
    {
        std::string text;
        message->mXmlPart.peek(text);
        if (text.find(mRef) == std::string::npos)
            return;
        std::lock_guard lock(mMutex);
        mTexts.push_back(text);
        mArrived.notify_all();
    }

    // The first n texts once that many have arrived; fewer past the bound.
    std::vector<std::string> first(size_t n)
    {
        std::unique_lock lock(mMutex);
        mArrived.wait_for(lock, cBound, [&] { return mTexts.size() >= n; });
        return { mTexts.begin(), mTexts.begin() + std::ptrdiff_t(std::min(n, mTexts.size())) };
    }
    size_t count()
    {
        std::lock_guard lock(mMutex);
        return mTexts.size();
    }

private:
    std::string const mRef;
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<std::string> mTexts;
};

} // namespace stream_source_test
