// Helpers of the framing tests: a framing adapter over an in-memory bottom layer with a probe
// connector attached, byte builders for hand-made frames, and a reader that cuts written bytes
// into packages.
#pragma once

#include "hx_test/ConnectorProbe.h"
#include "hx_test/MemoryTransportLayer.h"

#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace framing_test {

using Adapter = sl::SourceSink2TransportLayerAdapter;

struct Channel {
    Channel(bool compress, sl::framing::ProtocolVersion version, int level = 7)
        : adapter(compress ? Adapter::create_wCompression(sl::ConnectorBehaviour(4), level, version)
                           : Adapter::create_woCompression(sl::ConnectorBehaviour(4), version))
        , bottom(new hx::test::MemoryTransportLayer())
    {
        adapter->append(bottom);
    }
    ~Channel()
    {
        // A closing adapter holds itself until it hears of the closure.
        bottom->pump();
        probe = nullptr;
        adapter = nullptr;
    }
    // Opened once the posted opening ran.
    Channel& open()
    {
        adapter->connect(nullptr, nullptr);
        bottom->pump();
        return *this;
    }
    Channel& attach()
    {
        probe = new hx::test::ConnectorProbe(sl::ConnectorBehaviour(1));
        sl::SourceSinkConnector::connect(*probe, *adapter);
        return *this;
    }
    void write(sl::SourceSinkConnector::Message message) { adapter->onWriteEvent(message); }

    SmartPtr<Adapter> adapter;
    SmartPtr<hx::test::MemoryTransportLayer> bottom;
    SmartPtr<hx::test::ConnectorProbe> probe;
};

// Runs the posted work and moves written bytes from each side to the other until both are quiet.
inline void pump(Channel& a, Channel& b)
{
    for (;;) {
        a.bottom->pump();
        b.bottom->pump();
        std::string toB = a.bottom->takeWritten();
        std::string toA = b.bottom->takeWritten();
        if (toB.empty() && toA.empty())
            return;
        if (!toB.empty())
            b.bottom->deliver(toB);
        if (!toA.empty())
            a.bottom->deliver(toA);
    }
}

inline std::string be(uint32_t value, int width)
{
    std::string out;
    for (int i = width - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

inline std::string le(uint64_t value, int width)
{
    std::string out;
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

inline std::string body(uint32_t u, uint32_t c, int level, std::string const& xml, std::string const& binary = {})
{
    return le(u, 4) + le(c, 4) + static_cast<char>(level) + xml + binary;
}

inline std::string package(int command, uint16_t id, std::string const& payload)
{
    return be(1u << 24 | uint32_t(command) << 16 | uint32_t(payload.size()), 4) + be(id, 2) + payload;
}

inline std::string frame0(std::string const& payload)
{
    return be(uint32_t(payload.size()), 4) + payload;
}

struct Package {
    int version;
    int command;
    uint32_t id;
    std::string payload;
};

// Cuts a byte stream into frames; a trailing piece that is not a whole frame is left out.
inline std::vector<Package> packages(std::string const& bytes)
{
    std::vector<Package> found;
    size_t at = 0;
    auto word = [&](size_t from, int width) {
        uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[from + i]);
        return value;
    };
    while (at + 4 <= bytes.size()) {
        uint32_t h = word(at, 4);
        if (h < (1u << 24)) {
            if (at + 4 + h > bytes.size())
                break;
            found.push_back({ 0, 0, 0xFFFF, bytes.substr(at + 4, h) });
            at += 4 + h;
            continue;
        }
        uint32_t length = h & 0xFFFF;
        if (at + 6 + length > bytes.size())
            break;
        found.push_back({ int(h >> 24), int((h >> 16) & 0xFF), word(at + 4, 2), bytes.substr(at + 6, length) });
        at += 6 + length;
    }
    return found;
}

inline std::vector<int> commands(std::vector<Package> const& found)
{
    std::vector<int> result;
    for (Package const& p : found)
        result.push_back(p.command);
    return result;
}

} // namespace framing_test
