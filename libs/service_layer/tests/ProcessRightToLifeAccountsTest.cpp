// The single-instance observer across accounts: root's processes are this test (run as root),
// other accounts' processes are this binary started again through setpriv as uid 65534 (nobody)
// or 65533 to run RightToLifeAccount.DISABLED_Child. Skipped when not root.
#include "RightToLifeFixture.h"

#include "hx_test/Eventually.h"
#include "hx_test/MustRun.h"
#include "hx_test/Processes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using rtl_test::RightToLife;
using service::ProcessRightToLifeObserver;
using namespace tavolux;

namespace {

namespace fs = std::filesystem;

uid_t const cNobody = 65534;
// A second account besides nobody; an id without a name serves as well.
uid_t const cOtherAccount = 65533;
// Bounds for waits that only end a test that fails anyway.
int const cAccountWaitMs = 60000;

std::string childSetting(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

std::string privilegesText(ProcessRightToLifeObserver::PrivilegeSet const& privileges)
{
    std::string text;
    // Appended apart: GCC 12 at -O3 reports a false overlap (-Wrestrict) in "," + number.
    for (PrivilegeOfProcess privilege : privileges) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(int(privilege));
    }
    return text;
}

// The value of the child's line "key value"; "(none)" without such a line.
std::string childFinding(std::string const& out, std::string const& key)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + " ", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return "(none)";
}

char const* takenOrRefused(bool taken)
{
    return taken ? "taken" : "refused";
}

bool releasedByTheTest(fs::path const& runtime)
{
    return hx::test::eventually([&] { return fs::exists(runtime / "release"); }, cAccountWaitMs);
}

// Every way another account could take, make or replace root's lock file, each reported; then a
// read lock, which it may take on a file it may read, held until the test releases it.
void squatOnRootsLockFile(fs::path const& target, fs::path const& runtime)
{
    int const reader = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    std::cout << "write-lock " << takenOrRefused(::fcntl(reader, F_OFD_SETLK, &lock) == 0) << "\n";
    int const writer = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    std::cout << "open-for-writing " << takenOrRefused(writer >= 0) << "\n";
    fs::path const planted = target.parent_path() / "planted";
    int const made = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::cout << "create " << takenOrRefused(made >= 0) << "\n";
    std::cout << "link " << takenOrRefused(::symlink(runtime.c_str(), (target.string() + ".new").c_str()) == 0) << "\n";
    std::cout << "remove " << takenOrRefused(::unlink(target.c_str()) == 0) << "\n";
    lock.l_type = F_RDLCK;
    std::cout << "read-lock " << takenOrRefused(::fcntl(reader, F_OFD_SETLK, &lock) == 0) << std::endl;
    hx::test::writeFile(runtime / "ready", "");
    releasedByTheTest(runtime);
    for (int fd : { reader, writer, made }) {
        if (fd >= 0)
            ::close(fd);
    }
}

// This binary started again as another account to run RightToLifeAccount.DISABLED_Child in the
// given runtime folder, with the settings ("NAME=value") that tell it what to do.
class AccountProcess {
public:
    AccountProcess(uid_t account, fs::path runtime, std::vector<std::string> const& settings)
        : mRuntime(std::move(runtime))
    {
        std::string const id = std::to_string(account);
        std::vector<std::string> environment { "XDG_RUNTIME_DIR=" + mRuntime.string() };
        environment.insert(environment.end(), settings.begin(), settings.end());
        std::vector<std::string> command { "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups" };
        for (std::string const& word : hx::test::disabledTestCommand("RightToLifeAccount", "Child", environment))
            command.push_back(word);
        mRun = std::async(std::launch::async, [command] { return hx::test::runTool(command); });
    }
    ~AccountProcess()
    {
        if (mRun.valid())
            finish();
    }
    AccountProcess(AccountProcess const&) = delete;
    AccountProcess& operator=(AccountProcess const&) = delete;

    // Whether it holds what it was told to hold; false when it ended first.
    bool ready()
    {
        hx::test::eventually(
            [&] {
                return fs::exists(mRuntime / "ready")
                    || mRun.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            },
            cAccountWaitMs);
        return fs::exists(mRuntime / "ready");
    }
    // Lets it end; what it wrote.
    hx::test::ToolResult finish()
    {
        hx::test::writeFile(mRuntime / "release", "");
        return mRun.get();
    }

private:
    fs::path mRuntime;
    std::future<hx::test::ToolResult> mRun;
};

std::vector<std::string> stepOf(std::string const& step, PrivilegeOfProcess privilege)
{
    return { "HX_RTL_STEP=" + step, "HX_RTL_PRIVILEGE=" + std::to_string(int(privilege)) };
}

