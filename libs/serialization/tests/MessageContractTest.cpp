// The failure contract of the message interface, form by form, as a caller that sees only
// sl::Message& meets it: which reads and brackets record the fault in GetReadError(), which throw
// and what, and which leave the target as it was.
#include "MessageTestSupport.h"

#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

using namespace testing_support;

namespace {

enum class Outcome { Nothing, Records, ThrowsTypeError, ThrowsOutOfRange, ThrowsNoArray, ThrowsTooDeep };

char const* nameOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Nothing:
        return "nothing";
    case Outcome::Records:
        return "records sl_DataContentError";
    case Outcome::ThrowsTypeError:
        return "throws std::runtime_error";
    case Outcome::ThrowsOutOfRange:
        return "throws std::out_of_range";
    case Outcome::ThrowsNoArray:
        return "throws std::logic_error";
    case Outcome::ThrowsTooDeep:
        return "throws std::length_error";
    }
    return "?";
}

// What `act` did to a message read from `text`; a throw is caught as a caller of peer data
// catches: by std::exception, so only the types the contract names may come out.
Outcome outcomeOf(sl::Message& message, std::string const& text, std::function<void(sl::Message&)> const& act)
{
    message.reset(text);
    try {
        act(message);
    } catch (std::out_of_range const&) {
        return Outcome::ThrowsOutOfRange;
    } catch (std::length_error const&) {
        return Outcome::ThrowsTooDeep;
    } catch (std::logic_error const&) {
        return Outcome::ThrowsNoArray;
    } catch (std::runtime_error const&) {
        return Outcome::ThrowsTypeError;
    }
    if (message.GetReadError() == hx::NoError)
        return Outcome::Nothing;
    EXPECT_EQ(message.GetReadError(), hx::sl_DataContentError);
    return Outcome::Records;
}

// `depth` complex values, one inside the other.
void nest(sl::Message& message, int depth)
{
    sl::Message::WriteComplexType level(message, "sl:level");
    if (depth > 1)
        nest(message, depth - 1);
}

std::string repeated(char const* piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::unique_ptr<sl::Message> make(Form form)
{
    if (form == Form::Xml)
        return std::make_unique<sl::XmlMessage>();
    return std::make_unique<sl::JsonMessage>();
}

auto const readInt = [](sl::Message& m) {
    int value = 7;
    m.ReadSignedInt(value);
    // Whatever the outcome, a read that found no integer leaves the target alone.
    EXPECT_EQ(value, 7);
};
auto const readString = [](sl::Message& m) {
    std::string value = "kept";
    m.ReadString(value);
    EXPECT_EQ(value, "kept");
};
auto const readArray = [](sl::Message& m) { sl::Message::ReadArray array(m); };
auto const readBytes = [](sl::Message& m) {
    hx::mem::MemoryAtomList bytes;
    m.ReadBinary(bytes);
};
auto const nothing = [](sl::Message&) {};

struct Case {
    char const* what;
    Form form;
    std::string text;
    std::function<void(sl::Message&)> act;
    Outcome expected;
};

TEST(MessageContract, EachFormRecordsOrThrowsAsItsHeaderSays)
{
    std::string const deepXml = "<Msg>" + repeated("<Val>", 300) + repeated("</Val>", 300) + "</Msg>";
    std::string const deepJson = repeated("[", 600) + repeated("]", 600);
    Case const cases[] = {
        // The XML form: reads never throw.
        { "xml: an integer read from a text", Form::Xml, "<Msg><Val type='xs:string' val='abc'/></Msg>",
            [](sl::Message& m) {
                int value = 7;
                m.ReadSignedInt(value);
                // Read as far as the text allows: no digits, 0.
                EXPECT_EQ(value, 0);
            },
            Outcome::Nothing },
        { "xml: a read past the last value", Form::Xml, "<Msg><Val val='1'/></Msg>",
            [](sl::Message& m) {
                int first = 0;
                m.ReadSignedInt(first);
                readInt(m);
            },
            Outcome::Nothing },
        { "xml: a string read past the end", Form::Xml, "<Msg/>", readString, Outcome::Nothing },
        { "xml: an array bracket past the end", Form::Xml, "<Msg/>", readArray, Outcome::Nothing },
        { "xml: an array announcing more than it holds", Form::Xml, "<Msg><Val arraySize='9' val='1,2'/></Msg>",
            readArray, Outcome::Records },
        { "xml: bytes beyond the appendix", Form::Xml, "<Msg><Val type='sl:byteArray' val='3'/></Msg>", readBytes,
            Outcome::Records },
        { "xml: a text that is not XML", Form::Xml, "<Msg><Val", nothing, Outcome::Records },
        { "xml: a text nested too deep", Form::Xml, deepXml, nothing, Outcome::Records },
        { "xml: writing brackets beyond the depth cap", Form::Xml, "<Msg/>",
            [](sl::Message& m) { nest(m, sl::XmlMessage::cMaxDepth); }, Outcome::ThrowsTooDeep },
        { "xml: writing brackets up to the depth cap", Form::Xml, "<Msg/>",
            [](sl::Message& m) { nest(m, sl::XmlMessage::cMaxDepth - 1); }, Outcome::Nothing },
        // The JSON form: the value in hand decides, and a fault throws.
        { "json: an integer read from a text", Form::Json, R"(["abc"])", readInt, Outcome::ThrowsTypeError },
        { "json: a read past the last value", Form::Json, "[1]",
            [](sl::Message& m) {
                int first = 0;
                m.ReadSignedInt(first);
                readInt(m);
            },
            Outcome::ThrowsOutOfRange },
        { "json: a string read past the end", Form::Json, "[]", readString, Outcome::ThrowsOutOfRange },
        { "json: an array bracket past the end", Form::Json, "[]", readArray, Outcome::ThrowsOutOfRange },
        { "json: an array bracket on a number", Form::Json, "[1]", readArray, Outcome::ThrowsTypeError },
        { "json: bytes that are no zlib stream", Form::Json, R"(["bm90IHpsaWI="])", readBytes, Outcome::Records },
        { "json: a text that is not JSON", Form::Json, "[1,", nothing, Outcome::Records },
        { "json: a read after a text that is not JSON", Form::Json, "[1,", readInt, Outcome::ThrowsNoArray },
        { "json: a positional read of an object", Form::Json, R"({"a":1})", readInt, Outcome::ThrowsNoArray },
        { "json: a text nested too deep", Form::Json, deepJson, nothing, Outcome::Records },
        { "json: writing brackets has no depth cap", Form::Json, "[]", [](sl::Message& m) { nest(m, 64); },
            Outcome::Nothing },
    };
    for (Case const& c : cases) {
        std::unique_ptr<sl::Message> message = make(c.form);
        Outcome const got = outcomeOf(*message, c.text, c.act);
        EXPECT_EQ(got, c.expected) << c.what << ": " << nameOf(got) << ", expected " << nameOf(c.expected);
    }
}

// Closing brackets never throws, so the scope records' destructors are safe while an exception
// from a read inside them passes.
TEST(MessageContract, AThrowInsideBracketsClosesThemAndTheMessageReadsOn)
{
    sl::JsonMessage message;
    message.reset(R"([[1, "x"], 2])");
    EXPECT_THROW(
        {
            sl::Message::ReadArray array(message);
            int first = 0;
            message.ReadSignedInt(first);
            int second = 0;
            message.ReadSignedInt(second);
        },
        std::runtime_error);
    int after = 0;
    message.ReadSignedInt(after);
    EXPECT_EQ(after, 2);
}

} // namespace
