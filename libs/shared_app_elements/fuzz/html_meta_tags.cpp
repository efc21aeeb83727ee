// A page from the server, read for the window it asks for. Oracles: compacting removes spaces and
// nothing else; every meta value found is a trimmed piece of the compacted page; a centred
// window of positive size is centred on the screen; system chrome is set only by a value that
// starts with 1, y or j.
#include "html_control/HtmlProperties.h"

#include "mem/MemoryAtomList.h"

#include <QRect>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using application::presentation::UI::HtmlProperties;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 16384)
        return 0;
    std::vector<char> const page(reinterpret_cast<char const*>(data), reinterpret_cast<char const*>(data) + size);
    std::vector<char> const compact = HtmlProperties::compactPage(page);
    auto const withoutSpaces = [](std::vector<char> text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    check(withoutSpaces(compact) == withoutSpaces(page));

    for (char const* name : { "width", "position", "chrome", "title", "hasSystemChrome", "lifetimeMs" }) {
        std::string const value = HtmlProperties::getMeta(compact, name);
        if (value.empty())
            continue;
        check(value.front() != ' ' && value.back() != ' ');
        check(std::search(compact.begin(), compact.end(), value.begin(), value.end()) != compact.end());
    }

    hx::mem::MemoryAtomList bytes;
    bytes.write(std::string(page.begin(), page.end()));
    HtmlProperties properties;
    properties.completeProperties(bytes, QRect(0, 0, 1920, 1080));
    if (page.empty()) {
        check(properties.mError != hx::NoError);
        return 0;
    }
    int64_t const width = int64_t(properties.mRect.right) - properties.mRect.left;
    int64_t const height = int64_t(properties.mRect.bottom) - properties.mRect.top;
    if (properties.mPosition == HtmlProperties::cCenter && width > 0 && height > 0) {
        check(properties.mRect.left + width / 2 == 959);
        check(properties.mRect.top + height / 2 == 539);
    }
    if (properties.mHasSystemChrome) {
        std::string const value = HtmlProperties::getMeta(compact, "hasSystemChrome");
        check(!value.empty() && std::string("1yj").find(value[0]) != std::string::npos);
    }
    return 0;
}
