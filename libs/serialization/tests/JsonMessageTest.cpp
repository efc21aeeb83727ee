/*
 * Drives sl::JsonMessage as writer and reader of JSON text: values are written, the exact text is
 * compared, and that text or a hand-written one goes to a message through reset. In positional use
 * the outermost value is an array read in order; in keyed use it is an object whose members are
 * reached by name, with positional values gathered under "Msg". Kind mismatches arrive as
 * std::runtime_error and reads past the end as std::out_of_range, while malformed text and
 * undecodable binary data are reported through GetReadError. typeErrorOf and keyedScript turn
 * failures and write sequences into strings that can be compared.
 */
#include "MessageTestSupport.h"

#include "Reflection.h"
#include "graphic/Region.h"
#include "presentation/JsonMessage.h"
#include "time/DateTime.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using namespace testing_support;

// The runtime error the form raises for a value of the wrong kind.
std::string typeErrorOf(std::function<void()> const& read)
{
    // std::out_of_range derives from std::logic_error, so it is not caught here and passes through
    // to the caller; reads past the end need their own handler.
    try {
        read();
    } catch (std::runtime_error const& e) {
        return e.what();
    }
    return "no error";
}

TEST(JsonMessage, PositionalExample)
{
    sl::JsonMessage message;
    EXPECT_EQ(message.asCompactString(), "[]");
    message.WriteBool(true);
    message.WriteSignedInt(-5);
    // Unsigned values are written through the signed type of the same width: 4294967295 comes out
    // as -1, and ReadUnsignedInt turns -1 back into 4294967295.
    message.WriteUnsignedInt(4294967295u);
    message.WritePoint({ 3, 4 });
    // The text holds position and size, not two corners: { 1, 2, 11, 22 } gives 11 - 1 = 10 and 22
    // - 2 = 20, hence [1,2,10,20]. Points and rectangles are wrapped in an array of their own, so
    // each is one positional value.
    message.WriteRect({ 1, 2, 11, 22 });
    EXPECT_EQ(message.asCompactString(), "[true,-5,-1,[[3,4]],[[1,2,10,20]]]");
    EXPECT_EQ(readFile(goldenPath("positional.json")), message.asCompactString());

    sl::JsonMessage reader;
    reader.reset(message.asCompactString());
    bool flag = false;
    int minusFive = 0;
    unsigned int all = 0;
    hx::Point point;
    hx::Rect rect;
    reader.ReadBool(flag);
    reader.ReadSignedInt(minusFive);
    reader.ReadUnsignedInt(all);
    reader.ReadPoint(point);
    reader.ReadRect(rect);
    EXPECT_TRUE(flag);
    EXPECT_EQ(minusFive, -5);
    EXPECT_EQ(all, 4294967295u);
    EXPECT_EQ(point, (hx::Point { 3, 4 }));
    EXPECT_EQ(rect, (hx::Rect { 1, 2, 11, 22 }));
    EXPECT_FALSE(reader.HasUnparsedElements());

    message.Clear();
    EXPECT_EQ(message.asCompactString(), "[]");
    EXPECT_TRUE(reader.HasUnparsedCommands() == reader.HasUnparsedElements());
    // The package carries the JSON text in mXmlPart; with nothing written, that text is "[]" and
    // size() stays 0.
    SmartPtr<sl::SerialScatterGather> package = message.GetBinaryPackage();
    EXPECT_EQ(bytesOf(package->mXmlPart), "[]");
    EXPECT_EQ(package->size(), 0u);
}

