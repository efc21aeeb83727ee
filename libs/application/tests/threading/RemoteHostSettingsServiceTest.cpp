// The remote host's settings through the root service: the service runs here as root, a user's
// process is this binary run again as nobody, reaching the file only through the service's socket.
#include "RootServiceCallers.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"
#include "domainmodel/impl/private/SettingsPasswordGate.h"
#include "domainmodel/impl/private/SharedSettingsCalls.h"
#include "service/DO_Repository.h"

#include "process/IPC_ClientService.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"
#include "service/ServiceRepository.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/MustRun.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using application::dm::RemoteHostSettings;
using hx::test::eventually;
using hx::test::runOn;
namespace fs = std::filesystem;

constexpr char const* cAllow = "remotehost/allowRemoteAccess";

// QSettings builds its file's path from these two names, HostMaker/HostApp.ini below the folder
// given to setPath, so the serving process and its callers set them before they make a store.
void nameTheProduct()
{
    QCoreApplication::setOrganizationName("HostMaker");
    QCoreApplication::setApplicationName("HostApp");
}

// What one call ended with, for the test thread to read.
struct Outcome {
    // Called from answer callbacks on a worker thread while the test thread polls what(), hence
    // the lock on both sides.
    void note(std::string const& what)
    {
        std::lock_guard lock(mMutex);
        mWhat = what;
    }
    // Returns a copy made under the lock. An empty string means that no answer has come yet, which
    // is what the polling loops test for, so a noted text must not be empty.
    std::string what()
    {
        std::lock_guard lock(mMutex);
        return mWhat;
    }
    std::mutex mMutex;
    std::string mWhat;
};

// Run by the test below as nobody: reads what the service gives, writes "allowRemoteAccess" false
// with the password HX_GIVE_PASSWORD and expects HX_EXPECT_WRITE ("written" or the error's number).
TEST(RemoteHostSettingsService, DISABLED_AsAnotherUser)
{
    // GoogleTest skips a DISABLED_ test in a normal run; the serving test starts it in a process
    // of its own. As root it would say nothing about what another user may do.
    ASSERT_NE(::geteuid(), 0u);
    char const* password = std::getenv("HX_GIVE_PASSWORD");
    char const* expected = std::getenv("HX_EXPECT_WRITE");
    // Only an unset variable fails here: an empty HX_GIVE_PASSWORD is a valid input and stands for
    // "no password given".
    ASSERT_TRUE(password && expected);
    nameTheProduct();
    hx::test::Worker worker;
    std::unique_ptr<::service::ServiceRepository> repository;
    SmartPtr<RemoteHostSettings> settings;
    // Repository and settings are made on the worker, used there through runOn and released there
    // at the end, so the test thread never touches them directly.
    runOn(worker, [&] {
        repository = std::make_unique<::service::ServiceRepository>();
        repository->registerType<::service::IPC_ClientService>();
        settings = RemoteHostSettings::createWithIPC_Support(*repository);
    });
    // Fetches a value from the worker's thread: runOn returns after the task has run, so the
    // references it captures are still alive and `value` is filled. The result type has to be
    // default-constructible.
    auto onWorker = [&](auto read) {
        decltype(read()) value {};
        runOn(worker, [&] { value = read(); });
        return value;
    };
    // The values arrive from the service some time after the store is made. Until the key is
    // there, a read would give just the caller's default.
    ASSERT_TRUE(eventually([&] { return onWorker([&] { return settings->hasValue(cAllow); }); }));
    auto const seen = onWorker([&] { return settings->values(); });
    EXPECT_EQ(seen.count("remotehost/computerAccessPassword"), 0u) << "the access password is root's";
    EXPECT_EQ(seen.count(RemoteHostSettings::cSettingsPasswordKey), 0u) << "nobody reads the settings password";
    // The default is false, so true can only be the value the service holds; the serving test sets
    // it before each case.
    EXPECT_TRUE(onWorker([&] { return settings->valueAsBool(cAllow, false); }));

    Outcome write;
    Outcome other;
    runOn(worker, [&] {
        // Either callback leaves a text: "written" on success, otherwise the error's number in
        // decimal, the same form in which HX_EXPECT_WRITE comes.
        settings->setStringValue(
            cAllow, "false", [&](std::string const&) { write.note("written"); },
            [&](hx::ErrorID error) { write.note(std::to_string(int(error))); }, password);
        // Only the calls the service offers reach it.
        repository->instance<::service::IPC_ClientService>()->rpc2Service(
            ::service::middleware::Addr("RemoteHostSettings::clear"), "[]",
            [&](std::string const&) { other.note("ok"); },
            [&](hx::ErrorID error) { other.note(std::to_string(int(error))); });
    });
    // The two answers may come in either order, so both are awaited before either is compared.
    ASSERT_TRUE(eventually([&] { return !write.what().empty() && !other.what().empty(); }));
    EXPECT_EQ(write.what(), expected);
    EXPECT_EQ(other.what(), std::to_string(int(hx::sl_UnknownMethod)));
    // After a refusal there is no new value to wait for. After a write the default is true, so
    // only a stored false that has come back from the service ends the wait.
    if (write.what() == "written") {
        EXPECT_TRUE(eventually([&] { return !onWorker([&] { return settings->valueAsBool(cAllow, true); }); }))
            << "the store renews its values after its write";
    }
    // The store goes first because it was built on the repository; the services are then shut down
    // before the repository that owns them is destroyed.
    runOn(worker, [&] {
        settings = nullptr;
        repository->shutdownServices();
        repository.reset();
    });
}

