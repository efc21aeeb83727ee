#include "presentation/JsonBytes.h"

#include "FullLog.h"
#include "mem/Base64.h"
#include "mem/MemoryAtomList.h"

#include <vector>
#include <zlib.h>

namespace sl {

namespace {

constexpr int cWindowBits = 14;
constexpr int cMemoryLevel = 7;
// Inflated byte values larger than this are refused: a few bytes could otherwise ask for gigabytes.
constexpr uint64_t cMaxInflated = 256u * 1024 * 1024;

std::vector<unsigned char> bytesOf(hx::mem::MemoryAtomList const& list)
{
    std::vector<unsigned char> bytes(list.size());
    if (!bytes.empty())
        list.copy(bytes.data());
    return bytes;
}

} // namespace

std::string bytesToJsonText(hx::mem::MemoryAtomList const& bytes)
{
    if (bytes.empty())
        return {};
    std::vector<unsigned char> input = bytesOf(bytes);
    z_stream z {};
    deflateInit2(&z, 1, Z_DEFLATED, cWindowBits, cMemoryLevel, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> packed(deflateBound(&z, static_cast<uLong>(input.size())));
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    hx::mem::Base64 coder;
    std::string text(static_cast<size_t>(hx::mem::Base64::estimate_encoded_size(
                         static_cast<int64_t>(packed.size()), hx::mem::Base64::cLineLength)),
        '\0');
    int length = coder.encode(reinterpret_cast<char const*>(packed.data()), static_cast<int>(packed.size()),
        text.data(), hx::mem::Base64::cLineLength);
    text.resize(static_cast<size_t>(length));
    return text;
}

bool bytesFromJsonText(std::string const& text, hx::mem::MemoryAtomList& bytes)
{
    bytes = hx::mem::MemoryAtomList();
    if (text.empty())
        return true;
    hx::mem::Base64 coder;
    std::vector<unsigned char> packed(text.size() / 4 * 3 + 3);
    int length = coder.decode(text.data(), static_cast<int>(text.size()), reinterpret_cast<char*>(packed.data()));
    packed.resize(static_cast<size_t>(length));
    z_stream z {};
    inflateInit2(&z, cWindowBits);
    z.next_in = packed.data();
    z.avail_in = static_cast<uInt>(packed.size());
    unsigned char chunk[8192];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        bytes.push_back(chunk, static_cast<uint32_t>(sizeof chunk - z.avail_out));
        if (z.total_out > cMaxInflated)
            result = Z_MEM_ERROR;
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END) {
        HX_LOG(LogError) << "byte value is no complete zlib stream (" << result << ")" << std::endl;
        return false;
    }
    return true;
}

} // namespace sl