TEST(JsonMessage, NestedStructuresAndClosingPastUnreadValues)
{
    sl::JsonMessage message;
    {
        // The helper objects close their structure when they go out of scope. The pair has its own
        // block because it must be closed before the array opens; array and complex then close in
        // reverse order of declaration.
        sl::Message::WriteComplexType complex(message, "ignored");
        {
            sl::Message::WritePair pair(message);
            message.WriteSignedInt(1);
            message.WriteSignedInt(2);
        }
        sl::Message::WriteArray array(message, false, "ignored");
        message.WriteBool(true);
        message.WriteBool(false);
    }
    {
        // A reference leaves no trace in the JSON form: the expected text goes straight from the
        // closed structure to "after".
        sl::Message::WriteReference reference(message, "Node", "objects/n");
    }
    message.WriteString("after");
    EXPECT_EQ(message.asCompactString(), "[[[1,2],[true,false]],\"after\"]");

    sl::JsonMessage reader;
    reader.reset(message.asCompactString());
    {
        // Only the 1 is read. When pair and complex go out of scope, the unread 2 and the whole
        // [true,false] are skipped, so the reader stands at "after".
        sl::Message::ReadComplexType complex(reader);
        sl::Message::ReadPair pair(reader);
        int first = 0;
        reader.ReadSignedInt(first);
        EXPECT_EQ(first, 1);
    }
    {
        // Trying to read a reference yields an empty name and consumes nothing, nor does
        // ReadTypeName; otherwise the ReadString below would miss "after".
        sl::Message::TryReadReference reference(reader);
        EXPECT_EQ(reference.mName, "");
        EXPECT_EQ(reader.ReadTypeName(), "");
    }
    std::string after;
    reader.ReadString(after);
    EXPECT_EQ(after, "after");
}

TEST(JsonMessage, KindErrorsAndRangeErrors)
{
    sl::JsonMessage reader;
    // The numbers in the messages are kind codes, found kind first and wanted kind second. The
    // checks here show 0 for an object, 1 for an array, 2 for a string, 4 for an integer and 5 for
    // a real.
    reader.reset("[2.5,3,\"s\",{\"a\":1}]");
    EXPECT_EQ(typeErrorOf([&] {
        int value;
        reader.ReadSignedInt(value);
    }),
        "value type is 5 not 4");
    double three = 0;
    std::string s;
    reader.ReadDouble(three); // the real stays: the failed read did not move
    EXPECT_EQ(three, 2.5);
    // The conversion goes one way: an integer is accepted where a double is wanted, so 3 reads as
    // 3.0, but 2.5 was refused as an int above.
    reader.ReadDouble(three);
    EXPECT_EQ(three, 3.0);
    // Opening an array on the string fails without moving either, which is why ReadString still
    // gets "s" next.
    EXPECT_EQ(typeErrorOf([&] { sl::Message::ReadArray array(reader); }), "value type is 2 not 1");
    reader.ReadString(s);
    EXPECT_EQ(typeErrorOf([&] { reader.ReadString(s); }), "value type is 0 not 2");
    bool thrown = false;
    try {
        sl::JsonMessage past;
        past.reset("[]");
        int value;
        past.ReadSignedInt(value);
    } catch (std::out_of_range const& e) {
        // The exception text is compared whole, so the wording is part of what is fixed here, not
        // just the exception type.
        thrown = std::string(e.what()) == "vector::_M_range_check";
    }
    EXPECT_TRUE(thrown);
}

TEST(JsonMessage, UnsignedAndWideIntegers)
{
    sl::JsonMessage message;
    message.WriteUnsignedShort(65535);
    // ULONG_MAX takes the signed route too and is written as -1. The float is widened to double
    // first, which exposes the digits 0.1f really holds.
    message.WriteUnsignedLong(ULONG_MAX);
    message.WriteSignedLong(LONG_MIN);
    message.WriteFloat(0.1f);
    EXPECT_EQ(message.asCompactString(), "[65535,-1,-9223372036854775808,0.1000000014901161]");
    sl::JsonMessage reader;
    // Reading accepts the full unsigned 64-bit range although writing never produces it. The last
    // value is 2 to the power of 32: its low 32 bits are zero, so ReadSignedInt stores 0 without
    // an error. Starting low at 7 proves that the value was stored.
    reader.reset("[65535,18446744073709551615,-1,4294967296]");
    unsigned short us = 0;
    unsigned long ul = 0;
    long l = 0;
    int low = 7;
    reader.ReadUnsignedShort(us);
    reader.ReadUnsignedLong(ul);
    reader.ReadSignedLong(l);
    reader.ReadSignedInt(low);
    EXPECT_EQ(us, 65535);
    EXPECT_EQ(ul, ULONG_MAX);
    EXPECT_EQ(l, -1);
    EXPECT_EQ(low, 0);
}

