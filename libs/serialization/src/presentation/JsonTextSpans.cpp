#include "presentation/JsonTextSpans.h"

#include "presentation/JsonText.h"

#include <nlohmann/json.hpp>

namespace sl {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t skipBlanks(std::string_view text, size_t at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// From the opening quote to just past the closing one.
size_t skipString(std::string_view text, size_t at)
{
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return text.size();
}

// Just past the value that begins at `at`.
size_t skipValue(std::string_view text, size_t at)
{
    int depth = 0;
    while (at < text.size()) {
        char const c = text[at];
        if (c == '"') {
            at = skipString(text, at);
            if (depth == 0)
                return at;
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth <= 0)
                return at + (depth == 0 ? 1 : 0);
        } else if (depth == 0 && (c == ',' || isBlank(c))) {
            return at;
        }
        ++at;
    }
    return at;
}

// A member name as the reader takes it: escapes resolved.
bool nameIs(std::string_view token, std::string_view name)
{
    std::string_view const inner = token.substr(1, token.size() - 2);
    if (inner.find('\\') == std::string_view::npos)
        return inner == name;
    JsonValue decoded;
    return parseJson(token, decoded, nullptr) && decoded.is_string() && decoded.get_ref<std::string const&>() == name;
}

} // namespace

bool findMemberText(std::string_view objectText, std::string_view name, std::string_view& value)
{
    size_t at = skipBlanks(objectText, 0);
    if (at >= objectText.size() || objectText[at] != '{')
        return false;
    ++at;
    while (true) {
        at = skipBlanks(objectText, at);
        if (at >= objectText.size() || objectText[at] != '"')
            return false;
        size_t const nameEnd = skipString(objectText, at);
        bool const wanted = nameIs(objectText.substr(at, nameEnd - at), name);
        at = skipBlanks(objectText, nameEnd);
        if (at >= objectText.size() || objectText[at] != ':')
            return false;
        size_t const begin = skipBlanks(objectText, at + 1);
        size_t const end = skipValue(objectText, begin);
        if (wanted) {
            value = objectText.substr(begin, end - begin);
            return end > begin;
        }
        at = skipBlanks(objectText, end);
        if (at >= objectText.size() || objectText[at] != ',')
            return false;
        ++at;
    }
}

void appendCompactText(std::string& out, std::string_view text)
{
    static char const hex[] = "0123456789ABCDEF";
    out.reserve(out.size() + text.size());
    bool inString = false;
    for (size_t at = 0; at < text.size(); ++at) {
        char const c = text[at];
        if (!inString) {
            if (!isBlank(c))
                out += c;
            inString = c == '"';
            continue;
        }
        if (c == '\\' && at + 1 < text.size()) {
            out += c;
            out += text[++at];
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out += c;
            inString = c != '"';
        }
    }
}

} // namespace sl
