// The whole state of a shared desktop as text, one line per window with every field: the test peer
// answers it to "desktop-dump" and the relaying tests write it from their own copies, so the two
// compare line by line. Header only, over any window manager and node of the relaying layers; the
// includers link the service layer.
#pragma once

#include "graphic/Region.h"
#include "threading/ReaderWriterLockable.h"
#include "transport/Url.h"

#include <ostream>
#include <sstream>
#include <string>

namespace hx::test {

inline void dumpRegion(std::ostream& out, hx::Region const& region)
{
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    for (hx::Rect const& r : rects)
        out << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}

template <class Node> void dumpWindow(std::ostream& out, Node const& node, int depth)
{
    hx::threading::ScopedReadLock lock(&node);
    auto const& p = node.m_properties;
    out << std::string(size_t(depth), '.') << "window " << p.mWindowId << " z " << p.mZLevel << " at " << p.m_position.x
        << "," << p.m_position.y << " show " << int(p.m_showState) << " fill " << p.m_fillColor << " state "
        << int(p.mWindowState) << " alpha " << p.m_colorFilter.alphaOffset << " content " << bool(p.mWindowContent)
        << " title " << sl::escapeString(p.mWindowTitle) << " region";
    dumpRegion(out, p.m_windowRegion);
    out << "\n";
    for (auto const& child : node.children())
        dumpWindow(out, *child, depth + 1);
}

template <class Manager> std::string desktopDump(Manager const& manager)
{
    std::ostringstream out;
    hx::threading::ScopedReadLock lock(&manager);
    out << "lock " << manager.outputLocked() << "\nmonitors";
    for (hx::Rect const& r : manager.getMonitorList())
        out << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    out << "\nview";
    dumpRegion(out, manager.getViewRegion());
    out << "\nactive " << manager.activeDesktop() << "\n";
    for (auto const& [name, desktop] : manager.desktops()) {
        out << "desktop " << name << " auto " << desktop.mAutoBackground << " colour " << desktop.mBackgroundColor
            << "\n";
        dumpWindow(out, *desktop.mRootWindow, 0);
    }
    return out.str();
}

} // namespace hx::test
