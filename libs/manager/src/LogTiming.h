// The timing log: named points in time collected per (group, subgroup) and written later as a
// table of deltas and absolute offsets in microseconds; and the short call-site labels that serve
// as timing-point texts and timer names. Any thread; the timing log is one map behind one lock.
#pragma once

#include "threading/Lockable.h"

#include <cstdint>
#include <list>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace hx {

// Group names of timing points.
extern char const* const START_UP;
extern char const* const START_UP_FLASH;
extern char const* const FINISH_START_UP_FLASH;
extern char const* const SHUT_DOWN;
extern char const* const UPDATE_COMPONENTS;
extern char const* const START_UP_REPORT;

// One recorded moment: time_qs and its text.
using TimingPoint = std::pair<uint64_t, std::string>;
using TimingLog = threading::CreateLockableType<std::map<std::pair<std::string, std::string>, std::list<TimingPoint>>>;
// Made before main and never deleted, so statics that record at exit still find it.
extern TimingLog* gLogTiming;
// 49 blanks, the source of point indentation.
extern std::string const gSpaceFiller;

// Records "<indent><text> (tid: $<thread id>)" with the time, under (group, subgroup).
void addLogTiming(char const* group, char const* subgroup, int indent, char const* text);
void addLogTiming(char const* group, char const* subgroup, int indent, std::string const& text);
// The points of one key as a table of deltas and offsets in microseconds.
std::ostream& DumpTiming(std::ostream& out, std::string const& group, std::string const& subgroup);
// (text, offset from the first point) in recording order.
std::vector<std::pair<std::string, uint32_t>> DumpTimingAsKeyValue(
    std::string const& group, std::string const& subgroup);
void ResetTiming(std::string const& group, std::string const& subgroup);

// Writes `value` right-aligned in 12 characters with "." between groups of three digits.
// The stream's fill character is left as a blank.
std::ostream& dumpFormatedInt(std::ostream& out, unsigned value);

} // namespace hx

// "ns::Function (Line 176)" from a compiler's full signature and a line number.
std::string MakeMSVCLikeFuncAndLine(char const* signature, int line);
