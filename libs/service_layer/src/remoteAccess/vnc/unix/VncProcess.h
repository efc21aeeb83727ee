// service::app_sharing::VncProcess: the VNC server child ("tvxvncserver" beside our executable),
// started through the watcher. It builds the child's command line ("-listen" address, "-rfbport"
// port, "-clip" with the rectangle when one is set, "-interactive"), makes a fresh password for
// each start and hands it to the child alone, as the first line of its standard input right after
// the start: never on the command line, which every local user can read. Commands follow on the
// same input: "stop", the clip command and the switch of the viewers' input, which the child
// ignores until told otherwise.
//
// Owned and used on one thread, like its base.
#pragma once

#include "graphic/Rect.h"
#include "threading/unix/ManagedProcessBase.h"

#include <string>

namespace service::app_sharing {

class VncProcess : public hx::threading::ManagedProcessBase, public hx::threading::ManagedServerProcess {
public:
    static constexpr size_t cPasswordLength = 8;

    VncProcess();

    std::string executablePath() const override;
    // Starts the child and writes the password to it; a child that cannot take it is ended.
    hx::ErrorID run() override;
    hx::ErrorID constructCall(hx::threading::CommandLineConstructor* commandLine) override;

    // 8 digits and lower-case letters from the system's random source.
    void generateServerPassword();
    std::string const& serverPassword() const { return mServerPassword; }
    // The child's results of these writes are not looked at: a child that is gone is seen by wait.
    void stop();
    void adjustRect(hx::Rect const& rect);
    void allowViewerInput(bool allowed);
    void setClipRect(hx::Rect const& rect) { mClipRect = rect; }

private:
    hx::Rect mClipRect;
    std::string mServerPassword;
};

} // namespace service::app_sharing
