/*
 * Checks that RPC requests, success replies and error replies become exact compact JSON text and
 * can be read back. A MsgFactory gives a request its home and a running number, while replies come
 * from static functions that take both directly. Writing goes through asCompactJson, which gives a
 * null pointer when the held array text is no array. For reading, a sl::JsonMessage is first reset
 * to the text and then handed to fromJson, which fills the message or throws. Python and jq act as
 * independent readers where escaping matters.
 */
#include "rpc/RpcMessages.h"

#include "hx_test/TestSupport.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

using namespace service::middleware;

namespace {

// jq reads the text as JSON and gives back the value at the path, compact.
std::string jqValue(std::string const& text, std::string const& path)
{
    // With -c jq prints a value on one line, so cutting at the first line break removes just the
    // newline that ends its output.
    hx::test::ToolResult result = hx::test::runTool({ "jq", "-c", path }, { .input = text });
    EXPECT_EQ(result.status, 0) << text;
    return result.out.substr(0, result.out.find('\n'));
}

} // namespace

TEST(RpcMessages, TextsOfTheThreeKinds)
{
    MsgFactory factory;
    factory.home = "c1";
    // Set away from 0 so that the 7 in the expected id can only come from this counter.
    factory.nextSeq = 7;
    SmartPtr<RpcMsg> request = factory.createOutgoingRpcMsg(Addr("server", "kvs::get"), "[\"k\"]");
    SmartPtr<RpcSuccessMsg> empty = MsgFactory::createRpcSuccessMsg("c1", 3);
    empty->value = "[]";
    // 4294967295 is the largest 32-bit unsigned value; written as a signed number it would come
    // out as -1.
    SmartPtr<RpcSuccessMsg> nested = MsgFactory::createRpcSuccessMsg("server", 4294967295u);
    nested->value = "[[\"a\",\"1\"],{\"x\":[1,2]}]";
    struct Case {
        std::shared_ptr<std::string> text;
        std::string expected;
    };
    // The texts also fix the member order: method, params, id for a request, and result or error
    // ahead of id for a reply. An error number without a name still goes out, with a text that
    // quotes the number. That row needs the raw string delimiter x, because its text contains a
    // parenthesis followed by a quote, which would end a plain raw string.
    Case const cases[] = {
        { request->asCompactJson(), R"({"method":"server/kvs::get","params":["k"],"id":["c1",7]})" },
        { empty->asCompactJson(), R"({"result":[],"id":["c1",3]})" },
        { nested->asCompactJson(), R"({"result":[["a","1"],{"x":[1,2]}],"id":["server",4294967295]})" },
        { MsgFactory::createRpcFailureMsg("c1", 2, hx::sl_UnknownMethod)->asCompactJson(),
            R"({"error":[100121,"sl_UnknownMethod"],"id":["c1",2]})" },
        { MsgFactory::createRpcFailureMsg("c1", 0, hx::sl_TimeOut)->asCompactJson(),
            R"({"error":[100001,"sl_TimeOut"],"id":["c1",0]})" },
        { MsgFactory::createRpcFailureMsg("c1", 0, static_cast<hx::ErrorID>(123456))->asCompactJson(),
            R"x({"error":[123456,"unknown ErrorID id (123456)"],"id":["c1",0]})x" },
    };
    for (Case const& c : cases) {
        // The text is a shared pointer and may be null, so the test stops here before the next
        // line dereferences it.
        ASSERT_TRUE(c.text);
        EXPECT_EQ(*c.text, c.expected);
    }
}

