// The timing log: named points in time collected per (group, subgroup) and written later as a
// table of deltas and absolute offsets in microseconds; and the short call-site labels that serve
// as timing-point texts and timer names. Any thread; the timing log is one map behind one lock.
#pragma once

#include <ostream>
#include <string>

namespace hx {

// Writes `value` right-aligned in 12 characters with "." between groups of three digits.
// The stream's fill character is left as a blank.
std::ostream& dumpFormatedInt(std::ostream& out, unsigned value);

} // namespace hx

// "ns::Function (Line 176)" from a compiler's full signature and a line number.
std::string MakeMSVCLikeFuncAndLine(char const* signature, int line);