class RightToLifeAcrossAccounts : public RightToLife {
protected:
    void SetUp() override
    {
        HX_CASE_NEEDS(::geteuid() == 0, "needs root to start processes as other accounts");
        // The other accounts reach root's folder as they reach /run, and their own folders.
        ASSERT_EQ(::chmod(mRun.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(mAccounts.path().c_str(), 0755), 0);
        std::string const self = fs::read_symlink("/proc/self/exe");
        std::string const id = std::to_string(cNobody);
        HX_CASE_NEEDS(
            hx::test::runTool({ "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "test", "-x", self })
                    .status
                == 0,
            "uid " + id + " cannot run the test binary " + self);
    }

    // A fresh folder of that account with the given permissions.
    fs::path folderOf(uid_t account, mode_t mode = 0700)
    {
        fs::path const folder = mAccounts.path() / std::to_string(mFolders++);
        fs::create_directory(folder);
        EXPECT_EQ(::chown(folder.c_str(), account, account), 0);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        return folder;
    }

    // Another account's process that takes its lock and ends at once.
    hx::test::ToolResult enforceAs(uid_t account, PrivilegeOfProcess privilege)
    {
        return AccountProcess(account, folderOf(account), stepOf("enforce", privilege)).finish();
    }

    hx::test::TempDir mAccounts { "/tmp" };
    int mFolders = 0;
};

} // namespace

// What another account's process does, told by its environment: HX_RTL_STEP "enforce" (take its
// lock with privilege HX_RTL_PRIVILEGE, report, end), "watch" (then wait for the callback), "hold"
// (then hold it until the test releases it) or "squat" (on root's lock file HX_RTL_TARGET). It
// writes "ready" into its runtime folder once it holds what it holds.
TEST(RightToLifeAccount, DISABLED_Child)
{
    std::string const step = childSetting("HX_RTL_STEP");
    fs::path const runtime = childSetting("XDG_RUNTIME_DIR");
    if (step == "squat") {
        squatOnRootsLockFile(childSetting("HX_RTL_TARGET"), runtime);
        return;
    }
    auto const privilege = PrivilegeOfProcess(std::stoi(childSetting("HX_RTL_PRIVILEGE")));
    hx::test::Worker owner { "account" };
    std::unique_ptr<ProcessRightToLifeObserver> observer;
    std::atomic<int> lost { 0 };
    hx::ErrorID result = hx::NoError;
    hx::test::runOn(owner, [&] {
        observer = std::make_unique<ProcessRightToLifeObserver>(rtl_test::cSession, rtl_test::cName, privilege);
        result = observer->tryEnforceMyRightToLife([&] { ++lost; });
    });
    std::cout << "enforce " << int(result) << "\nunusable " << observer->lockUnusable() << "\nrunning "
              << privilegesText(ProcessRightToLifeObserver::runningInstances(0, rtl_test::cName)) << std::endl;
    if (step == "watch" || step == "hold")
        hx::test::writeFile(runtime / "ready", "");
    if (step == "watch")
        std::cout << "watch " << (hx::test::eventually([&] { return lost > 0; }, cAccountWaitMs) ? "lost" : "kept")
                  << std::endl;
    if (step == "hold")
        releasedByTheTest(runtime);
    hx::test::runOn(owner, [&] { observer.reset(); });
    hx::time::LayerTimer::releaseSingleton();
}

TEST_F(RightToLifeAcrossAccounts, AUsersProcessSeesRootsInstancesAndGivesWayToHigherRanks)
{
    struct Case {
        PrivilegeOfProcess root;
        PrivilegeOfProcess user;
        hx::ErrorID expected;
    };
    Case const cases[] = {
        { SHUTDOWN_ALL_INSTANCES, STARTED_BY_USER_AS_INTERACTIVE, hx::hx_AccountRestriction },
        { SHUTDOWN_ALL_INSTANCES, STARTED_BY_SERVICE_AS_INTERACTIVE, hx::hx_AccountRestriction },
        { STARTED_BY_SERVICE_AS_NON_INTERACTIVE, STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, hx::hx_AccountRestriction },
        // The service outranks nobody, and a lower rank of root's disturbs no higher one.
        { STARTED_AS_SERVICE, STARTED_BY_USER_AS_INTERACTIVE, hx::NoError },
        { STARTED_BY_USER_AS_INTERACTIVE, STARTED_BY_SERVICE_AS_INTERACTIVE, hx::NoError },
        // One instance of a kind, whatever its account.
        { STARTED_BY_USER_AS_INTERACTIVE, STARTED_BY_USER_AS_INTERACTIVE, hx::hx_ApplicationAlreadyRunning },
    };
    for (Case const& c : cases) {
        ProcessRightToLifeObserver& root = make(c.root);
        ASSERT_EQ(enforce(root), hx::NoError);
        hx::test::ToolResult const user = enforceAs(cNobody, c.user);
        std::string const what = "root " + std::to_string(int(c.root)) + ", user " + std::to_string(int(c.user));
        EXPECT_EQ(childFinding(user.out, "enforce"), std::to_string(int(c.expected))) << what << "\n" << user.out;
        EXPECT_NE(childFinding(user.out, "running").find(std::to_string(int(c.root))), std::string::npos) << what;
        end(root);
    }
}

TEST_F(RightToLifeAcrossAccounts, AUsersWatchEndsWhenRootStartsAHigherRank)
{
    AccountProcess user(cNobody, folderOf(cNobody), stepOf("watch", STARTED_BY_USER_AS_INTERACTIVE));
    ASSERT_TRUE(user.ready());
    ASSERT_EQ(enforce(make(SHUTDOWN_ALL_INSTANCES)), hx::NoError);
    hx::test::ToolResult const seen = user.finish();
    EXPECT_EQ(childFinding(seen.out, "enforce"), "0") << seen.out;
    EXPECT_EQ(childFinding(seen.out, "watch"), "lost") << seen.out;
}

TEST_F(RightToLifeAcrossAccounts, NoOtherAccountCanMakeHoldOrReplaceRootsLocks)
{
    // Root's installer ran once; its lock file stays behind, free.
    ProcessRightToLifeObserver& installer = make(SHUTDOWN_ALL_INSTANCES);
    ASSERT_EQ(enforce(installer), hx::NoError);
    end(installer);
    fs::path const file = lockFile(SHUTDOWN_ALL_INSTANCES);
    for (fs::path const& made : { file.parent_path(), file }) {
        struct stat status { };
        ASSERT_EQ(::lstat(made.c_str(), &status), 0) << made;
        EXPECT_EQ(status.st_uid, 0u) << made;
        EXPECT_EQ(status.st_mode & 07777, made == file ? 0644u : 0755u) << made;
    }

    AccountProcess squatter(cNobody, folderOf(cNobody), { "HX_RTL_STEP=squat", "HX_RTL_TARGET=" + file.string() });
    ASSERT_TRUE(squatter.ready());
    // Its read lock makes no other account's process give way...
    hx::test::ToolResult const before = enforceAs(cOtherAccount, STARTED_BY_USER_AS_INTERACTIVE);
    EXPECT_EQ(childFinding(before.out, "enforce"), "0") << before.out;
    EXPECT_EQ(childFinding(before.out, "running"), "5") << before.out;
    // ...and keeps no root process from starting: the file is replaced, and the other accounts see
    // the new lock.
    ASSERT_EQ(enforce(make(SHUTDOWN_ALL_INSTANCES)), hx::NoError);
    EXPECT_EQ(hx::test::modeOf(file), 0644u);
    hx::test::ToolResult const after = enforceAs(cOtherAccount, STARTED_BY_USER_AS_INTERACTIVE);
    EXPECT_EQ(childFinding(after.out, "enforce"), std::to_string(int(hx::hx_AccountRestriction))) << after.out;
    EXPECT_EQ(childFinding(after.out, "running"), "1,5") << after.out;

    hx::test::ToolResult const squat = squatter.finish();
    for (char const* way : { "write-lock", "open-for-writing", "create", "link", "remove" })
        EXPECT_EQ(childFinding(squat.out, way), "refused") << way << "\n" << squat.out;
    EXPECT_EQ(childFinding(squat.out, "read-lock"), "taken") << squat.out;
}

TEST_F(RightToLifeAcrossAccounts, PlantedFoldersFilesAndLinksInRootsPlaceAreRefusedNotUsed)
{
    {
        // No folder above root's lock folder: nothing is made, and nothing holds the lock either.
        fs::path const missing = mRun.path() / "missing";
        hx::test::ScopedEnv moved("HX_RUNTIME_DIR", missing.c_str());
        ProcessRightToLifeObserver& installer = make(SHUTDOWN_ALL_INSTANCES);
        EXPECT_EQ(enforce(installer), hx::hx_ApplicationAlreadyRunning);
        EXPECT_TRUE(installer.lockUnusable());
        end(installer);
        EXPECT_FALSE(fs::exists(missing));
    }
    fs::path const folder = service::machineLockFolder();
    fs::path const file = lockFile(SHUTDOWN_ALL_INSTANCES);
    fs::path const elsewhere = mRun.path() / "elsewhere";
    auto const plantFolder = [&](uid_t owner, mode_t mode) {
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    };
    auto const plantFile = [&](fs::path const& where, uid_t owner, mode_t mode) {
        hx::test::writeFile(where, "");
        ASSERT_EQ(::chown(where.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(where.c_str(), mode), 0);
    };
    struct Case {
        char const* what;
        std::function<void()> plant;
    };
    Case const cases[] = {
        { "a folder of another account",
            [&] {
                plantFolder(cNobody, 0755);
                plantFile(file, 0, 0644);
            } },
        { "a folder others may write",
            [&] {
                plantFolder(0, 0777);
                plantFile(file, 0, 0644);
            } },
        { "a link in place of the folder",
            [&] {
                fs::create_directory(elsewhere);
                fs::create_symlink(elsewhere, folder);
                plantFile(file, 0, 0644);
            } },
        { "a file of another account",
            [&] {
                plantFolder(0, 0755);
                plantFile(file, cNobody, 0644);
            } },
        { "a file others may write",
            [&] {
                plantFolder(0, 0755);
                plantFile(file, 0, 0666);
            } },
        { "a link in place of the file",
            [&] {
                plantFolder(0, 0755);
                plantFile(elsewhere, 0, 0600);
                fs::create_symlink(elsewhere, file);
                ASSERT_EQ(::lchown(file.c_str(), cNobody, cNobody), 0);
            } },
    };
    for (Case const& c : cases) {
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        c.plant();
        unsigned const mode = hx::test::modeOf(file);
        ProcessRightToLifeObserver& installer = make(SHUTDOWN_ALL_INSTANCES);
        EXPECT_EQ(enforce(installer), hx::hx_ApplicationAlreadyRunning) << c.what;
        // Refused, not taken by another instance: the start must not hand over to one.
        EXPECT_TRUE(installer.lockUnusable()) << c.what;
        end(installer);
        EXPECT_EQ(hx::test::modeOf(file), mode) << c.what;

        // A lock held on what lies there is no root instance to the other accounts.
        int const held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0) << c.what;
        hx::test::ToolResult const user = enforceAs(cNobody, STARTED_BY_USER_AS_INTERACTIVE);
        EXPECT_EQ(childFinding(user.out, "enforce"), "0") << c.what << "\n" << user.out;
        EXPECT_EQ(childFinding(user.out, "running"), "5") << c.what;
        ::close(held);
    }
}

TEST_F(RightToLifeAcrossAccounts, AUsersLockFolderMustBeItsOwnAndClosedToOthers)
{
    struct Case {
        char const* what;
        uid_t owner;
        mode_t mode;
        hx::ErrorID expected;
    };
    Case const cases[] = {
        { "its own, closed", cNobody, 0700, hx::NoError },
        { "its own, open to others", cNobody, 0755, hx::hx_ApplicationAlreadyRunning },
        { "root's, writable by all", 0, 0777, hx::hx_ApplicationAlreadyRunning },
        { "another account's, writable by all", cOtherAccount, 0777, hx::hx_ApplicationAlreadyRunning },
    };
    for (Case const& c : cases) {
        fs::path const runtime = folderOf(c.owner, c.mode);
        hx::test::ToolResult const user
            = AccountProcess(cNobody, runtime, stepOf("enforce", STARTED_BY_USER_AS_INTERACTIVE)).finish();
        EXPECT_EQ(childFinding(user.out, "enforce"), std::to_string(int(c.expected))) << c.what << "\n" << user.out;
        EXPECT_EQ(childFinding(user.out, "unusable"), c.expected == hx::NoError ? "0" : "1") << c.what;
        EXPECT_EQ(
            fs::exists(runtime / service::specificSessionMutexName(0, rtl_test::cName, STARTED_BY_USER_AS_INTERACTIVE)),
            c.expected == hx::NoError)
            << c.what;
    }
}

TEST_F(RightToLifeAcrossAccounts, AUsersLockIsSeenByNoOtherAccount)
{
    fs::path const nobodys = folderOf(cNobody);
    AccountProcess installer(cNobody, nobodys, stepOf("hold", SHUTDOWN_ALL_INSTANCES));
    ASSERT_TRUE(installer.ready());

    hx::test::ToolResult const other = enforceAs(cOtherAccount, STARTED_BY_USER_AS_INTERACTIVE);
    EXPECT_EQ(childFinding(other.out, "enforce"), "0") << other.out;
    EXPECT_EQ(childFinding(other.out, "running"), "5") << other.out;
    // Root's process does not give way to it either, even with that folder as its runtime folder.
    hx::test::ScopedEnv misled("XDG_RUNTIME_DIR", nobodys.c_str());
    ProcessRightToLifeObserver& root = make(STARTED_BY_SERVICE_AS_INTERACTIVE);
    EXPECT_EQ(enforce(root), hx::NoError);
    EXPECT_EQ(root.runningInstances(rtl_test::cSession),
        ProcessRightToLifeObserver::PrivilegeSet { STARTED_BY_SERVICE_AS_INTERACTIVE });

    hx::test::ToolResult const held = installer.finish();
    EXPECT_EQ(childFinding(held.out, "enforce"), "0") << held.out;
    EXPECT_EQ(childFinding(held.out, "running"), "1") << held.out;
}
