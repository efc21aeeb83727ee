/*
 * Wraps rapidxml's tree in handles that test for null before each access, and manages the text and
 * pool that the tree lives in. Parsing first drops the old tree, then mends surrogate references,
 * checks the nesting and lets rapidxml parse the text in place, so names and values point into
 * that text. mNode is set only after success; the allocators therefore give nothing until a parse
 * or emptyDocument() has made a tree. New nodes and attributes start unattached and join the tree
 * through append or prepend.
 */
#include "xml/RapidXml.h"
#include "xml/SurrogateReferences.h"

#include <rapidxml/rapidxml_print.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>

namespace xml {

using RxNode = rapidxml::xml_node<char>;
using RxAttribute = rapidxml::xml_attribute<char>;
using RxDocument = rapidxml::xml_document<char>;

namespace {

char const cEmptyDocumentText[] = "[No/Invalid XML Document]";

// Just past the next `end`, or at the text's end.
template <size_t N> char const* skipPast(char const* p, char const (&end)[N])
{
    char const* found = std::strstr(p, end);
    // N counts the literal's closing zero, so N - 1 is the length of the mark. At the text's end
    // the caller's next strchr finds nothing and its loop stops.
    return found ? found + (N - 1) : p + std::strlen(p);
}

} // namespace

// Jumps between the characters that split markup instead of stepping through every byte.
bool nestingWithin(char const* p, int limit)
{
    int depth = 0;
    while ((p = std::strchr(p, '<'))) {
        ++p;
        if (*p == '/') {
            // Stray closing tags must not push the depth below zero, or they would hide the same
            // number of levels opened later.
            if (depth > 0)
                --depth;
            p = skipPast(p, ">");
        } else if (*p == '?') {
            p = skipPast(p, "?>");
        } else if (*p == '!') {
            // Each search starts behind the opening mark, so the dashes of "<!--" cannot serve as
            // part of the closing "-->".
            if (std::strncmp(p + 1, "--", 2) == 0)
                p = skipPast(p + 3, "-->");
            else if (std::strncmp(p + 1, "[CDATA[", 7) == 0)
                p = skipPast(p + 8, "]]>");
            else
                p = skipPast(p, ">");
        } else {
            // Quoted values may hold '>'. An unterminated tag or value ends the parse with an error.
            for (p = std::strpbrk(p, "\"'>"); p && *p != '>'; p = std::strpbrk(p + 1, "\"'>")) {
                // Looks for the same kind of quote that opened the value, so a '>' or the other
                // quote inside it is passed over.
                p = std::strchr(p + 1, *p);
                if (!p)
                    return true;
            }
            if (!p)
                return true;
            // Only a slash directly before '>' counts: in <a b="/"> the character there is the
            // quote, and the element opens a level.
            bool const selfClosing = p[-1] == '/'; // p[-1] is the '<' for "<>"
            ++p;
            // With limit 1, "<a><b/></a>" passes and "<a><b></b></a>" fails at <b>.
            if (!selfClosing && ++depth > limit)
                return false;
        }
    }
    return true;
}

NodeType convNodeType(rapidxml::node_type type)
{
    int value = static_cast<int>(type);
    // The cast relies on NodeType having the same numbers as rapidxml's node_type, 0 to 7; keep
    // both in step.
    return value >= NODE_DOCUMENT && value <= NODE_PI ? static_cast<NodeType>(value) : NODE_INVALID;
}

rapidxml::node_type convNodeType(NodeType type)
{
    // NODE_INVALID and other values outside the range become an element.
    return type >= NODE_DOCUMENT && type <= NODE_PI ? static_cast<rapidxml::node_type>(type) : rapidxml::node_element;
}

// Attribute

char const* Attribute::name() const
{
    return mAttribute ? mAttribute->name() : nullptr;
}

char const* Attribute::value() const
{
    return mAttribute ? mAttribute->value() : nullptr;
}

char const* Attribute::defValue(char const* def) const
{
    return mAttribute ? mAttribute->value() : def;
}

Attribute Attribute::next(char const* name) const
{
    // rapidxml keeps an attribute's sibling pointers valid only while it has a parent.
    if (!mAttribute || !mAttribute->parent())
        return {};
    return mAttribute->next_attribute(name);
}

// Node

char const* Node::name() const
{
    return mNode ? mNode->name() : nullptr;
}

char const* Node::value() const
{
    return mNode ? mNode->value() : nullptr;
}

void Node::setValue(char const* text)
{
    if (mNode && text)
        mNode->value(text);
}

NodeType Node::type() const
{
    return mNode ? convNodeType(mNode->type()) : NODE_INVALID;
}

Node Node::child(char const* name) const
{
    return mNode ? mNode->first_node(name) : nullptr;
}

Node Node::next(char const* name) const
{
    // rapidxml asserts a parent; an unattached node has no siblings anyway.
    if (!mNode || !mNode->parent())
        return {};
    return mNode->next_sibling(name);
}

Node Node::parent() const
{
    return mNode ? mNode->parent() : nullptr;
}

int Node::childrenCount() const
{
    int count = 0;
    // Counts nodes of every kind, text included: "<a>x<b/></a>" gives 2 for a. The list is walked
    // on each call.
    for (RxNode* n = mNode ? mNode->first_node() : nullptr; n; n = n->next_sibling())
        ++count;
    return count;
}

bool Node::hasChildren() const
{
    return mNode && mNode->first_node();
}

Attribute Node::attribute(char const* name) const
{
    return mNode ? mNode->first_attribute(name) : nullptr;
}

namespace {

bool attachable(RxNode* parent, RxNode* child)
{
    // A node in two child lists would corrupt both, since its sibling links exist once. A document
    // node cannot be a child, and a node appended to itself would make a cycle.
    return parent && child && !child->parent() && child->type() != rapidxml::node_document && child != parent;
}

} // namespace

void Node::append(Node const& child)
{
    if (attachable(mNode, child.mNode))
        mNode->append_node(child.mNode);
}

void Node::prepend(Node const& child)
{
    if (attachable(mNode, child.mNode))
        mNode->prepend_node(child.mNode);
}

void Node::append(Attribute const& attribute)
{
    // As with nodes, an attribute that already has an owner is left where it is.
    if (mNode && attribute.raw() && !attribute.raw()->parent())
        mNode->append_attribute(attribute.raw());
}

void Node::prepend(Attribute const& attribute)
{
    if (mNode && attribute.raw() && !attribute.raw()->parent())
        mNode->prepend_attribute(attribute.raw());
}

void Node::print(std::ostream& out, bool indent) const
{
    if (!mNode) {
        out << cEmptyDocumentText;
        return;
    }
    rapidxml::print(std::ostreambuf_iterator<char>(out), *mNode, indent ? 0 : rapidxml::print_no_indenting);
}

namespace {

// At least the length of the printed form of a subtree: every character of a text may become an
// entity of up to six characters; each node adds its markup, line end and indentation.
size_t subtreeBound(RxNode const* node, size_t depth)
{
    size_t bound = 2 * node->name_size() + 6 * node->value_size() + depth + 16;
    for (RxAttribute const* a = node->first_attribute(); a; a = a->next_attribute())
        bound += a->name_size() + 6 * a->value_size() + 4;
    for (RxNode const* child = node->first_node(); child; child = child->next_sibling())
        bound += subtreeBound(child, depth + 1);
    return bound;
}

} // namespace

size_t Node::printedBound() const
{
    return mNode ? subtreeBound(mNode, 0) : sizeof cEmptyDocumentText - 1;
}

char* Node::print(char* out, bool indent) const
{
    // copy_n returns the position after the last character, the same kind of result as
    // rapidxml::print below.
    if (!mNode)
        return std::copy_n(cEmptyDocumentText, sizeof cEmptyDocumentText - 1, out);
    return rapidxml::print(out, *mNode, indent ? 0 : rapidxml::print_no_indenting);
}

void Node::print(std::string& out, bool indent) const
{
    // Printing through a plain pointer into room made in advance avoids a capacity check per
    // character.
    size_t start = out.size();
    out.resize(start + printedBound());
    // data() is taken after the resize, which may have moved the text; the offset `start` stays
    // right.
    char* end = print(out.data() + start, indent);
    out.resize(static_cast<size_t>(end - out.data()));
}

std::string Node::asString() const
{
    return mNode ? std::string(mNode->value(), mNode->value_size()) : std::string();
}

double Node::asDouble() const
{
    double result = 0;
    // The success flag is not needed: a text without a number leaves 0 in `result`.
    if (mNode)
        conv(mNode->value(), result);
    return result;
}

bool Node::asBool() const
{
    bool result = false;
    // An unknown first character leaves the false set above.
    if (mNode)
        conv(mNode->value(), result);
    return result;
}

Node Node::locate(char const* path) const
{
    if (!path)
        return *this;
    RxNode* current = mNode;
    char const* segment = path;
    while (current) {
        char const* slash = std::strchr(segment, '/');
        size_t length = slash ? size_t(slash - segment) : std::strlen(segment);
        RxNode* found = current->first_node();
        // The length is compared first, so memcmp stays within the name and "ab" does not match
        // the segment "a".
        while (found && !(found->name_size() == length && std::memcmp(found->name(), segment, length) == 0))
            found = found->next_sibling();
        // Takes the first child of that name and never goes back: if the first "a" has no "b",
        // "a/b" gives an empty handle even when a second "a" has one.
        current = found;
        if (!slash)
            break;
        segment = slash + 1;
    }
    return current;
}

std::ostream& operator<<(std::ostream& out, Node const& node)
{
    node.print(out, true);
    return out;
}

// Document

Document::Document() = default;

Document::~Document()
{
    delete mStorage;
    // Null after parseWithoutCopy, whose text remains the caller's to free.
    std::free(mTextBuffer);
}

RxDocument* Document::document() const
{
    // The cast holds because the methods here set mNode only to null or to mStorage.
    return static_cast<RxDocument*>(mNode);
}

void Document::destroy()
{
    // Empties the tree but keeps the rapidxml document itself for the next parse.
    if (mStorage)
        mStorage->clear();
    mNode = nullptr;
    std::free(mTextBuffer);
    mTextBuffer = nullptr;
}

void Document::emptyDocument()
{
    destroy();
    if (!mStorage)
        mStorage = new RxDocument();
    mNode = mStorage;
}

// Callers run destroy() first, so mNode is null on entry and stays null on every failure.
int Document::parseInPlace(char* text)
{
    if (!mStorage)
        mStorage = new RxDocument();
    mendSurrogateReferences(text);
    try {
        // Must come before the parse, whose recursion it bounds. Throwing parse_error sends deep
        // text down the same path as malformed text.
        if (!nestingWithin(text, cMaxNestingDepth))
            throw rapidxml::parse_error("elements nested too deeply", text);
        // The flag makes "<a></b>" an error; by default rapidxml does not compare the closing
        // name.
        mStorage->parse<rapidxml::parse_validate_closing_tags>(text);
    } catch (rapidxml::parse_error const&) {
        mStorage->clear();
        return 1;
    } catch (...) {
        // For failures such as std::bad_alloc from the pool: the partial tree is dropped before
        // the exception goes on. A text buffer that parse() made stays owned and is freed by the
        // next destroy() or the destructor.
        mStorage->clear();
        throw;
    }
    mNode = mStorage;
    return 0;
}

int Document::parse(char const* text, size_t length)
{
    // Frees the previous buffer before the copy, so `text` must not point into this document's own
    // tree or text.
    destroy();
    mTextBuffer = static_cast<char*>(std::malloc(length + 1));
    if (!mTextBuffer)
        throw std::bad_alloc();
    if (length)
        std::memcpy(mTextBuffer, text, length);
    mTextBuffer[length] = 0;
    int result = parseInPlace(mTextBuffer);
    if (result != 0) {
        std::free(mTextBuffer);
        mTextBuffer = nullptr;
    }
    return result;
}

int Document::parseWithoutCopy(char* text)
{
    destroy();
    return parseInPlace(text);
}

int Document::loadFile(char const* path)
{
    // The old tree is gone even when the file then cannot be opened.
    destroy();
    FILE* file = std::fopen(path, "re");
    if (!file)
        return 2;
    std::string text;
    char chunk[1024];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    // Only the text before the first zero byte is parsed.
    return parse(text.c_str(), std::strlen(text.c_str()));
}

int Document::saveFile(char const* path, bool indent) const
{
    // Tested before the file is opened, because opening truncates it; a document without a tree
    // leaves an existing file as it was.
    if (!mNode)
        return 1;
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open())
        return 2;
    print(out, indent);
    out.close();
    return 0;
}

