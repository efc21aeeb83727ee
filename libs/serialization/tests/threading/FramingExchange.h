// The random message exchange between two processes over a framing channel: both sides make the
// same reproducible sequence of messages from a seed (random priority level, XML and binary parts
// of random length), send theirs, and check what arrives against the peer's sequence: byte for
// byte, every index once, in order within each level. The peer program sends "<done/>" once it
// has checked everything the test sent.
// Used by the exchange test and its peer program; any thread reads the verifier's results.
#pragma once

#include "transport/SourceSinkConnector.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace hx::test {

struct ExchangeMessage {
    sl::PriorityLevel level;
    std::string xml;
    std::string binary;
};

// Each step can be undone (adding a constant, xor with a right shift, multiplying by an odd
// number), so two different states never give the same result. Unsigned arithmetic wraps, so both
// processes compute the same values.
inline uint64_t splitMix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The state starts from seed and index alone, so a verifier can rebuild message 700 without the
// ones before it, which it needs because levels may overtake each other. The order of the next()
// calls is part of the sequence: one draw more or less changes everything after it.
inline ExchangeMessage exchangeMessage(uint64_t seed, uint32_t index)
{
    static char const* const words[] = { "<tile x=\"", "\" y=\"", "\"/>", "<call object=\"", "session", "\" method=\"",
        "paint", "</call>", " ", "0123456789", "&amp;", "window" };
    uint64_t state = splitMix(seed * 1000003u + index);
    auto next = [&state] { return state = splitMix(state); };
    ExchangeMessage message;
    // Gives 0 to 8, the nine slots of mLastIndex in the verifier.
    message.level = static_cast<sl::PriorityLevel>(next() % 9);
    message.xml = "<m i=\"" + std::to_string(index) + "\" l=\"" + std::to_string(message.level) + "\">";
    // A lower bound, not the final size. With 10 drawn, the 15 characters of <m i="7" l="3">
    // already exceed it, no word is added and the part ends up 19 long.
    size_t const xmlLength = next() % 4000;
    while (message.xml.size() < xmlLength)
        message.xml += words[next() % (sizeof words / sizeof words[0])];
    message.xml += "</m>";
    // About one message in three has no binary part, and then no length is drawn.
    size_t const binaryLength = next() % 3 == 0 ? 0 : next() % 4000;
    message.binary.resize(binaryLength);
    for (char& c : message.binary)
        c = static_cast<char>(next() & 0xFF);
    return message;
}

class ExchangeVerifier : public sl::SourceSinkConnector {
public:
    // The seed and count describe what the peer sends; our own seed goes to sendAll().
    ExchangeVerifier(uint64_t seed, uint32_t count)
        : SourceSinkConnector({ sl::ConnectorBehaviour(1), "ExchangeVerifier", {} })
        , mSeed(seed)
        , mSeen(count, false)
        , mLastIndex(9, -1)
    {
    }
    // Runs here, while the members and overrides that incoming messages use still exist.
    ~ExchangeVerifier() override { shutDownConnector(); }

    uint64_t getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override { }
    void onAddedConnector(int) override { }
    void onRemovedConnector(int, std::string const&) override { }
    void onWriteEvent(Message& message) override
    {
        std::string xml;
        message->mXmlPart.peek(xml);
        std::string binary;
        message->peek(binary);
        if (xml == "<done/>") {
            mPeerDone = true;
            return;
        }
        // Counted after the check and even if it failed, so whoever sees the full count also sees
        // the error.
        check(xml, binary);
        ++mReceived;
    }

    void sendAll(uint64_t seed, uint32_t count)
    {
        for (uint32_t index = 0; index < count; ++index) {
            ExchangeMessage made = exchangeMessage(seed, index);
            send(made.xml, made.binary, made.level);
        }
    }
    void sendDone() { send("<done/>", "", sl::PRIORITY_LEVEL_0); }

    uint32_t received() const { return mReceived; }
    bool peerDone() const { return mPeerDone; }
    std::string error()
    {
        std::lock_guard lock(mMutex);
        return mError;
    }

private:
    void send(std::string const& xml, std::string const& binary, sl::PriorityLevel level)
    {
        Message message(new sl::SerialScatterGather());
        message->mXmlPart.write(xml);
        message->write(binary);
        message->mPriorityLevel = level;
        getWriteEvent()(sl::AddressLabel(-1), message, gEmptyEvent);
    }
    // Keeps the first failure, since later ones are often just its consequences.
    void fail(std::string const& what)
    {
        std::lock_guard lock(mMutex);
        if (mError.empty())
            mError = what;
    }
    void check(std::string const& xml, std::string const& binary)
    {
        // Position 6 is just behind <m i=" so in <m i="42" the closing quote is found at 8 and the
        // index is the two characters between.
        size_t const quote = xml.find('"', 6);
        if (xml.rfind("<m i=\"", 0) != 0 || quote == std::string::npos)
            return fail("not an exchange message: " + xml.substr(0, 40));
        uint32_t const index = static_cast<uint32_t>(std::stoul(xml.substr(6, quote - 6)));
        if (index >= mSeen.size() || mSeen[index])
            return fail("index " + std::to_string(index) + " out of range or seen twice");
        mSeen[index] = true;
        ExchangeMessage expected = exchangeMessage(mSeed, index);
        if (xml != expected.xml || binary != expected.binary)
            return fail("message " + std::to_string(index) + " differs from what was sent");
        // Gaps are normal, as the indexes between belong to other levels: 5, 12, 20 passes, 5, 12,
        // 9 fails at 9. The start value -1 lets index 0 through.
        int64_t& last = mLastIndex[static_cast<size_t>(expected.level)];
        if (static_cast<int64_t>(index) < last)
            return fail("message " + std::to_string(index) + " came after " + std::to_string(last) + " at its level");
        last = index;
    }

    uint64_t const mSeed;
    // Touched by check() without a lock, as is mLastIndex, so messages must arrive one at a time.
    std::vector<bool> mSeen;
    std::vector<int64_t> mLastIndex;
    std::atomic<uint32_t> mReceived { 0 };
    std::atomic<bool> mPeerDone { false };
    std::mutex mMutex;
    std::string mError;
};

} // namespace hx::test
