#include "xml/SurrogateReferences.h"

#include <cstring>

namespace xml {

namespace {

// The character classes of rapidxml's tables.
bool isMarkupBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isElementNameChar(char c)
{
    return c != 0 && !isMarkupBlank(c) && c != '/' && c != '>' && c != '?';
}

bool isAttributeNameChar(char c)
{
    return isElementNameChar(c) && c != '!' && c != '<' && c != '=';
}

// rapidxml takes 0-9, a-f and A-F as digits in decimal references too.
int referenceDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0'
        : c >= 'a' && c <= 'f'  ? c - 'a' + 10
        : c >= 'A' && c <= 'F'  ? c - 'A' + 10
                                : -1;
}

struct Reference {
    char* end; // past its ';'
    unsigned long code;
};

// The numeric reference at `p` as rapidxml expands it ("&#x" hexadecimal, "&#" decimal, digits up
// to a ';'; the number wraps as rapidxml's does); false for anything else.
bool referenceAt(char* p, Reference& found)
{
    if (p[0] != '&' || p[1] != '#')
        return false;
    bool const hex = p[2] == 'x';
    char* q = p + (hex ? 3 : 2);
    unsigned long code = 0;
    for (int digit; (digit = referenceDigit(*q)) >= 0; ++q)
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    if (*q != ';')
        return false;
    found = { q + 1, code };
    return true;
}

bool isHighSurrogate(unsigned long code)
{
    return code >= 0xD800 && code <= 0xDBFF;
}

bool isLowSurrogate(unsigned long code)
{
    return code >= 0xDC00 && code <= 0xDFFF;
}

// "&#x", the code in as many hex digits as fill [begin, end) but the ';', and ';'. A surrogate's
// reference has at least eight bytes, so U+FFFD's digits and a pair's character's always fit.
void writeReference(char* begin, char* end, unsigned long code)
{
    char* q = end - 1;
    *q = ';';
    for (; q > begin + 3; code >>= 4)
        *--q = "0123456789ABCDEF"[code & 0xF];
    std::memcpy(begin, "&#x", 3);
}

// Mends the references up to the first `stop` or the text's end, and returns where it stopped.
char* mendUntil(char* p, char stop)
{
    for (; *p && *p != stop; ++p) {
        Reference first;
        if (*p != '&' || !referenceAt(p, first) || !(isHighSurrogate(first.code) || isLowSurrogate(first.code)))
            continue;
        Reference second;
        if (isHighSurrogate(first.code) && referenceAt(first.end, second) && isLowSurrogate(second.code)) {
            writeReference(p, second.end, 0x10000 + ((first.code - 0xD800) << 10) + (second.code - 0xDC00));
            p = second.end - 1;
        } else {
            writeReference(p, first.end, 0xFFFD);
            p = first.end - 1;
        }
    }
    return p;
}

// Past the first `end` from `p`, or at the text's end.
char* skipBeyond(char* p, char const* end)
{
    char* found = std::strstr(p, end);
    return found ? found + std::strlen(end) : p + std::strlen(p);
}

// Past a document type's '>' from `p`, a '[' ... ']' part skipped with its nesting; at the end of a
// text that ends first.
char* skipDocumentType(char* p)
{
    for (int depth = 0; *p && (depth > 0 || *p != '>'); ++p)
        depth += *p == '[' ? 1 : *p == ']' && depth > 0 ? -1 : 0;
    return *p ? p + 1 : p;
}

// Past the '>' of the start tag whose name begins at `p`, its attribute values mended; null where
// rapidxml finds it malformed.
char* mendStartTag(char* p)
{
    while (isElementNameChar(*p))
        ++p;
    for (;;) {
        while (isMarkupBlank(*p))
            ++p;
        if (!isAttributeNameChar(*p))
            break;
        while (isAttributeNameChar(*p))
            ++p;
        while (isMarkupBlank(*p))
            ++p;
        if (*p++ != '=')
            return nullptr;
        while (isMarkupBlank(*p))
            ++p;
        if (*p != '"' && *p != '\'')
            return nullptr;
        p = mendUntil(p + 1, *p);
        if (!*p++)
            return nullptr;
    }
    if (*p == '/')
        ++p;
    return *p == '>' ? p + 1 : nullptr;
}

} // namespace

void mendSurrogateReferences(char* p)
{
    // Most texts hold no numeric reference at all.
    if (!std::strstr(p, "&#"))
        return;
    while (p && *(p = mendUntil(p, '<'))) {
        ++p;
        if (*p == '?')
            p = skipBeyond(p + 1, "?>");
        else if (std::strncmp(p, "!--", 3) == 0)
            p = skipBeyond(p + 3, "-->");
        else if (std::strncmp(p, "![CDATA[", 8) == 0)
            p = skipBeyond(p + 8, "]]>");
        else if (std::strncmp(p, "!DOCTYPE", 8) == 0 && isMarkupBlank(p[8]))
            p = skipDocumentType(p + 9);
        else if (*p == '!' || *p == '/')
            p = skipBeyond(p, ">");
        else
            p = mendStartTag(p);
    }
}

} // namespace xml
