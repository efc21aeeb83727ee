#include "LogTiming.h"

#include <cstring>
#include <iomanip>

namespace hx {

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
