/*
 * Keeps a process-wide table of short diagnostic texts, overwritten row by row under one lock.
 */
#include "ControlFlowComment.h"

#include <cstring>
#include <mutex>

namespace hx::debug {

char gControlFlowComment[cControlFlowRows][cControlFlowRowSize];

namespace {
std::mutex gControlFlowLock;
}

void setControlFlowComment(size_t row, std::string_view text)
{
    if (row >= cControlFlowRows)
        return;
    // One byte stays free for the terminator: 600 bytes are cut to 511.
    size_t const length = text.size() < cControlFlowRowSize - 1 ? text.size() : cControlFlowRowSize - 1;
    std::lock_guard<std::mutex> guard(gControlFlowLock);
    std::memcpy(gControlFlowComment[row], text.data(), length);
    gControlFlowComment[row][length] = '\0';
}

} // namespace hx::debug