// Serves the store from a thread of this root process and runs the disabled test above as nobody
// once for each case. A case is judged twice: by the caller's own expectations, seen in its exit
// status, and by the value that is in the file afterwards.
TEST(RemoteHostSettingsService, AnotherUsersWriteLandsOnlyFromTheConsoleAndWithThePasswordWhileOneIsRequested)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run the caller as another user");
    // Another user must reach it: below /tmp, not below the caller's own temporary folder.
    hx::test::TempDir temp("/tmp");
    // A user needs search permission on each folder along the path to connect to the socket, so
    // the temporary folder is opened to others.
    fs::permissions(temp.path(), fs::perms(0755));
    fs::path const machine = temp.path() / "machine";
    // Has to come before the store is made, as QSettings works out its file's path when it is
    // constructed.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine.string()));
    nameTheProduct();
    std::string const runtime = (temp.path() / "run").string();
    fs::create_directories(runtime);
    // Set before the server starts, because its socket is expected below this folder. Each caller
    // gets the same folder in its environment and so finds the same socket.
    hx::test::ScopedEnv runtimeDir("HX_RUNTIME_DIR", runtime.c_str());
    // A machine without logind: the console's user is the one HX_CONSOLE_UID names.
    hx::test::ScopedEnv consoleVariable("HX_CONSOLE_UID", nullptr);
    hx::test::FakeSessionProbe probe;
    hx::test::ScopedSessionProbe probeInUse(&probe);

    hx::test::Worker serverThread;
    std::unique_ptr<::service::ServiceRepository> repository;
    SmartPtr<RemoteHostSettings> store;
    runOn(serverThread, [&] {
        repository = std::make_unique<::service::ServiceRepository>();
        repository->registerType<::service::IPC_ServiceServer>();
        auto server = repository->instance<::service::IPC_ServiceServer>();
        ASSERT_TRUE(server->isListening());
        // This store works without the service, in contrast to the callers' stores, and the
        // password gate is built on the same store whose calls are served.
        store = RemoteHostSettings::createWithoutIPC_Support();
        application::dm::RemoteHostSettingsCalls::serve(
            *server, store, std::make_shared<application::dm::SettingsPasswordGate>(store));
    });
    fs::path const file = machine / "HostMaker" / "HostApp.ini";
    // Connecting to a Unix socket takes search permission on its folder and write permission on
    // the socket itself. These modes admit every local user, so who may write is decided for each
    // call, as the cases below show.
    EXPECT_EQ(hx::test::modeOf(runtime + "/HostMaker"), 0755u);
    EXPECT_EQ(hx::test::modeOf(runtime + "/HostMaker/service.sock"), 0666u);

    // `outcome` goes to the caller as HX_EXPECT_WRITE, and `stored` is what the file must hold
    // afterwards. As each case starts from true and the caller tries to write false, a refused
    // write shows as "true" and an accepted one as "false".
    struct Case {
        char const* what;
        char const* consoleUid; // nullptr: nobody is at the console
        bool requested;
        char const* given;
        std::string outcome;
        char const* stored;
    };
    // The caller runs as nobody, whose uid is 65534, so the cases with "4242" put somebody else at
    // the console. Example: with "65534", a requested password and "s3cre", one character short,
    // the user is the right one but the password is not, so the answer is this number and the file
    // keeps "true".
    std::string const denied = std::to_string(int(hx::hx_AccessDenied));
    Case const cases[] = {
        { "no password requested", "65534", false, "", "written", "false" },
        { "the right password", "65534", true, "s3cret", "written", "false" },
        { "a wrong password", "65534", true, "s3cre", denied, "true" },
        { "no password given", "65534", true, "", denied, "true" },
        { "not the console's user, no password requested", "4242", false, "", denied, "true" },
        { "not the console's user, the right password", "4242", true, "s3cret", denied, "true" },
        { "nobody at the console", nullptr, false, "", denied, "true" },
    };
    // Each round sets the console's user and all four values anew, so no case depends on what the
    // one before it wrote.
    for (Case const& c : cases) {
        runOn(serverThread, [&] {
            if (c.consoleUid)
                setenv("HX_CONSOLE_UID", c.consoleUid, 1);
            else
                unsetenv("HX_CONSOLE_UID");
            store->setValue(cAllow, true);
            store->setValue("remotehost/settingsPasswordRequested", c.requested);
            // Given in plain text here; the checks after the loop look at the form in which it
            // reached the disk.
            store->setValue(RemoteHostSettings::cSettingsPasswordKey, QString("s3cret"));
            store->setValue("remotehost/computerAccessPassword", QString("access"));
        });
        // Changing the user and group ids alone would leave root's supplementary groups in place,
        // so these are cleared too.
        std::vector<std::string> command = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
        for (auto const& word : hx::test::disabledTestCommand("RemoteHostSettingsService", "AsAnotherUser",
                 { "HX_RUNTIME_DIR=" + runtime, "HX_GIVE_PASSWORD=" + std::string(c.given),
                     "HX_EXPECT_WRITE=" + c.outcome }))
            command.push_back(word);
        hx::test::ToolRun how;
        how.errorsToOut = true;
        how.deadline = std::chrono::milliseconds(60000);
        auto const result = hx::test::runTool(command, how);
        // A failed expectation in the caller's process makes its exit status nonzero; its output
        // is added here because the details are only there.
        EXPECT_EQ(result.status, 0) << c.what << "\n" << result.out;
        // GoogleTest also exits with 0 when its filter matches no test. Asking for the "1 test"
        // line keeps a renamed caller test from passing unnoticed.
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << c.what << "\n" << result.out;
        // Reads the file with a separate tool, so the result does not rest on values the store
        // holds in memory. The tool ends its output with a newline, hence the one added to the
        // expected text.
        EXPECT_EQ(hx::test::runTool({ "crudini", "--get", file.string(), "remotehost", "allowRemoteAccess" }).out,
            std::string(c.stored) + "\n")
            << c.what;
    }
    // The settings password is on disk only as its salted hash; the file is root's alone.
    std::string const kept
        = hx::test::runTool({ "crudini", "--get", file.string(), "remotehost", "settingsAccessPassword" }).out;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(kept.rfind("pbkdf2-sha256$", 0), 0u) << kept;
    EXPECT_EQ(kept.find("s3cret"), std::string::npos);
    EXPECT_EQ(hx::test::modeOf(file), 0600u);

    // Same order as in the caller: the store, then the services, then the repository. The socket
    // can be looked for only after this, since shutting down is what removes it.
    runOn(serverThread, [&] {
        store = nullptr;
        repository->shutdownServices();
        repository.reset();
    });
    EXPECT_FALSE(fs::exists(runtime + "/HostMaker/service.sock")) << "the service takes its socket along";
}

