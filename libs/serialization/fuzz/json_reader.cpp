// Reads whatever a server may send as JSON: the text is parsed into the JSON form, read in keyed
// form as an envelope and positionally as values; kind and range errors are the form's exceptions.
// Oracles: a text that parses writes out to a text that parses to the same value (reals within the
// 16 significant digits the form writes); the check without values agrees with the parse, and the
// text taken as bytes (compacted, or one member's value cut out) parses to exactly the same value;
// a parse that skims members agrees with the full one and leaves exactly those members empty.
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"
#include "presentation/JsonText.h"
#include "presentation/JsonTextSpans.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

bool sameValue(sl::JsonValue const& a, sl::JsonValue const& b)
{
    if (a.is_number_float() && b.is_number_float()) {
        double x = a.get<double>();
        double y = b.get<double>();
        return x == y || std::fabs(x - y) <= 1e-15 * std::max(std::fabs(x), std::fabs(y));
    }
    // Integers compare by value whichever form (signed, unsigned) the library chose.
    if (sl::jsonKind(a) != sl::jsonKind(b) || a.size() != b.size())
        return false;
    if (a.is_object()) {
        auto i = a.get_ref<sl::JsonValue::object_t const&>().begin();
        for (auto const& [name, value] : b.get_ref<sl::JsonValue::object_t const&>()) {
            if (i->first != name || !sameValue(i->second, value))
                return false;
            ++i;
        }
        return true;
    }
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

// The value as a skimming parse gives it: the outermost object's arrays and objects of those names
// stand empty.
sl::JsonValue emptied(sl::JsonValue value, std::initializer_list<std::string_view> names)
{
    if (!value.is_object())
        return value;
    for (auto& member : value.get_ref<sl::JsonValue::object_t&>())
        for (std::string_view name : names)
            if (member.first == name && (member.second.is_array() || member.second.is_object()))
                member.second = member.second.is_array() ? sl::JsonValue::array() : sl::JsonValue::object();
    return value;
}

template <class Read> void tolerate(Read&& read)
{
    try {
        read();
    } catch (std::runtime_error const&) {
    } catch (std::logic_error const&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string text(reinterpret_cast<char const*>(data), size);

    sl::JsonValue value;
    sl::JsonKind kind;
    bool const parsed = sl::parseJson(text, value, nullptr);
    if (sl::readsAsJson(text, kind) != parsed || (parsed && kind != sl::jsonKind(value)))
        std::abort();
    sl::JsonValue skimmed;
    if (sl::parseJsonSkimming(text, skimmed, nullptr, { "a", "params" }) != parsed
        || (parsed && skimmed != emptied(value, { "a", "params" })))
        std::abort();
    if (parsed) {
        sl::JsonValue again;
        if (!sl::parseJson(sl::writeJsonCompact(value), again, nullptr) || !sameValue(again, value))
            std::abort();
        if (!sl::parseJson(sl::writeJsonPretty(value), again, nullptr) || !sameValue(again, value))
            std::abort();
        std::string compact;
        sl::appendCompactText(compact, text);
        if (!sl::parseJson(compact, again, nullptr) || again != value || compact.find('\n') != std::string::npos)
            std::abort();
        if (value.is_object()) {
            for (auto const& member : value.get_ref<sl::JsonValue::object_t const&>()) {
                std::string_view cut;
                if (!sl::findMemberText(text, member.first, cut) || !sl::parseJson(cut, again, nullptr)
                    || again != *sl::findMember(value, member.first))
                    std::abort();
            }
        }
    }

    sl::JsonMessage message;
    message.reset(text);
    tolerate([&] {
        for (char const* key : { "error", "method", "result" })
            message.hasRdValue(key);
        std::string method;
        int code = 0;
        message.ReadStringFromObj("method", method);
        message.ReadSignedIntFromObj("code", code);
        message.rdValueAsCompactString("params");
    });
    tolerate([&] {
        message.StartReadVariantArrayFromObj("id");
        std::string caller;
        unsigned int number = 0;
        message.ReadString(caller);
        message.ReadUnsignedInt(number);
    });
    message.reset(text);
    for (int i = 0; i < 32 && message.HasUnparsedElements(); ++i) {
        tolerate([&] {
            switch (i % 8) {
            case 0: {
                hx::mem::MemoryAtomList bytes;
                message.ReadBinary(bytes);
                break;
            }
            case 1: {
                hx::Region region;
                message.ReadRegion(region);
                break;
            }
            case 2: {
                tm when;
                message.ReadDateTime(when);
                break;
            }
            case 3: {
                double real;
                message.ReadDouble(real);
                break;
            }
            case 4: {
                sl::Message::ReadArray array(message);
                long wide;
                message.ReadSignedLong(wide);
                break;
            }
            case 5: {
                hx::Rect rect;
                message.ReadRect(rect);
                break;
            }
            case 6: {
                std::string s;
                message.ReadString(s);
                break;
            }
            default: {
                bool b;
                message.ReadBool(b);
            }
            }
        });
    }
    return 0;
}