// Homes, addresses and names are written through the JSON library: a quote, a backslash or a
// control character comes out escaped, and no length is cut.
TEST(RpcMessages, NamesAreEscapedAndNeverCut)
{
    // 14 characters, among them a quote, a backslash, control character 1 and a line break, then
    // 1000 letters: 1014 in all, so a cut anywhere shows in the lengths compared below.
    std::string const home = std::string("peer\"s \\home\x01\n") + std::string(1000, 'h');
    MsgFactory factory;
    factory.home = home;
    SmartPtr<RpcMsg> request = factory.createOutgoingRpcMsg(Addr(home + "/obj\"::m"), "[1]");
    std::shared_ptr<std::string> text = request->asCompactJson();
    ASSERT_TRUE(text);
    // Compact text has no line break between its members, so one found here could only be the
    // unescaped one of the home.
    EXPECT_EQ(text->find('\n'), std::string::npos);
    // Python's reader, independent of ours, finds the home exactly as given.
    hx::test::ToolResult same = hx::test::runTool({ "python3", "-c",
                                                      "import json, sys\n"
                                                      "print(json.load(sys.stdin)['id'][0] == sys.argv[1])",
                                                      home },
        { .input = *text });
    EXPECT_EQ(same.out, "True\n");
    // jq counts code points and size() counts bytes; the two agree because this address is plain
    // ASCII.
    EXPECT_EQ(jqValue(*text, ".method | length"), std::to_string(request->addr.addr().size()));
    // keys_unsorted lists the members as they stand in the text, where keys would sort them and
    // hide a changed order.
    EXPECT_EQ(jqValue(*text, "keys_unsorted"), R"(["method","params","id"])");

    SmartPtr<RpcErrorMsg> error = MsgFactory::createRpcFailureMsg(home, 9, hx::sl_ConnectionClosed);
    std::shared_ptr<std::string> errorText = error->asCompactJson();
    EXPECT_EQ(jqValue(*errorText, ".id[0] | length"), std::to_string(home.size()));
    EXPECT_EQ(jqValue(*errorText, ".error"), R"([100200,"sl_ConnectionClosed"])");
}

// Anything but exactly one array gives a null text instead of broken JSON: nothing at all, an
// object, a string, an unclosed array, a lone bracket and two arrays in a row. Requests, replies
// and isJsonArrayText have to agree on each of them.
TEST(RpcMessages, ArrayTextsThatAreNoArraysGiveNoText)
{
    MsgFactory factory;
    for (char const* params : { "", "{}", "\"k\"", "[1", "]", "[1] [2]" }) {
        SCOPED_TRACE(params);
        EXPECT_FALSE(factory.createOutgoingRpcMsg(Addr("server/x::y"), params)->asCompactJson());
        SmartPtr<RpcSuccessMsg> reply = MsgFactory::createRpcSuccessMsg("c", 1);
        reply->value = params;
        EXPECT_FALSE(reply->asCompactJson());
        EXPECT_FALSE(isJsonArrayText(params));
    }
    // Blanks around the array and between its elements do not count against it.
    EXPECT_TRUE(isJsonArrayText(" [ 1 , \"a\" ] "));
}

// A request takes the current nextSeq and the counter then moves on by one. After 4294967295 it
// goes back to 0 without an error, so a number is not unique for the whole life of a factory.
TEST(RpcMessages, TheFactoryCountsAndWraps)
{
    MsgFactory factory;
    factory.home = "c";
    EXPECT_EQ(factory.createOutgoingRpcMsg(Addr("server/a::b"), "[]")->seq, 0u);
    EXPECT_EQ(factory.createOutgoingRpcMsg(Addr("server/a::b"), "[]")->seq, 1u);
    factory.nextSeq = 4294967295u;
    SmartPtr<RpcMsg> last = factory.createOutgoingRpcMsg(Addr("server/a::b"), "[]");
    EXPECT_EQ(last->seq, 4294967295u);
    EXPECT_EQ(last->idHome, "c");
    EXPECT_EQ(factory.createOutgoingRpcMsg(Addr("server/a::b"), "[]")->seq, 0u);
}

