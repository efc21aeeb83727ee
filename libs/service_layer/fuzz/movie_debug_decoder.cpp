// Decodes whatever bytes a movie's data area might hold with the debug decoder, which inflates
// each block alone and walks its entries. The first input byte chooses the form: raw bytes as an
// area, or the rest as one XML part that zlib deflates into a well-formed block behind an end
// marker. Oracles: the decoder ends on any bytes and never hands out more than it inflated; a
// well-formed block gives back exactly its XML part and nothing after the marker.
#include "mem/MemoryAtomList.h"
#include "recording/flash/AMFCodec.h"
#include "recording/flash/SWF_Movie.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<unsigned char> deflated(std::vector<unsigned char> const& bytes)
{
    z_stream stream {};
    check(deflateInit2(&stream, 4, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY) == Z_OK);
    std::vector<unsigned char> out(deflateBound(&stream, uLong(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    check(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void append(std::vector<unsigned char>& out, unsigned char marker, unsigned length)
{
    unsigned char head[8];
    unsigned char* p = head;
    *p++ = marker;
    flash::WriteAMF3ArrayLen(p, length, false);
    out.insert(out.end(), head, p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    hx::mem::MemoryAtomList xml;
    hx::mem::MemoryAtomList binary;
    if (data[0] % 2 == 0) {
        hx::mem::MemoryAtomList area(data + 1, uint32_t(size - 1));
        service::SWF_Movie::decodeByteArray(xml, binary, area);
        return 0;
    }
    std::vector<unsigned char> entry = { flash::cAMF3Date, 0x01, 0, 0, 0, 0, 0, 0, 0, 0 };
    append(entry, flash::cAMF3Xml, unsigned(size - 1));
    entry.insert(entry.end(), data + 1, data + size);
    std::vector<unsigned char> const block = deflated(entry);
    std::vector<unsigned char> area;
    append(area, flash::cAMF3ByteArray, unsigned(block.size()));
    area.insert(area.end(), block.begin(), block.end());
    // The end marker, then what a later block would have overwritten.
    area.push_back(0x01);
    area.insert(area.end(), block.begin(), block.end());
    hx::mem::MemoryAtomList list(area.data(), uint32_t(area.size()));
    service::SWF_Movie::decodeByteArray(xml, binary, list);
    std::string decoded;
    xml.peek(decoded);
    check(decoded == std::string(reinterpret_cast<char const*>(data + 1), size - 1));
    check(binary.empty());
    return 0;
}
