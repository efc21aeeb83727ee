/*
 * Pins down the text sl::XmlMessage writes and what it reads back, from golden files down to
 * single values. Writer tests compare whole texts, indentation and closing newlines included, so a
 * change of layout fails many of them at once. Reader tests take hand-written XML and read its
 * values in document order. Commands, pairs, arrays and references are scoped objects, so their
 * lifetimes in a test decide where the next read or write lands. Bad input shows in GetReadError
 * and not as an exception.
 */
#include "MessageTestSupport.h"

#include "Reflection.h"
#include "graphic/Region.h"
#include "presentation/AddressLabel.h"
#include "presentation/XmlMessage.h"
#include "time/DateTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <stdexcept>

namespace {

using namespace testing_support;

// Packaging takes the appendix out of the message, so a package made after this call still has the
// text but no longer the bytes.
std::string xmlOf(sl::XmlMessage& message)
{
    return bytesOf(message.GetBinaryPackage()->mXmlPart);
}

// The package text of a message holding the values written by `write` (no command).
std::string valuesText(std::function<void(sl::XmlMessage&)> const& write)
{
    sl::XmlMessage message;
    write(message);
    return xmlOf(message);
}

// Puts the frame of a package around lines that the caller has already indented, one tab for each
// level, and ended with a newline. An empty line follows the closing tag.
std::string wrapped(std::string const& lines)
{
    return "<Msg>\n" + lines + "</Msg>\n\n";
}

// Writes the call that the golden files hold. The command object lives until the function returns,
// so all arguments land inside it and it is closed before the caller packages the message.
void writeExampleCall(sl::XmlMessage& message, bool withPointAndVector)
{
    sl::AddressLabel label("objects/session/chat", "postMessage", false);
    sl::Message::WriteCommand command(message, label);
    message.WriteString("Hello & welcome");
    message.WriteSignedInt(42);
    message.WriteBinary(bufferOf(std::string("\x01\x02\x03", 3)));
    if (withPointAndVector) {
        message.WritePoint({ 10, 20 });
        std::vector<std::string> strings { "a", "b" };
        sl::RpcProperty<std::vector<std::string>>::serialize(message, &strings);
    }
}

TEST(XmlMessageGolden, ExampleCallIsWrittenExactlyAndReadsBack)
{
    for (bool extended : { false, true }) {
        sl::XmlMessage message;
        writeExampleCall(message, extended);
        SmartPtr<sl::SerialScatterGather> package = message.GetBinaryPackage();
        char const* golden = extended ? "call_point_vector.xml" : "call.xml";
        EXPECT_EQ(bytesOf(package->mXmlPart), readFile(goldenPath(golden))) << golden;
        // One appendix file serves both variants, because the point and the string array are
        // written into the text; only the three bytes of WriteBinary go to the appendix.
        EXPECT_EQ(bytesOf(*package), readFile(goldenPath("call.bin")));

        TempFile written(".xml", bytesOf(package->mXmlPart));
        EXPECT_EQ(runTool({ "xmllint", "--noout", written.path().string() }).status, 0);

        sl::XmlMessage reader;
        reader.Initialize(*package, {});
        ASSERT_TRUE(reader.HasUnparsedCommands());
        // Has to stay alive during the reads below, which take this command's arguments in the
        // order in which they were written.
        sl::Message::ReadCommand command(reader);
        EXPECT_TRUE(command.mIsValid);
        EXPECT_EQ(command.mObjectPath, "objects/session/chat");
        EXPECT_EQ(command.mMethodName, "postMessage");
        EXPECT_FALSE(command.mIsStatic);
        std::string text;
        int number = 0;
        hx::mem::MemoryAtomList bytes;
        reader.ReadString(text);
        reader.ReadSignedInt(number);
        reader.ReadBinary(bytes);
        EXPECT_EQ(text, "Hello & welcome");
        EXPECT_EQ(number, 42);
        EXPECT_EQ(bytesOf(bytes), std::string("\x01\x02\x03", 3));
        if (extended) {
            hx::Point point;
            std::vector<std::string> strings;
            reader.ReadPoint(point);
            sl::RpcProperty<std::vector<std::string>>::deserialize(&strings, reader);
            EXPECT_EQ(point, (hx::Point { 10, 20 }));
            EXPECT_EQ(strings, (std::vector<std::string> { "a", "b" }));
        }
        EXPECT_EQ(reader.GetReadError(), hx::NoError);
    }
}

TEST(XmlMessageGolden, GoldenTextsReadBack)
{
    sl::XmlMessage reader;
    // Here the text and the appendix come as two separate buffers instead of a package.
    reader.Initialize(
        bufferOf(readFile(goldenPath("call_point_vector.xml"))), bufferOf(readFile(goldenPath("call.bin"))), {});
    sl::XmlMessage expected;
    writeExampleCall(expected, true);
    sl::XmlMessage again;
    {
        sl::Message::ReadCommand command(reader);
        sl::AddressLabel label(command.mObjectPath, command.mMethodName, command.mIsStatic);
        // Both commands are open in this block, one to read arguments from and one to write them
        // into. The end of the block closes the written one before its text is taken.
        sl::Message::WriteCommand out(again, label);
        std::string text;
        int number = 0;
        hx::mem::MemoryAtomList bytes;
        hx::Point point;
        std::vector<std::string> strings;
        reader.ReadString(text);
        reader.ReadSignedInt(number);
        reader.ReadBinary(bytes);
        reader.ReadPoint(point);
        sl::RpcProperty<std::vector<std::string>>::deserialize(&strings, reader);
        again.WriteString(text);
        again.WriteSignedInt(number);
        again.WriteBinary(bytes);
        again.WritePoint(point);
        sl::RpcProperty<std::vector<std::string>>::serialize(again, &strings);
    }
    // The comparison is with a freshly written message, so it shows that a read followed by a
    // write loses nothing from the text.
    EXPECT_EQ(xmlOf(again), xmlOf(expected));
}

TEST(XmlMessageWriter, ScalarForms)
{
    struct Case {
        std::function<void(sl::XmlMessage&)> write;
        char const* line;
    };
    // Unsigned values of int and long width are written as the signed number with the same bits,
    // so 4294967295 becomes -1, while 65535 fits an int and stays. An int carries no type
    // attribute, and a reference to "xs:int" omits it too. A string ends at its first zero byte,
    // so the eight characters given here leave "cut". A byte array shows its length as val, which
    // is 0 for an empty one.
    Case const cases[] = {
        { [](auto& m) { m.WriteUnsignedInt(4294967295u); }, "<Val val=\"-1\"/>" },
        { [](auto& m) { m.WriteUnsignedShort(65535); }, "<Val val=\"65535\"/>" },
        { [](auto& m) { m.WriteSignedShort(-32768); }, "<Val val=\"-32768\"/>" },
        { [](auto& m) { m.WriteSignedInt(INT_MIN); }, "<Val val=\"-2147483648\"/>" },
        { [](auto& m) { m.WriteUnsignedLong(ULONG_MAX); }, "<Val type=\"xs:long\" val=\"-1\"/>" },
        { [](auto& m) { m.WriteSignedLong(LONG_MIN); }, "<Val type=\"xs:long\" val=\"-9223372036854775808\"/>" },
        { [](auto& m) { m.WriteBool(true); }, "<Val type=\"xs:boolean\" val=\"true\"/>" },
        { [](auto& m) { m.WriteBool(false); }, "<Val type=\"xs:boolean\" val=\"false\"/>" },
        { [](auto& m) { m.WriteFloat(0.1f); }, "<Val type=\"xs:float\" val=\"0.10000000149011611938\"/>" },
        { [](auto& m) { m.WriteDouble(1.5); }, "<Val type=\"xs:double\" val=\"1.5\"/>" },
        { [](auto& m) { m.WriteString("a<#\\b"); }, "<Val type=\"xs:string\" val=\"a&lt;#\\b\"/>" },
        { [](auto& m) { m.WriteString(std::string("cut\0here", 8)); }, "<Val type=\"xs:string\" val=\"cut\"/>" },
        { [](auto& m) { m.WriteBinary(hx::mem::MemoryAtomList()); }, "<Val type=\"sl:byteArray\" val=\"0\"/>" },
        { [](auto& m) { sl::Message::WriteReference r(m, "xs:int", "NULL"); },
            "<Val isComplex=\"true\" isRef=\"true\" val=\"NULL\"/>" },
        { [](auto& m) { sl::Message::WriteReference r(m, "Node", "objects/a"); },
            "<Val type=\"Node\" isComplex=\"true\" isRef=\"true\" val=\"objects/a\"/>" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(valuesText(c.write), wrapped(std::string(1, '\t').append(c.line).append(1, '\n')));
}

TEST(XmlMessageWriter, GeometryForms)
{
    // The width is 5 - 5 = 0, so the rectangle is empty and both sizes are written as 0, although
    // 9 - 6 would give 3.
    EXPECT_EQ(valuesText([](auto& m) {
        m.WriteRect({ 5, 6, 5, 9 });
    }),
        wrapped("\t<Val type=\"sl:Rect\" isComplex=\"true\">\n"
                "\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"4\">5,6,0,0</Val>\n"
                "\t</Val>\n"));
    // The rectangle is given by its edges but written as a corner and a size: 9 - (-1) = 10 and 22
    // - 2 = 20.
    EXPECT_EQ(valuesText([](auto& m) {
        m.WriteRect({ -1, 2, 9, 22 });
    }),
        wrapped("\t<Val type=\"sl:Rect\" isComplex=\"true\">\n"
                "\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"4\">-1,2,10,20</Val>\n"
                "\t</Val>\n"));
    EXPECT_EQ(valuesText([](auto& m) { m.WriteRegion(hx::Region()); }),
        wrapped("\t<Val type=\"sl:Region\" isComplex=\"true\">\n"
                "\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"0\"/>\n"
                "\t</Val>\n"));
    // The second square ends at 5 and the first at 10, so the union falls into two horizontal
    // bands: 0 to 5 with two rectangles and 5 to 10 with one. Three rectangles of four numbers
    // give an arraySize of 12, which counts the numbers and not the rectangles.
    hx::Region region(hx::Rect { 0, 0, 10, 10 });
    region.AssignUnion(hx::Region(hx::Rect { 20, 0, 25, 5 }));
    EXPECT_EQ(valuesText([&](auto& m) { m.WriteRegion(region); }),
        wrapped("\t<Val type=\"sl:Region\" isComplex=\"true\">\n"
                "\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"12\">0,0,10,5,20,0,5,5,0,5,10,5</Val>\n"
                "\t</Val>\n"));
}

TEST(XmlMessageWriter, ArraysCountElementsAndEscapeStrings)
{
    auto strings = [](std::vector<std::string> v) {
        return valuesText([&](auto& m) { sl::RpcProperty<std::vector<std::string>>::serialize(m, &v); });
    };
    // A single element is written without arraySize, so a missing count means one.
    EXPECT_EQ(strings({ "only" }), wrapped("\t<Val type=\"sl:array[xs:string]\">only</Val>\n"));
    // Zero has to be spelled out, because leaving the count away would stand for one element.
    EXPECT_EQ(strings({}), wrapped("\t<Val type=\"sl:array[xs:string]\" arraySize=\"0\"/>\n"));
    // The separator stands between elements and not behind the last one. The text "a#quot;" is
    // therefore "a" followed by an empty string, and the count of 2 agrees with that.
    EXPECT_EQ(strings({ "a", "" }), wrapped("\t<Val type=\"sl:array[xs:string]\" arraySize=\"2\">a#quot;</Val>\n"));
    // A separator inside an element gets a backslash in front, and a real backslash is doubled, so
    // a reader can tell both from the plain separator. A single string value needs neither and is
    // written without them.
    EXPECT_EQ(strings({ "x#quot;y", "back\\slash" }),
        wrapped("\t<Val type=\"sl:array[xs:string]\" arraySize=\"2\">x\\#quot;y#quot;back\\\\slash</Val>\n"));
    std::vector<hx::Rect> rects { { 0, 0, 1, 1 } };
    // Rectangles are no simple values, so each becomes a child element and the array itself is
    // marked isComplex. The count is left out for one element here too.
    EXPECT_EQ(valuesText([&](auto& m) { sl::RpcProperty<std::vector<hx::Rect>>::serialize(m, &rects); }),
        wrapped("\t<Val type=\"sl:array[sl:Rect]\" isComplex=\"true\">\n"
                "\t\t<Val type=\"sl:Rect\" isComplex=\"true\">\n"
                "\t\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"4\">0,0,1,1</Val>\n"
                "\t\t</Val>\n"
                "\t</Val>\n"));
}

TEST(XmlMessageWriter, IntegersInSimpleArraysAreWrittenAsScalarsAre)
{
    // The type of the vector passed in selects the RpcProperty, so one lambda serves every element
    // type below.
    auto line = [](auto values) {
        return valuesText([&](auto& m) { sl::RpcProperty<decltype(values)>::serialize(m, &values); });
    };
    EXPECT_EQ(line(std::vector<int> { INT_MIN, -1, 0, INT_MAX }),
        wrapped("\t<Val type=\"sl:array[xs:int]\" arraySize=\"4\">-2147483648,-1,0,2147483647</Val>\n"));
    // 2147483648 is one more than INT_MAX and has the bits of INT_MIN, hence -2147483648; 7 fits
    // and stays as it is.
    EXPECT_EQ(line(std::vector<unsigned int> { 4294967295u, 2147483648u, 7 }),
        wrapped("\t<Val type=\"sl:array[xs:int]\" arraySize=\"3\">-1,-2147483648,7</Val>\n"));
    // Both kinds of short share the array type xs:int and keep their value, since every short fits
    // an int.
    EXPECT_EQ(line(std::vector<short> { -32768, 32767 }),
        wrapped("\t<Val type=\"sl:array[xs:int]\" arraySize=\"2\">-32768,32767</Val>\n"));
    EXPECT_EQ(line(std::vector<unsigned short> { 65535 }), wrapped("\t<Val type=\"sl:array[xs:int]\">65535</Val>\n"));
    EXPECT_EQ(line(std::vector<long> { LONG_MIN, LONG_MAX }),
        wrapped("\t<Val type=\"sl:array[xs:long]\" arraySize=\"2\">-9223372036854775808,9223372036854775807</Val>\n"));
    EXPECT_EQ(line(std::vector<unsigned long> { ULONG_MAX, 10 }),
        wrapped("\t<Val type=\"sl:array[xs:long]\" arraySize=\"2\">-1,10</Val>\n"));
}

TEST(XmlMessageWriter, DateTimesInTheLocalZone)
{
    // Zone strings of this form count westwards, so "CET-1" lies one hour east of UTC and has no
    // summer time. Fixing it keeps the expected texts independent of the machine's own zone.
    FixedZone zone("CET-1");
    tm fields {};
    // A tm counts years from 1900 and months from 0, so 124 and 2 stand for March 2024.
    fields.tm_year = 2024 - 1900;
    fields.tm_mon = 2;
    fields.tm_mday = 5;
    fields.tm_hour = 9;
    fields.tm_min = 7;
    fields.tm_sec = 3;
    EXPECT_EQ(valuesText([&](auto& m) { m.WriteDateTime(fields); }),
        wrapped("\t<Val type=\"xs:dateTime\" val=\"2024-03-05T09:07:03+01:00\"/>\n"));
    hx::time::DateTime instant(1709626023, 0); // 2024-03-05T08:07:03Z
    EXPECT_EQ(valuesText([&](auto& m) { m.WriteDateTime(instant); }),
        wrapped("\t<Val type=\"xs:dateTime\" val=\"2024-03-05T09:07:03+01:00\"/>\n"));

    struct Case {
        char const* text;
        int hour;
    };
    // Each text is converted to the fixed zone, one hour ahead of UTC. 09:07:03Z becomes 10:07:03,
    // and 09:07:03-02:30 is 11:37:03 in UTC and so 12:37:03 here, the one case where the minutes
    // change. A text without an offset is taken as UTC and not as local time, which gives 10
    // again.
    for (Case const& c : { Case { "2024-03-05T09:07:03+01:00", 9 }, Case { "2024-03-05T09:07:03Z", 10 },
             Case { "2024-03-05T09:07:03-02:30", 12 }, Case { "2024-03-05T09:07:03", 10 } }) {
        sl::XmlMessage reader;
        reader.reset(std::string("<Msg><Val val='") + c.text + "'/></Msg>");
        tm read;
        reader.ReadDateTime(read);
        EXPECT_EQ(read.tm_year, 124) << c.text;
        EXPECT_EQ(read.tm_mon, 2) << c.text;
        EXPECT_EQ(read.tm_mday, 5) << c.text;
        EXPECT_EQ(read.tm_hour, c.hour) << c.text;
        EXPECT_EQ(read.tm_min, c.text == std::string("2024-03-05T09:07:03-02:30") ? 37 : 7) << c.text;
        EXPECT_EQ(read.tm_sec, 3) << c.text;
    }
}

TEST(XmlMessageWriter, PackagingTwiceKeepsTheTextAndMovesTheBytesOnce)
{
    sl::XmlMessage message;
    writeExampleCall(message, false);
    SmartPtr<sl::SerialScatterGather> first = message.GetBinaryPackage();
    // The first package has already taken the three bytes of the example call, so this one has an
    // empty appendix. The text stays with the message and is the same both times.
    SmartPtr<sl::SerialScatterGather> second = message.GetBinaryPackage();
    EXPECT_EQ(bytesOf(first->mXmlPart), bytesOf(second->mXmlPart));
    EXPECT_EQ(first->size(), 3u);
    EXPECT_EQ(second->size(), 0u);
}

TEST(XmlMessageWriter, NestingIsBounded)
{
    sl::XmlMessage message;
    // Every pair has to stay open while the next one is nested in it, so they are held on the heap
    // and not in a scope of their own.
    std::vector<std::unique_ptr<sl::Message::WritePair>> open;
    for (int i = 0; i < sl::XmlMessage::cMaxDepth - 1; ++i)
        open.push_back(std::make_unique<sl::Message::WritePair>(message));
    // cMaxDepth - 1 open pairs still fit, and the next one is refused by an exception from its
    // constructor.
    EXPECT_THROW(sl::Message::WritePair tooDeep(message), std::length_error);
    open.clear();
    // The refused pair must not spoil the message: after the others are closed, this value stands
    // directly below Msg, and the pairs, which never got a value, leave nothing in the text.
    message.WriteSignedInt(1);
    EXPECT_EQ(xmlOf(message), wrapped("\t<Val val=\"1\"/>\n"));
}

TEST(XmlMessageReader, ScalarsReadBackTheWrittenBits)
{
    sl::XmlMessage message;
    // Read by position, one value for each call below. Read as unsigned, "-1" gives all bits set,
    // which undoes the writer's signed form. "12px" counts up to the first character that is no
    // digit, and a Val without val is an empty string.
    message.reset("<Msg><Val val='-1'/><Val val='65535'/><Val val='-1'/><Val type='xs:long' val='-1'/>"
                  "<Val val='yes'/><Val val='off'/><Val val='12px'/><Val/></Msg>");
    unsigned int u = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned long ul = 0;
    // Both flags start at the opposite of the expected result, so a read that did nothing would be
    // noticed.
    bool yes = false;
    bool off = true;
    int prefix = 0;
    std::string missingVal = "x";
    message.ReadUnsignedInt(u);
    message.ReadUnsignedShort(us);
    message.ReadSignedInt(i);
    message.ReadUnsignedLong(ul);
    message.ReadBool(yes);
    message.ReadBool(off);
    message.ReadSignedInt(prefix);
    message.ReadString(missingVal);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(us, 65535);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(ul, ULONG_MAX);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(off);
    EXPECT_EQ(prefix, 12);
    EXPECT_EQ(missingVal, "");
    // Past the end: the target stays as it was.
    int untouched = 7;
    message.ReadSignedInt(untouched);
    EXPECT_EQ(untouched, 7);
}

// Every integer read gives what xml::conv makes of the value's text, from a value element and from
// a simple array alike.
TEST(XmlMessageReader, IntegersReadAsConvReadsTheirText)
{
    // The texts lie around the limits of 32 and 64 bits and just beyond them, and around nine and
    // ten digits. The others vary signs, blanks, leading zeros, trailing characters and the empty
    // text.
    char const* const texts[] = { "42", "-42", "007", "-0", "", "-", "+5", " 5", "5 ", "12px", "1-2", "999999999",
        "1000000000", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296", "-1",
        "999999999999999999", "9223372036854775807", "9223372036854775808", "-9223372036854775809",
        "18446744073709551615", "18446744073709551616", "-99999999999999999999" };
    for (char const* text : texts) {
        std::string elements;
        std::string joined = text;
        // Six copies of the text, one for each of the six reads below, first as elements and then
        // as items of one array.
        for (int i = 0; i < 6; ++i)
            elements += std::string("<Val val='") + text + "'/>";
        // Starts at 1 because joined already holds the first copy.
        for (int i = 1; i < 6; ++i)
            joined += std::string(",") + text;
        sl::XmlMessage single;
        single.reset("<Msg>" + elements + "</Msg>");
        sl::XmlMessage array;
        array.reset("<Msg><Val arraySize='6'>" + joined + "</Val></Msg>");
        // Stays open during the loop below, so that the reads on this message take the items of
        // the array one by one.
        sl::Message::ReadArray record(array);
        for (sl::XmlMessage* message : { &single, &array }) {
            // The targets start at 1 and the expected values at 0, so a target left untouched
            // cannot pass for a result of 0.
            int i = 1;
            unsigned int u = 1;
            long l = 1;
            unsigned long ul = 1;
            short s = 1;
            unsigned short us = 1;
            message->ReadSignedInt(i);
            message->ReadUnsignedInt(u);
            message->ReadSignedLong(l);
            message->ReadUnsignedLong(ul);
            message->ReadSignedShort(s);
            message->ReadUnsignedShort(us);
            int ei = 0;
            unsigned int eu = 0;
            long long el = 0;
            unsigned long long eul = 0;
            xml::conv(text, ei);
            xml::conv(text, eu);
            xml::conv(text, el);
            xml::conv(text, eul);
            std::string where = std::string(message == &single ? "element " : "array ") + "'" + text + "'";
            EXPECT_EQ(i, ei) << where;
            EXPECT_EQ(u, eu) << where;
            EXPECT_EQ(l, el) << where;
            EXPECT_EQ(ul, eul) << where;
            // The shorts are expected to be the int result cut to 16 bits. For "2147483647" the
            // lower 16 bits are all set, which gives -1 here and 65535 for the unsigned short.
            EXPECT_EQ(s, static_cast<short>(ei)) << where;
            EXPECT_EQ(us, static_cast<unsigned short>(eu)) << where;
        }
    }
}

TEST(XmlMessageReader, SimpleArrays)
{
    sl::XmlMessage message;
    // The first array has no arraySize and so holds one element. The other two end with a
    // separator, which leaves an empty third element: "" for the strings and 0 for the numbers,
    // neither of them an error.
    message.reset("<Msg><Val type='sl:array[xs:string]'>solo</Val>"
                  "<Val type='sl:array[xs:string]' arraySize='3'>x\\#quot;y#quot;back\\\\slash#quot;</Val>"
                  "<Val type='sl:array[xs:int]' arraySize='3'>1,2,</Val></Msg>");
    std::vector<std::string> single;
    std::vector<std::string> escaped;
    std::vector<int> numbers;
    sl::RpcProperty<std::vector<std::string>>::deserialize(&single, message);
    sl::RpcProperty<std::vector<std::string>>::deserialize(&escaped, message);
    sl::RpcProperty<std::vector<int>>::deserialize(&numbers, message);
    EXPECT_EQ(single, (std::vector<std::string> { "solo" }));
    EXPECT_EQ(escaped, (std::vector<std::string> { "x#quot;y", "back\\slash", "" }));
    EXPECT_EQ(numbers, (std::vector<int> { 1, 2, 0 }));
    EXPECT_EQ(message.GetReadError(), hx::NoError);
}

TEST(XmlMessageReader, CommandsAndReferences)
{
    sl::XmlMessage message;
    // No Msg encloses these elements, so they are read from the document itself. The two flags are
    // not read alike: isStatic='1' does not count as true, whereas isRef takes 'yes', 'True' and
    // '1'.
    message.reset("<Cmd ref='a' foo='f' isStatic='1'><Val val='1'/><Val val='2'/></Cmd>"
                  "<Cmd foo='g' isStatic='true'/>"
                  "<Val isRef='yes' val='x'/><Val isRef='True' val='y'/><Val isRef='1' val='z'/>"
                  "<Val isRef='no' val='n'/>");
    ASSERT_TRUE(message.HasUnparsedCommands());
    {
        sl::Message::ReadCommand command(message);
        EXPECT_TRUE(command.mIsValid);
        EXPECT_FALSE(command.mIsStatic);
        EXPECT_TRUE(command.mHasArguments);
        EXPECT_EQ(command.mObjectPath, "a");
        int first = 0;
        message.ReadSignedInt(first); // the second argument stays unread
        EXPECT_EQ(first, 1);
    }
    {
        // Reaches the second Cmd although an argument of the first was left unread, so the end of
        // the scope above leaves the whole command and not just the values read.
        sl::Message::ReadCommand command(message);
        EXPECT_TRUE(command.mIsStatic);
        EXPECT_FALSE(command.mHasArguments);
        EXPECT_EQ(command.mObjectPath, "");
        EXPECT_EQ(command.mMethodName, "g");
    }
    // Only plain values are left now, and those do not count as commands.
    EXPECT_FALSE(message.HasUnparsedCommands());
    for (char const* name : { "x", "y", "z" }) {
        sl::Message::TryReadReference reference(message);
        EXPECT_EQ(reference.mName, name);
    }
    {
        // With isRef='no' the name stays empty and the value is not consumed, so its type can
        // still be asked for. It has no type attribute and therefore reports xs:int.
        sl::Message::TryReadReference reference(message);
        EXPECT_EQ(reference.mName, "");
        EXPECT_EQ(message.ReadTypeName(), "xs:int");
    }
    {
        // With no command left, the object reports this through mIsValid and empty names; nothing
        // is thrown.
        sl::Message::ReadCommand none(message);
        EXPECT_FALSE(none.mIsValid);
        EXPECT_EQ(none.mMethodName, "");
    }
}

TEST(XmlMessageReader, EmptyRectangleAndRegionComeBack)
{
    sl::XmlMessage writer;
    writer.WriteRect({ 5, 6, 5, 9 });
    hx::Region region(hx::Rect { 0, 0, 10, 10 });
    writer.WriteRegion(region);
    writer.WriteRegion(hx::Region());
    sl::XmlMessage reader;
    reader.Initialize(*writer.GetBinaryPackage(), {});
    // The rectangle and the last region start with contents, so the empty results below show that
    // the reads replaced them.
    hx::Rect rect { 1, 1, 2, 2 };
    hx::Region back;
    hx::Region empty(hx::Rect { 1, 1, 2, 2 });
    reader.ReadRect(rect);
    reader.ReadRegion(back);
    reader.ReadRegion(empty);
    // The text holds 5,6,0,0, so the far edges come back as 5 + 0 and 6 + 0. The 9 that was
    // written is not recovered, but the rectangle is still empty at the same corner.
    EXPECT_EQ(rect, (hx::Rect { 5, 6, 5, 6 }));
    EXPECT_TRUE(back.equals(region));
    EXPECT_EQ(empty.NumRects(), 0);
}

TEST(XmlMessageReader, MalformedInputIsAnErrorNeverACrash)
{
    struct Case {
        char const* text;
        std::string appendix;
    };
    // The appendix has three bytes in each case, while the announced length is negative, one byte
    // too long, or too large for 32 bits.
    Case const cases[] = {
        { "<Msg><Val type='sl:byteArray' val='-5'/></Msg>", "abc" },
        { "<Msg><Val type='sl:byteArray' val='4'/></Msg>", "abc" },
        { "<Msg><Val type='sl:byteArray' val='99999999999'/></Msg>", "abc" },
    };
    for (Case const& c : cases) {
        sl::XmlMessage message;
        message.Initialize(c.text, bufferOf(c.appendix));
        hx::mem::MemoryAtomList target = bufferOf("keep");
        message.ReadBinary(target);
        // A refused length leaves the target as it was; it is neither emptied nor filled with the
        // bytes that were there.
        EXPECT_EQ(bytesOf(target), "keep") << c.text;
        EXPECT_EQ(message.GetReadError(), hx::sl_DataContentError) << c.text;
    }

    // An array that announces more values than it holds reads only what is there.
    for (char const* text : { "<Msg><Val arraySize='2000000000'>1,2</Val></Msg>",
             "<Msg><Val arraySize='2000000000' isComplex='true'><Val/></Val></Msg>",
             "<Msg><Val arraySize='-3'>1</Val></Msg>" }) {
        sl::XmlMessage message;
        message.reset(text);
        sl::Message::ReadArray array(message);
        // The bound of 2 holds for all three texts, since the first contains two values and the
        // others one. The size follows the contents, not the announced number, and does not turn
        // negative for -3.
        EXPECT_LE(array.mSize, 2) << text;
        EXPECT_GE(array.mSize, 0) << text;
        EXPECT_EQ(message.GetReadError(), hx::sl_DataContentError) << text;
    }

    sl::XmlMessage broken;
    // The Cmd is never closed, so the text is not well-formed. The whole of it is refused,
    // including the command whose start could be seen, and later reads leave their targets alone.
    broken.reset("<Msg><Cmd foo='x'></Msg>");
    EXPECT_FALSE(broken.HasUnparsedCommands());
    EXPECT_EQ(broken.GetReadError(), hx::sl_DataContentError);
    int untouched = 3;
    broken.ReadSignedInt(untouched);
    EXPECT_EQ(untouched, 3);

    // A hundred thousand nested elements that are never closed. A reader that recursed once for
    // each level could run out of stack here, so the test asks for an ordinary read error.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<Val>";
    broken.reset(deep);
    EXPECT_EQ(broken.GetReadError(), hx::sl_DataContentError);

    // The error belongs to the text that was read, and Clear removes it together with that text.
    broken.Clear();
    EXPECT_EQ(broken.GetReadError(), hx::NoError);
}

TEST(XmlMessageReader, ReadsFromTheDocumentWhenTheRootIsNotMsg)
{
    sl::XmlMessage message;
    // A root of another name is not searched as if it were Msg, and it is no command either.
    message.reset("<Other/>");
    EXPECT_FALSE(message.HasUnparsedCommands());
    // Here the root is itself the command, so it has to be found at the top of the document, and
    // its argument is read just as it would be inside Msg.
    message.reset("<Cmd foo='m'><Val val='5'/></Cmd>");
    ASSERT_TRUE(message.HasUnparsedCommands());
    sl::Message::ReadCommand command(message);
    int value = 0;
    message.ReadSignedInt(value);
    EXPECT_EQ(value, 5);
}

} // namespace
