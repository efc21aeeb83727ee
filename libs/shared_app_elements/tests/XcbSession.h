// A person's session for one test: a virtual X display, and a home with its own configuration,
// data, cache and runtime folders below /tmp. `run` starts this binary again for one disabled test
// in a process of its own on that display through the xcb platform, as the test user nobody when
// the tests run as root (a test that cannot become nobody there fails), with a copy of the
// display's cookie of its own in the home (XAUTHORITY). What the child leaves for the test goes to
// its home (`HX_SHOWN_DIR`).
#pragma once

#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace app_elements::test {

class XcbSession {
public:
    explicit XcbSession(std::string const& screen = "640x160x24")
        : mDisplay(screen)
        , mBase("/tmp")
        , mHome(mBase.path() / "home")
    {
        std::filesystem::create_directories(mHome / "runtime");
    }

    std::string const& display() const { return mDisplay.name(); }
    std::filesystem::path const& home() const { return mHome; }
    // A folder of the test's own, beside the home.
    std::filesystem::path const& scratch() const { return mBase.path(); }

    // Runs suite.DISABLED_name; fails the test unless it ran and passed.
    void run(std::string const& suite, std::string const& name, std::vector<std::string> environment = {})
    {
        ASSERT_FALSE(display().empty()) << "no Xvfb";
        std::vector<std::string> command;
        // The child's own copy of the display's cookie: the test's file is out of nobody's reach.
        uid_t owner = geteuid();
        gid_t group = getegid();
        if (geteuid() == 0) {
            passwd const* user = getpwnam("nobody");
            ASSERT_NE(user, nullptr) << "the test user nobody is missing";
            for (std::filesystem::path const& folder : { mHome, mHome / "runtime" }) {
                ASSERT_EQ(chown(folder.c_str(), user->pw_uid, user->pw_gid), 0) << folder;
                ASSERT_EQ(chmod(folder.c_str(), 0700), 0) << folder;
            }
            // The base folder is root's; nobody passes through it to the home only.
            ASSERT_EQ(chmod(mBase.path().c_str(), 0711), 0);
            command = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
            owner = user->pw_uid;
            group = user->pw_gid;
        }
        std::filesystem::path const cookie = mHome / ".Xauthority";
        ASSERT_TRUE(mDisplay.copyCookie(cookie, owner, group)) << "no cookie for the child";
        std::string const home = mHome.string();
        for (std::string word :
            { "DISPLAY=" + display(), "XAUTHORITY=" + cookie.string(), std::string("QT_QPA_PLATFORM=xcb"),
                "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
                "XDG_CACHE_HOME=" + home + "/.cache", "XDG_RUNTIME_DIR=" + home + "/runtime", "HX_SHOWN_DIR=" + home })
            environment.push_back(word);
        for (std::string const& word : hx::test::disabledTestCommand(suite, name, environment))
            command.push_back(word);
        auto const run = hx::test::runTool(command, { .errorsToOut = true, .deadline = std::chrono::seconds(120) });
        ASSERT_EQ(run.status, 0) << run.out;
        ASSERT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    }

private:
    hx::test::VirtualDisplay mDisplay;
    hx::test::TempDir mBase;
    std::filesystem::path mHome;
};

} // namespace app_elements::test