TEST(RpcMessages, ReadingTakesBackWhatWasWritten)
{
    sl::JsonMessage reader;
    MsgFactory factory;
    factory.home = "q\"uote";
    factory.nextSeq = 41;
    // The two-part Addr joins its parts with a slash, giving "server/kvs::get". The blanks inside
    // the params are there to vanish: "[ \"k\", [ ] ]" has to come back as "[\"k\",[]]".
    SmartPtr<RpcMsg> sent = factory.createOutgoingRpcMsg(Addr("server", "kvs::get"), "[ \"k\", [ ] ]");
    std::string text = *sent->asCompactJson();
    // The reader and the text given to fromJson must belong together, so both are renewed before
    // each message that takes its array from the text.
    reader.reset(text);
    RpcMsg request;
    request.fromJson(reader, text);
    EXPECT_EQ(request.idHome, "q\"uote");
    EXPECT_EQ(request.seq, 41u);
    EXPECT_EQ(request.addr.addr(), "server/kvs::get");
    EXPECT_EQ(request.params, "[\"k\",[]]");

    // Only the number decides the value read; the name beside it may be any text, here "whatever".
    reader.reset(R"({"error":[100417,"whatever"],"id":["c",5]})");
    RpcErrorMsg error;
    error.fromJson(reader);
    EXPECT_EQ(error.value, static_cast<hx::ErrorID>(100417));
    EXPECT_EQ(error.seq, 5u);

    text = R"({"result":[1,"x"],"id":["c",6]})";
    reader.reset(text);
    RpcSuccessMsg success;
    success.fromJson(reader, text);
    EXPECT_EQ(success.value, "[1,\"x\"]");
    EXPECT_EQ(success.seq, 6u);

    // No "method": the address stays empty.
    text = R"({"params":[],"id":["c",1]})";
    reader.reset(text);
    RpcMsg anonymous;
    anonymous.fromJson(reader, text);
    // An empty address still prints the slash between its two parts, so it reads as "/" and not as
    // an empty string.
    EXPECT_EQ(anonymous.addr.addr(), "/");
}

TEST(RpcMessages, ReadingRaisesOnMissingOrMistypedMembers)
{
    // Each text breaks one condition: no object, no id, params that are an object, no params, an
    // id in the wrong order, an id without its number, and a method that is a number.
    char const* const texts[] = {
        R"([])",
        R"({"method":"s/a::b","params":[]})",
        R"({"method":"s/a::b","params":{},"id":["c",1]})",
        R"({"method":"s/a::b","id":["c",1]})",
        R"({"method":"s/a::b","params":[],"id":[1,"c"]})",
        R"({"method":"s/a::b","params":[],"id":["c"]})",
        R"({"method":7,"params":[],"id":["c",1]})",
    };
    sl::JsonMessage reader;
    for (char const* text : texts) {
        SCOPED_TRACE(text);
        reader.reset(text);
        // A new message for each text, so that nothing read from an earlier one can fill a gap.
        RpcMsg request;
        EXPECT_ANY_THROW(request.fromJson(reader, text));
    }
    reader.reset(R"({"error":["x"],"id":["c",1]})");
    RpcErrorMsg error;
    EXPECT_ANY_THROW(error.fromJson(reader));
    // A plain string is valid JSON, but a result has to be an array.
    char const* const notArray = R"({"result":"x","id":["c",1]})";
    reader.reset(notArray);
    RpcSuccessMsg success;
    EXPECT_ANY_THROW(success.fromJson(reader, notArray));
}

// Params and results travel as the text they are, only compacted: a number keeps every digit both
// ways, where reading it into a value and writing it again would round it.
TEST(RpcMessages, NumbersKeepEveryDigitBothWays)
{
    std::string const values = "[0.30000000000000004,12345678901234567890123,-1e-400,\"\\u00e4\"]";
    MsgFactory factory;
    factory.home = "c";
    // The same values with blanks and a line break between them: only that space may go, while the
    // characters of each value stay.
    std::shared_ptr<std::string> request = factory
                                               .createOutgoingRpcMsg(Addr("server/a::b"),
                                                   "[ 0.30000000000000004,\n12345678901234567890123,"
                                                   " -1e-400, \"\\u00e4\" ]")
                                               ->asCompactJson();
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, R"({"method":"server/a::b","params":)" + values + R"(,"id":["c",0]})");
    SmartPtr<RpcSuccessMsg> reply = MsgFactory::createRpcSuccessMsg("c", 1);
    reply->value = values;
    std::shared_ptr<std::string> answer = reply->asCompactJson();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, R"({"result":)" + values + R"(,"id":["c",1]})");

    sl::JsonMessage reader;
    reader.reset(*request);
    RpcMsg received;
    received.fromJson(reader, *request);
    EXPECT_EQ(received.params, values);
    reader.reset(*answer);
    RpcSuccessMsg result;
    result.fromJson(reader, *answer);
    EXPECT_EQ(result.value, values);
}
