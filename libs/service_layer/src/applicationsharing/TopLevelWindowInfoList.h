// service::TopLevelWindowInfoList: the process-wide list of this computer's top-level windows, a
// singleton of the type OnlyOneWindowTLWIL (the whole display as one window) made on demand by
// GetDynamicSingleton and destroyed by Delete, which the service layer's last release calls.
// Both statics serialise on the singleton's recursive lock, so any thread may call them; the
// single-window list never changes after it is made, so its reads take no lock.
#pragma once

#include "applicationsharing/TopLevelWindowInfo.h"
#include "delegate/Signal.h"
#include "policies/Singleton.h"
#include "threading/ReaderWriterLockable.h"

#include <iosfwd>
#include <list>

namespace service {

class TopLevelWindowInfoList : public hx::threading::ReaderWriterLockable {
public:
    using WindowEvent
        = hx::delegate::signal<void(TopLevelWindowInfo::WindowChange, SmartPtr<TopLevelWindowInfo> const&)>;

    virtual ~TopLevelWindowInfoList() = default;

    virtual void GetWindowList(std::list<unsigned int>& handles) const = 0;
    virtual SmartPtr<TopLevelWindowInfo> GetWindow(unsigned int handle) const = 0;
    virtual WindowEvent& getWindowEvent() = 0;
    virtual int RefreshWindows(int, unsigned int) = 0;
    // Each window's short description and a new line, in the order of the list.
    virtual std::ostream& operator<<(std::ostream& out) const;

    // The singleton, made when there is none.
    static TopLevelWindowInfoList* GetDynamicSingleton();
    // Under the singleton lock: destroys the list GetDynamicSingleton made and forgets any list
    // registered as the singleton; nothing when none exists. A list made otherwise belongs to
    // whoever made it and is not destroyed here.
    static void Delete();

protected:
    TopLevelWindowInfoList() = default;
};

std::ostream& operator<<(std::ostream& out, TopLevelWindowInfoList const& list);

class OnlyOneWindowTLWIL : public TopLevelWindowInfoList, public hx::ISingleton<OnlyOneWindowTLWIL> {
public:
    OnlyOneWindowTLWIL();

    // Makes `handles` the one handle 1.
    void GetWindowList(std::list<unsigned int>& handles) const override;
    // The single window for handle 1, else empty.
    SmartPtr<TopLevelWindowInfo> GetWindow(unsigned int handle) const override;
    // Nothing emits it: the one window never changes.
    WindowEvent& getWindowEvent() override;
    int RefreshWindows(int, unsigned int) override { return 0; }

private:
    std::list<unsigned int> mHandles { 1 };
    SmartPtr<TopLevelWindowInfo> mWindow;
};

} // namespace service
