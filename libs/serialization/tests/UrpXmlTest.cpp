// sl::asUrpXml: each package is read back by a message of the receiving side, its text checked by
// xmllint (well-formed, one value and no command), its appendix by its bytes.
#include "MessageTestSupport.h"
#include "TestClasses.h"

#include "Reflection.h"
#include "presentation/SerializationContext.h"
#include "presentation/UrpXml.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;
using test_classes::Inner;
using test_classes::Outer;

using Bytes = hx::mem::MemoryAtomList;

// Reads a single T with a fresh message and no type repository. The error check is an EXPECT, so
// the value is still returned after a failed read and the caller's comparison runs as well.
template <class T> T readBack(sl::SerialScatterGather const& package)
{
    sl::XmlMessage reader;
    reader.Initialize(package, {});
    T value {};
    sl::RpcProperty<T>::deserialize(&value, reader);
    EXPECT_EQ(reader.GetReadError(), hx::NoError);
    return value;
}

// xmllint's answer to an XPath expression over the package's text; "invalid" when the text is not
// well-formed.
std::string xpath(sl::SerialScatterGather const& package, std::string const& expression)
{
    // xmllint is a separate process, so the text has to lie in a file: it is checked for
    // well-formedness first and only then queried.
    TempFile file(".xml", bytesOf(package.mXmlPart));
    if (runTool({ "xmllint", "--noout", file.path().string() }).status != 0)
        return "invalid";
    std::string answer = runTool({ "xmllint", "--xpath", expression, file.path().string() }).out;
    // The newline that ends the tool's output would spoil exact comparisons. Only one is removed,
    // so further newlines in the answer stay.
    if (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

// The package of `value` is one well-formed value without command and reads back as `value`.
template <class T> void expectAlone(T const& value)
{
    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(value);
    ASSERT_TRUE(package);
    // The three counts are all elements below Msg, those of them that are Val, and Cmd elements at
    // any depth. "1 1 0" thus means one child, which is a value, and no command.
    EXPECT_EQ(xpath(*package, "concat(count(/Msg/*), ' ', count(/Msg/Val), ' ', count(//Cmd))"), "1 1 0")
        << bytesOf(package->mXmlPart);
    EXPECT_EQ(readBack<T>(*package), value) << bytesOf(package->mXmlPart);
}

TEST(UrpXml, ScalarsAndContainersReadBackAsWritten)
{
    expectAlone(-7);
    expectAlone(ULONG_MAX);
    expectAlone(true);
    // Holds what an attribute would lose if written raw: quotes, markup, and the newline and tab
    // that an XML parser turns into blanks. Two multi-byte UTF-8 characters are in it as well.
    expectAlone(std::string("line\nfeed \"quoted\" & <tag> 'apostrophe' \xC3\xBC\xE2\x9C\x93 \t end"));
    // "#quot;" is the text that separates the strings of a simple array, so as an element it comes
    // back only if it is escaped.
    expectAlone(std::vector<std::string> { "a", "#quot;", "", "back\\slash" });
    expectAlone(std::map<std::string, int> { { "one", 1 }, { "<two>", -2 } });
    expectAlone(std::pair<std::string, unsigned int>("pair", 0xFFFFFFFFu));
}

TEST(UrpXml, ByteArraysGoToTheAppendixInWritingOrder)
{
    // The length is given because of the zero byte in the middle: 5 + 1 + 5 = 11. Without it the
    // string would end after "first".
    std::string const first("first\0bytes", 11);
    std::string second(100 * 1024, '\0');
    // 7 and 256 share no factor, so the pattern runs through every byte value before it repeats
    // after 256 bytes; a shift by less than that would show.
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = char(i * 7 % 256);
    std::pair<Bytes, Bytes> const value(bufferOf(first), bufferOf(second));

    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(value);
    // bytesOf on the package itself gives the appendix, here both arrays back to back with nothing
    // between them.
    EXPECT_EQ(bytesOf(*package), first + second);
    // The text keeps only the length of a byte array, "102400" for the second one, so the reader
    // needs the writing order to cut the appendix correctly.
    EXPECT_EQ(xpath(*package, "string(//Val[@type='sl:byteArray'][2]/@val)"), std::to_string(second.size()));
    std::pair<Bytes, Bytes> const back = readBack<std::pair<Bytes, Bytes>>(*package);
    EXPECT_EQ(bytesOf(back.first), first);
    EXPECT_EQ(bytesOf(back.second), second);

    EXPECT_EQ(bytesOf(*sl::asUrpXml(std::string("no bytes"))), "");
}

TEST(UrpXml, ARecordWritesItselfWithItsTypeAndReadsBack)
{
    Outer record;
    record.mNumber = 41;
    record.mText = "outer & <text>";
    record.mFlag = true;
    record.mColour = test_classes::Colour::Far;
    Inner inner;
    inner.mNumber = 3;
    inner.mText = "inner\nline";
    record.mInners = { inner, inner };

    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(record);
    EXPECT_EQ(xpath(*package, "string(/Msg/Val/@type)"), Outer::getStaticTypeInfo()->mXmlName);
    // No repository is needed here, since the record is read into an existing Outer and no object
    // has to be made by name.
    Outer const back = readBack<Outer>(*package);
    EXPECT_EQ(back.mNumber, 41);
    EXPECT_EQ(back.mText, record.mText);
    EXPECT_TRUE(back.mFlag);
    EXPECT_EQ(back.mColour, test_classes::Colour::Far);
    ASSERT_EQ(back.mInners.size(), 2u);
    EXPECT_EQ(back.mInners[1].mNumber, 3);
    EXPECT_EQ(back.mInners[1].mText, "inner\nline");
}

// A value made into a package while the thread is writing a message of its own.
TEST(UrpXml, TheThreadsMessageIsLeftAlone)
{
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    ASSERT_NE(context, nullptr);
    // This message is the thread's current one while asUrpXml runs. The values written before and
    // after that call show whether it wrote into this message or disturbed its position.
    sl::XmlMessage* own = context->PushSerializingMessage();
    own->WriteSignedInt(5);
    SmartPtr<sl::SerialScatterGather> package = sl::asUrpXml(std::string("apart"));
    own->WriteSignedInt(6);
    // Taken while the message is still pushed; own is not used after the pop.
    std::string const ownText = bytesOf(own->GetBinaryPackage()->mXmlPart);
    context->PopSerializingMessage();

    EXPECT_EQ(ownText, "<Msg>\n\t<Val val=\"5\"/>\n\t<Val val=\"6\"/>\n</Msg>\n\n");
    EXPECT_EQ(readBack<std::string>(*package), "apart");
}

} // namespace
