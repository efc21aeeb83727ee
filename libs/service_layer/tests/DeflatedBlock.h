// A block deflated as the owner side of a file stream deflates it, by zlib itself (level 1,
// window bits 14, memory level 7, one complete stream), so that tests check our inflating against
// an outside reference; and zlib's own reader of one block as a peer takes it, alone.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace file_stream_test {

inline std::vector<uint8_t> deflated(uint8_t const* data, size_t size)
{
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(deflateBound(&stream, uLong(size)));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::vector<uint8_t> deflated(std::vector<uint8_t> const& bytes)
{
    return deflated(bytes.data(), bytes.size());
}

// The bytes of one whole zlib stream with nothing behind it, inflated by zlib; none for anything
// else, an empty input included.
inline std::optional<std::vector<uint8_t>> inflatedAlone(std::vector<uint8_t> const& packed)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    std::vector<uint8_t> out;
    uint8_t chunk[4096];
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = uInt(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    }
    bool const whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? std::optional<std::vector<uint8_t>>(out) : std::nullopt;
}

// An empty block as one zlib stream at the settings above.
inline std::vector<uint8_t> const cEmptyDeflatedBlock { 0x68, 0x05, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 };

} // namespace file_stream_test