TEST(JsonMessage, GeometryForms)
{
    hx::Region two(hx::Rect { 0, 0, 10, 10 });
    two.AssignUnion(hx::Region(hx::Rect { 20, 0, 30, 10 }));
    sl::JsonMessage message;
    // A rectangle without width loses its height as well: 5 - 5 = 0 makes the size 0 by 0, so it
    // reads back as { 5, 1, 5, 1 } and not with its bottom of 100.
    message.WriteRect({ 5, 1, 5, 100 });
    // A region is one flat list with four numbers per rectangle: the second one, { 20, 0, 30, 10
    // }, adds 20,0,10,10. An empty region keeps the wrapping array and becomes [[]].
    message.WriteRegion(two);
    message.WriteRegion(hx::Region());
    EXPECT_EQ(message.asCompactString(), "[[[5,1,0,0]],[[0,0,10,10,20,0,10,10]],[[]]]");
    sl::JsonMessage reader;
    reader.reset(message.asCompactString());
    hx::Rect rect;
    hx::Region back;
    // Starts with one rectangle so that the read has to replace the content, not merely leave an
    // empty region as it was.
    hx::Region empty(hx::Rect { 0, 0, 1, 1 });
    reader.ReadRect(rect);
    reader.ReadRegion(back);
    reader.ReadRegion(empty);
    EXPECT_EQ(rect, (hx::Rect { 5, 1, 5, 1 }));
    EXPECT_TRUE(back.equals(two));
    EXPECT_EQ(empty.NumRects(), 0);
}

TEST(JsonMessage, DateTimes)
{
    // In this POSIX notation the sign is reversed: "CET-1" lies one hour east of UTC and has no
    // daylight saving time.
    FixedZone zone("CET-1");
    struct Case {
        char const* text;
        int hour;
    };
    // Results are in local time. 09:03:02Z becomes 10 and a text without an offset is taken as
    // UTC, so it gives 10 as well; 09:03:02-05:00 is 14 in UTC and therefore 15 here.
    for (Case const& c : { Case { "2013-05-07T09:03:02Z", 10 }, Case { "2013-05-07T09:03:02+01:00", 9 },
             Case { "2013-05-07T09:03:02", 10 }, Case { "2013-05-07T09:03:02-05:00", 15 } }) {
        sl::JsonMessage reader;
        reader.reset(std::string("[\"") + c.text + "\"]");
        tm value;
        reader.ReadDateTime(value);
        EXPECT_EQ(value.tm_hour, c.hour) << c.text;
        EXPECT_EQ(value.tm_min, 3) << c.text;
        EXPECT_EQ(value.tm_mday, 7) << c.text;
    }
    // tm counts years from 1900 and months from 0, so 113 and 4 mean May 2013. The fields are
    // taken as local time and keep their hour of 9.
    tm fields {};
    fields.tm_year = 113;
    fields.tm_mon = 4;
    fields.tm_mday = 7;
    fields.tm_hour = 9;
    fields.tm_min = 3;
    fields.tm_sec = 2;
    sl::JsonMessage message;
    message.WriteDateTime(fields);
    // 1367913782 seconds after the epoch is 08:03:02 UTC on that day, which the zone turns into
    // the same text as the fields above.
    message.WriteDateTime(hx::time::DateTime(1367913782, 0));
    EXPECT_EQ(message.asCompactString(), "[\"2013-05-07T09:03:02+01:00\",\"2013-05-07T09:03:02+01:00\"]");
}

