// sl::RequestChannels: the channels a remote object's requests went to, the only channels whose
// answers (calls of its REPLY_CHANNEL methods) it takes besides its home's. A request is a call
// that is no answer itself, sent to the home, to every channel, or to one channel its sender
// named; calls for subscribers resolved from the subscription matrix are none, so a subscriber
// never becomes a channel that may answer. A channel stays until it is removed (its connector
// left the server: ObjectRepository::forgetRequestChannel), "every channel" for good.
//
// Any thread: channels below 64 are bits of one atomic word (ids are handed out small and
// reused), the others sit in a set under the object's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

namespace sl {

class AddressLabel;

class RequestChannels {
public:
    RequestChannels() = default;
    // A copy of an object asked nothing yet.
    RequestChannels(RequestChannels const&) { }
    RequestChannels& operator=(RequestChannels const&) = delete;

    // Notes where a call resolved to `label` went; `named` tells whether its sender named the
    // channel, `modifier` is the method's address-modifier bits.
    void noteCall(AddressLabel const& label, int32_t modifier, bool named);
    void add(int32_t channel);
    void remove(int32_t channel);
    bool contains(int32_t channel) const;

private:
    static constexpr int32_t cWordBits = 64;

    std::atomic<uint64_t> mLow { 0 };
    std::atomic<bool> mEveryChannel { false };
    mutable std::mutex mMutex;
    std::set<int32_t> mHigh;
};

} // namespace sl
