// Byte arrays in the JSON form: the bytes as one complete zlib stream (level 1, window bits 14),
// in base64 with a line feed after every 72 characters and at the end. An empty array is the empty
// text. Reading decodes (skipping characters outside the alphabet) and inflates with a window of
// 14 bits, the output bounded by the buffer layer's inflate limit. Uses the calling thread's
// compression state; any thread.
#pragma once

#include <string>

namespace hx::mem {
class MemoryAtomList;
} // namespace hx::mem

namespace sl {

std::string bytesToJsonText(hx::mem::MemoryAtomList const& bytes);
// False (logged) when the text is not base64 of a zlib stream within the bound; `bytes` then holds
// what could be decoded. A caller that knows a smaller bound for its value gives it as `limit`.
bool bytesFromJsonText(std::string const& text, hx::mem::MemoryAtomList& bytes, unsigned limit = 0xFFFFFFFFu);

} // namespace sl
