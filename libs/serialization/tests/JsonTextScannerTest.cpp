/*
 * Cuts complete JSON objects and arrays out of a byte buffer that grows piece by piece, as from a
 * channel. The scan helper appends pieces to one buffer and lets one scanner remove finished texts
 * from its front, either singly through tryFindMsg or together through cutAll. Scanner and buffer
 * belong together: the scanner remembers how far it has looked, so the unfinished rest must stay
 * in place and new bytes go at the end. Nesting past the depth limit stops the scanner for good.
 */
#include "transport/Channels/JsonTextScanner.h"

#include "presentation/JsonText.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

using sl::JsonTextScanner;

namespace {

// Feeds the pieces one after the other, as readable events would, and collects the texts, each
// cut on its own or, with `cutAll`, every text of a piece in one go.
std::vector<std::string> scan(std::vector<std::string> const& pieces, std::string* rest = nullptr, bool cutAll = false)
{
    JsonTextScanner scanner;
    std::string buffer;
    std::vector<std::string> texts;
    for (std::string const& piece : pieces) {
        // One piece may finish several texts or none, so the buffer is carried over and drained as
        // far as possible after each append.
        buffer += piece;
        if (cutAll) {
            std::deque<std::shared_ptr<std::string>> cut;
            scanner.cutAll(&buffer, &cut);
            for (auto const& text : cut)
                texts.push_back(*text);
            continue;
        }
        // A null pointer means that no further complete text is in the buffer; the loop then moves
        // on to the next piece.
        while (std::shared_ptr<std::string> text = scanner.tryFindMsg(&buffer))
            texts.push_back(*text);
    }
    if (rest)
        *rest = buffer;
    return texts;
}

} // namespace

TEST(JsonTextScanner, CutsEachTextWhereItsBracketsClose)
{
    struct Case {
        char const* name;
        std::vector<std::string> pieces;
        std::vector<std::string> texts;
    };
    // The scanner counts brackets outside strings and does not match their types, which is why
    // {"a":[1}] is cut as a text. Checking the JSON is left to the parser. The case with zero
    // bytes passes explicit lengths, as a zero would end a C string: 9 bytes for the object, 2
    // zeros and 3 for [0] make 14.
    Case const cases[] = {
        { "two objects with line feeds between", { "{\"a\":1}\n{\"b\":[1,{\"c\":2}]}\n" },
            { "{\"a\":1}", "{\"b\":[1,{\"c\":2}]}" } },
        { "back to back, a brace inside a string", { "{\"s\":\"}\"}[1,\"]\"]" }, { "{\"s\":\"}\"}", "[1,\"]\"]" } },
        { "an escaped quote does not end a string", { "{\"s\":\"a\\\"}b\"}" }, { "{\"s\":\"a\\\"}b\"}" } },
        { "an escaped backslash before the closing quote", { "{\"s\":\"a\\\\\"}x" }, { "{\"s\":\"a\\\\\"}" } },
        { "an array is a text", { "[1,2]" }, { "[1,2]" } },
        { "top-level string, number and literal are passed over", { "\"x\" 12 true {\"k\":0}" }, { "{\"k\":0}" } },
        { "swapped closing brackets still end the text", { "{\"a\":[1}]" }, { "{\"a\":[1}]" } },
        { "a text in three pieces", { "{\"a\":", "[1,2", "]}{\"n" }, { "{\"a\":[1,2]}" } },
        { "stray closing brackets before a text", { "]]}{\"a\":1}" }, { "{\"a\":1}" } },
        { "zero bytes between texts are dropped, inside strings kept", { std::string("{\"z\":\"\0\"}\0\0[0]", 14) },
            { std::string("{\"z\":\"\0\"}", 9), "[0]" } },
        { "an unfinished text yields nothing", { "{\"a\":[1,2" }, {} },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan(c.pieces), c.texts);
        // Both ways of cutting must agree on the same input, so a new case is run through each.
        EXPECT_EQ(scan(c.pieces, nullptr, true), c.texts) << "all at once";
    }
}

TEST(JsonTextScanner, KeepsTheBytesAfterATextForTheNextOne)
{
    for (bool const cutAll : { false, true }) {
        std::string rest;
        EXPECT_EQ(scan({ "{\"a\":1} [2] {\"b\":" }, &rest, cutAll), (std::vector<std::string> { "{\"a\":1}", "[2]" }))
            << cutAll;
        // The blank before the unfinished text is still there: passed-over bytes need not be
        // removed until a text is cut.
        EXPECT_EQ(rest, " {\"b\":") << cutAll;
        // The text it keeps is resumed where the scan stopped.
        EXPECT_EQ(scan({ "{\"a\":1} {\"b\":", "[\"}\"]}" }, nullptr, cutAll),
            (std::vector<std::string> { "{\"a\":1}", "{\"b\":[\"}\"]}" }))
            << cutAll;
    }
}

TEST(JsonTextScanner, ExaminesEveryByteOnce)
{
    JsonTextScanner scanner;
    std::string buffer = "{\"a\":[1,2";
    EXPECT_FALSE(scanner.tryFindMsg(&buffer));
    // Nothing is found, but the position has moved to the end of the buffer, so the next call
    // starts with the appended bytes and does not go over the first nine again.
    EXPECT_EQ(scanner.scanPosition(), buffer.size());
    buffer += "]}";
    std::shared_ptr<std::string> text = scanner.tryFindMsg(&buffer);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\"a\":[1,2]}");
    // Cutting removes the text from the front of the buffer, so the position has to return to 0
    // with it.
    EXPECT_EQ(scanner.scanPosition(), 0u);
}

// A reader refuses nesting deeper than cMaxJsonDepth: the scanner stops there, whatever follows,
// instead of holding a peer's flood of opening brackets until the size bound.
TEST(JsonTextScanner, StopsAtANestingNoReaderTakes)
{
    // The limit itself is still allowed: deepest brackets pass, and one more sets tooDeep.
    size_t const deepest = size_t(sl::cMaxJsonDepth);
    std::string const readable = std::string(deepest, '[') + std::string(deepest, ']');
    EXPECT_EQ(scan({ readable }), std::vector<std::string> { readable });

    JsonTextScanner scanner;
    std::string buffer = std::string(deepest + 1, '[');
    EXPECT_FALSE(scanner.tryFindMsg(&buffer));
    EXPECT_TRUE(scanner.tooDeep());
    // Even closing brackets that balance the text and a complete [0] after them yield nothing; the
    // state does not recover with more input.
    buffer += std::string(deepest + 1, ']') + "[0]";
    EXPECT_FALSE(scanner.tryFindMsg(&buffer));
    EXPECT_TRUE(scanner.tooDeep());
    // Brackets inside strings do not count.
    JsonTextScanner quoted;
    // A fresh scanner is needed because the first stays stopped. The real depth here is 1, though
    // the string holds twice the permitted number of brackets.
    buffer = "[\"" + std::string(2 * deepest, '[') + "\"]";
    EXPECT_TRUE(quoted.tryFindMsg(&buffer));
    EXPECT_FALSE(quoted.tooDeep());
}
