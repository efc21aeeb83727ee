// The local VNC server published through the real port redirection over the stand-in's gateway:
// vncsnapshot fetches the same virtual screen from the local URL and from the server URL, and the
// password shows in no log line.
#include "RedirectionOverSsh.h"

#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vnc_server_over_ssh_test {

using VncServerServiceOverSsh = hx::test::RedirectionOverSshFixture;

// The screen is captured once with xwd, and the snapshots from both URLs are compared with that
// one file, so nothing may draw on the display after the capture.
TEST_F(VncServerServiceOverSsh, TheServerUrlReachesTheSameScreen)
{
    // The server takes the first free port from a fixed start: one test at a time on this machine.
    hx::test::CrossProcessLock vncPorts { "vnc-ports" };
    hx::test::VirtualDisplay display("96x64x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // Set before the chain creates the service, because the server child finds its screen through
    // DISPLAY.
    hx::test::ScopedEnv onDisplay { "DISPLAY", display.name().c_str() };
    ASSERT_EQ(hx::test::runTool(hx::test::words("xsetroot -display " + display.name() + " -mod 5 3 -fg green -bg red"))
                  .status,
        0);
    hx::test::TempDir folder;
    std::string const screen = (folder.path() / "screen.xwd").string();
    ASSERT_EQ(hx::test::runTool({ "xwd", "-display", display.name(), "-root", "-silent", "-out", screen }).status, 0);

    // Declared outside the lambda because the log can be searched only after loggedBy has
    // returned.
    std::string password;
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        hx::test::RedirectionChain chain(gateway,
            [](service::ServiceRepository& repository) { repository.registerType<service::VncServerServiceImpl>(); });
        auto& net = chain.net;
        ASSERT_TRUE(chain.connect(gateway)) << "connect: " << ::testing::PrintToString(chain.connected.lines());
        SmartPtr<service::VncServerServiceImpl> vnc;
        // The service lives on the chain's owner thread, so it is created, read and released
        // inside net.run.
        net.run([&] { vnc = net.repository->instance<service::VncServerServiceImpl>(); });
        auto published = [&] {
            sl::Url url;
            net.run([&] { url = vnc->serverUrl(); });
            return url;
        };
        // An empty server name means that no forwarding has been published yet.
        if (!hx::test::eventually([&] { return !published().server().empty(); }, 90000)) {
            hx::ErrorID error = hx::NoError;
            net.run([&] { error = vnc->lastError(); });
            FAIL() << "nothing published, last error " << error;
        }
        sl::Url const remote = published();
        sl::Url local;
        net.run([&] { local = vnc->localUrl(); });
        password = local.passphrase();
        // Different ports show that the second fetch does not simply go to the local listener
        // again; they also keep the two snapshot files apart, as their names come from the port.
        EXPECT_NE(remote.port(), local.port());
        EXPECT_EQ(remote.passphrase(), password);

        std::string const passwordFile = (folder.path() / "password").string();
        ASSERT_EQ(hx::test::runTool({ "x11vnc", "-storepasswd", password, passwordFile }).status, 0);
        for (sl::Url const& at : { local, remote }) {
            std::string const snapshot = (folder.path() / ("at" + at.port() + ".jpg")).string();
            // The double colon makes vncsnapshot take the number as a port; after a single colon
            // it could be read as a display number.
            hx::test::ToolResult const fetched = hx::test::runTool({ "vncsnapshot", "-quality", "100", "-passwd",
                passwordFile, at.server() + "::" + at.port(), snapshot });
            ASSERT_EQ(fetched.status, 0) << at.port() << ": " << fetched.out;
            // compare prints its count of differing pixels on standard error, so that has to be
            // merged into the output that is checked for "0".
            hx::test::ToolRun how;
            how.errorsToOut = true;
            hx::test::ToolResult const compared = hx::test::runTool(
                { "compare", "-metric", "AE", "-fuzz", "25%", snapshot, "xwd:" + screen, "null:" }, how);
            EXPECT_EQ(compared.out, "0") << at.port();
        }

        // Left to the end of the scope, this reference would be dropped on the test's thread and
        // only after the shutdown.
        net.run([&] { vnc = nullptr; });
        chain.shutdown();
        EXPECT_TRUE(hx::test::eventually([&] { return !hx::test::portAccepts(local.getPortAsInt()); }, 10000));
    });
    // A failed assertion inside the lambda leaves only the lambda, so the password may still be
    // empty here; searching for an empty text would match at position 0 and blame the log.
    ASSERT_EQ(password.size(), 8u);
    EXPECT_EQ(log.find(password), std::string::npos);
}

} // namespace vnc_server_over_ssh_test