TEST(JsonMessage, ByteValuesAreBase64OfAZlibStream)
{
    sl::JsonMessage message;
    message.WriteBinary(bufferOf("abc"));
    message.WriteBinary(hx::mem::MemoryAtomList());
    // Every seventh byte is overwritten with the low eight bits of its index, starting with a zero
    // byte, so the data is neither uniform nor plain text.
    std::string big(5000, 'x');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>(i);
    message.WriteBinary(bufferOf(big));
    std::string text = message.asCompactString();

    // An independent reader: jq for the JSON, Python's base64 and zlib for the bytes.
    hx::test::ToolResult const decoded
        = runTool({ "python3", "-c",
                      "import sys, json, base64, zlib\n"
                      "values = json.load(sys.stdin)\n"
                      "assert values[0].endswith('\\n') and values[1] == ''\n"
                      "for v in (values[0], values[2]):\n"
                      "    assert all(len(line) <= 72 for line in v.split('\\n'))\n"
                      "    sys.stdout.buffer.write(zlib.decompress(base64.b64decode(v), 14))\n" },
            { .input = text });
    // The script writes the first and third value back to back, hence "abc" + big. Its 14 passed
    // to zlib.decompress limits the window to 2 to the power of 14 bytes, so a stream declaring a
    // larger window would fail here.
    ASSERT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.out, "abc" + big);
    hx::test::ToolResult const length = runTool({ "jq", "-c", "length" }, { .input = text });
    EXPECT_EQ(length.status, 0);
    EXPECT_EQ(length.out, "3\n");

    sl::JsonMessage reader;
    reader.reset(text);
    hx::mem::MemoryAtomList first;
    // Holds "old" beforehand because an empty string in the text must clear the list, not leave it
    // alone.
    hx::mem::MemoryAtomList empty = bufferOf("old");
    hx::mem::MemoryAtomList third;
    reader.ReadBinary(first);
    reader.ReadBinary(empty);
    reader.ReadBinary(third);
    EXPECT_EQ(bytesOf(first), "abc");
    EXPECT_EQ(bytesOf(empty), "");
    EXPECT_EQ(bytesOf(third), big);
    EXPECT_EQ(reader.GetReadError(), hx::NoError);

    // A stream from Python reads here too; a text that is no stream is an error.
    hx::test::ToolResult const fromPython = runTool({ "python3", "-c",
        "import json, base64, zlib\n"
        "c = zlib.compressobj(9, zlib.DEFLATED, 13)\n"
        "print(json.dumps([base64.b64encode(c.compress(b'python bytes') + c.flush()).decode()]))\n" });
    ASSERT_EQ(fromPython.status, 0);
    // This text differs from our own in three ways that must not matter: a 13-bit window, base64
    // without line breaks, and a line feed after the array.
    reader.reset(fromPython.out);
    hx::mem::MemoryAtomList python;
    reader.ReadBinary(python);
    EXPECT_EQ(bytesOf(python), "python bytes");
    reader.reset("[\"bm90IHpsaWI=\"]");
    // The text itself parses, so the error arises in ReadBinary, which sets the read error and
    // does not throw.
    reader.ReadBinary(python);
    EXPECT_EQ(reader.GetReadError(), hx::sl_DataContentError);
}