// The last character takes two bytes in UTF-8. The password must therefore be stored through
// QString::fromUtf8, and cutting off one byte gives a wrong password that ends in half a
// character.
constexpr char const* cRightPassword = "s3cret-\xc3\xa4";

// Run by the test below as another user: checks each password of HX_TRIES (";" between them) in
// turn, the next one sent as soon as the last was answered, through the store's call, and prints
// "OUTCOME try<n> <answer> <ms from the call to its answer>". With HX_BURST it sends them all at
// once and prints what came within 2 s instead ("pending" for none), with no times.
TEST(RemoteHostSettingsService, DISABLED_ChecksSettingsPasswords)
{
    ASSERT_NE(::geteuid(), 0u);
    char const* triesText = std::getenv("HX_TRIES");
    ASSERT_NE(triesText, nullptr);
    std::vector<std::string> tries;
    std::istringstream words(triesText);
    // An empty word between two separators is kept, so "a;;b" gives three tries, the second with
    // an empty password. An empty word at the very end is not delivered, so a list must not end
    // with one.
    for (std::string word; std::getline(words, word, ';');)
        tries.push_back(word);
    // Only the variable's presence counts, so any value turns the burst on.
    bool const burst = std::getenv("HX_BURST") != nullptr;
    nameTheProduct();
    hx::test::Worker worker;
    std::unique_ptr<::service::ServiceRepository> repository;
    SmartPtr<RemoteHostSettings> settings;
    runOn(worker, [&] {
        repository = std::make_unique<::service::ServiceRepository>();
        repository->registerType<::service::IPC_ClientService>();
        settings = RemoteHostSettings::createWithIPC_Support(*repository);
    });
    // Checking a password is a call to the service, so the connection has to stand first. Waiting
    // here also keeps the time it takes to connect out of the first try's measured time.
    ASSERT_TRUE(eventually([&] {
        bool connected = false;
        runOn(worker, [&] {
            connected = repository->instance<::service::IPC_ClientService>()->isConnected(tavolux::STARTED_AS_SERVICE);
        });
        return connected;
    }));
    // An Outcome holds a mutex and cannot be moved, and the callbacks keep plain pointers to it.
    // Allocating each one separately gives it an address that stays the same while the vector
    // grows.
    std::vector<std::unique_ptr<Outcome>> outcomes;
    for (size_t i = 0; i < tries.size(); ++i)
        outcomes.push_back(std::make_unique<Outcome>());
    // Returns once the call has been made on the worker, not once it is answered; the answer turns
    // up later in outcomes[i].
    auto check = [&](size_t i) {
        runOn(worker, [&, i] {
            Outcome* outcome = outcomes[i].get();
            // A wrong password is a regular answer, "false", while a try the service refuses to
            // check ends in the error callback. The serving test tells the two apart by these
            // texts.
            settings->checkSettingsPassword(
                tries[i], [outcome](bool matches) { outcome->note(matches ? "true" : "false"); },
                [outcome](hx::ErrorID error) { outcome->note("error " + std::to_string(int(error))); });
        });
    };
    if (burst) {
        for (size_t i = 0; i < tries.size(); ++i)
            check(i);
        // A fixed time instead of waiting for every answer: tries whose turn comes later than this
        // are reported as "pending", which is enough to tell them from refused ones.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        for (size_t i = 0; i < tries.size(); ++i) {
            std::string const what = outcomes[i]->what();
            std::cout << "OUTCOME try" << i << " " << (what.empty() ? "pending" : what) << std::endl;
        }
    } else {
        for (size_t i = 0; i < tries.size(); ++i) {
            auto const start = std::chrono::steady_clock::now();
            check(i);
            // The next try starts only after this one was answered, so each measured time covers a
            // single try's wait. The 60 s leave room for the seconds the service holds an answer
            // back. Polling can only lengthen the measured time, which does no harm to a lower
            // bound.
            ASSERT_TRUE(eventually([&] { return !outcomes[i]->what().empty(); }, 60000));
            auto const took
                = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            std::cout << "OUTCOME try" << i << " " << outcomes[i]->what() << " " << took.count() << std::endl;
        }
    }
    runOn(worker, [&] {
        settings = nullptr;
        repository->shutdownServices();
        repository.reset();
    });
}

