// The compressed form in which server objects keep a large value, read and made here without the
// program's own reader: a JSON message of one string, base64 of one zlib stream (window bits 14)
// of the value's JSON text.
#pragma once

#include "domainmodel/StoredForm.h"

#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace application::test {

// The JSON text a stored value inflates to, decoded with zlib directly.
inline std::string inflatedValueText(std::string const& stored)
{
    std::string base64;
    EXPECT_TRUE(dm::readJson(stored, [&](sl::Message& message) { message.ReadString(base64); }));
    hx::mem::MemoryAtomList encoded(base64.data(), static_cast<uint32_t>(base64.size()));
    hx::mem::MemoryAtomList packed;
    hx::mem::MemoryAtomList::unbase64(packed, encoded);
    std::string in;
    packed.peek(in);
    z_stream z {};
    EXPECT_EQ(inflateInit2(&z, 14), Z_OK);
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// A stored value holding `json`, written by the message's own binary item.
inline std::string compressedValueHolding(std::string const& json)
{
    hx::mem::MemoryAtomList const bytes(json.data(), static_cast<uint32_t>(json.size()));
    sl::JsonMessage message;
    message.WriteBinary(bytes);
    return message.asCompactString();
}

} // namespace application::test
