// The access key of one test X server (VirtualDisplay.h): without one, any local user could connect
// to a test's screen while it runs, read what it shows and type into the program under test. Each
// server gets a fresh random cookie and admits only its holders.
//
// The cookies of a process's servers stand in one authority file of the process's own, 0600 in a
// 0700 folder of its temporary folder, which XAUTHORITY names from the first cookie on: every
// client the test starts (the program under test, xdotool, viewers, readers) finds them there, and
// the process's own X connections too. The folder goes when the process ends. A process a test
// started (its binary run again on the test's display) begins its file with the entries of the
// test's, so it still reaches the displays it was given. A client running as another user gets a
// copy of one cookie of its own (copyTo).
//
// The cookie goes to xauth on its standard input, never on a command line. Used by the test's
// thread, as VirtualDisplay is.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace hx::test {

class DisplayCookie {
public:
    // The cookie of the display ":number": the server's file written, the entry added to the
    // process's authority file.
    explicit DisplayCookie(int number);
    // Removes the entry and the server's file.
    ~DisplayCookie();
    DisplayCookie(DisplayCookie const&) = delete;
    DisplayCookie& operator=(DisplayCookie const&) = delete;

    // False when the cookie or a file could not be made.
    bool valid() const { return mValid; }
    // The file the server takes with -auth.
    std::filesystem::path const& serverFile() const { return mServerFile; }
    // Writes `file` (replaced) with this display's entry alone, 0600 and owned by owner:group, for a
    // client that runs as another user; true when it did.
    bool copyTo(std::filesystem::path const& file, uid_t owner, gid_t group) const;

private:
    std::string mDisplay;
    std::string mCookie;
    std::filesystem::path mServerFile;
    bool mValid = false;
};

// The process's authority file, the value of XAUTHORITY once a display was made; made on first use.
std::filesystem::path const& displayAuthority();

} // namespace hx::test
