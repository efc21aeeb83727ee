// The static readers of HtmlProperties: compacting a page, finding a meta value, numbers, chrome
// lists and placement.
#include "html_control/HtmlProperties.h"

#include "UiToolsWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace application::presentation::UI {

namespace {

bool isEscapedAt(std::vector<char> const& text, size_t index)
{
    return index > 0 && text[index - 1] == '\\';
}

std::string trimmedOf(std::string const& text, char const* characters)
{
    size_t const first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

} // namespace

std::vector<char> HtmlProperties::compactPage(std::vector<char> const& page)
{
    std::vector<char> compact;
    compact.reserve(page.size());
    bool quoted = false;
    for (size_t i = 0; i < page.size(); ++i) {
        char const c = page[i];
        if (c == '"' && !isEscapedAt(page, i))
            quoted = !quoted;
        if (c != ' ' || quoted)
            compact.push_back(c);
    }
    return compact;
}

std::string HtmlProperties::getMeta(std::vector<char> const& text, std::string const& name)
{
    std::string const tag = "<metaname=\"" + name + "\"content=\"";
    auto const found = std::search(text.begin(), text.end(), tag.begin(), tag.end());
    if (found == text.end())
        return {};
    size_t const start = size_t(found - text.begin()) + tag.size();
    size_t end = start;
    while (end < text.size() && !(text[end] == '"' && !isEscapedAt(text, end)))
        ++end;
    return trimmedOf(std::string(text.begin() + long(start), text.begin() + long(end)), " ");
}

std::string HtmlProperties::getMeta(std::vector<char> const& text, std::string const& name, std::string const& fallback)
{
    std::string const value = getMeta(text, name);
    return value.empty() ? fallback : value;
}

uint32_t HtmlProperties::getMetaAsUInt(std::vector<char> const& text, std::string const& name, uint32_t fallback)
{
    return asUInt(getMeta(text, name), fallback);
}

uint32_t HtmlProperties::asUInt(std::string const& text, uint32_t fallback)
{
    errno = 0;
    unsigned long const value = std::strtoul(text.c_str(), nullptr, 0);
    if (errno == ERANGE)
        return fallback;
    return static_cast<uint32_t>(value);
}

uint32_t HtmlProperties::chromeFromList(std::string const& list)
{
    uint32_t bits = 0;
    std::string part;
    auto const addPart = [&bits, &part] {
        std::istringstream in(trimmedOf(part, " \r\n\t"));
        app_elements::window::CHROME chrome = app_elements::window::NONE;
        if (in >> chrome)
            bits |= chrome;
        part.clear();
    };
    for (char const c : list) {
        if (c == ' ' || c == ',' || c == '|')
            addPart();
        else
            part.push_back(c);
    }
    addPart();
    return bits;
}

hx::Rect HtmlProperties::placeOnScreen(
    hx::Rect const& rect, std::string const& position, QRect const& screen, hx::plumo_rand& random)
{
    int64_t const sx = int64_t(screen.left()) + screen.right();
    int64_t const sy = int64_t(screen.top()) + screen.bottom();
    int64_t const width = rect.right - rect.left;
    int64_t const height = rect.bottom - rect.top;
    bool const sized = width > 0 && height > 0;
    int64_t const centreX = sized ? rect.left + width / 2 : rect.left;
    int64_t const centreY = sized ? rect.top + height / 2 : rect.top;
    int64_t dx = 0;
    int64_t dy = 0;
    if (position == cCenter) {
        dx = sx / 2 - centreX;
        dy = sy / 2 - centreY;
    } else if (position == cRandomAroundCenter) {
        int64_t const spanX = 2 * (sx / 6);
        int64_t const spanY = 2 * (sy / 6);
        int64_t const rx = spanX > 0 ? int64_t(random.getRand() % uint64_t(spanX)) : 0;
        int64_t const ry = spanY > 0 ? int64_t(random.getRand() % uint64_t(spanY)) : 0;
        dx = sx / 2 - sx / 6 - centreX + rx;
        dy = sy / 2 - sy / 6 - centreY + ry;
    }
    return { hx::Point::wrap(rect.left + dx), hx::Point::wrap(rect.top + dy), hx::Point::wrap(rect.right + dx),
        hx::Point::wrap(rect.bottom + dy) };
}

} // namespace application::presentation::UI
