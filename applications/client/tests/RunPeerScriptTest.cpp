// scripts/run-peer.sh's supporter side as run.sh and supporter.sh start it for a person without a
// runtime folder of the login (after su, in a container): the test peer, reached through the local
// stand-in's gateway, gets its runtime folder below the run folder, so that removing that folder,
// as `run.sh --stop` does, leaves nothing of the run in /tmp.
#include "hx_test/DevServer.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The test user of the desktop tests.
constexpr char const* cTestUser = "nobody";

// The entries of /tmp that belong to `uid`.
std::set<std::string> ownedInTmp(uid_t uid)
{
    std::set<std::string> owned;
    for (auto const& entry : fs::directory_iterator("/tmp")) {
        struct stat status { };
        if (::lstat(entry.path().c_str(), &status) == 0 && status.st_uid == uid)
            owned.insert(entry.path().string());
    }
    return owned;
}

// Copies `from` into the folder as the test user's own file; its new path.
std::string lend(fs::path const& from, fs::path const& folder, passwd const& user)
{
    fs::path const to = folder / from.filename();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    EXPECT_EQ(::chown(to.c_str(), user.pw_uid, user.pw_gid), 0) << to;
    return to.string();
}

TEST(RunPeerScript, ThePeersRuntimeFolderLiesBelowTheRunFolder)
{
    ASSERT_EQ(::geteuid(), 0u) << "the test runs the scripts as the test user through setpriv";
    passwd const* found = ::getpwnam(cTestUser);
    ASSERT_NE(found, nullptr);
    passwd const user = *found;
    hx::test::DevServer standIn;
    ASSERT_TRUE(standIn.started()) << standIn.startOutput();

    // The run folder as run.sh makes it: the person's own, the stand-in's settings in it, with the
    // gateway's key and known hosts the person may read.
    hx::test::TempDir top { "/tmp" };
    fs::path const run = top.path() / "run";
    fs::create_directories(run / "stand-in");
    std::string env;
    for (auto [name, value] : standIn.settings) {
        if (name == "DEVSERVER_SSH_KEY" || name == "DEVSERVER_KNOWN_HOSTS")
            value = lend(value, run / "stand-in", user);
        env += name + "=" + value + "\n";
    }
    hx::test::writeFile(run / "stand-in" / "devserver.env", env);
    for (fs::path const& path : { run, run / "stand-in", run / "stand-in" / "devserver.env" })
        ASSERT_EQ(::chown(path.c_str(), user.pw_uid, user.pw_gid), 0) << path;
    fs::permissions(top.path(), fs::perms(0755));

    std::set<std::string> const before = ownedInTmp(user.pw_uid);
    char const* const script = R"script(set -euo pipefail
cd "$1"
source scripts/run-peer.sh
peer_start "$2" "$3"
tr '\0' '\n' <"/proc/$PEER_PID/environ" | grep '^XDG_RUNTIME_DIR=' || echo "XDG_RUNTIME_DIR unset"
peer_stop
)script";
    hx::test::ToolResult const ran
        = hx::test::runTool({ "setpriv", "--reuid=" + std::string(cTestUser), "--regid=nogroup", "--clear-groups",
                                "env", "-u", "XDG_RUNTIME_DIR", "bash", "-c", script, "run-peer", HX_SOURCE_TOP,
                                run.string(), HX_PROGRAM_DIR "testpeer" },
            { .errorsToOut = true });
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("XDG_RUNTIME_DIR=" + (run / "supporter" / "runtime").string() + "\n"), std::string::npos)
        << ran.out;

    // What --stop does: the run folder goes, and with it everything the peer made.
    fs::remove_all(run);
    std::set<std::string> const after = ownedInTmp(user.pw_uid);
    std::set<std::string> added;
    for (std::string const& entry : after)
        if (!before.count(entry))
            added.insert(entry);
    EXPECT_TRUE(added.empty()) << "left in /tmp: " << ::testing::PrintToString(added);
}

} // namespace
