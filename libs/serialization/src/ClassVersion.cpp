/*
 * Builds a class's version record from its name and two revision texts, carries it in a fixed byte
 * form and decides whether two such records fit together. Init fills a record, serialize and
 * deserialize move it through a buffer, and equals weighs the own record against another one. The
 * list applies the same check layer by layer. A class is known by the CRC of its name alone, so
 * renaming it makes it a different class to a peer.
 */
#include "ClassVersion.h"

#include "FullLog.h"
#include "mem/Crc.h"
#include "mem/MemoryAtomList.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace sl {

namespace {

uint16_t classId(char const* name)
{
    hx::Crc16 crc;
    crc.crc16_update(name, std::strlen(name));
    return crc.mValue;
}

// A leading word (skipped, at most 32 characters), then up to four '.'-separated decimal numbers;
// parts that cannot be read stay 0; each keeps its low 16 bits. Revision texts are our own.
ClassVersion::Parts parseRevision(char const* text)
{
    // One more than the 32 characters the scan may store, for the closing zero.
    char word[33];
    unsigned int values[4] = {};
    // "Revision: 1.29 $" gives the word "Revision:", then 1 and 29; the scan stops at the space
    // where a '.' is due, leaving 1.29.0.0. Without a leading word, "1.29" itself is taken as the
    // word and all parts stay 0.
    std::sscanf(text, "%32s%u.%u.%u.%u", word, &values[0], &values[1], &values[2], &values[3]);
    ClassVersion::Parts parts {};
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i] = static_cast<uint16_t>(values[i]);
    return parts;
}

// The first difference decides: -1 when `a` is smaller there, 1 when larger, 0 when equal.
int compareParts(ClassVersion::Parts const& a, ClassVersion::Parts const& b)
{
    // Parts compare as numbers from the left, so 1.9 is smaller than 1.10.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

std::string versionText(ClassVersion::Parts const& parts)
{
    size_t shown = parts[3] ? 4 : parts[2] ? 3 : 2;
    std::string text;
    for (size_t i = 0; i < shown; ++i) {
        if (i)
            text += '.';
        text += std::to_string(parts[i]);
    }
    return text;
}

// Low byte first whatever the machine's own order: 0x1234 becomes 34 12. get16 must mirror this.
void put16(unsigned char* at, uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

uint16_t get16(unsigned char const* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

} // namespace

ClassVersion::ClassVersion(int32_t type, char const* name, char const* revision, char const* compatibleRevision)
{
    Init(type, name, revision, compatibleRevision);
}

// No text may be null, since strlen and sscanf read them. A second call overwrites the whole
// record.
void ClassVersion::Init(int32_t type, char const* name, char const* revision, char const* compatibleRevision)
{
    mClassId = classId(name);
    mVersion = parseRevision(revision);
    mCompatibleVersion = parseRevision(compatibleRevision);
    mType = type;
}

void ClassVersion::serialize(hx::mem::MemoryAtomList& buffer) const
{
    // Class id in bytes 0 to 1, version in 2 to 9, compatible version in 10 to 17; deserialize
    // relies on the same offsets.
    unsigned char bytes[SizeOf()];
    put16(bytes, mClassId);
    for (size_t i = 0; i < 4; ++i) {
        put16(bytes + 2 + 2 * i, mVersion[i]);
        put16(bytes + 10 + 2 * i, mCompatibleVersion[i]);
    }
    buffer.push_back(bytes, SizeOf());
}

bool ClassVersion::deserialize(hx::mem::MemoryAtomList& buffer)
{
    // Checked before anything is taken, so a short buffer keeps its bytes.
    if (buffer.size() < SizeOf())
        return false;
    unsigned char bytes[SizeOf()];
    buffer.pop_front(bytes, SizeOf());
    mClassId = get16(bytes);
    for (size_t i = 0; i < 4; ++i) {
        mVersion[i] = get16(bytes + 2 + 2 * i);
        mCompatibleVersion[i] = get16(bytes + 10 + 2 * i);
    }
    return true;
}

hx::ErrorID ClassVersion::equals(ClassVersion const& other) const
{
    if (mClassId != other.mClassId)
        return hx::sl_ProtocollVersionMismatch;
    // Own record 1.29, compatible to 1.20, against 1.18: the other is below what this side still
    // understands, so this side is too new for it.
    if (compareParts(other.mVersion, mCompatibleVersion) < 0)
        return hx::sl_ProtocollVersionToNew;
    // The mirrored case. If both checks would fail, the one above decides.
    if (compareParts(mVersion, other.mCompatibleVersion) < 0)
        return hx::sl_ProtocollVersionToOld;
    return hx::NoError;
}

std::string ClassVersion::GetVersion() const
{
    return versionText(mVersion);
}

std::string ClassVersion::GetCompatibleVersion() const
{
    return versionText(mCompatibleVersion);
}

ClassVersionList::const_iterator ClassVersionList::Find(std::string const& className) const
{
    uint16_t id = classId(className.c_str());
    for (auto it = begin(); it != end(); ++it)
        if (it->mClassId == id)
            return it;
    return end();
}

hx::ErrorID ClassVersionList::equals(ClassVersionList const& other) const
{
    // Equal sizes also keep other[i] in range below.
    if (size() != other.size()) {
        HX_LOG(LogError) << "different number of class objects are stacked (own size: " << size()
                         << ", remote size: " << other.size() << ")!" << std::endl;
        return hx::sl_ProtocollVersionMismatch;
    }
    // Layers pair up by position, so the same classes in another order fail on the class id. The
    // first failure is returned; two empty lists match.
    for (size_t i = 0; i < size(); ++i)
        if (hx::ErrorID result = (*this)[i].equals(other[i]); result != hx::NoError)
            return result;
    return hx::NoError;
}

namespace {

std::ostream& allParts(std::ostream& out, ClassVersion::Parts const& parts)
{
    return out << parts[0] << '.' << parts[1] << '.' << parts[2] << '.' << parts[3];
}

} // namespace

std::ostream& operator<<(std::ostream& out, ClassVersion const& version)
{
    // A stream stays in hex until told otherwise, so dec is restored before the parts are printed.
    out << "class_id: 0x" << std::hex << version.mClassId << std::dec << "," << std::endl;
    hx::tab(out) << " version: ";
    allParts(out, version.mVersion) << std::endl;
    hx::tab(out) << " compatible to: ";
    return allParts(out, version.mCompatibleVersion);
}

std::ostream& operator<<(std::ostream& out, ClassVersionList const& list)
{
    out << "class version list consisting of " << list.size() << " layers:" << std::endl;
    for (ClassVersion const& version : list)
        out << version << std::endl;
    return out;
}

} // namespace sl
