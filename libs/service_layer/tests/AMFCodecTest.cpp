// The AMF codec of the recording's data areas: the bytes it writes for lengths, integers, dates,
// numbers and texts, the values its cursor and buffer readers give back, and values cut short at
// every length, read from allocations of exactly that size so that a read past them is caught.
#include "recording/flash/AMFCodec.h"

#include "hx_test/AtomBytes.h"
#include "mem/MemoryAtomList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;
using Bytes = std::vector<unsigned char>;
using AmfCursor = unsigned char const*;

// What a cursor writer puts into a room of the given size.
Bytes amfWritten(std::function<void(unsigned char*&)> const& write, size_t room = 64)
{
    Bytes out(room, 0xEE);
    unsigned char* p = out.data();
    write(p);
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

MemoryAtomList amfList(Bytes const& bytes)
{
    return MemoryAtomList(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::string amfText(MemoryAtomList const& list)
{
    std::string s;
    list.peek(s);
    return s;
}

Bytes amfJoin(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes amfBytesOfText(std::string const& s)
{
    return Bytes(s.begin(), s.end());
}

// The first n bytes in an allocation of exactly n bytes.
std::unique_ptr<unsigned char[]> amfExactCopy(Bytes const& bytes, size_t n)
{
    std::unique_ptr<unsigned char[]> copy(new unsigned char[n]);
    std::copy_n(bytes.begin(), n, copy.get());
    return copy;
}

std::string amfDescribe(flash::AMF3ArrayLen const& length)
{
    return std::to_string(length.count) + (length.isReference ? " reference" : " inline");
}

TEST(AMFCodec, LengthHeadersAreTwiceTheCountWithTheInlineBit)
{
    struct Row {
        unsigned count;
        bool isReference;
        Bytes bytes;
    };
    for (Row const& row :
        { Row { 0, false, { 0x01 } }, Row { 63, false, { 0x7F } }, Row { 64, false, { 0x81, 0x01 } },
            Row { 100016, false, { 0x8C, 0x9A, 0x61 } }, Row { 0, true, { 0x00 } }, Row { 5, true, { 0x0A } },
            Row { 8191, false, { 0xFF, 0x7F } }, Row { 8192, false, { 0x81, 0x80, 0x01 } },
            Row { 0x0FFFFFFF, false, { 0xFF, 0xFF, 0xFF, 0xFF } }, Row { 0x0FFFFFFF, true, { 0xFF, 0xFF, 0xFF, 0xFE } },
            Row { 0x10000000, false, {} }, Row { 0x80000000, true, {} } }) {
        SCOPED_TRACE(row.count);
        Bytes const bytes
            = amfWritten([&](unsigned char*& p) { flash::WriteAMF3ArrayLen(p, row.count, row.isReference); });
        EXPECT_EQ(bytes, row.bytes);
        if (bytes.empty())
            continue;
        Bytes const followed = amfJoin(bytes, { 0x01 });
        AmfCursor p = followed.data();
        EXPECT_EQ(amfDescribe(flash::ReadAMF3ArrayLen(p, followed.data() + followed.size())),
            amfDescribe({ row.count, row.isReference }));
        EXPECT_EQ(p, followed.data() + bytes.size());
        MemoryAtomList list = amfList(followed);
        EXPECT_EQ(amfDescribe(flash::ReadAMF3ArrayLen(list)), amfDescribe({ row.count, row.isReference }));
        EXPECT_EQ(hx::test::bytesOf(list), Bytes { 0x01 });
    }
}

TEST(AMFCodec, U29TakesOneToFourBytesAndNothingAbove29Bits)
{
    struct Row {
        unsigned value;
        Bytes bytes;
    };
    for (Row const& row :
        { Row { 0, { 0x00 } }, Row { 0x7F, { 0x7F } }, Row { 0x80, { 0x81, 0x00 } }, Row { 0x3FFF, { 0xFF, 0x7F } },
            Row { 0x4000, { 0x81, 0x80, 0x00 } }, Row { 0x1FFFFF, { 0xFF, 0xFF, 0x7F } },
            Row { 0x200000, { 0x80, 0xC0, 0x80, 0x00 } }, Row { 0x12345678, { 0xC8, 0xE8, 0xD6, 0x78 } },
            Row { 0x1FFFFFFF, { 0xFF, 0xFF, 0xFF, 0xFF } }, Row { 0x20000000, {} }, Row { 0xFFFFFFFF, {} } }) {
        SCOPED_TRACE(row.value);
        Bytes const bytes = amfWritten([&](unsigned char*& p) { flash::WriteAMF3_UI29_Body(p, row.value); });
        EXPECT_EQ(bytes, row.bytes);
        if (bytes.empty())
            continue;
        AmfCursor p = bytes.data();
        EXPECT_EQ(flash::ReadAMF3_UI29_Body(p, bytes.data() + bytes.size()), row.value);
        EXPECT_EQ(p, bytes.data() + bytes.size());
    }
    // The fourth byte carries eight bits whatever its top bit, and no fifth byte is read.
    Bytes const four { 0x80, 0x80, 0x80, 0xFF, 0x7F };
    AmfCursor p = four.data();
    EXPECT_EQ(flash::ReadAMF3_UI29_Body(p, four.data() + four.size()), 0xFFu);
    EXPECT_EQ(p, four.data() + 4);
}

TEST(AMFCodec, FixedWidthLengthReadsAsTheShortForm)
{
    EXPECT_EQ(
        amfWritten([](unsigned char*& p) { flash::WriteFixAMF3ArrayLen(p, 5, false); }), (Bytes { 0x80, 0x80, 0x0B }));
    for (unsigned const count : { 0u, 1u, 5u, 63u, 64u, 8191u, 8192u, 100016u, (1u << 20) - 1 }) {
        for (bool const isReference : { false, true }) {
            SCOPED_TRACE(amfDescribe({ count, isReference }));
            Bytes const bytes
                = amfWritten([&](unsigned char*& p) { flash::WriteFixAMF3ArrayLen(p, count, isReference); });
            ASSERT_EQ(bytes.size(), 3u);
            MemoryAtomList list = amfList(bytes);
            EXPECT_EQ(amfDescribe(flash::ReadAMF3ArrayLen(list)), amfDescribe({ count, isReference }));
            EXPECT_TRUE(list.empty());
        }
    }
}

TEST(AMFCodec, DatesAreTheMarkerAHeaderOfOneAndADoubleOfMilliseconds)
{
    struct Row {
        int64_t ms;
        Bytes bytes;
    };
    for (Row const& row : { Row { 0, { 0x08, 0x01, 0, 0, 0, 0, 0, 0, 0, 0 } },
             Row { 1234, { 0x08, 0x01, 0x40, 0x93, 0x48, 0, 0, 0, 0, 0 } },
             Row { -1, { 0x08, 0x01, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0 } },
             Row { 1426237507000, { 0x08, 0x01, 0x42, 0x74, 0xC1, 0x26, 0x14, 0x5B, 0x80, 0x00 } },
             Row { -(int64_t { 1 } << 53), { 0x08, 0x01, 0xC3, 0x40, 0, 0, 0, 0, 0, 0 } } }) {
        SCOPED_TRACE(row.ms);
        Bytes const bytes = amfWritten([&](unsigned char*& p) { flash::WriteAMF3Date(p, row.ms); });
        EXPECT_EQ(bytes, row.bytes);
        MemoryAtomList list;
        list.push_back("x", 1);
        flash::WriteAMF3Date(list, row.ms);
        EXPECT_EQ(hx::test::bytesOf(list), amfJoin({ 'x' }, row.bytes));

        AmfCursor p = bytes.data();
        EXPECT_EQ(flash::ReadAMF3Date(p, bytes.data() + bytes.size()), row.ms);
        EXPECT_EQ(p, bytes.data() + bytes.size());
        list.pop_front(1);
        list.push_back("y", 1);
        EXPECT_EQ(flash::ReadAMF3Date(list), row.ms);
        EXPECT_EQ(amfText(list), "y");
    }
}

TEST(AMFCodec, DateReaderTruncatesTowardZeroAndKeepsToTheRange)
{
    constexpr int64_t cMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t cMin = std::numeric_limits<int64_t>::min();
    constexpr double cInf = std::numeric_limits<double>::infinity();
    struct Row {
        double value;
        int64_t ms;
    };
    for (Row const row :
        { Row { 1.9, 1 }, Row { -1.9, -1 }, Row { -0.5, 0 }, Row { std::nan(""), 0 }, Row { 1e300, cMax },
            Row { -1e300, cMin }, Row { cInf, cMax }, Row { -cInf, cMin }, Row { 9223372036854775808.0, cMax },
            Row { -9223372036854775808.0, cMin }, Row { 9223372036854774784.0, 9223372036854774784 } }) {
        SCOPED_TRACE(row.value);
        // A header of four bytes is skipped as well as the usual one.
        for (Bytes const& header : { Bytes { 0x08, 0x01 }, Bytes { 0x08, 0x80, 0x80, 0x80, 0x01 } }) {
            Bytes const bytes
                = amfJoin(header, amfWritten([&](unsigned char*& p) { flash::WriteAMF3Number_Body(p, row.value); }));
            AmfCursor p = bytes.data();
            EXPECT_EQ(flash::ReadAMF3Date(p, bytes.data() + bytes.size()), row.ms);
            EXPECT_EQ(p, bytes.data() + bytes.size());
            MemoryAtomList list = amfList(bytes);
            EXPECT_EQ(flash::ReadAMF3Date(list), row.ms);
            EXPECT_TRUE(list.empty());
        }
    }
}

TEST(AMFCodec, IntegersAreUnsigned29BitValues)
{
    struct Row {
        int value;
        Bytes bytes;
    };
    for (Row const& row : { Row { 0, { 0x04, 0x00 } }, Row { 5, { 0x04, 0x05 } }, Row { 200, { 0x04, 0x81, 0x48 } },
             Row { 0x1FFFFFFF, { 0x04, 0xFF, 0xFF, 0xFF, 0xFF } }, Row { 0x20000000, { 0x04 } },
             Row { -1, { 0x04 } } }) {
        SCOPED_TRACE(row.value);
        Bytes const bytes = amfWritten([&](unsigned char*& p) { flash::WriteAMF3Integer(p, row.value); });
        EXPECT_EQ(bytes, row.bytes);
        if (bytes.size() == 1)
            continue;
        AmfCursor p = bytes.data();
        EXPECT_EQ(flash::ReadAMF3Integer(p, bytes.data() + bytes.size()), row.value);
        EXPECT_EQ(p, bytes.data() + bytes.size());
    }
}

TEST(AMFCodec, NumbersAreBigEndianDoubles)
{
    Bytes const body { 0x3F, 0xF8, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(amfWritten([](unsigned char*& p) { flash::WriteAMF3Number(p, 1.5); }), amfJoin({ 0x05 }, body));
    EXPECT_EQ(amfWritten([](unsigned char*& p) { flash::WriteAMF0Number(p, 1.5); }), amfJoin({ 0x00 }, body));
    EXPECT_EQ(amfWritten([](unsigned char*& p) { flash::WriteAMF3Number_Body(p, 1.5); }), body);

    for (double const value : { 0.0, -0.0, 1.5, -2.25e-300, 6.02214076e23, std::numeric_limits<double>::infinity() }) {
        SCOPED_TRACE(value);
        Bytes const bytes = amfJoin(amfWritten([&](unsigned char*& p) { flash::WriteAMF3Number(p, value); }), { 0x01 });
        AmfCursor const end = bytes.data() + bytes.size();
        AmfCursor p = bytes.data();
        double const read = flash::ReadAMF3Number(p, end);
        EXPECT_EQ(std::signbit(read), std::signbit(value));
        EXPECT_EQ(read, value);
        EXPECT_EQ(p, end - 1);
        p = bytes.data();
        EXPECT_EQ(flash::ReadAMF0Number(p, end), value);
        p = bytes.data() + 1;
        EXPECT_EQ(flash::ReadAMF3Number_Body(p, end), value);
        MemoryAtomList list = amfList(bytes);
        EXPECT_EQ(flash::ReadAMF3Number(list), value);
        EXPECT_EQ(hx::test::bytesOf(list), Bytes { 0x01 });
    }
}

TEST(AMFCodec, TextsAreWrittenInlineAndReadBackWhole)
{
    std::string withZero("a\0b", 3);
    for (std::string const& text :
        { std::string(), std::string("abc"), std::string(63, 'x'), std::string(64, 'y'), std::string(8192, 'z'),
            std::string("Gr\xC3\xBC\xC3\x9F"
                        "e \xE2\x9C\x93 <&>"),
            withZero }) {
        SCOPED_TRACE(text.size());
        Bytes const bytes = amfWritten([&](unsigned char*& p) { flash::WriteAMF3String(p, text); }, text.size() + 16);
        Bytes const header = amfWritten(
            [&](unsigned char*& p) { flash::WriteAMF3ArrayLen(p, static_cast<unsigned>(text.size()), false); });
        EXPECT_EQ(bytes, amfJoin(amfJoin({ 0x06 }, header), amfBytesOfText(text)));

        Bytes const followed = amfJoin(bytes, { 0x01 });
        AmfCursor const end = followed.data() + followed.size();
        AmfCursor p = followed.data();
        EXPECT_EQ(flash::ReadAMF3String(p, end), text);
        EXPECT_EQ(p, end - 1);

        MemoryAtomList out;
        out.push_back("<", 1);
        p = followed.data();
        EXPECT_TRUE(flash::ReadAMF3String(out, p, end));
        EXPECT_EQ(p, end - 1);
        EXPECT_EQ(amfText(out), "<" + text);

        MemoryAtomList in = amfList(followed);
        out.pop_front(out.size());
        EXPECT_TRUE(flash::ReadAMF3String(out, in));
        EXPECT_EQ(amfText(out), text);
        EXPECT_EQ(hx::test::bytesOf(in), Bytes { 0x01 });
    }
}

TEST(AMFCodec, ByteArraysSpanningSeveralAtomsMoveWhole)
{
    // A binary part larger than one block, after a header split between two chains.
    Bytes data(20000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
    Bytes const header
        = amfJoin({ 0x0C }, amfWritten([&](unsigned char*& p) { flash::WriteAMF3ArrayLen(p, 20000, false); }));
    ASSERT_EQ(header.size(), 4u);
    MemoryAtomList in = amfList(Bytes(header.begin(), header.begin() + 2));
    MemoryAtomList rest = amfList(amfJoin(Bytes(header.begin() + 2, header.end()), data));
    in.push_back(rest);
    flash::WriteAMF3Date(in, 77);

    MemoryAtomList binary;
    EXPECT_TRUE(flash::ReadAMF3ByteArray(binary, in));
    EXPECT_EQ(hx::test::bytesOf(binary), data);
    EXPECT_EQ(flash::GetAMF3Type(in), flash::cAMF3Date);
    EXPECT_EQ(flash::ReadAMF3Date(in), 77);
    EXPECT_TRUE(in.empty());

    Bytes const whole = amfJoin(header, data);
    AmfCursor p = whole.data();
    MemoryAtomList out;
    EXPECT_TRUE(flash::ReadAMF3ByteArray(out, p, whole.data() + whole.size()));
    EXPECT_EQ(hx::test::bytesOf(out), data);
}

TEST(AMFCodec, Amf0StringsHaveABigEndianLength)
{
    EXPECT_EQ(amfWritten([](unsigned char*& p) { flash::WriteAMF0String(p, "abc"); }),
        (Bytes { 0x02, 0x00, 0x03, 0x61, 0x62, 0x63 }));
    for (size_t const size : { size_t { 0 }, size_t { 300 }, size_t { 65535 } }) {
        std::string const text(size, 'q');
        Bytes const bytes = amfWritten([&](unsigned char*& p) { flash::WriteAMF0String(p, text); }, size + 16);
        EXPECT_EQ(bytes.size(), size + 3);
        AmfCursor p = bytes.data();
        EXPECT_EQ(flash::ReadAMF0String(p, bytes.data() + bytes.size()), text);
        EXPECT_EQ(p, bytes.data() + bytes.size());
    }
    // A length that 16 bits cannot hold writes the marker only.
    EXPECT_EQ(amfWritten([](unsigned char*& p) { flash::WriteAMF0String(p, std::string(65536, 'q')); }, 65600),
        Bytes { 0x02 });

    Bytes const longString { 0x0C, 0x00, 0x01, 0x00, 0x00 };
    Bytes const bytes = amfJoin(amfJoin(longString, Bytes(65536, 'r')), { 0x01 });
    AmfCursor p = bytes.data();
    EXPECT_EQ(flash::ReadAMF0LongString(p, bytes.data() + bytes.size()), std::string(65536, 'r'));
    EXPECT_EQ(p, bytes.data() + bytes.size() - 1);
}

TEST(AMFCodec, TypeIsPeekedOrTaken)
{
    MemoryAtomList list = amfList({ 0x0B, 0x01 });
    EXPECT_EQ(flash::GetAMF3Type(list), 0x0B);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(flash::ReadAMF3Type(list), 0x0B);
    EXPECT_EQ(hx::test::bytesOf(list), Bytes { 0x01 });
    EXPECT_EQ(flash::ReadAMF3Type(list), 0x01);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(flash::GetAMF3Type(list), 0);
    EXPECT_EQ(flash::ReadAMF3Type(list), 0);
    EXPECT_TRUE(list.empty());
}

TEST(AMFCodec, DataIsTakenFromTheFrontOfABuffer)
{
    MemoryAtomList in;
    in.write("abcdef");
    EXPECT_EQ(
        amfWritten([&](unsigned char*& p) { flash::WriteAMFData(p, in, 4); }), amfBytesOfText(std::string("abcd")));
    EXPECT_EQ(amfText(in), "ef");
    // More than the buffer holds: what it holds.
    EXPECT_EQ(
        amfWritten([&](unsigned char*& p) { flash::WriteAMFData(p, in, 10); }), amfBytesOfText(std::string("ef")));
    EXPECT_TRUE(in.empty());
    in.write("ghi");
    EXPECT_EQ(amfWritten([&](unsigned char*& p) { flash::WriteAMFData(p, in); }), amfBytesOfText(std::string("ghi")));
    EXPECT_TRUE(in.empty());
    unsigned char const raw[] = { 1, 2, 3 };
    EXPECT_EQ(amfWritten([&](unsigned char*& p) { flash::WriteAMFData(p, raw, 3); }), (Bytes { 1, 2, 3 }));
    EXPECT_TRUE(amfWritten([&](unsigned char*& p) { flash::WriteAMFData(p, nullptr, 0); }).empty());
}

// A reader run on a value: its result as text, and where it stopped.
using AmfCursorRead = std::function<std::string(AmfCursor&, AmfCursor)>;
using AmfBufferRead = std::function<std::string(MemoryAtomList&)>;

std::string amfNumberText(double d)
{
    return std::to_string(d);
}

// Appends to an output that already holds a byte, so that a reader that drops a value is seen to
// leave it alone.
std::string amfIntoList(std::function<bool(MemoryAtomList&)> const& read)
{
    MemoryAtomList out;
    out.push_back("=", 1);
    bool const ok = read(out);
    return (ok ? "true " : "false ") + amfText(out);
}

TEST(AMFCodec, AValueCutShortIsDroppedAtEveryLength)
{
    Bytes const number = amfWritten([](unsigned char*& p) { flash::WriteAMF3Number(p, -3.75); });
    Bytes const date = amfWritten([](unsigned char*& p) { flash::WriteAMF3Date(p, 1426237507000); });
    Bytes const blob = amfJoin({ 0x0C, 0x81, 0x01 }, Bytes(64, 'b'));
    struct Row {
        char const* name;
        Bytes bytes;
        std::string value;
        std::string dropped;
        AmfCursorRead cursor;
        AmfBufferRead buffer;
    };
    std::vector<Row> const rows {
        { "U29", { 0xFF, 0xFF, 0xFF, 0xFF }, "536870911", "0",
            [](AmfCursor& p, AmfCursor end) { return std::to_string(flash::ReadAMF3_UI29_Body(p, end)); }, nullptr },
        { "length", { 0x8C, 0x9A, 0x61 }, "100016 inline", "0 inline",
            [](AmfCursor& p, AmfCursor end) { return amfDescribe(flash::ReadAMF3ArrayLen(p, end)); },
            [](MemoryAtomList& in) { return amfDescribe(flash::ReadAMF3ArrayLen(in)); } },
        { "integer", { 0x04, 0xC0, 0x80, 0x80, 0x01 }, "268435457", "0",
            [](AmfCursor& p, AmfCursor end) { return std::to_string(flash::ReadAMF3Integer(p, end)); }, nullptr },
        { "string", { 0x06, 0x07, 'a', 'b', 'c' }, "abc", "",
            [](AmfCursor& p, AmfCursor end) { return flash::ReadAMF3String(p, end); }, nullptr },
        { "XML", { 0x0B, 0x09, '<', 'a', '/', '>' }, "true =<a/>", "false =",
            [](AmfCursor& p, AmfCursor end) {
                return amfIntoList([&](MemoryAtomList& out) { return flash::ReadAMF3String(out, p, end); });
            },
            [](MemoryAtomList& in) {
                return amfIntoList([&](MemoryAtomList& out) { return flash::ReadAMF3String(out, in); });
            } },
        { "byte array", blob, "true =" + std::string(64, 'b'), "false =",
            [](AmfCursor& p, AmfCursor end) {
                return amfIntoList([&](MemoryAtomList& out) { return flash::ReadAMF3ByteArray(out, p, end); });
            },
            [](MemoryAtomList& in) {
                return amfIntoList([&](MemoryAtomList& out) { return flash::ReadAMF3ByteArray(out, in); });
            } },
        { "number", number, amfNumberText(-3.75), amfNumberText(0),
            [](AmfCursor& p, AmfCursor end) { return amfNumberText(flash::ReadAMF3Number(p, end)); },
            [](MemoryAtomList& in) { return amfNumberText(flash::ReadAMF3Number(in)); } },
        { "number body", Bytes(number.begin() + 1, number.end()), amfNumberText(-3.75), amfNumberText(0),
            [](AmfCursor& p, AmfCursor end) { return amfNumberText(flash::ReadAMF3Number_Body(p, end)); }, nullptr },
        { "date", date, "1426237507000", "0",
            [](AmfCursor& p, AmfCursor end) { return std::to_string(flash::ReadAMF3Date(p, end)); },
            [](MemoryAtomList& in) { return std::to_string(flash::ReadAMF3Date(in)); } },
        { "date with a long header", amfJoin({ 0x08, 0x80, 0x80, 0x80, 0x01 }, Bytes(date.begin() + 2, date.end())),
            "1426237507000", "0",
            [](AmfCursor& p, AmfCursor end) { return std::to_string(flash::ReadAMF3Date(p, end)); },
            [](MemoryAtomList& in) { return std::to_string(flash::ReadAMF3Date(in)); } },
        { "AMF 0 number", amfJoin({ 0x00 }, Bytes(number.begin() + 1, number.end())), amfNumberText(-3.75),
            amfNumberText(0), [](AmfCursor& p, AmfCursor end) { return amfNumberText(flash::ReadAMF0Number(p, end)); },
            nullptr },
        { "AMF 0 string", { 0x02, 0x00, 0x02, 'h', 'i' }, "hi", "",
            [](AmfCursor& p, AmfCursor end) { return flash::ReadAMF0String(p, end); }, nullptr },
        { "AMF 0 long string", { 0x0C, 0x00, 0x00, 0x00, 0x02, 'h', 'i' }, "hi", "",
            [](AmfCursor& p, AmfCursor end) { return flash::ReadAMF0LongString(p, end); }, nullptr },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Whole and followed by another byte: read exactly, the next byte left.
        Bytes const followed = amfJoin(row.bytes, { 0x01 });
        auto const whole = amfExactCopy(followed, followed.size());
        AmfCursor p = whole.get();
        EXPECT_EQ(row.cursor(p, whole.get() + followed.size()), row.value);
        EXPECT_EQ(p, whole.get() + row.bytes.size());
        if (row.buffer) {
            MemoryAtomList in = amfList(followed);
            EXPECT_EQ(row.buffer(in), row.value);
            EXPECT_EQ(hx::test::bytesOf(in), Bytes { 0x01 });
        }
        for (size_t length = 0; length < row.bytes.size(); ++length) {
            SCOPED_TRACE(length);
            auto const cut = amfExactCopy(row.bytes, length);
            AmfCursor q = cut.get();
            EXPECT_EQ(row.cursor(q, cut.get() + length), row.dropped);
            EXPECT_EQ(q, cut.get() + length);
            if (row.buffer) {
                MemoryAtomList in = amfList(Bytes(row.bytes.begin(), row.bytes.begin() + length));
                EXPECT_EQ(row.buffer(in), row.dropped);
                EXPECT_TRUE(in.empty());
            }
        }
    }
}

TEST(AMFCodec, ALengthBeyondTheInputIsNotTrusted)
{
    // A header that claims far more than follows: nothing is taken or made of that size.
    Bytes const bytes { 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b' };
    AmfCursor p = bytes.data();
    EXPECT_EQ(flash::ReadAMF3String(p, bytes.data() + bytes.size()), "");
    EXPECT_EQ(p, bytes.data() + bytes.size());
    MemoryAtomList in = amfList(bytes);
    MemoryAtomList out;
    EXPECT_FALSE(flash::ReadAMF3ByteArray(out, in));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(in.empty());
    Bytes const amf0 { 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a' };
    p = amf0.data();
    EXPECT_EQ(flash::ReadAMF0LongString(p, amf0.data() + amf0.size()), "");
    EXPECT_EQ(p, amf0.data() + amf0.size());
}

} // namespace
