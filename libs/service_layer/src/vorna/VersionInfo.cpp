#include "vorna/VersionInfo.h"

#include "str_utils.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <ostream>

namespace vorna {

namespace {

constexpr int32_t cUnset = -1;
constexpr int32_t cHighest = std::numeric_limits<int32_t>::max();

// One number as "%u" reads it: blanks skipped, an optional sign, at least one digit. Numbers too
// large for the reader's unsigned long saturate; the part keeps the low 32 bits, as the reader's
// store into a 32-bit unsigned does.
bool readNumber(std::string const& text, size_t& at, int32_t& value)
{
    size_t i = at;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    uint64_t number = 0;
    bool saturated = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        unsigned const digit = unsigned(text[i] - '0');
        if (number > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            saturated = true;
        else
            number = number * 10 + digit;
    }
    if (saturated)
        number = std::numeric_limits<uint64_t>::max();
    else if (negative)
        number = uint64_t(0) - number;
    value = static_cast<int32_t>(static_cast<uint32_t>(number));
    at = i;
    return true;
}

} // namespace

VersionInfo::VersionInfo(char const* text)
{
    initMin(text ? text : "");
}

VersionInfo::VersionInfo(int32_t a, int32_t b, int32_t c, int32_t d)
    : mParts { a, b, c, d }
{
}

void VersionInfo::readVersion(std::string const& text)
{
    reset();
    if (std::str_trim(text, ' ') == "*") {
        for (int32_t& part : mParts)
            part = 0;
        return;
    }
    size_t at = 0;
    for (int index = 0; index < 4; ++index) {
        if (index > 0) {
            if (at >= text.size() || text[at] != '.')
                return;
            ++at;
        }
        if (!readNumber(text, at, mParts[index]))
            return;
    }
}

void VersionInfo::initMin(std::string const& text)
{
    readVersion(text);
    for (int index = 1; index < 4; ++index)
        if (mParts[index] == cUnset)
            mParts[index] = 0;
}

void VersionInfo::initMax(std::string const& text)
{
    readVersion(text);
    for (int index = 1; index < 4; ++index)
        if (mParts[index] == cUnset)
            mParts[index] = cHighest;
}

VersionInfo VersionInfo::createMinVersion(std::string const& text)
{
    VersionInfo version;
    version.initMin(text);
    return version;
}

VersionInfo VersionInfo::createMaxVersion(std::string const& text)
{
    VersionInfo version;
    version.initMax(text);
    return version;
}

void VersionInfo::set(unsigned index, unsigned value)
{
    if (index < 4)
        mParts[index] = static_cast<int32_t>(value);
}

void VersionInfo::reset()
{
    for (int32_t& part : mParts)
        part = cUnset;
}

void VersionInfo::copy(std::vector<int>* out) const
{
    if (!out)
        return;
    out->assign(mParts, mParts + 4);
}

std::string VersionInfo::asString() const
{
    return isAny() ? "*" : asString(mParts[0], mParts[1], mParts[2], mParts[3]);
}

std::string VersionInfo::asString(int a, int b, int c, int d)
{
    char text[48];
    std::snprintf(text, sizeof text, "%i.%i.%i.%i", a, b, c, d);
    return text;
}

bool VersionInfo::isAny() const
{
    return mParts[0] == 0 && mParts[1] == 0 && mParts[2] == 0 && mParts[3] == 0;
}

bool VersionInfo::isValid() const
{
    for (int32_t part : mParts)
        if (part < 0)
            return false;
    return true;
}

bool VersionInfo::isPrecise() const
{
    if (!isValid())
        return false;
    for (int32_t part : mParts)
        if (part > 0)
            return true;
    return false;
}

bool VersionInfo::less(VersionInfo const& other) const
{
    for (int index = 0; index < 4; ++index) {
        if (mParts[index] < other.mParts[index])
            return true;
        if (mParts[index] > other.mParts[index])
            return false;
    }
    return false;
}

bool VersionInfo::operator==(VersionInfo const& other) const
{
    return !less(other) && !other.less(*this);
}

std::ostream& operator<<(std::ostream& out, VersionInfo const& version)
{
    return out << version.asString();
}

bool isInRange(VersionInfo const& version, VersionRange const& range)
{
    VersionInfo const& highest = range.first;
    VersionInfo const& lowest = range.second;
    bool const belowTop = highest.isAny() || version.isAny() || !highest.less(version);
    bool const aboveBottom = lowest.isAny() || version.isAny() || !version.less(lowest);
    return belowTop && aboveBottom;
}

} // namespace vorna
