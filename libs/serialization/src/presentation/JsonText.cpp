#include "presentation/JsonText.h"

#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>
#include <vector>

namespace sl {

// The header names these without the full header; a library whose types differ stops the build here.
static_assert(std::is_same_v<JsonArray, JsonValue::array_t>);
static_assert(std::is_same_v<JsonObject, JsonValue::object_t>);

JsonKind jsonKind(JsonValue const& value)
{
    switch (value.type()) {
    case JsonValue::value_t::object:
        return JSON_OBJECT;
    case JsonValue::value_t::array:
        return JSON_ARRAY;
    case JsonValue::value_t::string:
        return JSON_STRING;
    case JsonValue::value_t::boolean:
        return JSON_BOOLEAN;
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
        return JSON_INTEGER;
    case JsonValue::value_t::number_float:
        return JSON_REAL;
    default:
        return JSON_NULL;
    }
}

JsonValue& appendMember(JsonValue& object, std::string const& name, JsonValue value)
{
    // The ordered map is a vector of members; appending to it directly keeps repeated names.
    auto& members = static_cast<JsonValue::object_t::Container&>(object.get_ref<JsonValue::object_t&>());
    members.emplace_back(name, std::move(value));
    return members.back().second;
}

JsonValue const* findMember(JsonValue const& object, std::string const& name)
{
    for (auto const& member : object.get_ref<JsonValue::object_t const&>())
        if (member.first == name)
            return &member.second;
    return nullptr;
}

namespace {

// Strings the library's lexer would refuse (bytes that are not UTF-8, raw control characters, a
// surrogate escape without its other half) are decoded here and stand in the text handed to the
// library as "\u0000\u0001<index>"; a string that itself begins with "\u0000" goes the same way, so
// the stand-ins cannot be mistaken. Every string with a surrogate escape is decoded here, the pairs
// as the library decodes them.
constexpr char cStandInLead[] = "\\u0000\\u0001";

// Length of the UTF-8 sequence at `p`, or 0 when the bytes there are not well-formed UTF-8.
size_t utf8Length(unsigned char const* p, unsigned char const* end)
{
    unsigned char c = p[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (size_t(end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool hex4(std::string_view raw, size_t at, uint32_t& value)
{
    if (at + 4 > raw.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        char c = raw[i];
        int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'       ? c - 'a' + 10
            : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                         : -1;
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

bool isSurrogate(uint32_t cp)
{
    return cp >= 0xD800 && cp <= 0xDFFF;
}

// The content of a string token (between its quotes) with its escapes resolved; raw bytes stay.
bool decodeString(std::string_view raw, std::string& out)
{
    for (size_t k = 0; k < raw.size(); ++k) {
        char c = raw[k];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++k >= raw.size())
            return false;
        switch (raw[k]) {
        case '"':
        case '\\':
        case '/':
            out += raw[k];
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            uint32_t cp;
            if (!hex4(raw, k + 1, cp))
                return false;
            k += 4;
            uint32_t low;
            if (cp >= 0xD800 && cp <= 0xDBFF && k + 2 < raw.size() && raw[k + 1] == '\\' && raw[k + 2] == 'u'
                && hex4(raw, k + 3, low) && low >= 0xDC00 && low <= 0xDFFF) {
                k += 6;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            // A surrogate without its other half is no character: it reads as U+FFFD, as most
            // readers read it, and the rest of the string stays.
            appendUtf8(out, isSurrogate(cp) ? 0xFFFD : cp);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

struct StringToken {
    size_t begin; // first byte of the content
    size_t end; // the closing quote
};

// Finds the strings that need the stand-in. Returns false at a malformed string (the caller then
// lets the library report the text as it is).
bool findStandIns(std::string_view text, std::vector<StringToken>& tokens)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (bytes[i] != '"') {
            ++i;
            continue;
        }
        size_t begin = i + 1;
        bool standIn = text.substr(begin, 6) == "\\u0000";
        size_t j = begin;
        while (j < n && bytes[j] != '"') {
            if (bytes[j] == '\\') {
                uint32_t cp;
                standIn |= j + 1 < n && bytes[j + 1] == 'u' && hex4(text, j + 2, cp) && isSurrogate(cp);
                j += 2;
            } else if (bytes[j] < 0x20) {
                standIn = true;
                ++j;
            } else if (bytes[j] >= 0x80) {
                size_t length = utf8Length(bytes + j, bytes + n);
                standIn |= length == 0;
                j += length ? length : 1;
            } else {
                ++j;
            }
        }
        if (j >= n)
            return true; // unterminated: the library reports it
        if (standIn)
            tokens.push_back({ begin, j });
        i = j + 1;
    }
    return true;
}

class DomBuilder : public nlohmann::json_sax<JsonValue> {
public:
    DomBuilder(JsonValue& root, std::vector<std::string>& standIns, std::initializer_list<std::string_view> skimmed)
        : mRoot(root)
        , mStandIns(standIns)
        , mSkimmed(skimmed)
    {
    }

    bool null() override { return mSkipped > 0 || add(nullptr) != nullptr; }
    bool boolean(bool value) override { return mSkipped > 0 || add(value) != nullptr; }
    bool number_integer(number_integer_t value) override { return mSkipped > 0 || add(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) override { return mSkipped > 0 || add(value) != nullptr; }
    bool number_float(number_float_t value, string_t const&) override { return mSkipped > 0 || add(value) != nullptr; }
    bool string(string_t& value) override { return mSkipped > 0 || add(restore(value)) != nullptr; }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(JsonValue::object()); }
    bool key(string_t& name) override
    {
        if (mSkipped == 0)
            mKey = restore(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonValue::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, std::string const&, nlohmann::detail::exception const&) override
    {
        mError = "JSON text is malformed at byte " + std::to_string(position);
        return false;
    }

    std::string const& error() const { return mError; }

private:
    std::string restore(string_t& value)
    {
        if (value.size() > 2 && value[0] == '\0' && value[1] == '\x01') {
            size_t index = std::stoul(value.substr(2));
            return std::move(mStandIns.at(index));
        }
        return std::move(value);
    }

    JsonValue* add(JsonValue value)
    {
        if (mStack.empty()) {
            mRoot = std::move(value);
            return &mRoot;
        }
        JsonValue& top = *mStack.back();
        if (top.is_array()) {
            auto& elements = top.get_ref<JsonValue::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        return &appendMember(top, mKey, std::move(value));
    }

    bool open(JsonValue empty)
    {
        if (mStack.size() + mSkipped >= size_t(cMaxJsonDepth)) {
            mError = "JSON text is nested deeper than " + std::to_string(cMaxJsonDepth) + " levels";
            return false;
        }
        if (mSkipped > 0 || isSkimmedMember()) {
            if (mSkipped++ == 0)
                add(std::move(empty));
            return true;
        }
        mStack.push_back(add(std::move(empty)));
        return true;
    }

    bool isSkimmedMember() const
    {
        if (mStack.size() != 1 || !mStack.back()->is_object())
            return false;
        for (std::string_view name : mSkimmed)
            if (name == mKey)
                return true;
        return false;
    }

    bool close()
    {
        if (mSkipped > 0)
            --mSkipped;
        else
            mStack.pop_back();
        return true;
    }

    JsonValue& mRoot;
    std::vector<std::string>& mStandIns;
    std::initializer_list<std::string_view> mSkimmed;
    // How deep the reader is inside a skimmed member's value; nothing is built there.
    size_t mSkipped = 0;
    std::vector<JsonValue*> mStack;
    std::string mKey;
    std::string mError;
};

} // namespace

namespace {

// The text the library can read: each string it would refuse stands in `rewritten`, `text` then
// points there, and its decoded value is kept in `standIns`. False at a string that cannot be
// decoded.
bool standIn(std::string_view& text, std::string& rewritten, std::vector<std::string>& standIns, std::string* error)
{
    std::vector<StringToken> tokens;
    findStandIns(text, tokens);
    if (tokens.empty())
        return true;
    rewritten.reserve(text.size());
    size_t copied = 0;
    for (StringToken const& token : tokens) {
        std::string decoded;
        if (!decodeString(text.substr(token.begin, token.end - token.begin), decoded)) {
            if (error)
                *error = "JSON text has a malformed string at byte " + std::to_string(token.begin);
            return false;
        }
        rewritten.append(text.substr(copied, token.begin - copied));
        rewritten += cStandInLead;
        rewritten += std::to_string(standIns.size());
        standIns.push_back(std::move(decoded));
        copied = token.end;
    }
    rewritten.append(text.substr(copied));
    text = rewritten;
    return true;
}

// Reads without building anything: notes the kind of the outermost value and holds the same depth
// bound as the builder.
class KindCheck : public nlohmann::json_sax<JsonValue> {
public:
    bool null() override { return note(JSON_NULL); }
    bool boolean(bool) override { return note(JSON_BOOLEAN); }
    bool number_integer(number_integer_t) override { return note(JSON_INTEGER); }
    bool number_unsigned(number_unsigned_t) override { return note(JSON_INTEGER); }
    bool number_float(number_float_t, string_t const&) override { return note(JSON_REAL); }
    bool string(string_t&) override { return note(JSON_STRING); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(JSON_OBJECT); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JSON_ARRAY); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

    JsonKind kind() const { return mKind; }

private:
    bool note(JsonKind kind)
    {
        if (mDepth == 0)
            mKind = kind;
        return true;
    }
    bool open(JsonKind kind)
    {
        note(kind);
        return ++mDepth <= cMaxJsonDepth;
    }
    bool close()
    {
        --mDepth;
        return true;
    }

    JsonKind mKind = JSON_NULL;
    int mDepth = 0;
};

} // namespace

bool parseJson(std::string_view text, JsonValue& out, std::string* error)
{
    return parseJsonSkimming(text, out, error, {});
}

bool parseJsonSkimming(
    std::string_view text, JsonValue& out, std::string* error, std::initializer_list<std::string_view> skimmed)
{
    std::string rewritten;
    std::vector<std::string> standIns;
    if (!standIn(text, rewritten, standIns, error)) {
        out = nullptr;
        return false;
    }
    JsonValue root;
    DomBuilder builder(root, standIns, skimmed);
    bool ok = JsonValue::sax_parse(text.begin(), text.end(), &builder);
    if (!ok) {
        out = nullptr;
        if (error)
            *error = builder.error().empty() ? "JSON text is malformed" : builder.error();
        return false;
    }
    out = std::move(root);
    return true;
}

bool readsAsJson(std::string_view text, JsonKind& kind)
{
    std::string rewritten;
    std::vector<std::string> standIns;
    if (!standIn(text, rewritten, standIns, nullptr))
        return false;
    KindCheck check;
    if (!JsonValue::sax_parse(text.begin(), text.end(), &check))
        return false;
    kind = check.kind();
    return true;
}

} // namespace sl
