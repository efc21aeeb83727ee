/*
 * Drives the XML wrapper around rapidxml through parsing, searching, building, printing, file
 * access and conversions between texts and values. Tests usually fill a document with parseText,
 * walk it with child, next and attribute, and compare texts or raw() pointers; printed gives the
 * reference string for the other ways of printing. Two rules recur: status 0 is success, 1 is bad
 * markup or a document without a tree and 2 is a file that cannot be opened, while a failed search
 * yields an empty object whose calls still work. The nesting scan is compared with modelNesting, a
 * plain scan written here, on fixed and random texts.
 */
#include "xml/RapidXml.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Goes through the stream form of print, so its result can serve as the yardstick for the string,
// buffer and operator<< forms.
std::string printed(xml::Node const& node, bool indent)
{
    std::ostringstream out;
    node.print(out, indent);
    return out.str();
}

// The size is passed on separately, so a text with a zero byte inside reaches parse whole and
// parse itself has to decide where it ends.
int parseText(xml::Document& doc, std::string const& text)
{
    return doc.parse(text.data(), text.size());
}

TEST(XmlDocument, ParsesAndChainsSearches)
{
    xml::Document doc;
    ASSERT_EQ(parseText(doc, "<a><b>x</b></a>"), 0);
    EXPECT_STREQ(doc.child("a").child("b").value(), "x");
    EXPECT_EQ(doc.child("a").childrenCount(), 1);
    // The text counts as a child: <b>x</b> has one child, a data node holding "x", and value() of
    // b gives that same text.
    EXPECT_EQ(doc.child("a").child("b").childrenCount(), 1);
    EXPECT_EQ(doc.child("a").child("b").child().type(), xml::NODE_DATA);
    EXPECT_EQ(doc.type(), xml::NODE_DOCUMENT);
    EXPECT_TRUE(doc.parent().empty());
    // A miss anywhere in the chain gives empty results, never a failure.
    xml::Node missing = doc.child("a").child("zz").child("b");
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(missing.name(), nullptr);
    EXPECT_EQ(missing.value(), nullptr);
    EXPECT_EQ(missing.type(), xml::NODE_INVALID);
    EXPECT_EQ(missing.asString(), "");
    EXPECT_EQ(missing.asDouble(), 0);
    EXPECT_FALSE(missing.asBool());
    EXPECT_EQ(missing.childrenCount(), 0);
    EXPECT_TRUE(missing.attribute("x").empty());
    EXPECT_TRUE(missing.next().empty());
    // These two calls have no result to compare. They must simply return when the receiver is
    // empty, even though the node handed to append is a real one.
    missing.setValue("ignored");
    missing.append(doc.allocateNode(xml::NODE_ELEMENT, "c", nullptr));
}

TEST(XmlDocument, NamesCompareExactly)
{
    xml::Document doc;
    // The order of the children matters. A search for "a" has to pass "ab", which merely starts
    // with it, and the later step from i='1' to i='2' has to pass "A", which differs in case.
    ASSERT_EQ(parseText(doc, "<r><ab/><a i='1'/><A/><a i='2'/></r>"), 0);
    xml::Node r = doc.child("r");
    EXPECT_STREQ(r.child("a").attribute("i").value(), "1");
    EXPECT_STREQ(r.child("a").next("a").attribute("i").value(), "2");
    EXPECT_STREQ(r.child("A").name(), "A");
    // Without a name, child() takes the first child whatever it is called.
    EXPECT_STREQ(r.child().name(), "ab");
    EXPECT_TRUE(r.child("a").next("a").next("a").empty());
}