TEST(JsonMessage, KeyedEnvelopes)
{
    sl::JsonMessage reader;
    // "method" appears twice on purpose: lookup by name returns the first, "server/echo".
    reader.reset(R"({"method":"server/echo","params":[1,2],"id":["caller",7],"method":"second"})");
    EXPECT_TRUE(reader.hasRdValue("method"));
    EXPECT_FALSE(reader.hasRdValue("error"));
    EXPECT_EQ(reader.rdValueAsCompactString("params"), "[1,2]");
    std::string method;
    reader.ReadStringFromObj("method", method);
    EXPECT_EQ(method, "server/echo");
    int untouched = 5;
    // A missing member is no error for the keyed reads: the variable keeps its value, so callers
    // set a default first.
    reader.ReadSignedIntFromObj("missing", untouched);
    EXPECT_EQ(untouched, 5);
    // Makes the member's array the place the positional reads take from until the matching Stop
    // call.
    reader.StartReadVariantArrayFromObj("id");
    std::string caller;
    unsigned int seven = 0;
    reader.ReadString(caller);
    reader.ReadUnsignedInt(seven);
    reader.StopReadVariantArrayFromObj();
    EXPECT_EQ(caller, "caller");
    EXPECT_EQ(seven, 7u);
    reader.StartReadVariantArrayFromObj("absent"); // pushes nothing
    EXPECT_FALSE(reader.HasUnparsedElements());

    sl::JsonMessage objectMember;
    objectMember.reset(R"({"result":{"a":1}})");
    // rdValueAsCompactString accepts arrays, as with "params" above; an object raises the kind
    // error, and an absent name throws instead of returning an empty text.
    EXPECT_EQ(typeErrorOf([&] { objectMember.rdValueAsCompactString("result"); }), "value type is 0 not 1");
    EXPECT_THROW(objectMember.rdValueAsCompactString("absent"), std::out_of_range);
    EXPECT_NE(
        objectMember.findValue(sl::JsonValue::object({ { "k", 1 } }).get_ref<sl::JsonValue::object_t const&>(), "k"),
        nullptr);

    sl::JsonMessage writer;
    // Turns the root into an object; the positional 1 then goes into "Msg", which stands before
    // the keyed members.
    writer.resetToObj();
    writer.WriteSignedInt(1);
    writer.WriteStringToObj("method", "m");
    writer.WriteSignedIntToObj("id", 3);
    writer.StartWriteVariantArrayToObj("params");
    writer.WriteString("p");
    // "params" has not been closed at this point, yet the text is complete: asCompactString may be
    // called with structures open.
    EXPECT_EQ(writer.asCompactString(), R"({"Msg":[1],"method":"m","id":3,"params":["p"]})");
    EXPECT_EQ(writer.asCompactString("params"), R"(["p"])");
    hx::test::ToolResult const jq = runTool({ "jq", "-r", ".method" }, { .input = writer.asCompactString() });
    EXPECT_EQ(jq.status, 0);
    EXPECT_EQ(jq.out, "m\n");

    sl::JsonMessage positional;
    // A message starts out as an array, so keyed writes need resetToObj first.
    EXPECT_EQ(typeErrorOf([&] { positional.WriteSignedIntToObj("x", 1); }), "value type is 1 not 0");
}

// Runs a script of writes on a keyed message, one word per call: "[" and "]" open and close a
// structure, "#N" and "'TEXT" are positional writes, "KEY=TEXT" and "KEY:N" keyed members and
// "KEY{" opens a keyed array ("]" closes it too).
std::string keyedScript(std::vector<std::string> const& words)
{
    sl::JsonMessage message;
    message.resetToObj();
    for (std::string const& word : words) {
        // The order of the tests matters: brackets, '#' and '\'' are checked before the mark,
        // since such words may have none. Any remaining word must contain one, because it is used
        // as an index. For "id:3" the mark is 2, giving the key "id" and the value 3.
        size_t mark = word.find_first_of("=:{");
        if (word == "[")
            message.StartWriteComplexType(nullptr, "T");
        else if (word == "]")
            message.StopWriteComplexType(nullptr);
        else if (word[0] == '#')
            message.WriteSignedInt(std::stoi(word.substr(1)));
        else if (word[0] == '\'')
            message.WriteString(word.substr(1));
        else if (word[mark] == '=')
            message.WriteStringToObj(word.substr(0, mark), word.substr(mark + 1));
        else if (word[mark] == ':')
            message.WriteSignedIntToObj(word.substr(0, mark), std::stoi(word.substr(mark + 1)));
        else
            message.StartWriteVariantArrayToObj(word.substr(0, mark));
    }
    return message.asCompactString();
}

