// sl::ClassVersion: a class's identity and version for compatibility checks with a peer: the
// CRC-16 of the class name, the class's version and the oldest version it still understands,
// four 16-bit parts each, taken from revision texts ("Revision: 1.29 $"). Written and read in a
// fixed 18-byte form. sl::ClassVersionList holds one record per layer of a stack of classes.
// Records are built once per class during its set-up and then only read (any thread).
#pragma once

#include "ErrorID.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
} // namespace hx::mem

namespace sl {

class ClassVersion {
public:
    using Parts = std::array<uint16_t, 4>;

    ClassVersion() = default;
    ClassVersion(int32_t type, char const* name, char const* revision, char const* compatibleRevision);

    void Init(int32_t type, char const* name, char const* revision, char const* compatibleRevision);

    static constexpr unsigned SizeOf() { return 18; }
    void serialize(hx::mem::MemoryAtomList& buffer) const;
    // Takes 18 bytes from the buffer's front; false (record unchanged) when fewer are there.
    bool deserialize(hx::mem::MemoryAtomList& buffer);

    // NoError, or which side is too old or too new for the other.
    hx::ErrorID equals(ClassVersion const& other) const;

    // "1.29" for 1.29.0.0; the fourth part only when not 0, the third when it or the fourth is not 0.
    std::string GetVersion() const;
    std::string GetCompatibleVersion() const;

    uint16_t mClassId = 0;
    Parts mVersion {};
    Parts mCompatibleVersion {};
    int32_t mType = 0; // in memory only
};

class ClassVersionList : public std::vector<ClassVersion> {
public:
    using std::vector<ClassVersion>::vector;

    // The first record of that class, or end().
    const_iterator Find(std::string const& className) const;
    hx::ErrorID equals(ClassVersionList const& other) const;
};

std::ostream& operator<<(std::ostream& out, ClassVersion const& version);
std::ostream& operator<<(std::ostream& out, ClassVersionList const& list);

} // namespace sl
