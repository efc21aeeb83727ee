// hx::debug::gControlFlowComment: a process-wide table of short texts (rows of 512 bytes, each
// zero-terminated) that diagnostic code overwrites with what it last did, for reading in a debugger
// or a crash report. Writers go through setControlFlowComment, which bounds and serialises them.
// Nothing in the program reads the table.
#pragma once

#include <cstddef>
#include <string_view>

namespace hx::debug {

inline constexpr size_t cControlFlowRows = 1024;
inline constexpr size_t cControlFlowRowSize = 512;

extern char gControlFlowComment[cControlFlowRows][cControlFlowRowSize];

// Copies at most 511 bytes of `text` into `row` (ignored when out of range).
void setControlFlowComment(size_t row, std::string_view text);

} // namespace hx::debug