TEST(JsonMessage, EveryOrderOfKeyedAndPositionalWrites)
{
    // Positional values land in "Msg" in their order, keyed members after it in theirs.
    std::vector<std::string> words { "#42", "'after", "id:3", "method=m" };
    // next_permutation returns false after the last order, so the list must start sorted to cover
    // all 24; '#', '\'', 'i', 'm' are in ascending order.
    do {
        std::string positional, keyed;
        for (std::string const& word : words) {
            if (word == "#42")
                positional += std::string(positional.empty() ? "" : ",") + "42";
            else if (word == "'after")
                positional += std::string(positional.empty() ? "" : ",") + "\"after\"";
            else
                keyed += word == "id:3" ? ",\"id\":3" : ",\"method\":\"m\"";
        }
        EXPECT_EQ(keyedScript(words), "{\"Msg\":[" + positional + "]" + keyed + "}") << testing::PrintToString(words);
    } while (std::next_permutation(words.begin(), words.end()));
}

TEST(JsonMessage, KeyedWritesWhileStructuresAndKeyedArraysAreOpen)
{
    struct Case {
        char const* script;
        char const* text;
    };
    // A keyed write goes to the outermost object and leaves the open structure current. In the
    // fifth script 2 goes to p, 3 to q and "r=s" to the root; "]" closes q, so 4 lands in p again:
    // "p":[2,4],"q":[3].
    Case const cases[] = {
        { "[ #1 a=x #2 ] #3 b:4", R"({"Msg":[[1,2],3],"a":"x","b":4})" },
        { "[ [ a=x b=y c=z #1 ] #2 ] #3", R"({"Msg":[[[1],2],3],"a":"x","b":"y","c":"z"})" },
        { "params{ #1 a=x #2", R"({"Msg":[],"params":[1,2],"a":"x"})" },
        { "params{ [ a=x #1 b:2 ] #3", R"({"Msg":[],"params":[[1],3],"a":"x","b":2})" },
        { "#1 p{ #2 q{ #3 r=s ] #4", R"({"Msg":[1],"p":[2,4],"q":[3],"r":"s"})" },
        { "a:1 b:2 c:3 d:4 e:5 f:6 g:7 h:8 #9 'nine",
            R"({"Msg":[9,"nine"],"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8})" },
    };
    for (Case const& c : cases) {
        std::vector<std::string> words;
        std::istringstream script(c.script);
        for (std::string word; script >> word;)
            words.push_back(word);
        EXPECT_EQ(keyedScript(words), c.text) << c.script;
    }
}

TEST(JsonMessage, AFailedParseLeavesNoEarlierContent)
{
    sl::JsonMessage reader;
    reader.reset(R"({"result":[1]})");
    EXPECT_TRUE(reader.hasRdValue("result"));
    reader.reset(R"({"result":[1)");
    EXPECT_EQ(reader.GetReadError(), hx::sl_DataContentError);
    // After the failed parse the root is null, kind 6, so even a name that was there before raises
    // the kind error.
    EXPECT_EQ(typeErrorOf([&] { reader.hasRdValue("result"); }), "value type is 6 not 0");
    EXPECT_FALSE(reader.HasUnparsedElements());
    reader.reset("[1]");
    EXPECT_EQ(reader.GetReadError(), hx::NoError);
    EXPECT_TRUE(reader.HasUnparsedElements());
}

TEST(JsonMessage, PrettyPrinting)
{
    sl::JsonMessage message;
    message.WriteSignedInt(1);
    message.WriteString("two");
    std::ostringstream out;
    message << out;
    EXPECT_EQ(out.str(), "[ 1, \"two\" ]");
    EXPECT_EQ(message.asPrettyString(), out.str());
}

} // namespace
