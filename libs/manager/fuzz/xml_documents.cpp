// XML texts from outside, parsed as every reader of the program parses them (xml::Document).
// Oracle: a text whose bytes up to its first zero are UTF-8 gives a tree whose names, values and
// attribute values are UTF-8 as well; references to UTF-16 surrogates, a pair or a lone one, come
// out as characters.
#include "str_utils.h"
#include "xml/RapidXml.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        size_t const next = std::utf8BoundaryAfter(text, at + 1);
        if (next - at == 1 && static_cast<unsigned char>(text[at]) >= 0x80)
            return false;
        at = next;
    }
    return true;
}

void requireUtf8(rapidxml::xml_node<char> const* node)
{
    if (!isUtf8({ node->name(), node->name_size() }) || !isUtf8({ node->value(), node->value_size() }))
        std::abort();
    for (auto const* a = node->first_attribute(); a; a = a->next_attribute())
        if (!isUtf8({ a->name(), a->name_size() }) || !isUtf8({ a->value(), a->value_size() }))
            std::abort();
    for (auto const* child = node->first_node(); child; child = child->next_sibling())
        requireUtf8(child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    xml::Document doc;
    if (doc.parse(text.data(), text.size()) != 0 || !isUtf8(text.c_str()))
        return 0;
    requireUtf8(doc.raw());
    return 0;
}