// Hands nameTheProduct to the base as a function, so the fixture's tests use the same product
// names as the callers, which call it themselves.
class CheckSettingsPassword : public application::test::RootServiceTest {
protected:
    CheckSettingsPassword()
        : RootServiceTest(nameTheProduct)
    {
    }
};

// Every file below `folder` that holds `text`.
std::vector<std::string> filesHolding(fs::path const& folder, std::string const& text)
{
    std::vector<std::string> found;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        // Skips folders and special files such as the service's socket, which cannot be read as a
        // stream.
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration. The whole file is read as bytes, so a text is also found in binary
        // content.
        std::string const content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(text) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

// Three users call one service in turn: nobody builds up waits, a second user shows that these are
// not shared, and a third sends more tries at once than may wait. Logs, output and files are then
// searched for the password.
TEST_F(CheckSettingsPassword, WrongTriesOfAUserWaitLongerEachTimeAndOnlyForThatUser)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run the callers as other users");
    SmartPtr<RemoteHostSettings> store;
    onServer([&](::service::IPC_ServiceServer& server) {
        store = RemoteHostSettings::createWithoutIPC_Support();
        application::dm::RemoteHostSettingsCalls::serve(
            server, store, std::make_shared<application::dm::SettingsPasswordGate>(store));
        store->setValue("remotehost/settingsPasswordRequested", true);
        store->setValue(RemoteHostSettings::cSettingsPasswordKey, QString::fromUtf8(cRightPassword));
    });
    std::string const right = cRightPassword;

    // `owedMs` is a lower bound. In the first list "s3cret-a" is wrong and owes nothing, the next
    // wrong one owes 1000, and the right password after it still owes 2000, because the wait comes
    // before the answer whatever the password is. Its success starts the count again: the four
    // wrong tries that follow owe 0, 1000, 2000 and 4000, which leaves 8000 for a try after them.
    struct Try {
        std::string password;
        char const* answer;
        // The wait the service owes this try after the tries before it, in ms.
        int owedMs;
    };
    // nobody: each wrong try doubles the wait before the next; a right one ends the waits.
    std::vector<Try> const ofNobody = {
        { right, "true", 0 },
        { "s3cret-a", "false", 0 },
        { "S3CRET-\xc3\x84", "false", 1000 },
        { right, "true", 2000 },
        { "", "false", 0 },
        { right.substr(0, right.size() - 1), "false", 1000 },
        { right + " ", "false", 2000 },
        { " " + right, "false", 4000 },
    };
    // Then, with nobody's next try owed 8000 ms, a user without a passwd entry is not made to wait.
    std::vector<Try> const ofAnother = {
        { "s3cret", "false", 0 },
        { right, "true", 1000 },
    };
    // Both texts collect what every caller run by runTries leaves behind, so that the search for
    // the password at the end covers all of them.
    std::string log;
    std::string callersOut;
    // `firstWithinMs`: the bound on the first try's answer, 0 for none.
    auto runTries = [&](std::vector<std::string> const& asUser, std::vector<Try> const& tries, char const* who,
                        int firstWithinMs) {
        // The separator depends on the list not being empty yet, so an empty password must not
        // come first: the word after it would get no ";" and one try would be lost. The count
        // checked below would show that.
        std::string list;
        for (Try const& t : tries)
            list += (list.empty() ? "" : ";") + t.password;
        std::string callerLog;
        auto const result = runCaller(
            asUser, "RemoteHostSettingsService", "ChecksSettingsPasswords", { "HX_TRIES=" + list }, &callerLog);
        log += callerLog;
        callersOut += result.out;
        auto const outcomes = application::test::callerOutcomes(result.out);
        // Stops here on a mismatch, because the at() calls below throw for a try that printed
        // nothing.
        ASSERT_EQ(outcomes.size(), tries.size()) << who << "\n" << result.out;
        for (size_t i = 0; i < tries.size(); ++i) {
            std::istringstream answer(outcomes.at("try" + std::to_string(i)));
            std::string matches;
            // Stays -1 when the line carries no time, which then fails even a bound of 0.
            int tookMs = -1;
            answer >> matches >> tookMs;
            EXPECT_EQ(matches, tries[i].answer) << who << " try " << i;
            EXPECT_GE(tookMs, tries[i].owedMs) << who << " try " << i;
        }
        // Well below another user's wait, loose for the hashing's time under the sanitizers.
        if (firstWithinMs != 0) {
            // Takes the number after the first space, so "false 37" gives 37. The 5000 used for
            // the second user lies below the 8000 nobody owes at that moment, so a wait shared
            // between users would exceed it.
            EXPECT_LT(std::atoi(outcomes.at("try0").substr(outcomes.at("try0").find(' ') + 1).c_str()), firstWithinMs)
                << who << "\n"
                << result.out;
        }
    };
    // Has to run before the second user, whose quick first answer proves something only while
    // nobody still owes a wait.
    runTries(application::test::cAsNobody, ofNobody, "nobody", 0);
    runTries({ "setpriv", "--reuid=4242", "--regid=4242", "--clear-groups" }, ofAnother, "uid 4242", 5000);

    // Tries beyond those a user may have waiting are refused at once; the first is answered.
    std::vector<std::string> burst(1 + application::dm::SettingsPasswordGate::cMaxWaitingTries + 2, "wrong");
    // The burst holds one try that is checked at once, as many as may wait, and two too many. Were
    // cMaxWaitingTries 3, that would be six tries, with try4 and try5 refused.
    std::string list;
    for (std::string const& word : burst)
        list += (list.empty() ? "" : ";") + word;
    std::string burstLog;
    // A third uid, so that no wait left by the earlier callers affects the burst.
    auto const result = runCaller({ "setpriv", "--reuid=4243", "--regid=4243", "--clear-groups" },
        "RemoteHostSettingsService", "ChecksSettingsPasswords", { "HX_TRIES=" + list, "HX_BURST=1" }, &burstLog);
    log += burstLog;
    auto const outcomes = application::test::callerOutcomes(result.out);
    ASSERT_EQ(outcomes.size(), burst.size()) << result.out;
    EXPECT_EQ(outcomes.at("try0"), "false");
    std::string const refusal = "error " + std::to_string(int(hx::hx_AccessDenied));
    EXPECT_EQ(outcomes.at("try" + std::to_string(burst.size() - 2)), refusal) << result.out;
    EXPECT_EQ(outcomes.at("try" + std::to_string(burst.size() - 1)), refusal) << result.out;
    // The two last tries being refused is not enough: the count shows that no try within the limit
    // was turned away. Burst answers carry no time, so the whole text can be compared.
    int refused = 0;
    for (auto const& [what, answer] : outcomes)
        refused += answer == refusal ? 1 : 0;
    EXPECT_EQ(refused, 2) << result.out;

    // The password is nowhere but as its salted hash: not in a log, not in a file.
    std::string const hash = storedIn(machine() / "HostMaker" / "HostApp.ini", "remotehost/settingsAccessPassword");
    EXPECT_EQ(hash.rfind("pbkdf2-sha256$", 0), 0u) << hash;
    // Shows that the collected log really contains the service's lines about wrong tries; without
    // this, not finding the password in it would prove nothing.
    EXPECT_NE(log.find("gave a wrong settings password"), std::string::npos) << log;
    // "s3cret" is the beginning of the right password and of several wrong ones, so it also
    // catches a logged part or a logged wrong try. The hash must not leak either, and its first 40
    // characters are enough to recognise it.
    for (std::string const& secret : { std::string(cRightPassword), std::string("s3cret"), hash.substr(0, 40) }) {
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
        EXPECT_EQ(callersOut.find(secret), std::string::npos) << callersOut;
    }
    EXPECT_TRUE(filesHolding(mTemp.path(), "s3cret").empty());
    // The store was made on the server's thread, so it is released there too.
    onServer([&](::service::IPC_ServiceServer&) { store = nullptr; });
}