TEST(XmlDocument, ParseErrorLeavesNoTree)
{
    xml::Document doc;
    // A good parse comes first so that the failing one has a tree to drop: afterwards neither the
    // old "a" nor any part of the new text can be found.
    ASSERT_EQ(parseText(doc, "<a/>"), 0);
    EXPECT_EQ(parseText(doc, "<a></b>"), 1);
    EXPECT_FALSE(doc.hasTree());
    EXPECT_EQ(printed(doc, true), "[No/Invalid XML Document]");
    EXPECT_TRUE(doc.child("a").empty());
    // With no tree there is nothing to allocate from, so alloc returns null and the two allocate
    // calls return empty objects.
    EXPECT_EQ(doc.alloc("x", 0), nullptr);
    EXPECT_TRUE(doc.allocateNode(xml::NODE_ELEMENT, "a", nullptr).empty());
    EXPECT_TRUE(doc.allocateAttribute("a", "b").empty());
}

TEST(XmlDocument, ParsesOnlyUpToAZeroByteAndTranslatesReferences)
{
    xml::Document doc;
    // The explicit length keeps the constructor from stopping at the embedded zero. It covers 36
    // characters of markup, the zero, the 7 of "<broken" and the literal's own closing zero, 45 in
    // all. The parse succeeds only if the broken tail is not read.
    std::string text("<a v='&lt;&#65;&quot;'>1 &amp; 2</a>\0<broken", 45);
    ASSERT_EQ(parseText(doc, text), 0);
    EXPECT_STREQ(doc.child("a").attribute("v").value(), "<A\"");
    EXPECT_STREQ(doc.child("a").value(), "1 & 2");
}

TEST(XmlDocument, NestingBeyondTheLimitIsAParseError)
{
    // Wraps inner in depth elements. Their attribute values contain '>' and a whole "<x>", so a
    // scan that ignored quotes would end tags early and miscount the levels.
    auto nested = [](int depth, std::string const& inner) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<e a='>' b=\"<x>\">";
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };
    xml::Document doc;
    // Exactly at the limit. The comment and the CDATA section hold an <e> that is not markup, and
    // <f/> closes itself, so none of the three may count as one level more.
    EXPECT_EQ(parseText(doc, nested(xml::cMaxNestingDepth, "<!-- <e> --><![CDATA[<e>]]><f/>")), 0);
    EXPECT_EQ(parseText(doc, nested(xml::cMaxNestingDepth + 1, "")), 1);
    EXPECT_FALSE(doc.hasTree());
    // Far deeper than any stack would take.
    EXPECT_EQ(parseText(doc, std::string(200000, '<') + "a>"), 1);
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_EQ(parseText(doc, deep), 1);
}

