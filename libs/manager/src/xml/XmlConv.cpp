/*
 * Turns numbers and booleans into value texts and reads them back. Number texts take their room
 * from the document's pool, so they live no longer than its tree; signed and unsigned integers end
 * in the same digit loop. Integer readers try plainDecimal first and leave what it refuses, such
 * as leading spaces or trailing characters, to the strto functions, where errno tells of overflow.
 * A null text reads as false and leaves the output alone.
 */
#include "xml/XmlDocument.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace xml {

namespace {

// Decimal text of a value's magnitude written backwards, then reversed; the most negative value
// has its plain text too because the magnitude is taken in the unsigned type.
template <class Unsigned> char const* integerText(Document& doc, bool negative, Unsigned magnitude, size_t room)
{
    char* text = doc.alloc(nullptr, room);
    if (!text)
        return nullptr;
    char* p = text;
    // The test comes last so that 0 still gives "0". For -120 the buffer holds "021-" before the
    // reversal.
    do {
        *p++ = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        *p++ = '-';
    std::reverse(text, p);
    *p = 0;
    return text;
}

template <class Signed> char const* signedText(Document& doc, Signed value, size_t room)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    // Negating the lowest value in the signed type would overflow. In the unsigned type INT_MIN
    // gives 0 - 2147483648 = 2147483648, modulo 2^32.
    Unsigned magnitude = value < 0 ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
    return integerText(doc, value < 0, magnitude, room);
}

char const* doubleText(Document& doc, double value)
{
    // Twenty digits, sign, point, an exponent such as e-308 and the closing zero need 28
    // characters, so 32 are enough.
    char* text = doc.alloc(nullptr, 32);
    if (text)
        std::snprintf(text, 32, "%.20g", value);
    return text;
}

} // namespace

char const* conv(Document& doc, int value)
{
    return signedText(doc, value, 16);
}

char const* conv(Document& doc, unsigned int value)
{
    return integerText(doc, false, value, 16);
}

char const* conv(Document& doc, long long value)
{
    return signedText(doc, value, 32);
}

char const* conv(Document& doc, unsigned long long value)
{
    return integerText(doc, false, value, 32);
}

char const* conv(Document& doc, float value)
{
    // Widening is exact, so the text shows the float's stored value: 0.1f gives
    // 0.10000000149011611938.
    return doubleText(doc, static_cast<double>(value));
}

char const* conv(Document& doc, double value)
{
    return doubleText(doc, value);
}

char const* conv(Document&, bool value)
{
    return value ? "true" : "false";
}

bool conv(char const* text, int& out)
{
    if (!text)
        return false;
    if (plainDecimal(text, std::strlen(text), out))
        return true;
    // strtol sets errno on overflow but never clears it; an error left by an earlier call would
    // make a good value fail.
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, a value outside int keeps its low 32 bits: "4294967297" stores 1 and
    // returns false.
    out = static_cast<int>(static_cast<unsigned long>(value));
    return errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

bool conv(char const* text, unsigned int& out)
{
    if (!text)
        return false;
    if (text[0] != '-' && plainDecimal(text, std::strlen(text), out))
        return true;
    errno = 0;
    unsigned long value = std::strtoul(text, nullptr, 10);
    out = static_cast<unsigned int>(value);
    return errno == 0 && value <= UINT_MAX;
}

bool conv(char const* text, long long& out)
{
    if (!text)
        return false;
    if (plainDecimal(text, std::strlen(text), out))
        return true;
    errno = 0;
    out = std::strtoll(text, nullptr, 10);
    return errno == 0;
}

bool conv(char const* text, unsigned long long& out)
{
    if (!text)
        return false;
    if (text[0] != '-' && plainDecimal(text, std::strlen(text), out))
        return true;
    errno = 0;
    out = std::strtoull(text, nullptr, 10);
    return errno == 0;
}

namespace {

// Floating point reports success like the integer forms, and also fails on text without a number.
template <class Real> bool realFromText(char const* text, Real& out, Real (*convert)(char const*, char**))
{
    if (!text)
        return false;
    errno = 0;
    char* end = nullptr;
    out = convert(text, &end);
    // `end` stays at `text` when there is no number. Characters after one are accepted: "1.5mm"
    // gives 1.5.
    return errno == 0 && end != text;
}

} // namespace

bool conv(char const* text, float& out)
{
    return realFromText(text, out, std::strtof);
}

bool conv(char const* text, double& out)
{
    return realFromText(text, out, std::strtod);
}

bool conv(char const* text, bool& out)
{
    if (!text)
        return false;
    // An empty text shows its closing zero here and takes the default; "10" counts as true.
    switch (text[0]) {
    case '1':
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        out = true;
        return true;
    case '0':
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        out = false;
        return true;
    default:
        return false;
    }
}

} // namespace xml
