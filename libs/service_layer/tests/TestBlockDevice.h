// A block device in memory for file stream tests: it keeps the contract of BlockDeviceLCI (reads
// stop at the end of the data, a seek past it is accepted, writes grow the data) and has switches
// to break it on purpose: a failing open, seek or truncate, and writes that stop after a number
// of bytes. It notes the operations in order, and reports a change (changed()) at the next
// inspectChanges. fromFile loads a fixture file. Header only: the threading tests use it too.
#pragma once

#include "block_device/BlockDeviceLCI.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace file_stream_test {

// The public operations lock mMutex, so a test may look at the device while another thread works
// on it. Only open checks a switch for opening; reads and writes don't require an open device.
class TestBlockDevice : public service::block_device::BlockDeviceLCI {
public:
    explicit TestBlockDevice(std::vector<uint8_t> bytes = {})
        : mBytes(std::move(bytes))
    {
    }
    // A file that can't be opened gives an empty device, not an error.
    static SmartPtr<TestBlockDevice> fromFile(std::string const& path)
    {
        std::ifstream in(path, std::ios::binary);
        return SmartPtr<TestBlockDevice>(
            new TestBlockDevice(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})));
    }

    bool isOpened() const override
    {
        std::lock_guard lock(mMutex);
        return mOpen;
    }
    hx::ErrorID open(hx::io::File::AccessMode mode) override
    {
        std::lock_guard lock(mMutex);
        // Logged before the failure switch is read, so calls() shows refused opens too.
        log("open:" + std::to_string(int(mode)));
        if (mOpenError != hx::NoError)
            return mOpenError;
        mOpen = true;
        mPosition = 0;
        // The data survives a reopening unless both of these mode bits are set.
        if ((mode & 2) && (mode & 8))
            mBytes.clear();
        return hx::NoError;
    }
    hx::ErrorID close() override
    {
        std::lock_guard lock(mMutex);
        log("close");
        // Bytes and position stay, so a test can still inspect the data after the close.
        mOpen = false;
        return hx::NoError;
    }
    hx::ErrorID flush() override
    {
        std::lock_guard lock(mMutex);
        log("flush");
        return hx::NoError;
    }
    unsigned int read(hx::mem::MemoryAtomList& data, unsigned int size) override
    {
        std::lock_guard lock(mMutex);
        log("read");
        // With 10 bytes and the position at 8, a read of 4 ends at min(10, 12) and gives 2. From
        // position 12 the end lies before the position and the count is 0. The sum is 64 bits wide
        // and doesn't wrap.
        uint64_t const end = std::min<uint64_t>(mBytes.size(), mPosition + size);
        unsigned int const count = mPosition < end ? unsigned(end - mPosition) : 0;
        if (count)
            data.push_back(mBytes.data() + mPosition, count);
        mPosition += count;
        return count;
    }
    unsigned int write(hx::mem::MemoryAtomList const& data) override
    {
        std::lock_guard lock(mMutex);
        log("write");
        // The limit holds for one call, not for a total: with a limit of 4, a write of 10 bytes
        // stores 4, returns 4 and moves the position by 4.
        unsigned int const count = std::min<unsigned int>(data.size(), mWriteLimit.load());
        std::vector<uint8_t> bytes(count);
        data.copy_front(bytes.data(), count);
        // After a seek past the end the gap is filled with zeros: 10 bytes, position 12 and a
        // write of 4 give 16 bytes.
        if (mBytes.size() < mPosition + count)
            mBytes.resize(mPosition + count);
        std::copy(bytes.begin(), bytes.end(), mBytes.begin() + long(mPosition));
        mPosition += count;
        return count;
    }
    hx::ErrorID truncate() override
    {
        std::lock_guard lock(mMutex);
        log("truncate");
        if (mTruncateError != hx::NoError)
            return mTruncateError;
        // Cuts at the position, or extends with zeros if the position is past the end.
        mBytes.resize(mPosition);
        return hx::NoError;
    }
    hx::ErrorID seek(int offset, hx::io::SEEK_MODE mode) override
    {
        std::lock_guard lock(mMutex);
        if (mSeekError != hx::NoError)
            return mSeekError;
        // An offset from the start is taken as unsigned, so positions from 2 GB up can be passed
        // through the int. The other two modes keep the sign: from the end of 10 bytes, -4 gives
        // 6, and -11 is refused with the position unchanged.
        int64_t target = int64_t(uint32_t(offset));
        if (mode == hx::io::SEEK_FROM_CURRENT)
            target = int64_t(mPosition) + offset;
        else if (mode == hx::io::SEEK_FROM_END)
            target = int64_t(mBytes.size()) + offset;
        if (target < 0)
            return hx::hx_WrongParameter;
        mPosition = uint64_t(target);
        return hx::NoError;
    }
    uint32_t length() const override
    {
        std::lock_guard lock(mMutex);
        return uint32_t(mBytes.size());
    }
    void registerNotify(hx::io::NotifyInterface* receiver, hx::io::Notify kind) override
    {
        std::lock_guard lock(mMutex);
        // Registering a receiver again replaces its kind. The pointer isn't owned, so a receiver
        // must unregister before it is destroyed.
        mReceivers[receiver] = kind;
    }
    void unregisterNotify(hx::io::NotifyInterface* receiver) override
    {
        std::lock_guard lock(mMutex);
        mReceivers.erase(receiver);
    }
    void inspectChanges() override
    {
        std::lock_guard lock(mMutex);
        // Taking the flag and clearing it in one step turns several changed() calls into a single
        // report.
        if (!mChanged.exchange(false))
            return;
        // The receivers run with mMutex held, so onChange must not call back into the device: the
        // mutex isn't recursive.
        for (auto const& [receiver, kind] : mReceivers)
            receiver->onChange(kind);
    }

    // Reported at the next inspectChanges.
    void changed() { mChanged = true; }
    std::vector<uint8_t> bytes() const
    {
        std::lock_guard lock(mMutex);
        return mBytes;
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mMutex);
        return mCalls;
    }
    size_t receivers() const
    {
        std::lock_guard lock(mMutex);
        return mReceivers.size();
    }

    // Atomic, so that a test can flip a switch while another thread uses the device. A value stays
    // in force until it is set again.
    std::atomic<hx::ErrorID> mOpenError { hx::NoError };
    std::atomic<hx::ErrorID> mSeekError { hx::NoError };
    std::atomic<hx::ErrorID> mTruncateError { hx::NoError };
    std::atomic<unsigned int> mWriteLimit { 0xFFFFFFFFu };

private:
    // The caller must already hold mMutex.
    void log(std::string call) { mCalls.push_back(std::move(call)); }

    mutable std::mutex mMutex;
    std::vector<uint8_t> mBytes;
    uint64_t mPosition = 0;
    bool mOpen = false;
    std::atomic<bool> mChanged { false };
    std::map<hx::io::NotifyInterface*, hx::io::Notify> mReceivers;
    std::vector<std::string> mCalls;
};

} // namespace file_stream_test
