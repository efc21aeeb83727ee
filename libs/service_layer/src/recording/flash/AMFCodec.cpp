#include "recording/flash/AMFCodec.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace flash {

namespace {

using hx::mem::MemoryAtomList;

// Header room of the buffer readers: marker and U29; marker, U29 and a double.
constexpr uint32_t cLengthHead = 5;
constexpr uint32_t cDateHead = 13;
constexpr uint32_t cNumberHead = 9;

size_t bytesLeft(unsigned char const* p, unsigned char const* end)
{
    return p < end ? static_cast<size_t>(end - p) : 0;
}

bool takeU29(unsigned char const*& p, unsigned char const* end, uint32_t& v)
{
    v = 0;
    for (int i = 0; i < 3; ++i) {
        if (p >= end)
            return false;
        unsigned char const b = *p++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    if (p >= end)
        return false;
    v = (v << 8) | *p++;
    return true;
}

bool takeDouble(unsigned char const*& p, unsigned char const* end, double& d)
{
    if (bytesLeft(p, end) < 8)
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    p += 8;
    d = std::bit_cast<double>(bits);
    return true;
}

bool skip(unsigned char const*& p, unsigned char const* end, size_t n)
{
    if (bytesLeft(p, end) < n)
        return false;
    p += n;
    return true;
}

// Marker and length header; on success p is at the first byte of the value's body, which is whole.
bool takeHeadedLength(unsigned char const*& p, unsigned char const* end, uint32_t& n)
{
    uint32_t header = 0;
    if (!skip(p, end, 1) || !takeU29(p, end, header))
        return false;
    n = header >> 1;
    return bytesLeft(p, end) >= n;
}

bool takeBigEndian(unsigned char const*& p, unsigned char const* end, int bytes, uint32_t& n)
{
    if (bytesLeft(p, end) < static_cast<size_t>(bytes))
        return false;
    n = 0;
    for (int i = 0; i < bytes; ++i)
        n = (n << 8) | *p++;
    return true;
}

// A value cut short: everything up to the end goes with it.
template <class T> T dropRest(unsigned char const*& p, unsigned char const* end, T value)
{
    p = std::max(p, end);
    return value;
}

int64_t toMilliseconds(double d)
{
    // 2^63 is exact as a double; converting a value outside the range is undefined.
    constexpr double cLimit = 9223372036854775808.0;
    if (std::isnan(d))
        return 0;
    if (d >= cLimit)
        return std::numeric_limits<int64_t>::max();
    if (d < -cLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

void putDouble(unsigned char*& p, double d)
{
    uint64_t const bits = std::bit_cast<uint64_t>(d);
    for (int shift = 56; shift >= 0; shift -= 8)
        *p++ = static_cast<unsigned char>(bits >> shift);
}

// Runs a cursor reader on a copy of the front of the buffer (at most `room` bytes, the largest
// header the value can have), then removes the bytes it used, or the whole buffer when it ran out.
template <class Read> auto readFront(MemoryAtomList& in, uint32_t room, Read read)
{
    unsigned char head[cDateHead];
    uint32_t const n = std::min({ room, in.size(), static_cast<uint32_t>(sizeof head) });
    in.copy_front(head, n);
    unsigned char const* p = head;
    auto const value = read(p, head + n);
    in.pop_front(static_cast<uint32_t>(p - head));
    return value;
}

// A length-headed value from the front of in: header removed, body moved to out.
bool moveHeaded(MemoryAtomList& out, MemoryAtomList& in)
{
    unsigned char head[cLengthHead];
    uint32_t const n = std::min(cLengthHead, in.size());
    in.copy_front(head, n);
    unsigned char const* p = head;
    uint32_t header = 0;
    if (!skip(p, head + n, 1) || !takeU29(p, head + n, header)) {
        in.pop_front(in.size());
        return false;
    }
    uint32_t const used = static_cast<uint32_t>(p - head);
    uint32_t const length = header >> 1;
    if (in.size() - used < length) {
        in.pop_front(in.size());
        return false;
    }
    in.pop_front(used);
    return in.pop_front(out, length);
}

} // namespace

void WriteAMF3_UI29_Body(unsigned char*& p, unsigned v)
{
    if (v <= 0x7F) {
        *p++ = static_cast<unsigned char>(v);
    } else if (v <= 0x3FFF) {
        *p++ = static_cast<unsigned char>((v >> 7) | 0x80);
        *p++ = static_cast<unsigned char>(v & 0x7F);
    } else if (v <= 0x1FFFFF) {
        *p++ = static_cast<unsigned char>((v >> 14) | 0x80);
        *p++ = static_cast<unsigned char>((v >> 7) | 0x80);
        *p++ = static_cast<unsigned char>(v & 0x7F);
    } else if (v <= cAMF3MaxU29) {
        *p++ = static_cast<unsigned char>((v >> 22) | 0x80);
        *p++ = static_cast<unsigned char>((v >> 15) | 0x80);
        *p++ = static_cast<unsigned char>((v >> 8) | 0x80);
        *p++ = static_cast<unsigned char>(v & 0xFF);
    }
}

void WriteAMF3Integer(unsigned char*& p, int v)
{
    *p++ = cAMF3Integer;
    WriteAMF3_UI29_Body(p, static_cast<unsigned>(v));
}

void WriteAMF3String(unsigned char*& p, std::string const& s)
{
    *p++ = cAMF3String;
    if (s.size() > cAMF3MaxU29 / 2)
        return;
    WriteAMF3ArrayLen(p, static_cast<unsigned>(s.size()), false);
    WriteAMFData(p, reinterpret_cast<unsigned char const*>(s.data()), static_cast<unsigned>(s.size()));
}

void WriteAMF3ArrayLen(unsigned char*& p, unsigned n, bool isReference)
{
    // A count of 2^31 or more would wrap when doubled into a small, wrong value.
    if (n > cAMF3MaxU29 / 2)
        return;
    WriteAMF3_UI29_Body(p, ((n << 1) | (isReference ? 1u : 0u)) ^ 1u);
}

void WriteFixAMF3ArrayLen(unsigned char*& p, unsigned n, bool isReference)
{
    *p++ = static_cast<unsigned char>((n >> 13) | 0x80);
    *p++ = static_cast<unsigned char>((n >> 6) | 0x80);
    *p++ = static_cast<unsigned char>((((n << 1) & 0x7E) | (isReference ? 1u : 0u)) ^ 1u);
}

void WriteAMF3Number_Body(unsigned char*& p, double d)
{
    putDouble(p, d);
}

void WriteAMF3Number(unsigned char*& p, double d)
{
    *p++ = cAMF3Double;
    putDouble(p, d);
}

void WriteAMF3Date(unsigned char*& p, int64_t ms)
{
    *p++ = cAMF3Date;
    *p++ = 0x01;
    putDouble(p, static_cast<double>(ms));
}

void WriteAMF3Date(MemoryAtomList& out, int64_t ms)
{
    unsigned char bytes[10];
    unsigned char* p = bytes;
    WriteAMF3Date(p, ms);
    out.push_back(bytes, sizeof bytes);
}

void WriteAMFData(unsigned char*& p, MemoryAtomList& in)
{
    WriteAMFData(p, in, in.size());
}

void WriteAMFData(unsigned char*& p, MemoryAtomList& in, unsigned n)
{
    n = std::min(n, in.size());
    in.pop_front(p, n);
    p += n;
}

void WriteAMFData(unsigned char*& p, unsigned char const* data, unsigned n)
{
    if (n == 0)
        return;
    std::memcpy(p, data, n);
    p += n;
}

void WriteAMF0String(unsigned char*& p, std::string const& s)
{
    *p++ = cAMF0String;
    if (s.size() > 0xFFFF)
        return;
    *p++ = static_cast<unsigned char>(s.size() >> 8);
    *p++ = static_cast<unsigned char>(s.size());
    WriteAMFData(p, reinterpret_cast<unsigned char const*>(s.data()), static_cast<unsigned>(s.size()));
}

void WriteAMF0Number(unsigned char*& p, double const& d)
{
    *p++ = cAMF0Number;
    putDouble(p, d);
}

unsigned ReadAMF3_UI29_Body(unsigned char const*& p, unsigned char const* end)
{
    uint32_t v = 0;
    return takeU29(p, end, v) ? v : dropRest(p, end, 0u);
}

AMF3ArrayLen ReadAMF3ArrayLen(unsigned char const*& p, unsigned char const* end)
{
    uint32_t v = 0;
    if (!takeU29(p, end, v))
        return dropRest(p, end, AMF3ArrayLen {});
    return { v >> 1, (v & 1) == 0 };
}

int ReadAMF3Integer(unsigned char const*& p, unsigned char const* end)
{
    uint32_t v = 0;
    if (!skip(p, end, 1) || !takeU29(p, end, v))
        return dropRest(p, end, 0);
    return static_cast<int>(v);
}

std::string ReadAMF3String(unsigned char const*& p, unsigned char const* end)
{
    uint32_t n = 0;
    if (!takeHeadedLength(p, end, n))
        return dropRest(p, end, std::string());
    std::string s(reinterpret_cast<char const*>(p), n);
    p += n;
    return s;
}

bool ReadAMF3String(MemoryAtomList& out, unsigned char const*& p, unsigned char const* end)
{
    uint32_t n = 0;
    if (!takeHeadedLength(p, end, n))
        return dropRest(p, end, false);
    out.push_back(p, n);
    p += n;
    return true;
}

bool ReadAMF3ByteArray(MemoryAtomList& out, unsigned char const*& p, unsigned char const* end)
{
    return ReadAMF3String(out, p, end);
}

double ReadAMF3Number_Body(unsigned char const*& p, unsigned char const* end)
{
    double d = 0;
    return takeDouble(p, end, d) ? d : dropRest(p, end, 0.0);
}

double ReadAMF3Number(unsigned char const*& p, unsigned char const* end)
{
    double d = 0;
    if (!skip(p, end, 1) || !takeDouble(p, end, d))
        return dropRest(p, end, 0.0);
    return d;
}

int64_t ReadAMF3Date(unsigned char const*& p, unsigned char const* end)
{
    uint32_t header = 0;
    double d = 0;
    if (!skip(p, end, 1) || !takeU29(p, end, header) || !takeDouble(p, end, d))
        return dropRest(p, end, int64_t { 0 });
    return toMilliseconds(d);
}

double ReadAMF0Number(unsigned char const*& p, unsigned char const* end)
{
    return ReadAMF3Number(p, end);
}

std::string ReadAMF0String(unsigned char const*& p, unsigned char const* end)
{
    uint32_t n = 0;
    if (!skip(p, end, 1) || !takeBigEndian(p, end, 2, n) || bytesLeft(p, end) < n)
        return dropRest(p, end, std::string());
    std::string s(reinterpret_cast<char const*>(p), n);
    p += n;
    return s;
}

std::string ReadAMF0LongString(unsigned char const*& p, unsigned char const* end)
{
    uint32_t n = 0;
    if (!skip(p, end, 1) || !takeBigEndian(p, end, 4, n) || bytesLeft(p, end) < n)
        return dropRest(p, end, std::string());
    std::string s(reinterpret_cast<char const*>(p), n);
    p += n;
    return s;
}

AMF3ArrayLen ReadAMF3ArrayLen(MemoryAtomList& in)
{
    return readFront(in, cLengthHead - 1,
        [](unsigned char const*& p, unsigned char const* end) { return ReadAMF3ArrayLen(p, end); });
}

bool ReadAMF3String(MemoryAtomList& out, MemoryAtomList& in)
{
    return moveHeaded(out, in);
}

bool ReadAMF3ByteArray(MemoryAtomList& out, MemoryAtomList& in)
{
    return moveHeaded(out, in);
}

unsigned char ReadAMF3Type(MemoryAtomList& in)
{
    unsigned char type = 0;
    if (!in.empty())
        in.pop_front(&type, 1);
    return type;
}

unsigned char GetAMF3Type(MemoryAtomList const& in)
{
    unsigned char type = 0;
    if (!in.empty())
        in.copy_front(&type, 1);
    return type;
}

double ReadAMF3Number(MemoryAtomList& in)
{
    return readFront(
        in, cNumberHead, [](unsigned char const*& p, unsigned char const* end) { return ReadAMF3Number(p, end); });
}

int64_t ReadAMF3Date(MemoryAtomList& in)
{
    return readFront(
        in, cDateHead, [](unsigned char const*& p, unsigned char const* end) { return ReadAMF3Date(p, end); });
}

} // namespace flash