// Run by the test below as another user: the remote host's settings of a user's process check
// each password of HX_CHECK (";" between them, maybe none), printing "OUTCOME check<n> <answer>",
// then allow remote access and print "OUTCOME write <written or refused>".
TEST(RemoteHostSettingsService, DISABLED_AllowsRemoteAccessAfterTheCheck)
{
    ASSERT_NE(::geteuid(), 0u);
    std::vector<std::string> checks;
    std::istringstream words(std::getenv("HX_CHECK"));
    // An empty HX_CHECK gives no words at all, and the write is then tried without any check
    // before it.
    for (std::string word; std::getline(words, word, ';');)
        checks.push_back(word);
    nameTheProduct();
    hx::test::Worker model;
    std::unique_ptr<::service::ServiceRepository> services;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<application::dm::Configuration> settings;
    // Builds the configuration on top of the client service, as opposed to using the store
    // directly. The product role is set before the configuration is first asked for.
    runOn(model, [&] {
        services = std::make_unique<::service::ServiceRepository>();
        services->registerType<::service::IPC_ClientService>();
        facade.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
        auto& creator = facade->localRepo()->creator();
        creator.registerType<application::dm::ProductRole>();
        creator.registerType<application::dm::Configuration_w_Qt>();
        facade->instance<application::dm::ProductRole>()->set(vorna::remoteHost);
        settings = facade->instance<application::dm::Configuration>();
    });
    // The service's values have come: the password is asked for.
    ASSERT_TRUE(eventually([&] {
        bool requested = false;
        runOn(model, [&] { requested = settings->passwordForSettingsDialogRequested(); });
        return requested;
    }));
    for (size_t i = 0; i < checks.size(); ++i) {
        Outcome checked;
        // The callback writes into `checked` by reference, so the round may not end before the
        // answer is there. Checks are made one after the other, and the last one decides whether
        // the write below is accepted.
        runOn(model, [&] {
            settings->checkSettingsPassword(
                checks[i], [&checked](bool matches) { checked.note(matches ? "true" : "false"); });
        });
        ASSERT_TRUE(eventually([&] { return !checked.what().empty(); }, 60000));
        std::cout << "OUTCOME check" << i << " " << checked.what() << std::endl;
    }
    hx::test::LogCapture capture;
    // setAllowRemoteAccess gives no answer to wait for. The result is read from its effects
    // instead: the value turning true or the line that logs the refusal.
    std::string const log = capture.loggedBy([&] {
        runOn(model, [&] { settings->setAllowRemoteAccess(true); });
        // Until the value is written or its refusal logged: a loaded machine may take seconds for either.
        bool written = false;
        // The result is not used, since `written` tells the outcome. If neither sign appears in
        // time, "refused" is printed too, but the "logged" line below then says 0.
        eventually(
            [&] {
                runOn(model, [&] {
                    settings->sync();
                    written = settings->getAllowRemoteAccess();
                });
                return written || hx::test::LogCapture::waitForLine("the service did not write", 0);
            },
            60000);
        std::cout << "OUTCOME write " << (written ? "written" : "refused") << std::endl;
    });
    // Prints 1 or 0. Together with the line before, it separates a refusal by the service from a
    // write that merely ran out of time.
    std::cout << "OUTCOME logged " << (log.find("the service did not write") != std::string::npos) << std::endl;
    // The configuration is told of the shutdown while everything it uses still exists. The facade
    // was created on the services' pointer, so it has to go before them.
    runOn(model, [&] {
        settings->onShutdownBegin();
        settings = nullptr;
        facade.reset();
        services->shutdownServices();
        services.reset();
    });
}

