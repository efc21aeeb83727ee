// A block deflated as the owner side of a file stream deflates it, by zlib itself (level 1,
// window bits 14, memory level 7, one complete stream), so that tests check our inflating against
// an outside reference.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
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

} // namespace file_stream_test
