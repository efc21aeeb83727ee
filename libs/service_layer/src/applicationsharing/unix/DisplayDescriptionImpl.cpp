#include "applicationsharing/unix/DisplayDescriptionImpl.h"

#include "FullLog.h"
#include "threading/ThreadCheck.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <ostream>

namespace service {

namespace {

QGuiApplication* guiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

hx::Rect rectOf(QRect const& geometry)
{
    return { geometry.x(), geometry.y(), geometry.x() + geometry.width(), geometry.y() + geometry.height() };
}

bool sameDisplay(hx::Rect const& a, hx::Rect const& b)
{
    return (a.IsEmpty() && b.IsEmpty()) || a == b;
}

// The screens, the primary one first; one empty rectangle when there is nothing to read.
std::vector<hx::Rect> readDisplays()
{
    QGuiApplication* const application = guiApplication();
    QScreen* const primary = application ? QGuiApplication::primaryScreen() : nullptr;
    if (!primary) {
        HX_LOG(LogError) << "No display list: " << (application ? "no screen" : "no Qt GUI application");
        return { hx::Rect() };
    }
    std::vector<hx::Rect> displays { rectOf(primary->geometry()) };
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            displays.push_back(rectOf(screen->geometry()));
    return displays;
}

} // namespace

DisplayDescriptionImpl::DisplayDescriptionImpl()
    : mOwner(pthread_self())
{
    QGuiApplication* const application = guiApplication();
    if (application) {
        HX_CHECK_THREAD(application->thread() == QThread::currentThread(), mOwner, "DisplayDescriptionImpl");
        mScreenNotices = std::make_unique<QObject>();
        QObject* const notices = mScreenNotices.get();
        auto const follow = [this, notices](QScreen* screen) {
            QObject::connect(screen, &QScreen::geometryChanged, notices, [this] { UpdateMonitors(); });
        };
        for (QScreen* screen : QGuiApplication::screens())
            follow(screen);
        QObject::connect(application, &QGuiApplication::screenAdded, notices, [this, follow](QScreen* screen) {
            follow(screen);
            UpdateMonitors();
        });
        QObject::connect(application, &QGuiApplication::screenRemoved, notices, [this] { UpdateMonitors(); });
        QObject::connect(application, &QGuiApplication::primaryScreenChanged, notices, [this] { UpdateMonitors(); });
    }
    // The list starts empty, so the first read is always taken (and fires before anyone listens).
    UpdateMonitors();
}

DisplayDescriptionImpl::~DisplayDescriptionImpl()
{
    HX_CHECK_THREAD(!mScreenNotices || pthread_equal(mOwner, pthread_self()), mOwner, "~DisplayDescriptionImpl");
}

void DisplayDescriptionImpl::UpdateMonitors()
{
    std::lock_guard lock(*this);
    setDisplays(readDisplays());
}

void DisplayDescriptionImpl::setDisplays(std::vector<hx::Rect> const& displays)
{
    std::lock_guard lock(*this);
    if (std::equal(displays.begin(), displays.end(), mDisplays.begin(), mDisplays.end(), sameDisplay))
        return;
    mDisplays = displays;
    mMonitorSettingsChangedEvent();
}

void DisplayDescriptionImpl::GetVirtualDisplayRgn(hx::Region& rgn) const
{
    std::lock_guard lock(*this);
    rgn.Clear();
    for (auto display = mDisplays.rbegin(); display != mDisplays.rend(); ++display)
        rgn.AddRect(*display);
}

hx::Rect DisplayDescriptionImpl::GetVirtualMonitor() const
{
    std::lock_guard lock(*this);
    if (mDisplays.empty())
        return {};
    hx::Rect box = mDisplays.front();
    for (hx::Rect const& display : mDisplays) {
        box.left = std::min(box.left, display.left);
        box.top = std::min(box.top, display.top);
        box.right = std::max(box.right, display.right);
        box.bottom = std::max(box.bottom, display.bottom);
    }
    return box;
}

std::ostream& operator<<(std::ostream& out, DisplayDescriptionImpl const& impl)
{
    std::lock_guard lock(impl);
    out << "Display Description: [";
    for (hx::Rect const& display : impl.mDisplays)
        out << display << ",";
    return out << "]";
}

} // namespace service
