// vorna::VersionInfo: a four-part version number, most significant part first. -1 marks a part as
// unset; all four parts 0 is the wildcard "*" that matches any version. A version range is a pair
// whose FIRST member is the highest and whose SECOND member is the lowest acceptable version; a
// wildcard at either end leaves that end open. Texts from update descriptions, settings and the
// server are read here: reading never fails, an unreadable text gives unset parts (not valid).
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace vorna {

class VersionInfo {
public:
    // All parts unset.
    VersionInfo() = default;
    // initMin(text).
    VersionInfo(char const* text);
    VersionInfo(int32_t a, int32_t b, int32_t c, int32_t d);

    // "*" (blanks around it allowed) is the wildcard; otherwise up to four numbers separated by
    // "." are read from the start, each filling the next part; reading stops at the first
    // character that does not fit.
    void readVersion(std::string const& text);
    // Read, then unset parts 2 to 4 become 0 (the lower end of a range).
    void initMin(std::string const& text);
    // Read, then unset parts 2 to 4 become 2147483647 (the upper end of a range).
    void initMax(std::string const& text);
    static VersionInfo createMinVersion(std::string const& text);
    static VersionInfo createMaxVersion(std::string const& text);

    // Parts 0 to 3; other indexes are ignored.
    void set(unsigned index, unsigned value);
    void reset();
    // Exactly four elements, the parts; a null target is ignored.
    void copy(std::vector<int>* out) const;
    int32_t part(unsigned index) const { return index < 4 ? mParts[index] : -1; }

    // "*" for the wildcard, else "a.b.c.d" (unset parts as -1).
    std::string asString() const;
    static std::string asString(int a, int b, int c, int d);

    bool isAny() const;
    // No part negative.
    bool isValid() const;
    // Valid and at least one part above 0.
    bool isPrecise() const;
    // Part by part, signed: true at the first smaller part.
    bool less(VersionInfo const& other) const;
    bool operator==(VersionInfo const& other) const;

private:
    int32_t mParts[4] = { -1, -1, -1, -1 };
};

std::ostream& operator<<(std::ostream& out, VersionInfo const& version);

// (highest, lowest).
using VersionRange = std::pair<VersionInfo, VersionInfo>;

// Whether `version` lies in the range; a wildcard on either side leaves that bound open.
bool isInRange(VersionInfo const& version, VersionRange const& range);

} // namespace vorna