namespace {

// The deepest element nesting of a text, stepping through it byte by byte: a tag opens a level
// unless it ends in "/>"; a closing tag closes one; declarations, comments, CDATA and processing
// instructions open none, and quoted values hide '>'. An unterminated tag ends the count.
int modelNesting(std::string const& text)
{
    // Gives the index just after the terminator, or text.size() if there is none, which ends the
    // outer loop. An unclosed comment therefore swallows the rest of the text.
    auto skipPast = [&](size_t i, std::string const& end) {
        size_t found = text.find(end, i);
        return found == std::string::npos ? text.size() : found + end.size();
    };
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    while (i < text.size()) {
        // After this step i may equal text.size(), when '<' was the last character. compare
        // accepts that position and matches nothing, so control falls to the last branch, which
        // returns.
        if (text[i++] != '<')
            continue;
        if (text.compare(i, 1, "/") == 0) {
            // Clamped at zero so that stray closing tags do not hide later levels:
            // "</a></b><c><d>" reaches 2, where a plain count would go to -2 and back to 0.
            depth = std::max(depth - 1, 0);
            i = skipPast(i, ">");
        } else if (text.compare(i, 1, "?") == 0) {
            // The search starts at the '?' itself, so "<?>" is already a complete instruction.
            i = skipPast(i, "?>");
        } else if (text.compare(i, 3, "!--") == 0) {
            // Starts behind the opening dashes so that they cannot also serve as the closing ones:
            // in "<!--> <b> -->" the comment runs to the final "-->". This branch and the CDATA
            // one must come before the plain "!" branch, which would stop at the first '>'.
            i = skipPast(i + 3, "-->");
        } else if (text.compare(i, 8, "![CDATA[") == 0) {
            i = skipPast(i + 8, "]]>");
        } else if (text.compare(i, 1, "!") == 0) {
            i = skipPast(i, ">");
        } else {
            char quote = 0;
            char previous = 0;
            // Looks for the '>' outside quotes. A quote is ended by the same character that began
            // it, so the other kind can stand inside a value, as in d="'>". previous follows one
            // step behind and ends up as the last character before the '>'.
            for (; i < text.size() && (quote || text[i] != '>'); previous = text[i++]) {
                if (quote && text[i] == quote)
                    quote = 0;
                else if (!quote && (text[i] == '"' || text[i] == '\''))
                    quote = text[i];
            }
            if (i == text.size())
                return deepest;
            ++i;
            // Only a '/' directly before the '>' closes the element. In b='/' the last character
            // is the quote, in "<a/ >" it is the blank and in "<>" it is still 0, so all three
            // open a level.
            if (previous != '/')
                deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

// Tries limits on both sides of the turning point. For a depth of 2 these are 0 and 1, which must
// be refused, and 2 and 3, which must be accepted; for a depth of 0 they start at 0, as negative
// limits are left out.
void expectNestingLikeTheModel(std::string const& text)
{
    int const deepest = modelNesting(text);
    for (int limit = std::max(deepest - 2, 0); limit <= deepest + 1; ++limit)
        EXPECT_EQ(xml::nestingWithin(text.c_str(), limit), deepest <= limit) << text << " limit " << limit;
}

} // namespace

TEST(XmlDocument, NestingScanCountsLikeAByteByByteScan)
{
    struct Case {
        char const* text;
        int deepest;
    };
    // The depths are counted by hand. Rows without a closing tag matter as much as complete ones:
    // "<a><b c=\"unterminated" gives 1, because a is complete and b never reaches its '>'.
    Case const cases[] = {
        { "", 0 },
        { "<", 0 },
        { "<>", 1 },
        { "</>", 0 },
        { "<a><b><c/></b><d></d></a>", 2 },
        { "<a b='>'><c d=\"'>\"><e/>", 2 },
        { "<a b='/'>", 1 },
        { "<a b='/>'>", 1 },
        { "<a b=\"x\"/><a/>", 0 },
        { "<a b='unterminated><c><d>", 0 },
        { "<a><b c=\"unterminated", 1 },
        { "<a", 0 },
        { "<?x <a> ?><?>", 0 },
        { "<?x <a>", 0 },
        { "<!-- <a> --><!--> <b> -->", 0 },
        { "<!-- <a>", 0 },
        { "<![CDATA[<a>]]><![CDATA[]]>]]><b>", 1 },
        { "<!DOCTYPE a><!-><b>", 1 },
        { "<!-x><!- -><a>", 1 },
        { "<![CDATA <a><b>", 1 },
        { "</a></b><c><d>", 2 },
        { "<a/ ><b>", 2 },
        { "text < <a> & > </a><b>", 1 },
    };
    // The model is first held to the hand-counted depth and then used to judge nestingWithin, so a
    // mistake in the model shows up apart from one in the scan.
    for (Case const& c : cases) {
        EXPECT_EQ(modelNesting(c.text), c.deepest) << c.text;
        expectNestingLikeTheModel(c.text);
    }

    // Random texts built from the pieces that split markup.
    char const* const pieces[] = { "<", ">", "/", "?", "!", "-", "--", "![CDATA[", "]]", "'", "\"", "a", " ", "\n" };
    // The fixed seed repeats the same texts on each run of a build, so a failure can be
    // reproduced. Lengths run from 0 to 40 pieces, the empty text included.
    std::mt19937 random(10);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        expectNestingLikeTheModel(text);
    }
}

TEST(XmlDocument, LoadAndSaveFiles)
{
    hx::test::TempDir dir;
    auto path = dir.path() / "save.xml";
    xml::Document doc;
    // Without a tree saveFile must refuse before it touches the disk, hence the check that no file
    // appeared.
    EXPECT_EQ(doc.saveFile(path.c_str(), true), 1);
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_EQ(parseText(doc, "<a><b k='v'/></a>"), 0);
    EXPECT_EQ(doc.saveFile(path.c_str(), false), 0);
    xml::Document back;
    ASSERT_EQ(back.loadFile(path.c_str()), 0);
    EXPECT_STREQ(back.child("a").child("b").attribute("k").value(), "v");

    // back still holds the tree of the load before; a failed load has to drop it just as a failed
    // parse does.
    EXPECT_EQ(back.loadFile((path.string() + ".missing").c_str()), 2);
    EXPECT_FALSE(back.hasTree());
    EXPECT_EQ(doc.saveFile("/nonexistent-folder/x.xml", true), 2);

    // A zero byte in the file ends the text.
    {
        // Binary mode and the explicit count of 7 write the zero byte and the unfinished "<b"
        // after it. Loading succeeds only if that tail is ignored.
        std::ofstream out(path, std::ios::binary);
        out.write("<a/>\0<b", 7);
    }
    ASSERT_EQ(back.loadFile(path.c_str()), 0);
    EXPECT_FALSE(back.child("a").empty());
    std::filesystem::remove(path);
}

TEST(XmlDocument, LocateFollowsExactSegments)
{
    xml::Document doc;
    ASSERT_EQ(parseText(doc, "<a><b><c/></b></a>"), 0);
    xml::Node c = doc.child("a").child("b").child("c");
    struct Case {
        char const* path;
        bool found;
    };
    // Each slash separates two segments, even at the ends. "/a/b", "a/b/", "a//b" and "" therefore
    // contain an empty segment, which matches no element here, and "A/b/c" fails because case
    // counts.
    for (Case const& t : { Case { "a/b/c", true }, Case { "a/x", false }, Case { "/a/b", false },
             Case { "a/b/", false }, Case { "a//b", false }, Case { "", false }, Case { "A/b/c", false } }) {
        xml::Node n = doc.locate(t.path);
        // Comparing raw pointers shows that the very same node was reached, not merely one with
        // the same name.
        EXPECT_EQ(n.raw() == c.raw(), t.found) << t.path;
        if (!t.found) {
            EXPECT_TRUE(n.empty()) << t.path;
        }
    }
    // A null path, unlike an empty one, stands for the starting node itself.
    EXPECT_EQ(doc.locate(nullptr).raw(), doc.raw());
    EXPECT_EQ(doc.child("a").locate("b").raw(), doc.child("a").child("b").raw());
    EXPECT_TRUE(xml::Node().locate("a").empty());
    // An empty segment matches a text node, which has an empty name.
    ASSERT_EQ(parseText(doc, "<a><b>text</b></a>"), 0);
    EXPECT_EQ(doc.locate("a/b/").type(), xml::NODE_DATA);
}

TEST(XmlDocument, BuildsAndPrintsWithAndWithoutIndenting)
{
    xml::Document doc;
    // Gives the document an empty tree. Without one the allocations below would return empty nodes
    // and nothing could be built.
    doc.emptyDocument();
    std::string name = "root";
    xml::Node root = doc.allocateNode(xml::NODE_ELEMENT, name.c_str(), nullptr);
    name = "changed"; // the node holds its own copy
    doc.append(root);
    // The WithoutCopy calls are given literals, which live as long as the program, whereas the
    // copying form above took a buffer that was changed right afterwards.
    xml::Node first = doc.allocateNodeWithoutCopy(xml::NODE_ELEMENT, "first", "1 < 2");
    root.append(first);
    // Attached after first yet expected before it in the output; the attribute p is likewise
    // prepended in front of q.
    root.prepend(doc.allocateNode(xml::NODE_ELEMENT, "zero", nullptr));
    first.append(doc.allocateAttribute("q", "\"&"));
    first.prepend(doc.allocateAttributeWithoutCopy("p", "x"));
    // Attaching something attached already, or a document, is ignored.
    root.append(first);
    root.append(doc);

    // The value of q contains a double quote, so it is printed between single quotes and only its
    // '&' becomes an entity.
    EXPECT_EQ(printed(doc, false), "<root><zero/><first p=\"x\" q='\"&amp;'>1 &lt; 2</first></root>");
    EXPECT_EQ(printed(root, true), "<root>\n\t<zero/>\n\t<first p=\"x\" q='\"&amp;'>1 &lt; 2</first>\n</root>\n");
    std::ostringstream viaOperator;
    viaOperator << root;
    EXPECT_EQ(viaOperator.str(), printed(root, true));
    std::string text = "head:";
    // Printing into a string adds to what is there. The second print below relies on this too,
    // leaving its message behind both earlier parts.
    root.print(text, false);
    EXPECT_EQ(text, "head:" + printed(root, false));
    xml::Node().print(text, true);
    EXPECT_EQ(text, "head:" + printed(root, false) + "[No/Invalid XML Document]");

    // Texts made only of characters that print as entities, nested, print alike into both sinks.
    std::string entities(500, '"');
    entities += std::string(500, '<') + "'&>";
    // Each new node is hung below the one before, giving a chain 20 levels deep under root. Every
    // level carries the 1003 characters twice, as its value and as an attribute.
    xml::Node deep = root;
    for (int i = 0; i < 20; ++i) {
        xml::Node next = doc.allocateNode(xml::NODE_ELEMENT, "n", entities.c_str());
        next.append(doc.allocateAttribute("a", entities.c_str()));
        deep.append(next);
        deep = next;
    }
    for (bool indent : { true, false }) {
        std::string direct;
        doc.print(direct, indent);
        EXPECT_EQ(direct, printed(doc, indent));
        // Exactly the bound as room: a print past it is caught by the address checker.
        for (xml::Node const& node : { xml::Node(doc), root, xml::Node() }) {
            // The empty node takes part as well, since the bound must also have room for the
            // message it prints. The returned pointer marks the end of the output, so the length
            // comes from it and no closing zero is assumed.
            std::vector<char> room(node.printedBound());
            char* end = node.print(room.data(), indent);
            EXPECT_EQ(std::string(room.data(), end), printed(node, indent));
        }
    }
    EXPECT_EQ(printed(xml::Node(), false), "[No/Invalid XML Document]");

    EXPECT_STREQ(root.name(), "root");
    EXPECT_EQ(first.parent().raw(), root.raw());
    EXPECT_STREQ(first.attribute().name(), "p");
    EXPECT_STREQ(first.attribute().next().name(), "q");
    EXPECT_TRUE(first.attribute("q").next().empty());

    // A type outside the rapidxml range makes an element.
    EXPECT_EQ(doc.allocateNode(xml::NODE_INVALID, "e", nullptr).type(), xml::NODE_ELEMENT);
    // An unattached node must answer these questions with an empty node. rapidxml itself allows
    // asking for a sibling only when the node has a parent.
    xml::Node free = doc.allocateNode(xml::NODE_ELEMENT, "free", nullptr);
    EXPECT_TRUE(free.parent().empty());
    EXPECT_TRUE(free.next().empty());
    EXPECT_TRUE(doc.allocateAttribute("a", "b").next().empty());
}

TEST(XmlDocument, AttributeDefaults)
{
    xml::Document doc;
    ASSERT_EQ(parseText(doc, "<a e='' v='x'/>"), 0);
    xml::Node a = doc.child("a");
    // The default stands in for a missing attribute only. One that is present with an empty value
    // keeps it, as e shows.
    EXPECT_STREQ(xml::Attribute().defValue("d"), "d");
    EXPECT_STREQ(a.attribute("e").defValue("d"), "");
    EXPECT_STREQ(a.attribute("v").defValue("d"), "x");
    EXPECT_EQ(xml::Attribute().name(), nullptr);
    EXPECT_EQ(xml::Attribute().value(), nullptr);
}

TEST(XmlDocument, AllocCopiesTexts)
{
    xml::Document doc;
    doc.emptyDocument();
    // A size of 0 takes the text up to its zero byte. With a size of 3 just three characters are
    // compared, as no closing zero is expected, and a null source with a size yields room whose
    // content is left unchecked.
    EXPECT_STREQ(doc.alloc("abc", 0), "abc");
    EXPECT_EQ(std::string(doc.alloc("abcdef", 3), 3), "abc");
    EXPECT_NE(doc.alloc(nullptr, 8), nullptr);
}

TEST(XmlDocument, NodeTypesMapBothWays)
{
    // The argument's type picks the overload and with it the direction. Both enumerations must
    // share the numbers 0 to 7 for the two checks to hold.
    for (int v = 0; v <= 7; ++v) {
        EXPECT_EQ(xml::convNodeType(static_cast<rapidxml::node_type>(v)), v);
        EXPECT_EQ(xml::convNodeType(static_cast<xml::NodeType>(v)), v);
    }
    EXPECT_EQ(xml::convNodeType(xml::NODE_INVALID), rapidxml::node_element);
}

TEST(XmlConv, WritesValueTexts)
{
    xml::Document doc;
    doc.emptyDocument();
    // The literal's type selects the overload, so the suffixes count: 4294967295u must not come
    // out as -1. The text is allocated from the document, which is why the document without a tree
    // at the end yields null.
    EXPECT_STREQ(xml::conv(doc, 0), "0");
    EXPECT_STREQ(xml::conv(doc, -5), "-5");
    EXPECT_STREQ(xml::conv(doc, INT_MIN), "-2147483648");
    EXPECT_STREQ(xml::conv(doc, INT_MAX), "2147483647");
    EXPECT_STREQ(xml::conv(doc, 4294967295u), "4294967295");
    EXPECT_STREQ(xml::conv(doc, LLONG_MIN), "-9223372036854775808");
    EXPECT_STREQ(xml::conv(doc, 18446744073709551615ull), "18446744073709551615");
    // Floating values get 20 significant digits with trailing zeros dropped. A float is widened to
    // double first, so 0.1f shows the digits of its own rounding and differs from 0.1 below.
    EXPECT_STREQ(xml::conv(doc, 0.1f), "0.10000000149011611938");
    EXPECT_STREQ(xml::conv(doc, 1.5f), "1.5");
    EXPECT_STREQ(xml::conv(doc, 1e-30f), "1.000000003171076851e-30");
    EXPECT_STREQ(xml::conv(doc, 0.1), "0.10000000000000000555");
    EXPECT_STREQ(xml::conv(doc, true), "true");
    EXPECT_STREQ(xml::conv(doc, false), "false");
    xml::Document noTree;
    EXPECT_EQ(xml::conv(noTree, 1), nullptr);
}

TEST(XmlConv, ReadsIntegersWithRangeChecks)
{
    struct Case {
        char const* text;
        bool ok;
        long long stored;
    };
    // Blanks in front and characters behind the number are accepted, and a text with no digits
    // reads as 0 with success. Out of range, the call fails but still stores the low 32 bits:
    // 4294967296 leaves 0 and 2147483648 leaves INT_MIN.
    for (Case const& t : { Case { "12px", true, 12 }, Case { "  -7", true, -7 }, Case { "4294967296", false, 0 },
             Case { "2147483648", false, INT_MIN }, Case { "-2147483648", true, INT_MIN }, Case { "abc", true, 0 } }) {
        // Starts at a value that no row expects, so a call that failed to store anything would be
        // noticed.
        int out = 99;
        EXPECT_EQ(xml::conv(t.text, out), t.ok) << t.text;
        EXPECT_EQ(out, t.stored) << t.text;
    }
    unsigned int u = 0;
    // For unsigned int a minus sign is out of range, though the wrapped value is stored. The
    // unsigned long long form below accepts "-1" and wraps it, as strtoull does.
    EXPECT_FALSE(xml::conv("-1", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(xml::conv("4294967295", u));
    EXPECT_FALSE(xml::conv("4294967296", u));
    unsigned long long ull = 0;
    EXPECT_TRUE(xml::conv("-1", ull));
    EXPECT_EQ(ull, 18446744073709551615ull);
    EXPECT_FALSE(xml::conv("99999999999999999999", ull));
    long long ll = 0;
    EXPECT_TRUE(xml::conv("-9223372036854775808", ll));
    EXPECT_EQ(ll, LLONG_MIN);
    EXPECT_FALSE(xml::conv("9223372036854775808", ll));
}

TEST(XmlConv, FloatingPointFailuresAreNotSuccess)
{
    struct Case {
        char const* text;
        bool ok;
        double stored;
    };
    // Unlike the integer forms, a text without a number is a failure here, yet 0 is still stored
    // over the 7.
    for (Case const& t : { Case { "1.5", true, 1.5 }, Case { " -2e3x", true, -2000 }, Case { "abc", false, 0 },
             Case { "", false, 0 } }) {
        double d = 7;
        EXPECT_EQ(xml::conv(t.text, d), t.ok) << t.text;
        EXPECT_EQ(d, t.stored) << t.text;
        float f = 7;
        EXPECT_EQ(xml::conv(t.text, f), t.ok) << t.text;
        EXPECT_EQ(f, static_cast<float>(t.stored)) << t.text;
    }
    double d = 0;
    EXPECT_FALSE(xml::conv("1e999", d));
    float f = 0;
    // 1e60 fits a double but not a float, whose largest value is near 3.4e38, so the range has to
    // be checked for the narrower type.
    EXPECT_FALSE(xml::conv("1e60", f));
}

TEST(XmlConv, ReadsBoolsByTheFirstCharacter)
{
    // Only the first character decides, which is why "1st" is true here and "0x1" false below. b
    // starts as the opposite of the expected value to prove that it was written.
    for (char const* yes : { "1", "T", "t", "Y", "Yes", "True", "1st" }) {
        bool b = false;
        EXPECT_TRUE(xml::conv(yes, b)) << yes;
        EXPECT_TRUE(b) << yes;
    }
    for (char const* no : { "0", "F", "false", "N", "no", "0x1" }) {
        bool b = true;
        EXPECT_TRUE(xml::conv(no, b)) << no;
        EXPECT_FALSE(b) << no;
    }
    // A first character outside the known ones fails and leaves b as it was, where the number
    // conversions store a value even on failure.
    for (char const* other : { "off", "", "2" }) {
        bool b = true;
        EXPECT_FALSE(xml::conv(other, b)) << other;
        EXPECT_TRUE(b) << other;
    }
    xml::Document doc;
    ASSERT_EQ(doc.parse("<a><b>yes</b><n>2.5</n></a>", 27), 0);
    EXPECT_TRUE(doc.child("a").child("b").asBool());
    EXPECT_EQ(doc.child("a").child("n").asDouble(), 2.5);
    // asDouble has no way to report a failure: "yes" gives 0, the same as a missing node.
    EXPECT_EQ(doc.child("a").child("b").asDouble(), 0);
    EXPECT_EQ(doc.child("a").child("n").asString(), "2.5");
}

} // namespace