TEST_F(CheckSettingsPassword, AUsersProcessAllowsRemoteAccessOnlyAfterTheRightPassword)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run the callers as another user");
    // The caller runs as nobody with this uid, so it counts as the console's user and the password
    // alone decides.
    consoleUser(65534, false);
    SmartPtr<RemoteHostSettings> store;
    onServer([&](::service::IPC_ServiceServer& server) {
        store = RemoteHostSettings::createWithoutIPC_Support();
        application::dm::RemoteHostSettingsCalls::serve(
            server, store, std::make_shared<application::dm::SettingsPasswordGate>(store));
        // Starts at false, so "true" in the file can only come from a caller's write.
        store->setValue(cAllow, false);
        store->setValue("remotehost/settingsPasswordRequested", true);
        store->setValue(RemoteHostSettings::cSettingsPasswordKey, QString::fromUtf8(cRightPassword));
    });
    fs::path const file = machine() / "HostMaker" / "HostApp.ini";
    // `outcomes` is compared as a whole, so an additional or absent line fails as well as a wrong
    // answer. The value is not reset between the cases, which is why the one that ends in "true"
    // comes last.
    struct Case {
        char const* what;
        std::string checks;
        std::map<std::string, std::string> outcomes;
        char const* stored;
    } const cases[] = {
        { "no password given", "", { { "write", "refused" }, { "logged", "1" } }, "false\n" },
        { "a wrong one", "s3cret", { { "check0", "false" }, { "write", "refused" }, { "logged", "1" } }, "false\n" },
        { "a wrong one, then the right one", std::string("s3cret;") + cRightPassword,
            { { "check0", "false" }, { "check1", "true" }, { "write", "written" }, { "logged", "0" } }, "true\n" },
    };
    for (Case const& c : cases) {
        std::string log;
        EXPECT_EQ(callAs(application::test::cAsNobody, "RemoteHostSettingsService", "AllowsRemoteAccessAfterTheCheck",
                      { "HX_CHECK=" + c.checks }, &log),
            c.outcomes)
            << c.what;
        EXPECT_EQ(storedIn(file, "remotehost/allowRemoteAccess"), c.stored) << c.what;
        EXPECT_EQ(log.find(cRightPassword), std::string::npos) << log;
    }
    EXPECT_EQ(hx::test::modeOf(file), 0600u);
    // The second and third case send "s3cret" as a wrong password, so this covers wrong tries as
    // well as the beginning of the right one.
    EXPECT_TRUE(filesHolding(mTemp.path(), "s3cret").empty());
    onServer([&](::service::IPC_ServiceServer&) { store = nullptr; });
}

