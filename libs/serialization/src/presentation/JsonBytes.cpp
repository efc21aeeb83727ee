#include "presentation/JsonBytes.h"

#include "deflate/CompressState.h"
#include "mem/MemoryAtomList.h"

#include <zlib.h>

namespace sl {

namespace {

constexpr unsigned cLevel = 1;
constexpr unsigned cJsonWindowBits = 14;

} // namespace

std::string bytesToJsonText(hx::mem::MemoryAtomList const& bytes)
{
    if (bytes.empty())
        return {};
    hx::mem::MemoryAtomList packed;
    bytes.copy(packed);
    hx::CompressState& state = hx::CompressStateSingleton::get();
    state.initializeCompressionStates(cLevel);
    packed.compress(state.mStream.get(), Z_FINISH);
    hx::mem::MemoryAtomList text;
    hx::mem::MemoryAtomList::base64(text, packed);
    std::string result;
    text.peek(result);
    return result;
}

bool bytesFromJsonText(std::string const& text, hx::mem::MemoryAtomList& bytes, unsigned limit)
{
    bytes.pop_front(bytes.size());
    if (text.empty())
        return true;
    hx::mem::MemoryAtomList encoded(text.data(), static_cast<uint32_t>(text.size()));
    hx::mem::MemoryAtomList::unbase64(bytes, encoded);
    hx::CompressState& state = hx::CompressStateSingleton::get();
    state.initializeDecompressionStates(cJsonWindowBits);
    return state.inflate(bytes, limit) == hx::NoError;
}

} // namespace sl
