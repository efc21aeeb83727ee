// What one block of a file stream may be. The owner side reads a file in blocks of cBlockBytes and
// sends each deflated alone (level 1, window bits 14, memory level 7) as one complete zlib stream;
// whoever keeps or joins blocks from a peer holds each to these bounds, so a peer's block can
// neither grow nor inflate without limit. Any thread.
#pragma once

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>

namespace service::block_device {

constexpr uint32_t cBlockBytes = 65536;

// zlib's bound (deflateBound) on deflating cBlockBytes with the owner side's settings; 0 when
// zlib has no memory to tell.
uint32_t maxDeflatedBlockBytes();

// Inflates one deflated block in place with the calling thread's inflate stream. No bytes stay
// no bytes (an empty block is sent so). sl_DataContentError, with the data emptied, when the
// block is larger than a deflated block can be, would inflate beyond cBlockBytes, is not one
// whole zlib stream or has bytes behind it.
hx::ErrorID inflateBlock(hx::mem::MemoryAtomList& data);

// Inflates one whole zlib stream (window bits 14) in place, to at most `limit` bytes, with the
// calling thread's inflate stream. No bytes stay no bytes. sl_DataContentError, with the data
// emptied, when it would inflate beyond the limit, is not one whole zlib stream or has bytes
// behind it.
hx::ErrorID inflateStream(hx::mem::MemoryAtomList& data, uint32_t limit);

} // namespace service::block_device
