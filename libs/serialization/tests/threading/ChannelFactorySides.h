// Helpers of the RPC channel tests: one side of a connection, a channel factory owned by a thread
// object, with the channels it opened, each joined to a probe connector that records what arrives.
#pragma once

#include "hx_test/ConnectorProbe.h"
#include "hx_test/TransportPeers.h"

#include "transport/Channels/SourceSinkChannelFactory.h"

#include <mutex>
#include <vector>

namespace hx::test {

// Runs a channel factory on its own thread and keeps the channels it opens, whether by connecting
// or by listening. Calls into the factory go through mOwner.run, and results come back through
// callbacks that fill lists guarded by one mutex. Tests read those lists as copies. On destruction
// the channels are closed first, then the lists are emptied, and the factory goes last.
class ChannelSide {
public:
    using Factory = sl::SourceSinkChannelFactory;
    using Channel = Factory::Channel;

    ChannelSide()
    {
        mOwner.run([this] { mFactory = new Factory(); });
    }
    ~ChannelSide()
    {
        // Iterates over a copy, so the mutex is free while close runs and callbacks can still take
        // it.
        for (Channel const& channel : channels())
            channel->close(hx::sl_DisconnectByUser);
        eventually([this] {
            for (Channel const& channel : channels())
                if (!channel->isClosed())
                    return false;
            return true;
        });
        {
            std::lock_guard lock(mMutex);
            mChannels.clear();
            mProbes.clear();
        }
        // Stacks are deleted on the transport thread, which runs what is queued before it ends.
        mOwner.run([this] { mFactory = nullptr; });
    }

    void connect(sl::Url const& address, Factory::StackBuilder const& builder)
    {
        mOwner.run([&] { mFactory->connect(address, builder, keeper(), failed()); });
    }
    void connectToTarget(sl::Url const& target, sl::Url const& socks5)
    {
        mOwner.run([&] { mFactory->connectToTarget(target, socks5, keeper(), failed()); });
    }
    // Answers the port listened at (0 when listening failed).
    int listen(sl::Url const& address, Factory::StackBuilder const& builder)
    {
        // Shared with the callback by value, so a report that comes after the wait below has given
        // up still writes to live memory.
        auto port = std::make_shared<std::atomic<int>>(0);
        mOwner.run([&] {
            mFactory->listen(
                address, builder, keeper(), [port](sl::Url const& at) { *port = at.getPortAsInt(); },
                [this](hx::ErrorID error) {
                    // A listen failure is recorded here and not in mOutcome; the port then stays
                    // 0, so the caller gets 0 only once the wait runs out.
                    std::lock_guard lock(mMutex);
                    mListenErrors.push_back(error);
                    mListenErrorThreads.push_back(pthread_self());
                });
        });
        eventually([&] { return *port != 0; }, 10000);
        return *port;
    }

    Factory::StackReady keeper()
    {
        return [this](Channel const& channel) {
            SmartPtr<ConnectorProbe> probe(new ConnectorProbe(sl::ConnectorBehaviour(1)));
            sl::SourceSinkConnector::connect(*probe, *channel);
            {
                // Both lists grow under one lock, so probe(i) belongs to channels()[i].
                std::lock_guard lock(mMutex);
                mChannels.push_back(channel);
                mProbes.push_back(probe);
            }
            // Signalled after the lists are filled, so whoever waits for the outcome finds the
            // channel and its probe.
            mOutcome.succeed();
        };
    }
    sl::FailureCallback failed()
    {
        return [this](hx::ErrorID error) { mOutcome.fail(error); };
    }
    std::vector<Channel> channels()
    {
        std::lock_guard lock(mMutex);
        return mChannels;
    }
    SmartPtr<ConnectorProbe> probe(size_t i)
    {
        std::lock_guard lock(mMutex);
        // Null when no such channel has opened yet: with one channel, probe(0) is set and probe(1)
        // is null.
        return i < mProbes.size() ? mProbes[i] : SmartPtr<ConnectorProbe>();
    }
    std::vector<hx::ErrorID> listenErrors()
    {
        std::lock_guard lock(mMutex);
        return mListenErrors;
    }
    std::vector<pthread_t> listenErrorThreads()
    {
        std::lock_guard lock(mMutex);
        return mListenErrorThreads;
    }

    OwnerThread mOwner;
    SmartPtr<Factory> mFactory;
    Outcome mOutcome;

private:
    std::mutex mMutex;
    std::vector<Channel> mChannels;
    std::vector<SmartPtr<ConnectorProbe>> mProbes;
    std::vector<hx::ErrorID> mListenErrors;
    // Entry i is the thread on which mListenErrors[i] was reported.
    std::vector<pthread_t> mListenErrorThreads;
};

} // namespace hx::test
