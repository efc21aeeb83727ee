#include "applicationsharing/WindowProperties.h"

#include "Reflection.h"

#include <array>
#include <utility>

namespace service {

std::atomic<int32_t> WindowProperties::gInstance { 0 };

namespace {

// The flag names are described with the record and never written or read with it.
std::array<std::pair<char const*, TopLevelWindowInfoType const>, 18> const cWindowStates = { {
    { "DEFAULT", DEFAULT },
    { "IS_DESKTOP", IS_DESKTOP },
    { "IS_TASKBAR", IS_TASKBAR },
    { "IS_DIALOG", IS_DIALOG },
    { "IS_TRANSPARENT", IS_TRANSPARENT },
    { "HAS_ALPHA_CHANNEL", HAS_ALPHA_CHANNEL },
    { "HAS_COLOR_KEY", HAS_COLOR_KEY },
    { "IS_APPLICATION_WINDOW", IS_APPLICATION_WINDOW },
    { "IS_OWN_PROCESS_WINDOW", IS_OWN_PROCESS_WINDOW },
    { "IS_TOP_MOST", IS_TOP_MOST },
    { "IS_MINIMZED", IS_MINIMZED },
    { "IS_MAXIMIZED", IS_MAXIMIZED },
    { "IS_ENTER_MOVING", IS_ENTER_MOVING },
    { "IS_LEAVE_MOVING", IS_LEAVE_MOVING },
    { "IS_ENTER_SIZING", IS_ENTER_SIZING },
    { "IS_LEAVE_SIZING", IS_LEAVE_SIZING },
    { "IS_SHADOWED", IS_SHADOWED },
    { "IS_FAKE_WINDOW", IS_FAKE_WINDOW },
} };

} // namespace

void WindowProperties::reflectionSetup(sl::TypeInfo* type)
{
    SL_PROPERTY(type, WindowProperties, m_windowRegion);
    SL_PROPERTY(type, WindowProperties, m_position);
    SL_PROPERTY(type, WindowProperties, m_showState);
    SL_PROPERTY(type, WindowProperties, m_colorFilter);
    SL_PROPERTY(type, WindowProperties, m_fillColor);
    SL_PROPERTY(type, WindowProperties, mWindowTitle);
    SL_PROPERTY(type, WindowProperties, mZLevel);
    SL_PROPERTY(type, WindowProperties, mWindowId);
    SL_PROPERTY(type, WindowProperties, mWindowState);
    for (auto const& [name, value] : cWindowStates)
        sl::reflection::addStaticProperty(type, name, &value);
}

WindowProperties::WindowProperties() = default;

WindowProperties::WindowProperties(hx::Region const& region, unsigned int fillColor,
    applicationsharing::ColorFilterUrpAdapter const& filter, TopLevelWindowInfoType state, std::string const& title,
    SHOW_STATE show, int zLevel)
    : m_showState(show)
    , m_colorFilter(filter.filter())
    , m_fillColor(fillColor)
    , mWindowTitle(title)
    , mZLevel(zLevel)
    , mWindowId(static_cast<unsigned int>(gInstance.fetch_add(1) + 1))
    , mWindowState(state)
{
    m_windowRegion.CopyFrom(region);
    hx::Rect const box = m_windowRegion.GetRgnBox();
    m_position = hx::Point { box.left, box.top };
    m_windowRegion.OffsetRgn(hx::Point { -box.left, -box.top });
}

WindowProperties::~WindowProperties() = default;

} // namespace service
