#include "UiToolsGraphemes.h"

#include "str_utils.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tools {

namespace {

// The code point of the well-formed sequence text[at, end), or U+FFFD for a single byte that
// starts none.
char32_t codePointOf(std::string_view text, size_t at, size_t end)
{
    auto const byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byteAt(at);
    if (end - at == 1)
        return lead < 0x80 ? lead : 0xFFFD;
    char32_t cp = lead & (0x7F >> (end - at));
    for (size_t i = at + 1; i < end; ++i)
        cp = (cp << 6) | (byteAt(i) & 0x3F);
    return cp;
}

} // namespace

std::vector<size_t> graphemeBoundaries(std::string_view text)
{
    // The UTF-16 form Qt reads, and for each of its units the byte offset of its code point.
    QString units;
    std::vector<size_t> offsets;
    units.reserve(static_cast<qsizetype>(text.size()));
    offsets.reserve(text.size() + 1);
    for (size_t at = 0; at < text.size();) {
        size_t const end = std::utf8BoundaryAfter(text, at + 1);
        char32_t const cp = codePointOf(text, at, end);
        for (char16_t unit : QChar::fromUcs4(cp)) {
            units += QChar(unit);
            offsets.push_back(at);
        }
        at = end;
    }
    offsets.push_back(text.size());

    std::vector<size_t> boundaries { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, units);
    for (qsizetype unit = finder.toNextBoundary(); unit > 0; unit = finder.toNextBoundary())
        boundaries.push_back(offsets[static_cast<size_t>(unit)]);
    return boundaries;
}

size_t graphemeBoundaryBefore(std::vector<size_t> const& boundaries, size_t at)
{
    return *std::prev(std::upper_bound(boundaries.begin(), boundaries.end(), at));
}

} // namespace tools