// Run by the test below as another user: makes each call of HX_CALLS (";" between them, each
// "<call> <password>": check, write or shared) as soon as the one before was answered, and prints
// "OUTCOME try<n> <answer> <ms from the call to its answer>".
TEST(RemoteHostSettingsService, DISABLED_TriesPasswordsThroughEveryCall)
{
    ASSERT_NE(::geteuid(), 0u);
    char const* list = std::getenv("HX_CALLS");
    ASSERT_NE(list, nullptr);
    nameTheProduct();
    // Makes the service's calls by name, without a store in between, so the answers printed are
    // the service's own: "[]", "[false]" or "error" with a number.
    application::test::ServiceCaller caller;
    ASSERT_TRUE(caller.reachesService());
    std::istringstream items(list);
    size_t n = 0;
    for (std::string item; std::getline(items, item, ';'); ++n) {
        // Splits at the first space only, so "shared s3cret-" gives the call "shared" and the
        // password "s3cret-", and a password may contain spaces itself.
        std::string const call = item.substr(0, item.find(' '));
        std::string const password = item.substr(item.find(' ') + 1);
        auto const start = std::chrono::steady_clock::now();
        std::string answer;
        // The password is the last argument of each of the three calls. Any word other than
        // "check" and "write" ends up in the shared settings' call.
        if (call == "check")
            answer = caller.call(application::dm::RemoteHostSettingsCalls::cCheckSettingsPassword,
                ::service::middleware::encodeArgs(password));
        else if (call == "write")
            answer = caller.call(application::dm::RemoteHostSettingsCalls::cSetStringValue,
                ::service::middleware::encodeArgs(std::string(cAllow), std::string("true"), password));
        else
            answer = caller.call(application::dm::SharedSettings::cSetValues,
                ::service::middleware::encodeArgs(
                    application::dm::SharedSettings::Values { { "enableLog", "1" } }, password));
        auto const took
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::cout << "OUTCOME try" << n << " " << answer << " " << took.count() << std::endl;
    }
}

