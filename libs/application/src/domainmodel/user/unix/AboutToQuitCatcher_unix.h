// application::dm::AboutToQuitCatcher: hears the application's aboutToQuit and marks its logged-on
// user as logged off (life-sign flag 0x200000). The user owns it; the mark travels to the user's
// own thread and is dropped once the user's connections are cut, so the catcher never reaches a
// user that has gone.
//
// Made and destroyed on the user's thread; the quit signal may come on the Qt main thread.
#pragma once

#include "delegate/Signal.h"

#include <QObject>

#include <cstdint>

namespace application::dm {

class LoggedOnUser;

class AboutToQuitCatcher : public QObject {
public:
    explicit AboutToQuitCatcher(LoggedOnUser* user);

    void onAboutToQuit();

private:
    hx::delegate::signal<void(uint32_t)> mToUser;
};

} // namespace application::dm
