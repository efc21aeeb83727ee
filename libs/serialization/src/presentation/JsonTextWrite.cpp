#include "presentation/JsonText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sl {

void appendJsonString(std::string& out, std::string_view text)
{
    static char const hex[] = "0123456789ABCDEF";
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c; // other bytes as they are, UTF-8 or not
            }
        }
    }
    out += '"';
}

namespace {

// Significant digits with the point always shown, then the zeros after the last significant digit
// removed (one zero stays after a bare point); the exponent is kept.
std::string realText(double value, int digits)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%#.*g", digits, value);
    std::string text = buffer;
    std::string exponent;
    size_t e = text.find('e');
    if (e != std::string::npos) {
        exponent = text.substr(e);
        text.erase(e);
    }
    size_t lastDigit = text.find_last_not_of('0');
    if (lastDigit != 0 && lastDigit != std::string::npos) {
        // A bare point keeps one zero, also when all 16 digits stand before it.
        text.resize(lastDigit + 1);
        if (text.back() == '.')
            text += '0';
    }
    return text + exponent;
}

// 16 significant digits; 17 only where 16 would round beyond the range of a double (next to its
// largest values), so every written number reads back.
void writeReal(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null"; // JSON has no form for these
        return;
    }
    std::string text = realText(value, 16);
    if (std::isinf(std::strtod(text.c_str(), nullptr)))
        text = realText(value, 17);
    out += text;
}

bool isComposite(JsonValue const& value)
{
    return value.is_array() || value.is_object();
}

class Writer {
public:
    explicit Writer(bool pretty)
        : mPretty(pretty)
    {
    }

    void write(JsonValue const& value)
    {
        switch (value.type()) {
        case JsonValue::value_t::object:
            writeObject(value);
            break;
        case JsonValue::value_t::array:
            writeArray(value);
            break;
        case JsonValue::value_t::string:
            appendJsonString(mOut, value.get_ref<std::string const&>());
            break;
        case JsonValue::value_t::boolean:
            mOut += value.get<bool>() ? "true" : "false";
            break;
        case JsonValue::value_t::number_integer:
            mOut += std::to_string(value.get<int64_t>());
            break;
        case JsonValue::value_t::number_unsigned:
            mOut += std::to_string(value.get<uint64_t>());
            break;
        case JsonValue::value_t::number_float:
            writeReal(mOut, value.get<double>());
            break;
        default:
            mOut += "null";
        }
    }

    std::string take() { return std::move(mOut); }

private:
    void newLine()
    {
        if (mPretty)
            mOut += '\n';
    }
    void indent()
    {
        if (mPretty)
            mOut.append(size_t(mLevel) * 4, ' ');
    }
    void space()
    {
        if (mPretty)
            mOut += ' ';
    }

    void writeObject(JsonValue const& value)
    {
        auto const& members
            = static_cast<JsonValue::object_t::Container const&>(value.get_ref<JsonValue::object_t const&>());
        mOut += '{';
        newLine();
        ++mLevel;
        for (size_t i = 0; i < members.size(); ++i) {
            indent();
            appendJsonString(mOut, members[i].first);
            space();
            mOut += ':';
            space();
            write(members[i].second);
            if (i + 1 < members.size())
                mOut += ',';
            newLine();
        }
        --mLevel;
        indent();
        mOut += '}';
    }

    void writeArray(JsonValue const& value)
    {
        auto const& elements = value.get_ref<JsonValue::array_t const&>();
        bool singleLine = !mPretty || std::none_of(elements.begin(), elements.end(), isComposite);
        mOut += '[';
        if (singleLine) {
            space();
            for (size_t i = 0; i < elements.size(); ++i) {
                write(elements[i]);
                if (i + 1 < elements.size())
                    mOut += ',';
                space();
            }
            mOut += ']';
            return;
        }
        newLine();
        ++mLevel;
        for (size_t i = 0; i < elements.size(); ++i) {
            indent();
            write(elements[i]);
            if (i + 1 < elements.size())
                mOut += ',';
            newLine();
        }
        --mLevel;
        indent();
        mOut += ']';
    }

    bool mPretty;
    int mLevel = 0;
    std::string mOut;
};

} // namespace

std::string writeJsonCompact(JsonValue const& value)
{
    Writer writer(false);
    writer.write(value);
    return writer.take();
}

std::string writeJsonPretty(JsonValue const& value)
{
    Writer writer(true);
    writer.write(value);
    return writer.take();
}

} // namespace sl
