// The values of a recording's data areas in AMF 3 (and a few AMF 0 ones): free functions over a raw
// byte cursor and over byte buffers. Nothing is kept between calls, so any thread may call them.
//
// Choices of this codec: no reference tables (strings, XML, byte arrays and dates are always
// inline); doubles are big-endian IEEE 754; a date is 0x08, the U29 value 1 and a double count of
// milliseconds; integers are unsigned 29-bit values. A U29 above 0x1FFFFFFF cannot be written: a
// writer then writes only the marker (where the value has one) and nothing after it. The same holds
// for an AMF 0 string of 65536 bytes or more.
//
// Cursor writers write at p and move it past what they wrote; the caller gives the room (at most
// 9 bytes plus the data). Buffer writers append. Readers skip the marker byte without checking it.
//
// Every read is bounded: cursor readers take the end of the readable bytes, buffer readers stop at
// the buffer's end. A value cut short by that end is dropped with everything after it: a cursor
// reader leaves p at the end, a buffer reader leaves its buffer empty, and the value read is 0 (an
// empty text, nothing appended); readers of texts and byte arrays answer false. So a loop over a
// buffer always ends.
#pragma once

#include <cstdint>
#include <string>

namespace hx::mem {
class MemoryAtomList;
}

namespace flash {

// Markers: the first byte of a value.
constexpr unsigned char cAMF3Null = 0x01;
constexpr unsigned char cAMF3Integer = 0x04;
constexpr unsigned char cAMF3Double = 0x05;
constexpr unsigned char cAMF3String = 0x06;
constexpr unsigned char cAMF3Date = 0x08;
constexpr unsigned char cAMF3Xml = 0x0B;
constexpr unsigned char cAMF3ByteArray = 0x0C;
constexpr unsigned char cAMF0Number = 0x00;
constexpr unsigned char cAMF0String = 0x02;
constexpr unsigned char cAMF0LongString = 0x0C;

// Largest value a U29 holds.
constexpr unsigned cAMF3MaxU29 = 0x1FFFFFFF;

// The length header of a string, XML or byte array: the count and the low bit, which is 0 for a
// reference into a table (never written here) and 1 for an inline value.
struct AMF3ArrayLen {
    unsigned count = 0;
    bool isReference = false;
};

// ---- cursor writers
void WriteAMF3_UI29_Body(unsigned char*& p, unsigned v);
// An integer outside 0 .. 0x1FFFFFFF (a negative one too) writes the marker only.
void WriteAMF3Integer(unsigned char*& p, int v);
void WriteAMF3String(unsigned char*& p, std::string const& s);
// U29 of n x 2 + 1 (inline) or n x 2 (reference); no marker.
void WriteAMF3ArrayLen(unsigned char*& p, unsigned n, bool isReference);
// The same value always in three bytes, for a header that is patched later; n below 2^20 (higher
// bits are lost).
void WriteFixAMF3ArrayLen(unsigned char*& p, unsigned n, bool isReference);
void WriteAMF3Number_Body(unsigned char*& p, double d);
void WriteAMF3Number(unsigned char*& p, double d);
void WriteAMF3Date(unsigned char*& p, int64_t ms);
// All bytes of in, which is left empty.
void WriteAMFData(unsigned char*& p, hx::mem::MemoryAtomList& in);
// The first n bytes of in (all of them when it holds fewer), removed from it.
void WriteAMFData(unsigned char*& p, hx::mem::MemoryAtomList& in, unsigned n);
void WriteAMFData(unsigned char*& p, unsigned char const* data, unsigned n);
void WriteAMF0String(unsigned char*& p, std::string const& s);
void WriteAMF0Number(unsigned char*& p, double const& d);

// ---- buffer writers
// The 10 bytes of the cursor form, appended.
void WriteAMF3Date(hx::mem::MemoryAtomList& out, int64_t ms);

// ---- cursor readers: the value at p, which ends before end
unsigned ReadAMF3_UI29_Body(unsigned char const*& p, unsigned char const* end);
AMF3ArrayLen ReadAMF3ArrayLen(unsigned char const*& p, unsigned char const* end);
// Read back without sign extension: 0 .. 0x1FFFFFFF.
int ReadAMF3Integer(unsigned char const*& p, unsigned char const* end);
// Strings, XML and byte arrays alike: the length is the header >> 1, the inline bit not looked at.
std::string ReadAMF3String(unsigned char const*& p, unsigned char const* end);
bool ReadAMF3String(hx::mem::MemoryAtomList& out, unsigned char const*& p, unsigned char const* end);
bool ReadAMF3ByteArray(hx::mem::MemoryAtomList& out, unsigned char const*& p, unsigned char const* end);
double ReadAMF3Number_Body(unsigned char const*& p, unsigned char const* end);
double ReadAMF3Number(unsigned char const*& p, unsigned char const* end);
// Truncated toward zero; a NaN reads as 0, a value beyond the 64-bit range as its nearest end.
int64_t ReadAMF3Date(unsigned char const*& p, unsigned char const* end);
double ReadAMF0Number(unsigned char const*& p, unsigned char const* end);
std::string ReadAMF0String(unsigned char const*& p, unsigned char const* end);
std::string ReadAMF0LongString(unsigned char const*& p, unsigned char const* end);

// ---- buffer readers: the value at the front of in, removed from it
AMF3ArrayLen ReadAMF3ArrayLen(hx::mem::MemoryAtomList& in);
// The bytes are moved to the end of out, not copied.
bool ReadAMF3String(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& in);
bool ReadAMF3ByteArray(hx::mem::MemoryAtomList& out, hx::mem::MemoryAtomList& in);
// The first byte, removed (ReadAMF3Type) or left in place (GetAMF3Type); 0 for an empty buffer.
unsigned char ReadAMF3Type(hx::mem::MemoryAtomList& in);
unsigned char GetAMF3Type(hx::mem::MemoryAtomList const& in);
// Removes the marker and the 8 bytes.
double ReadAMF3Number(hx::mem::MemoryAtomList& in);
int64_t ReadAMF3Date(hx::mem::MemoryAtomList& in);

} // namespace flash