// Sends wrong passwords through three different calls and expects the wait to go on doubling
// across them, so that changing the call gives a user no fresh start.
TEST_F(CheckSettingsPassword, EveryCallThatTakesThePasswordSharesTheUsersWait)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run the callers as another user");
    SmartPtr<RemoteHostSettings> store;
    onServer([&](::service::IPC_ServiceServer& server) {
        store = RemoteHostSettings::createWithoutIPC_Support();
        // Both sets of calls get the same gate object, which keeps the user's wait. With a gate
        // for each, the first try through the shared settings would owe nothing instead of 1000
        // ms.
        auto const gate = std::make_shared<application::dm::SettingsPasswordGate>(store);
        application::dm::RemoteHostSettingsCalls::serve(server, store, gate);
        application::dm::SharedSettings::serve(server, store, gate);
        store->setValue(cAllow, false);
        store->setValue("remotehost/settingsPasswordRequested", true);
        store->setValue(RemoteHostSettings::cSettingsPasswordKey, QString::fromUtf8(cRightPassword));
    });
    consoleUser(65534, false);
    std::string const denied = "error " + std::to_string(int(hx::hx_AccessDenied));
    // The wait doubles from call to call: 0 for the first write, 1000 for the shared settings,
    // 2000 for the check, 4000 for the last write, although its password is right. A wrong
    // password makes the writing calls fail with an error, while the check succeeds and answers
    // "[false]".
    struct Try {
        char const* call;
        std::string password;
        std::string answer;
        // The wait the service owes this try after the ones before it, in ms.
        int owedMs;
    };
    // One wait of the user, whichever call gave the wrong password before.
    std::vector<Try> const tries = {
        { "write", "s3cret", denied, 0 },
        { "shared", "s3cret-", denied, 1000 },
        { "check", "S3CRET", "[false]", 2000 },
        { "write", cRightPassword, "[]", 4000 },
    };
    std::string list;
    for (Try const& t : tries)
        list += (list.empty() ? "" : ";") + std::string(t.call) + " " + t.password;
    std::string log;
    auto const result = runCaller(application::test::cAsNobody, "RemoteHostSettingsService",
        "TriesPasswordsThroughEveryCall", { "HX_CALLS=" + list }, &log);
    auto const outcomes = application::test::callerOutcomes(result.out);
    ASSERT_EQ(outcomes.size(), tries.size()) << result.out;
    for (size_t i = 0; i < tries.size(); ++i) {
        std::istringstream answer(outcomes.at("try" + std::to_string(i)));
        std::string text;
        int tookMs = -1;
        // A refusal has one word more than the other answers: "error 5 1003" has to give the text
        // "error 5" and the time 1003, while "[false] 2004" gives "[false]" and 2004.
        answer >> text >> std::ws;
        if (text == "error") {
            std::string number;
            answer >> number;
            text += " " + number;
        }
        answer >> tookMs;
        EXPECT_EQ(text, tries[i].answer) << "try " << i << "\n" << result.out;
        EXPECT_GE(tookMs, tries[i].owedMs) << "try " << i << "\n" << result.out;
    }
    // The store began with false and only the last try carried the right password, so true proves
    // that this try was carried out and not merely answered.
    EXPECT_EQ(storedIn(machine() / "HostMaker" / "HostApp.ini", cAllow), "true\n") << "only the right one wrote";
    // The refused call on the shared settings would have had to write this file, so its absence
    // shows that the refusal came before any writing.
    EXPECT_FALSE(fs::exists(allUsersFile())) << "no wrong password wrote";
    EXPECT_EQ(log.find(cRightPassword), std::string::npos) << log;
    onServer([&](::service::IPC_ServiceServer&) { store = nullptr; });
}

} // namespace