char* Document::alloc(char const* text, size_t size)
{
    // rapidxml asserts that it gets a text or a size. With a size given no closing zero is added;
    // the caller must provide it.
    if (!mNode || (!text && size == 0))
        return nullptr;
    return document()->allocate_string(text, size);
}

Node Document::allocateNode(NodeType type, char const* name, char const* value)
{
    if (!mNode)
        return {};
    // Size 0 makes alloc copy each text with its zero. A null name or value stays null and is left
    // unset in the node.
    return allocateNodeWithoutCopy(type, name ? alloc(name, 0) : nullptr, value ? alloc(value, 0) : nullptr);
}

Node Document::allocateNodeWithoutCopy(NodeType type, char const* name, char const* value)
{
    if (!mNode)
        return {};
    // The node keeps these pointers, so both texts must live as long as the tree.
    return document()->allocate_node(convNodeType(type), name, value);
}

Attribute Document::allocateAttribute(char const* name, char const* value)
{
    if (!mNode)
        return {};
    return allocateAttributeWithoutCopy(name ? alloc(name, 0) : nullptr, value ? alloc(value, 0) : nullptr);
}

Attribute Document::allocateAttributeWithoutCopy(char const* name, char const* value)
{
    if (!mNode)
        return {};
    return document()->allocate_attribute(name, value);
}

} // namespace xml
