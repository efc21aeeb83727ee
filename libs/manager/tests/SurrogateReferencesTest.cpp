#include "xml/SurrogateReferences.h"
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string const cReplacement = "\xEF\xBF\xBD"; // U+FFFD
std::string const cGrinning = "\xF0\x9F\x98\x80"; // U+1F600

// References to surrogates read as UTF-8: a pair as its character, any other as U+FFFD; the same
// in an attribute's value. Where rapidxml takes the text as it is (CDATA) it stays.
TEST(SurrogateReferences, ValuesReadAsUtf8)
{
    struct Row {
        std::string content; // of <a b="...">...</a>, the same in both places
        std::string value;
    } const rows[] = {
        { "&#xD83D;&#xDE00;", cGrinning }, // a pair
        { "&#55357;&#56832;", cGrinning }, // decimal
        { "&#xd83d;&#xde00;", cGrinning }, // lower-case digits
        { "&#x0000D83D;&#56832;", cGrinning }, // leading zeros, both forms
        { "&#xD800;", cReplacement }, // a lone high one
        { "&#xDFFF;", cReplacement }, // a lone low one
        { "x&#xD83D;y", "x" + cReplacement + "y" }, // the text around stays
        { "&#xDE00;&#xD83D;", cReplacement + cReplacement }, // the halves in the wrong order
        { "&#xD83D;&#x41;", cReplacement + "A" }, // a high one before a character
        { "&#xD83D;&#xD83D;&#xDE00;", cReplacement + cGrinning }, // two high ones, then a low one
        { "&#xD83D; &#xDE00;", cReplacement + " " + cReplacement }, // not next to each other
        { "&#x1000000000000D800;", cReplacement }, // rapidxml's number wraps to U+D800
        { "&#x1F600;&#xE9;&#65;", cGrinning + "\xC3\xA9" + "A" }, // no surrogates: as before
        { "&amp;#xD800;", "&#xD800;" }, // an escaped ampersand starts no reference
        { "&#xD800", "" }, // no ';': rapidxml refuses the text
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.content);
        for (char quote : { '"', '\'' }) {
            std::string const text = "<r><a b=" + std::string(1, quote) + row.content + std::string(1, quote) + ">"
                + row.content + "</a></r>";
            xml::Document doc;
            bool const reads = doc.parse(text.data(), text.size()) == 0;
            EXPECT_EQ(reads, !row.value.empty()) << text;
            if (!reads)
                continue;
            EXPECT_EQ(doc.locate("r/a").asString(), row.value);
            EXPECT_STREQ(doc.locate("r/a").attribute("b").value(), row.value.c_str());
        }
    }
}

// Only where rapidxml expands references, read as rapidxml splits the markup: element and
// attribute names may hold quotes, '<' and '&'.
TEST(SurrogateReferences, OnlyTextAndAttributeValuesAreMended)
{
    struct Row {
        std::string text;
        std::string mended;
    } const rows[] = {
        { "<a>&#xD800;</a>", "<a>&#xFFFD;</a>" },
        { "<a>&#xD83D;&#xDE00;</a>", "<a>&#x00000001F600;</a>" },
        { "<a b='&#xD800;' c=\"&#xD800;\"/>", "<a b='&#xFFFD;' c=\"&#xFFFD;\"/>" },
        { "<a><![CDATA[&#xD800;]]>&#xD800;</a>", "<a><![CDATA[&#xD800;]]>&#xFFFD;</a>" },
        { "<!-- <a b=' --><a>&#xD800;</a>", "<!-- <a b=' --><a>&#xFFFD;</a>" },
        { "<?xml version='1.0'?><?pi &#xD800;?><a>&#xD800;</a>",
            "<?xml version='1.0'?><?pi &#xD800;?><a>&#xFFFD;</a>" },
        { "<!DOCTYPE a [<!ENTITY e '>&#xD800;'>]><a>&#xD800;</a>",
            "<!DOCTYPE a [<!ENTITY e '>&#xD800;'>]><a>&#xFFFD;</a>" },
        { "<a\"&#xD800;'>&#xD800;</a\"&#xD800;'>", "<a\"&#xD800;'>&#xFFFD;</a\"&#xD800;'>" }, // quotes in a name
        { "<a b\"='&#xD800;'>&#xD800;</a>", "<a b\"='&#xFFFD;'>&#xFFFD;</a>" }, // a quote in an attribute's name
        { "<a b = '>&#xD800;'>&#xD800;</a>", "<a b = '>&#xFFFD;'>&#xFFFD;</a>" },
        { "<a b='x'c>&#xD800;</a>", "<a b='x'c>&#xD800;</a>" }, // malformed: rapidxml reads no further
        { "&#xD800;", "&#xFFFD;" },
    };
    for (Row const& row : rows) {
        std::string text = row.text;
        xml::mendSurrogateReferences(text.data());
        EXPECT_EQ(text, row.mended) << row.text;
    }
}

// The text ends at its first zero and keeps its length: a message's binary part after it stays.
TEST(SurrogateReferences, TheTextKeepsItsLengthAndWhatFollowsItsEnd)
{
    std::string buffer = std::string("<m v='&#xD83D;&#xDE00;'>&#55296;</m>") + '\0' + "&#xD800;";
    std::string const tail = buffer.substr(buffer.find('\0'));
    xml::Document doc;
    ASSERT_EQ(doc.parseWithoutCopy(buffer.data()), 0);
    EXPECT_EQ(buffer.substr(buffer.size() - tail.size()), tail);
    EXPECT_EQ(doc.child("m").asString(), cReplacement);
    EXPECT_STREQ(doc.child("m").attribute("v").value(), cGrinning.c_str());
}

} // namespace
