// The machine's settings as root's service keeps them, for the stages on the test user's desktop:
// a machine folder and a runtime folder of the test's own, open to everybody as an installation
// leaves them, and the program itself started as the service over them (tvx_client
// --startPrivilege 0, as root, waited for by its socket). A stage started with environment()
// reads the machine's files and writes them only through the service. The files are read and
// written as root with crudini; the configurator runs as root over the same folders.
#pragma once

#include "hx_test/CreationWatch.h"
#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <string>
#include <vector>

namespace client::test {

// The test user, nobody, is the console's user unless a test says otherwise.
inline uid_t testUserId()
{
    passwd const* const entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

class RootServiceMachine {
public:
    RootServiceMachine()
    {
        namespace fs = std::filesystem;
        fs::perms const open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec;
        for (fs::path const& folder :
            { mTemp.path(), machine(), machine() / "Tavolux", runtime(), runtime() / "Tavolux", logs() }) {
            fs::create_directories(folder);
            fs::permissions(folder, open);
        }
    }
    RootServiceMachine(RootServiceMachine const&) = delete;
    RootServiceMachine& operator=(RootServiceMachine const&) = delete;
    ~RootServiceMachine() { stop(); }

    std::filesystem::path folder() const { return mTemp.path(); }
    std::filesystem::path machine() const { return mTemp.path() / "machine"; }
    std::filesystem::path runtime() const { return mTemp.path() / "run"; }
    std::filesystem::path logs() const { return mTemp.path() / "root-logs"; }
    std::filesystem::path allUsersFile() const { return machine() / "Tavolux" / "vorna.ini"; }
    std::filesystem::path secretsFile() const { return machine() / "Tavolux" / "vorna-secrets.ini"; }
    // The remote host's own file, named by the service's program.
    std::filesystem::path remoteHostFile() const { return machine() / "Tavolux" / "tavolux client.ini"; }
    // What a stage needs in its environment to find the machine's files and the service.
    std::vector<std::string> environment() const
    {
        return { "HX_RUNTIME_DIR=" + runtime().string(), "HX_SHARED_DATA_DIR=" + machine().string() };
    }

    static void set(std::filesystem::path const& file, char const* section, char const* key, std::string const& value)
    {
        ASSERT_EQ(hx::test::runTool({ "crudini", "--set", file.string(), section, key, value }).status, 0) << key;
    }
    // A value as root reads it from the file; "(none)" when it has none.
    static std::string get(std::filesystem::path const& file, char const* section, char const* key)
    {
        hx::test::ToolResult const read = hx::test::runTool({ "crudini", "--get", file.string(), section, key });
        return read.status == 0 ? read.out : "(none)";
    }
    // "<owner uid> <octal mode>\n" of the file.
    static std::string ownerAndMode(std::filesystem::path const& file)
    {
        return hx::test::runTool({ "stat", "-c", "%u %a", file.string() }).out;
    }
    // Every root-owned file of the machine's folder with its bytes, mode and owner.
    std::string machineFiles() const
    {
        std::string all;
        for (std::filesystem::path const& file : { allUsersFile(), secretsFile(), remoteHostFile() })
            all += file.filename().string() + ": "
                + (std::filesystem::exists(file) ? ownerAndMode(file) + hx::test::readFile(file)
                                                 : std::string("absent\n"));
        return all;
    }
    // Everything the service and the configurator logged.
    std::string rootLogs() const
    {
        std::string all;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(logs()))
            if (entry.is_regular_file())
                all += hx::test::readFile(entry.path());
        return all;
    }

    // The configurator as root over the machine's folders, these options after its start mode,
    // `input` on its standard input.
    hx::test::ToolResult configure(std::vector<std::string> const& options, std::string const& input = "") const
    {
        // Root's own person folders are the test's too.
        std::vector<std::string> command { "env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM",
            "XDG_CONFIG_HOME=" + (mTemp.path() / "root-config").string(),
            "XDG_DATA_HOME=" + (mTemp.path() / "root-data").string() };
        for (std::string const& setting : environment())
            command.push_back(setting);
        for (std::string const& word :
            { std::string(HX_CLIENT_PROGRAM), std::string("--StartMode"), std::string("AsRemoteHostConfigurator") })
            command.push_back(word);
        command.insert(command.end(), options.begin(), options.end());
        for (std::string const& word : { std::string("--enableLog"), std::string("2"), std::string("32"),
                 std::string("--sessionLogPath"), (logs() / "configurator").string() })
            command.push_back(word);
        return hx::test::runTool(
            command, { .input = input, .errorsToOut = true, .deadline = std::chrono::seconds(120) });
    }

    // The service with `console` as the console's user where logind does not run.
    void start(uid_t console = testUserId())
    {
        hx::test::CreationWatch socket(runtime() / "Tavolux", "service.sock", mTemp.path() / "socket-events");
        ASSERT_TRUE(socket.watching()) << socket.said();
        std::vector<std::string> command { "sh", "-c", "exec \"$@\" >\"$0\" 2>&1",
            (mTemp.path() / "root-service.out").string(), "env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM" };
        for (std::string const& setting : environment())
            command.push_back(setting);
        for (std::string const& word : { "HX_CONSOLE_UID=" + std::to_string(console), std::string(HX_CLIENT_PROGRAM),
                 std::string("--startPrivilege"), std::string("0"), std::string("--enableLog"), std::string("2"),
                 std::string("32"), std::string("--sessionLogPath"), (logs() / "service").string() })
            command.push_back(word);
        mService = std::make_unique<hx::test::Peer>(command);
        ASSERT_TRUE(mService->started());
        ASSERT_TRUE(socket.made(60000)) << "the root service made no socket: "
                                        << hx::test::readFile(mTemp.path() / "root-service.out");
    }
    // Ends the service by SIGTERM, which takes its socket along; a failure when it does not end.
    void stop()
    {
        if (mService != nullptr && !(::kill(mService->pid(), SIGTERM) == 0 && mService->exited(30000)))
            ADD_FAILURE() << "the root service did not end by SIGTERM";
        mService.reset();
    }

private:
    hx::test::TempDir mTemp { "/tmp" };
    std::unique_ptr<hx::test::Peer> mService;
};

} // namespace client::test
