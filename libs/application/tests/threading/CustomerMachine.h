// What the stand-in tests of the customer's model put around this process: the login-session
// probe (this process in session 3, session 5 with the screen), a virtual screen for the VNC
// server child, the program's folder, the machine's and the person's folders in fresh folders
// (this process's, and the test peers' through their environment), and the stand-in with the
// gateway's SOCKS5 forward. The folders the process had come back at the end.
#pragma once

#include "StandInFixtures.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/TestPeer.h"
#include "hx_test/VirtualDisplay.h"

#include "io/Path.h"

#include <string>

namespace application::test {

struct CustomerMachine {
    CustomerMachine()
    {
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        probe.logind = true;
        probe.display = true;
        probe.caller = "3";
        probe.active = "5";
        hx::io::Path::mCommonApplicationStorageDirectory = (machine.path() / "here").string() + "/";
        // The SFTP server's host key is kept there: not in the working folder.
        hx::io::Path::mLocalApplicationStorageDirectory = (machine.path() / "own-data").string() + "/";
    }
    ~CustomerMachine()
    {
        hx::io::Path::mApplicationDirectory = savedProgramFolder;
        hx::io::Path::mCommonApplicationStorageDirectory = savedMachineFolder;
        hx::io::Path::mLocalApplicationStorageDirectory = savedDataFolder;
    }
    CustomerMachine(CustomerMachine const&) = delete;
    CustomerMachine& operator=(CustomerMachine const&) = delete;

    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }
    // A peer whose model is bound at the stand-in; its home.
    std::string startModel(hx::test::TestPeer& peer) { return startPeerModel(peer, gateway.mPort, rpc()); }

    // The VNC server takes the first free port from a fixed start: one test at a time on this machine.
    hx::test::CrossProcessLock vncPorts { "vnc-ports" };
    hx::test::FakeSessionProbe probe;
    hx::test::ScopedSessionProbe probeScope { &probe };
    hx::test::VirtualDisplay display { "96x64x24" };
    hx::test::ScopedEnv onDisplay { "DISPLAY", display.name().c_str() };
    hx::test::TempDir folder;
    hx::test::TempDir machine;
    std::string savedProgramFolder = hx::io::Path::mApplicationDirectory;
    std::string savedMachineFolder = hx::io::Path::mCommonApplicationStorageDirectory;
    std::string savedDataFolder = hx::io::Path::mLocalApplicationStorageDirectory;
    hx::test::ScopedEnv sharedData { "HX_SHARED_DATA_DIR", (machine.path() / "shared").c_str() };
    hx::test::ScopedEnv configHome { "XDG_CONFIG_HOME", (machine.path() / "config").c_str() };
    hx::test::ScopedEnv dataHome { "XDG_DATA_HOME", (machine.path() / "data").c_str() };
    hx::test::TempDir runtime;
    hx::test::ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    hx::test::GatewaySocks gateway;
};

} // namespace application::test
