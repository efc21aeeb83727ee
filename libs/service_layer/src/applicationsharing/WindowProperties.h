// service::WindowProperties: the property record of one shared window (shape, position, show
// state, colour filter, fill colour, title, stacking level, identity and window-state flags), the
// replicated property "m_properties" of every window node, of wire type "WindowProperties". It
// also keeps the node's content reference, which never travels with it.
//
// No lock of its own: the node that holds it guards every field with its own lock. Window ids are
// drawn from one process-wide atomic counter, so records built on any thread get distinct ids.
#pragma once

#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/LocalWindowNodeInterface.h"
#include "applicationsharing/WindowContentRMI.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "presentation/IProperty.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace service {

// Window-type and state flags; each but DEFAULT one bit, combined by bitwise or. The viewer stores
// and relays them and never branches on them.
enum TopLevelWindowInfoType : int32_t {
    DEFAULT = 0x0,
    IS_DESKTOP = 0x4,
    IS_TASKBAR = 0x8,
    IS_DIALOG = 0x10,
    IS_TRANSPARENT = 0x20,
    HAS_ALPHA_CHANNEL = 0x40,
    HAS_COLOR_KEY = 0x80,
    IS_APPLICATION_WINDOW = 0x100,
    IS_OWN_PROCESS_WINDOW = 0x200,
    IS_TOP_MOST = 0x400,
    IS_MINIMZED = 0x800,
    IS_MAXIMIZED = 0x1000,
    IS_ENTER_MOVING = 0x2000,
    IS_LEAVE_MOVING = 0x4000,
    IS_ENTER_SIZING = 0x8000,
    IS_LEAVE_SIZING = 0x10000,
    IS_SHADOWED = 0x20000,
    IS_FAKE_WINDOW = 0x40000,
};

class WindowProperties : public sl::IProperty {
    SL_VALUE_REFLECTION(WindowProperties, sl::IProperty)

public:
    // The record a read fills: every field zero or empty, no content, and no id drawn.
    WindowProperties();
    // A complete record with the next window id. The position becomes the top-left corner of the
    // region's bounding box and the region is moved to start there at (0, 0); of the filter only
    // its values are taken.
    WindowProperties(hx::Region const& region, unsigned int fillColor,
        applicationsharing::ColorFilterUrpAdapter const& filter, TopLevelWindowInfoType state, std::string const& title,
        SHOW_STATE show, int zLevel);
    ~WindowProperties() override;

    // Reflected, in this order; the region is relative to the position.
    hx::Region m_windowRegion;
    hx::Point m_position;
    SHOW_STATE m_showState = NOT_INITIALIZED;
    applicationsharing::ColorFilterUrpAdapter m_colorFilter;
    // Blue in the low byte; fills the shape when the content is not drawn.
    unsigned int m_fillColor = 0;
    std::string mWindowTitle;
    // Siblings are kept in ascending z-level.
    int mZLevel = 0;
    unsigned int mWindowId = 0;
    TopLevelWindowInfoType mWindowState = DEFAULT;

    // Not reflected: the node's content, empty until it gets one.
    SmartPtr<WindowContentRMI> mWindowContent;

    static std::atomic<int32_t> gInstance;
};

} // namespace service
