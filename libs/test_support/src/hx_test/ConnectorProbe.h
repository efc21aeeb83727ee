// hx::test::ConnectorProbe: a source-sink connector that records what reaches it (added and
// removed channels, messages as "m" + their XML part) and the threads the calls ran on, and sends
// texts as messages through its write event. Any thread may read what it recorded.
// Header only: it needs the serialization library, which the test support library does not link.
#pragma once

#include "transport/SourceSinkConnector.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace hx::test {

class ConnectorProbe : public sl::SourceSinkConnector {
public:
    explicit ConnectorProbe(sl::ConnectorBehaviour behaviour, SmartPtr<threading::ThreadInfo> thread = {})
        : SourceSinkConnector({ behaviour, "Probe", thread })
    {
    }
    ~ConnectorProbe() override { shutDownConnector(); }

    uint64_t getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override { }
    // Appended, not prepended to a temporary: GCC 12 at -O3 takes the insert at the front of
    // "+" + text for an overlap (-Wrestrict).
    void onAddedConnector(int id) override { record(std::string(1, '+').append(std::to_string(id))); }
    void onRemovedConnector(int id, std::string const& name) override
    {
        record(std::string(1, '-').append(std::to_string(id)).append(1, ' ').append(name));
    }
    void onWriteEvent(Message& message) override
    {
        std::string text;
        message->mXmlPart.peek(text);
        std::string binary;
        message->peek(binary);
        // The message and its event under one lock: a waiter for n messages then reads n texts.
        std::lock_guard lock(mMutex);
        mMessages.push_back(message);
        recordLocked("m" + text + (binary.empty() ? "" : "|" + binary));
    }

    std::vector<std::string> events()
    {
        std::lock_guard lock(mMutex);
        return mEvents;
    }
    std::vector<pthread_t> threads()
    {
        std::lock_guard lock(mMutex);
        return mThreads;
    }
    std::vector<Message> messages()
    {
        std::lock_guard lock(mMutex);
        return mMessages;
    }
    // Waits, waking at each event rather than polling, until n messages have arrived.
    bool waitForMessages(size_t n, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mMutex);
        return mArrived.wait_for(lock, limit, [&] { return mMessages.size() >= n; });
    }
    // The texts of the messages received, in order.
    std::vector<std::string> texts()
    {
        std::vector<std::string> found;
        for (std::string const& event : events()) {
            if (event[0] == 'm') {
                found.push_back(event.substr(1));
            }
        }
        return found;
    }
    static Message message(
        std::string const& xml, std::string const& binary = {}, sl::PriorityLevel level = sl::PRIORITY_LEVEL_0)
    {
        Message made(new sl::SerialScatterGather());
        made->mXmlPart.write(xml);
        made->write(binary);
        made->mPriorityLevel = level;
        return made;
    }
    unsigned send(Message const& made, sl::AddressLabel const& label = sl::AddressLabel(-1))
    {
        return getWriteEvent()(label, made, gEmptyEvent);
    }
    unsigned send(std::string const& xml, sl::AddressLabel const& label = sl::AddressLabel(-1))
    {
        return send(message(xml), label);
    }

private:
    void record(std::string event)
    {
        std::lock_guard lock(mMutex);
        recordLocked(std::move(event));
    }
    void recordLocked(std::string event)
    {
        mEvents.push_back(std::move(event));
        mThreads.push_back(pthread_self());
        mArrived.notify_all();
    }

    std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<std::string> mEvents;
    std::vector<pthread_t> mThreads;
    std::vector<Message> mMessages;
};

} // namespace hx::test
