// hx::test::MemoryTransportLayer: a bottom transport layer in memory, for tests and fuzz targets
// of the layers above. It opens at once (the success callback runs inside accept or connect),
// hands out the bytes a test gives it with the all-or-nothing reads of a real bottom layer, keeps
// every written byte, and reports a closure upwards once, inside close.
// Header only: it needs the serialization library, which the test support library does not link.
// One thread: the test's.
#pragma once

#include "transport/Channels/TransportLayer.h"

#include <string>
#include <vector>

namespace hx::test {

class MemoryTransportLayer : public sl::TransportLayer {
public:
    void accept(sl::SuccessCallback const& success, sl::FailureCallback const&) override { open(success); }
    void connect(sl::SuccessCallback const& success, sl::FailureCallback const&) override { open(success); }
    void close(hx::ErrorID reason) override
    {
        if (mClosed) {
            return;
        }
        mClosed = true;
        mCloseReasons.push_back(reason);
        if (mUpper) {
            mUpper->onClose(reason);
        }
    }
    hx::ErrorID read(size_t count, hx::mem::MemoryAtomList* out) override
    {
        if (count > mIncoming.size()) {
            return hx::sl_WrongState;
        }
        mIncoming.pop_front(*out, static_cast<uint32_t>(count));
        return hx::NoError;
    }
    hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override { return read(mIncoming.size(), out); }
    void write(hx::mem::MemoryAtomList const& data, sl::FailureCallback const&) override
    {
        std::string bytes;
        data.peek(bytes);
        mWritten += bytes;
    }
    void logProfile() override { }
    sl::State state() const override { return mClosed ? sl::CLOSED : sl::CONNECTED; }

    // The peer sends these bytes; the layers above are told they are readable.
    void deliver(std::string const& bytes)
    {
        mIncoming.push_back(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (mUpper && !mClosed) {
            mUpper->onReadable();
        }
    }
    // What was written since the last call.
    std::string takeWritten()
    {
        std::string bytes;
        bytes.swap(mWritten);
        return bytes;
    }

    hx::mem::MemoryAtomList mIncoming;
    std::string mWritten;
    std::vector<hx::ErrorID> mCloseReasons;
    bool mClosed = false;

private:
    void open(sl::SuccessCallback const& success)
    {
        mClosed = false;
        if (success) {
            success();
        }
    }
};

} // namespace hx::test
