#include "LogTiming.h"

#include "FullLog.h"
#include "basic_service.h"
#include "threading/Thread.h"
#include "time/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iomanip>

namespace hx {

char const* const START_UP = "START_UP";
char const* const START_UP_FLASH = "START_UP_FLASH";
char const* const FINISH_START_UP_FLASH = "FINISH_START_UP_FLASH";
char const* const SHUT_DOWN = "SHUT_DOWN";
char const* const UPDATE_COMPONENTS = "UPDATE_COMPONENTS";
char const* const START_UP_REPORT = "START_UP_REPORT";

TimingLog* gLogTiming = new TimingLog;
std::string const gSpaceFiller(49, ' ');

void addLogTiming(char const* group, char const* subgroup, int indent, char const* text)
{
    char point[256];
    int const fill = std::clamp(indent, 0, int(gSpaceFiller.size()));
    std::snprintf(point, size_t(basic_service::set_final_char(point, sizeof point)), "%s%s (tid: $%x)",
        gSpaceFiller.substr(0, size_t(fill)).c_str(), text ? text : "",
        static_cast<unsigned>(threading::GetCurrentThreadId()));
    threading::ScopedLock guard(*gLogTiming);
    (*gLogTiming)[{ group ? group : "", subgroup ? subgroup : "" }].emplace_back(time::time_qs(), point);
}

void addLogTiming(char const* group, char const* subgroup, int indent, std::string const& text)
{
    addLogTiming(group, subgroup, indent, text.c_str());
}

std::ostream& DumpTiming(std::ostream& out, std::string const& group, std::string const& subgroup)
{
    threading::ScopedLock guard(*gLogTiming);
    auto const& points = (*gLogTiming)[{ group, subgroup }];
    if (points.empty())
        return out << "no timing dump for \"" << group << "\" available yet!" << std::endl;
    uint64_t const base = points.front().first;
    out << std::endl;
    out << "dump delta timing for \"" << group << "\", (offset: " << base
        << "qs, delta + absolute values:" << std::endl;
    out << "dump delta timing for \"" << group << "\", delta + absolute values (base time: " << base
        << "qs):" << std::endl;
    uint64_t previous = base;
    for (auto const& [when, text] : points) {
        out << tab;
        dumpFormatedInt(out, static_cast<uint32_t>(when - previous)) << " qs, ";
        dumpFormatedInt(out, static_cast<uint32_t>(when - base)) << "qs at \"" << text << "\"" << std::endl;
        previous = when;
    }
    return out;
}

std::vector<std::pair<std::string, uint32_t>> DumpTimingAsKeyValue(
    std::string const& group, std::string const& subgroup)
{
    threading::ScopedLock guard(*gLogTiming);
    auto const& points = (*gLogTiming)[{ group, subgroup }];
    std::vector<std::pair<std::string, uint32_t>> result;
    for (auto const& [when, text] : points)
        result.emplace_back(text, static_cast<uint32_t>(when - points.front().first));
    return result;
}

void ResetTiming(std::string const& group, std::string const& subgroup)
{
    threading::ScopedLock guard(*gLogTiming);
    gLogTiming->erase({ group, subgroup });
}

std::ostream& dumpFormatedInt(std::ostream& out, unsigned value)
{
    int width = 8;
    if (value >= 1000000) {
        out << std::setw(4) << value / 1000000 << ".";
        out.fill('0');
        width = 3;
    }
    unsigned const rest = value % 1000000;
    if (rest >= 1000) {
        out << std::setw(width) << rest / 1000 << ".";
        out.fill('0');
        width = 3;
    } else {
        width += 4;
    }
    out << std::setw(width) << value % 1000;
    out.fill(' ');
    return out;
}

} // namespace hx

std::string MakeMSVCLikeFuncAndLine(char const* signature, int line)
{
    std::string const text = signature ? signature : "";
    size_t const paren = std::min(text.find('('), text.size());
    size_t const blank = text.rfind(' ', paren == 0 ? 0 : paren - 1);
    size_t const start = blank == std::string::npos || blank >= paren ? 0 : blank + 1;
    return text.substr(start, paren - start) + " (Line " + std::to_string(line) + ")";
}
