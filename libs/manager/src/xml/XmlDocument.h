// xml::Document, xml::Node, xml::Attribute: the program's single access to XML, over rapidxml.
// A Document owns a parsed or newly built tree (its rapidxml document and memory pool) and the
// copy of the text it parsed. Node and Attribute are plain pointer handles: copied by value, they
// own nothing, and a search that finds nothing gives an empty handle on which every operation is
// harmless, so searches chain and are tested once at the end. Every handle and pool text of a
// document becomes invalid when the document is destroyed, emptied, parsed or loaded again.
// No locks: a document and everything taken from it is used by one thread at a time.
// Parsing never recurses deeper than cMaxNestingDepth elements; deeper text is a parse error.
// References to UTF-16 surrogates are mended in the text before it is parsed, so that their values
// are UTF-8 (xml/SurrogateReferences.h).
// rapidxml itself is included only by the .cpp files (through xml/RapidXml.h).
#pragma once

#include <charconv>
#include <cstddef>
#include <iosfwd>
#include <string>

namespace rapidxml {
template <class Ch> class xml_node;
template <class Ch> class xml_attribute;
template <class Ch> class xml_document;
} // namespace rapidxml

namespace xml {

enum NodeType {
    NODE_DOCUMENT = 0,
    NODE_ELEMENT = 1,
    NODE_DATA = 2,
    NODE_CDATA = 3,
    NODE_COMMENT = 4,
    NODE_DECLARATION = 5,
    NODE_DOCTYPE = 6,
    NODE_PI = 7,
    NODE_INVALID = 8,
};

// Element nesting that parsing accepts; rapidxml's parser recurses once per level.
constexpr int cMaxNestingDepth = 256;

// An upper bound of the element nesting that rapidxml's parser reaches on a zero-terminated text:
// it follows the parser's own split of markup (declarations, comments, CDATA, PIs, tags with quoted
// values), so it never counts less than the parser recurses. False as soon as the bound passes
// `limit`. Parsing checks every text with cMaxNestingDepth before rapidxml sees it.
bool nestingWithin(char const* text, int limit);

class Attribute {
public:
    Attribute(rapidxml::xml_attribute<char>* attribute = nullptr)
        : mAttribute(attribute)
    {
    }

    char const* name() const;
    char const* value() const;
    // The value, or `def` on an empty handle (an attribute without value gives "").
    char const* defValue(char const* def) const;
    Attribute next(char const* name = nullptr) const;

    bool empty() const { return mAttribute == nullptr; }
    rapidxml::xml_attribute<char>* raw() const { return mAttribute; }

private:
    rapidxml::xml_attribute<char>* mAttribute;
};

class Node {
public:
    Node(rapidxml::xml_node<char>* node = nullptr)
        : mNode(node)
    {
    }

    char const* name() const;
    char const* value() const;
    // References `text`; it must outlive the document's use of it.
    void setValue(char const* text);
    NodeType type() const;

    // A null name takes the first node of any kind; names compare exactly (length and bytes).
    Node child(char const* name = nullptr) const;
    Node next(char const* name = nullptr) const;
    Node parent() const;
    int childrenCount() const;
    bool hasChildren() const;
    Attribute attribute(char const* name = nullptr) const;

    // The child must come from the same document and be unattached; anything else is ignored.
    void append(Node const& child);
    void prepend(Node const& child);
    void append(Attribute const& attribute);
    void prepend(Attribute const& attribute);

    void print(std::ostream& out, bool indent) const;
    // The same, appended to a text.
    void print(std::string& out, bool indent) const;
    // At least the length of the printed form: the room print(char*) needs.
    size_t printedBound() const;
    // The same printed into room that the caller keeps (not zero-filled first); the end of the
    // text, which is not terminated.
    char* print(char* out, bool indent) const;

    std::string asString() const;
    double asDouble() const;
    bool asBool() const;

    // Follows "a/b/c" from this node, one child name per segment; a null path is this node.
    Node locate(char const* path) const;

    bool empty() const { return mNode == nullptr; }
    rapidxml::xml_node<char>* raw() const { return mNode; }

protected:
    rapidxml::xml_node<char>* mNode;
};

class Document : public Node {
public:
    Document();
    Document(Document const&) = delete;
    Document& operator=(Document const&) = delete;
    ~Document();

    void emptyDocument();
    // 0 parsed, 1 parse error (the document then holds no tree).
    int parse(char const* text, size_t length);
    // Parses the zero-terminated, writable `text` in place; it must outlive the tree.
    int parseWithoutCopy(char* text);
    // 0 parsed, 1 parse error, 2 the file cannot be opened.
    int loadFile(char const* path);
    // 0 written, 1 no tree, 2 the file cannot be opened.
    int saveFile(char const* path, bool indent) const;

    Node allocateNode(NodeType type, char const* name, char const* value);
    Node allocateNodeWithoutCopy(NodeType type, char const* name, char const* value);
    Attribute allocateAttribute(char const* name, char const* value);
    Attribute allocateAttributeWithoutCopy(char const* name, char const* value);
    // `size` characters of `text` into the pool; size 0 copies the text with its zero; a null text
    // gives uninitialised room. Null when there is no tree.
    char* alloc(char const* text, size_t size);

    bool hasTree() const { return mNode != nullptr; }

private:
    rapidxml::xml_document<char>* document() const;
    void destroy();
    int parseInPlace(char* text);

    // The rapidxml document is made once and emptied for reuse (its pool keeps its first block);
    // mNode points to it while the document holds a tree.
    rapidxml::xml_document<char>* mStorage = nullptr;
    char* mTextBuffer = nullptr;
};

// Value texts in the document's pool (bool gives static texts). The document must hold a tree;
// without one the result is null.
char const* conv(Document& doc, int value);
char const* conv(Document& doc, unsigned int value);
char const* conv(Document& doc, long long value);
char const* conv(Document& doc, unsigned long long value);
char const* conv(Document& doc, float value);
char const* conv(Document& doc, double value);
char const* conv(Document& doc, bool value);

// Reads a value; `out` receives the converted value also when the result is false.
// Integers: false on overflow or when out of the type's range. Floating point: false on
// overflow/underflow or when the text holds no number. Bool: only the first character counts;
// an unknown one leaves `out` unchanged and gives false.
bool conv(char const* text, int& out);
bool conv(char const* text, unsigned int& out);
bool conv(char const* text, long long& out);
bool conv(char const* text, unsigned long long& out);
bool conv(char const* text, float& out);
bool conv(char const* text, double& out);
bool conv(char const* text, bool& out);

// The quick path of the integer readers: `length` characters that are a "-" (signed types only)
// and digits the type holds. False for any other text, which then takes conv's way.
template <class Integer> bool plainDecimal(char const* text, size_t length, Integer& value)
{
    auto [stop, error] = std::from_chars(text, text + length, value);
    return error == std::errc() && stop == text + length;
}

std::ostream& operator<<(std::ostream& out, Node const& node);

} // namespace xml
