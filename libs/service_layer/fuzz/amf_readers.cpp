// Reads AMF values from whatever bytes a recording's data area might hold, the way its debug
// decoder walks an area: the next type decides the reader, until the buffer is empty. The first
// input byte chooses where the buffer's chain is split, so headers also straddle two atoms.
// Oracles: every buffer read takes at least one byte, so the walk ends; the cursor reader, run on
// an allocation of exactly the bytes left, gives the same value and stops where the buffer reader
// did; a text or byte array read whole has the length its header says and writes back to a value
// that reads the same.
#include "mem/MemoryAtomList.h"
#include "recording/flash/AMFCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;
using Cursor = unsigned char const*;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string textOf(MemoryAtomList const& list)
{
    std::string s;
    list.peek(s);
    return s;
}

// A text or byte array read whole writes back and reads as the same bytes.
void checkRewrite(std::string const& body)
{
    std::vector<unsigned char> room(body.size() + 16);
    unsigned char* w = room.data();
    flash::WriteAMF3String(w, body);
    Cursor p = room.data();
    check(flash::ReadAMF3String(p, w) == body && p == w);
}

// One value from the front of in, read both ways; in shrinks by at least one byte.
void readOne(MemoryAtomList& in)
{
    uint32_t const before = in.size();
    std::unique_ptr<unsigned char[]> rest(new unsigned char[before]);
    in.copy_front(rest.get(), before);
    Cursor p = rest.get();
    Cursor const end = rest.get() + before;

    unsigned char const type = flash::GetAMF3Type(in);
    check(in.size() == before);
    switch (type) {
    case flash::cAMF3Integer:
        check(static_cast<unsigned>(flash::ReadAMF3Integer(p, end)) <= flash::cAMF3MaxU29);
        in.pop_front(static_cast<uint32_t>(p - rest.get()));
        break;
    case flash::cAMF3Double: {
        double const value = flash::ReadAMF3Number(p, end);
        check(same(flash::ReadAMF3Number(in), value));
        break;
    }
    case flash::cAMF3Date: {
        int64_t const value = flash::ReadAMF3Date(p, end);
        check(flash::ReadAMF3Date(in) == value);
        break;
    }
    case flash::cAMF3String:
    case flash::cAMF3Xml:
    case flash::cAMF3ByteArray: {
        Cursor header = rest.get() + 1;
        uint32_t const count = flash::ReadAMF3_UI29_Body(header, end) >> 1;
        Cursor q = rest.get();
        std::string const text = flash::ReadAMF3String(q, end);
        MemoryAtomList viaCursor;
        bool const ok = flash::ReadAMF3ByteArray(viaCursor, p, end);
        check(p == q && textOf(viaCursor) == text);
        MemoryAtomList out;
        bool const whole
            = type == flash::cAMF3ByteArray ? flash::ReadAMF3ByteArray(out, in) : flash::ReadAMF3String(out, in);
        check(whole == ok && textOf(out) == text);
        if (ok) {
            check(text.size() == count && p == header + count);
            checkRewrite(text);
        } else {
            check(text.empty());
        }
        if (type == flash::cAMF0LongString) {
            Cursor r = rest.get();
            std::string const amf0 = flash::ReadAMF0LongString(r, end);
            check(r <= end && amf0.size() <= before);
        }
        break;
    }
    case flash::cAMF0Number: {
        double const value = flash::ReadAMF0Number(p, end);
        check(same(flash::ReadAMF3Number(in), value));
        break;
    }
    case flash::cAMF0String: {
        std::string const text = flash::ReadAMF0String(p, end);
        check(text.size() <= before);
        in.pop_front(static_cast<uint32_t>(p - rest.get()));
        break;
    }
    case flash::cAMF3Null:
        check(flash::ReadAMF3Type(in) == type);
        ++p;
        break;
    default: {
        // Anything else: a length header without a marker, which the type byte begins.
        flash::AMF3ArrayLen const cursor = flash::ReadAMF3ArrayLen(p, end);
        flash::AMF3ArrayLen const buffer = flash::ReadAMF3ArrayLen(in);
        check(cursor.count == buffer.count && cursor.isReference == buffer.isReference);
        check(cursor.count <= flash::cAMF3MaxU29 >> 1);
        break;
    }
    }
    check(p > rest.get() && p <= end);
    check(in.size() == static_cast<uint32_t>(end - p));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t const split = std::min<size_t>(data[0], size - 1);
    MemoryAtomList in(data + 1, static_cast<uint32_t>(split));
    MemoryAtomList tail(data + 1 + split, static_cast<uint32_t>(size - 1 - split));
    in.push_back(tail);
    while (!in.empty())
        readOne(in);
    return 0;
}
