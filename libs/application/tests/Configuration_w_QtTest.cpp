/*
 * Drives the real settings object against INI files in a fresh temporary folder and checks what it
 * stores, in which file, with which rights, and how many change notifications it posts. The
 * fixture keeps the object on a model thread; a typical test calls open() to begin a run,
 * notified() to write and count, and open() again so that read() must get the value from disk.
 * Where another process or user matters, a test starts this same program with one of its disabled
 * tests and judges the output. The storage paths are process-wide statics, so they are set before
 * a settings object exists and put back at the end.
 */
#include "domainmodel/impl/private/Configuration_w_Qt.h"

#include "InquiryAbstracts.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/impl/private/GatewayHostKey.h"
#include "domainmodel/impl/private/GatewayServers.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include "FullLog.h"
#include "SettingsPersister.h"
#include "command_line/commandLineInterface.h"
#include "hx_test/LogCapture.h"
#include "hx_test/MustRun.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"
#include "io/Path.h"
#include "network/NetworkConnectionServiceImpl.h"
#include "threading/LogonSession.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

using application::dm::Configuration_w_Qt;
using application::dm::Url_w_SSH_Auth;
namespace fs = std::filesystem;

namespace {

// Hostile texts: URL separators, escapes, blanks and non-ASCII.
std::string const cHostileLogin = "j\xc3\xbcrgen @:/%20x";
// UTF-8 bytes spelled out. The e after \x9f is written as \x65 because a hex escape swallows the
// hex digits that follow: \x9fe would be read as one number too large for a char.
std::string const cHostileText = "Gr\xc3\xbc\xc3\x9f\x65 @ : / % \xe2\x82\xac";

// The settings object as start-up makes it, on a model thread of its own, with the machine's
// folder, the person's folder and the log folder in a fresh temporary folder.
class SettingsStoreTest : public ::testing::Test {
protected:
    // The slot for the change signal. It runs on the model thread, so the count is reset and
    // fetched through run() as well and needs no lock.
    struct Counter : hx::delegate::CallBack {
        void count() { ++changes; }
        int changes = 0;
    };

    // Keeps the three static paths before replacing them, because the destructor restores them
    // from these copies. The constructor itself makes none of the machine, person, data and log
    // folders; tests can therefore check that a folder is absent until something is written.
    SettingsStoreTest()
    {
        mOldMachine = hx::io::Path::mCommonApplicationStorageDirectory;
        mOldLog = hx::FullLog::gLogDirectory;
        mOldData = hx::io::Path::mApplicationStorageDirectory;
        hx::io::Path::mCommonApplicationStorageDirectory = machine().string() + "/";
        hx::io::Path::mApplicationStorageDirectory = (mTemp.path() / "data").string() + "/";
        hx::FullLog::gLogDirectory = (mTemp.path() / "logs" / "inner").string() + "/";
        // Qt looks up this process-wide table when a QSettings is constructed and does not move
        // existing ones, so the redirect must come before the first settings object. The two
        // formats have separate entries: the person's .ini file depends on one, the shared .conf
        // file on the other.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(person().string()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(person().string()));
        // Organisation and application name become the folder and file name that userFile() and
        // remoteHostFile() expect; a change here must be made there too.
        QCoreApplication::setOrganizationName("Tavolux");
        QCoreApplication::setApplicationName("SettingsTestApp");
        // The repository is made on the model thread, where it is used later. Both types are
        // registered now because open() creates the one and asks the facade for the other.
        run([this] {
            mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
            auto& creator = mFacade->localRepo()->creator();
            creator.registerType<Configuration_w_Qt>();
            creator.registerType<application::dm::ProductRole>();
        });
    }
    // Takes things down on the model thread: the counter is cut off first so that nothing reaches
    // it during shutdown, then the settings are shut down and released, and the facade that
    // created them goes last. The static paths are restored after that, when no settings object of
    // the fixture uses them.
    ~SettingsStoreTest() override
    {
        run([this] {
            mCounter.disconnect_all();
            if (mSettings)
                mSettings->onShutdownBegin();
            mSettings.reset();
            mFacade.reset();
        });
        hx::io::Path::mCommonApplicationStorageDirectory = mOldMachine;
        hx::FullLog::gLogDirectory = mOldLog;
        hx::io::Path::mApplicationStorageDirectory = mOldData;
    }

    fs::path machine() const { return mTemp.path() / "machine"; }
    fs::path person() const { return mTemp.path() / "person"; }
    // Expected layout: the machine's folder holds the file for all users (0644), its secrets
    // beside it (0600) and the remote host's own file (0600). The person's file bears the same
    // name as the remote host's but lies in another folder, so a test that mixes up the two would
    // look at the wrong store.
    fs::path allUsersFile() const { return machine() / "Tavolux" / "vorna.ini"; }
    fs::path secretsFile() const { return machine() / "Tavolux" / "vorna-secrets.ini"; }
    fs::path remoteHostFile() const { return machine() / "Tavolux" / "SettingsTestApp.ini"; }
    fs::path userFile() const { return person() / "Tavolux" / "SettingsTestApp.ini"; }
    fs::path sharedConfigFile() const { return person() / "Tavolux Shared" / "SharedConfig.conf"; }

    // Callers use locals captured by reference right after this returns, so the call has to wait
    // until the model thread has finished the body.
    void run(std::function<void()> const& body) { hx::test::runOn(mThread, body); }

    // A new settings object; the previous one is shut down first. Roles other than none are
    // entered into the model before the object is made.
    void open(application::dm::StorageMode user = application::dm::cStorageIni, std::string const& commandLine = "",
        std::optional<vorna::COMPONENT_ROLE> role = std::nullopt,
        tavolux::UsageMode usage = tavolux::UndefinedUsagemode)
    {
        run([&] {
            mCounter.disconnect_all();
            if (mSettings)
                mSettings->onShutdownBegin();
            if (role) {
                auto const productRole = mFacade->instance<application::dm::ProductRole>();
                productRole->set(*role);
                productRole->set(usage);
            }
            // The settings object gets a raw pointer to the command line, so the fixture owns it
            // and keeps it for the whole run. It is replaced after the previous settings object
            // has been shut down.
            mCommandLine = std::make_unique<hx::commandLineInterface>(commandLine, nullptr, false);
            mSettings = mFacade->createLocalSingleton<Configuration_w_Qt>(
                mCommandLine.get(), user, application::dm::cStorageIni);
            mSettings->changeSignal().connect(&mCounter, &Counter::count);
        });
        // An empty body as a barrier: what creation posted to the model thread runs before it, so
        // a notification from start-up is not counted in the first notified().
        run([] {});
    }

    // Runs the body on the model thread, then the notifications it posted; returns how many.
    int notified(std::function<void(Configuration_w_Qt&)> const& body)
    {
        // The steps pass through one queue: reset, body, a barrier that lets posted notifications
        // run, then the fetch. A setter that changes a value gives 1; one that finds the same
        // value already there posts nothing and gives 0.
        run([&] { mCounter.changes = 0; });
        run([&] { body(*mSettings); });
        run([] {});
        int changes = 0;
        run([&] { changes = mCounter.changes; });
        return changes;
    }

    // The value is made on the test's thread and assigned on the model thread, so T needs a
    // default constructor and assignment. T cannot be deduced from a lambda passed as a
    // std::function, which is why callers name it.
    template <class T> T read(std::function<T(Configuration_w_Qt&)> const& getter)
    {
        T value {};
        run([&] { value = getter(*mSettings); });
        return value;
    }

    // Asks crudini, a reader independent of Qt, so that a mistake made alike in writing and
    // reading would still show. A missing key gives a status other than 0; a found value is
    // printed with a newline after it.
    static hx::test::ToolResult crudiniGet(fs::path const& file, std::string const& section, std::string const& key)
    {
        return hx::test::runTool({ "crudini", "--get", file.string(), section, key });
    }

    // Declared first and so destroyed last: the folder stays until the members below, among them
    // the thread and the settings object, are gone.
    hx::test::TempDir mTemp;
    std::string mOldMachine;
    std::string mOldLog;
    std::string mOldData;
    // Stands before the objects that live on it, so the thread is still there when they are
    // destroyed.
    hx::test::Worker mThread { "settings model" };
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    std::unique_ptr<hx::commandLineInterface> mCommandLine;
    SmartPtr<Configuration_w_Qt> mSettings;
    Counter mCounter;
};

TEST_F(SettingsStoreTest, HostileTextsReadBackExactlyInTheNextRunAndInAnOutsideReader)
{
    open();
    // One row per setting: how to write it, how to read it back, and under which file and key an
    // outside reader must find it.
    struct Case {
        char const* name;
        std::function<void(Configuration_w_Qt&, std::string const&)> set;
        std::function<std::string(Configuration_w_Qt&)> get;
        fs::path file;
        char const* key;
    };
    Case const cases[] = {
        { "alias", [](auto& s, auto const& t) { s.setUserAlias(t); }, [](auto& s) { return s.getUserAlias(); },
            userFile(), "UserAlias" },
        { "e-mail", [](auto& s, auto const& t) { s.setSupporterEmail(t); },
            [](auto& s) { return s.getSupporterEmail(); }, userFile(), "SupporterEmail" },
        { "transfer folder", [](auto& s, auto const& t) { s.setLocalFileTransferTarget(t); },
            [](auto& s) { return s.getLocalFileTransferTarget(); }, userFile(), "LocalFileTransferTarget" },
        { "preferred account", [](auto& s, auto const& t) { s.setPreferedCompanyAccount(t); },
            [](auto& s) { return s.getPreferedCompanyAccount(); }, allUsersFile(), "preferedCompanyAccount" },
        { "computer", [](auto& s, auto const& t) { s.setComputerIdentity(application::dm::ComputerIdentity(t)); },
            [](auto& s) { return std::string(s.getComputerIdentity()); }, allUsersFile(), "computer" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The first write changes the value and is announced once. The second brings the same text
        // and must be silent, which also shows that the hostile text compares equal to its stored
        // form within the run.
        EXPECT_EQ(notified([&](Configuration_w_Qt& s) { c.set(s, cHostileText); }), 1);
        EXPECT_EQ(notified([&](Configuration_w_Qt& s) { c.set(s, cHostileText); }), 0);
    }
    open();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // An identity reads back with its type in front, so the getter gives "Computer~" and the
        // text. The file holds the text without the prefix, and the outside comparison below
        // therefore uses cHostileText for this row too.
        std::string const expected = std::string(c.name) == "computer" ? "Computer~" + cHostileText : cHostileText;
        EXPECT_EQ(read<std::string>([&](Configuration_w_Qt& s) { return c.get(s); }), expected);
        bool const remoteHostKey = std::string(c.key) == "preferedCompanyAccount";
        // The preferred account has a group of its own, although it lies in the file for all
        // users. The other keys have no group, and Qt files such keys under "General".
        auto const outside = crudiniGet(c.file, remoteHostKey ? "remotehost" : "General", c.key);
        EXPECT_EQ(outside.status, 0);
        EXPECT_EQ(outside.out, cHostileText + "\n");
    }
    // The person's file holds a password: theirs alone. The machine's file is for all to read.
    EXPECT_EQ(hx::test::modeOf(userFile()), 0600u);
    EXPECT_EQ(hx::test::modeOf(allUsersFile()), 0644u);
    EXPECT_EQ(hx::test::modeOf(allUsersFile().parent_path()), 0755u);
}

TEST_F(SettingsStoreTest, TheServerAddressReadsBackAsSetWithItsPassphraseOutOfTheSharedFile)
{
    open();
    std::string const passphrase = "pa ss:@/%\xc3\xa4";
    // Login, passphrase and domain contain characters that separate or escape parts of a URL.
    // Joined without escaping, the "@" and ":" in the login would shift the borders between login,
    // passphrase and host.
    Url_w_SSH_Auth const given("https://gate.example:8443/p", cHostileLogin, passphrase, "do main\xc3\xa9");
    EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.setServerAddress(given); }), 1);
    EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.setServerAddress(given); }), 0);
    // The first pass proves the round trip, the second that storing what was read changes nothing.
    // An escape applied twice would turn "%20" into "%2520", and the value would grow with each
    // start.
    for (int pass = 0; pass < 2; ++pass) {
        open();
        auto const read = this->read<Url_w_SSH_Auth>([](Configuration_w_Qt& s) { return s.getServerAddress(); });
        EXPECT_TRUE(read.get().equals(given.get())) << read.toEscapedString();
        EXPECT_EQ(read.login(), cHostileLogin);
        EXPECT_EQ(read.passphrase(), passphrase);
        EXPECT_EQ(read.domain(), "do main\xc3\xa9");
        // A store and load more: nothing grows.
        EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.setServerAddress(read); }), 0);
    }
    std::string const shared = hx::test::readFile(allUsersFile());
    // The passphrase is sought in both spellings, plain "pa ss" and percent-escaped "pa%20ss",
    // since either would give it to anyone who can read the shared file.
    EXPECT_EQ(shared.find("pa ss"), std::string::npos) << shared;
    EXPECT_EQ(shared.find("pa%20ss"), std::string::npos) << shared;
    EXPECT_EQ(hx::test::modeOf(secretsFile()), 0600u);
    EXPECT_EQ(hx::test::modeOf(allUsersFile()), 0644u);
}

TEST_F(SettingsStoreTest, TheGatewayClientKeyComesFromTheFileTheSettingNames)
{
    fs::path const ownKey = mTemp.path() / "own.key";
    fs::path const openKey = mTemp.path() / "open.key";
    hx::test::writeFile(ownKey, "-----KEY own-----\n");
    hx::test::writeFile(openKey, "-----KEY open-----\n");
    // The mode is set outright, so the result does not depend on the umask. The two files differ
    // in one right: 0600 against 0604, where others may read.
    fs::permissions(ownKey, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(openKey, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    struct Case {
        char const* name;
        std::optional<fs::path> keyFile;
        std::string key;
    };
    Case const cases[] = {
        { "unset", std::nullopt, "" },
        { "owner-only file", ownKey, "-----KEY own-----\n" },
        { "file others may read", openKey, "" },
        { "missing file", mTemp.path() / "none.key", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block matters: the QSettings destructor writes pending changes to disk, so
            // the file is complete before open() starts the next run.
            QSettings shared(QString::fromStdString(allUsersFile().string()), QSettings::IniFormat);
            if (c.keyFile)
                shared.setValue(::service::NetworkConnectionServiceImpl::cClientKeyFileKey,
                    QString::fromStdString(c.keyFile->string()));
            else
                shared.remove(::service::NetworkConnectionServiceImpl::cClientKeyFileKey);
        }
        open();
        run([&] { mSettings->setServerToDefaultAddress(); });
        auto const address = read<Url_w_SSH_Auth>([](Configuration_w_Qt& s) { return s.getServerAddress(); });
        // An unusable key file costs the key, not the address. With mode 0604 or a missing file
        // the private key is empty, while the server is still the primary gateway.
        EXPECT_EQ(address.get().mClientPrivateKey, c.key);
        EXPECT_EQ(address.server(), application::dm::cPrimaryGatewayHost);
    }
}

// Root's processes and a user's cannot share one owner-only key file: the user's own settings may
// name the user's copy, which comes before the machine's.
TEST_F(SettingsStoreTest, TheUsersOwnClientKeyFileComesBeforeTheMachines)
{
    fs::path const machineKey = mTemp.path() / "machine.key";
    fs::path const userKey = mTemp.path() / "user.key";
    hx::test::writeFile(machineKey, "-----KEY machine-----\n");
    hx::test::writeFile(userKey, "-----KEY user-----\n");
    for (fs::path const& key : { machineKey, userKey })
        fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        char const* name;
        std::optional<fs::path> user;
        std::optional<fs::path> machine;
        std::string key;
    };
    // The first row has both settings and decides the precedence; the other two show that either
    // file is enough when the other names nothing.
    Case const cases[] = {
        { "both", userKey, machineKey, "-----KEY user-----\n" },
        { "the user's alone", userKey, std::nullopt, "-----KEY user-----\n" },
        { "the machine's alone", std::nullopt, machineKey, "-----KEY machine-----\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written in every round, and the key is removed where the row has none.
        // Otherwise the machine's entry from "both" would still be there in "the user's alone".
        // The store is flushed when it goes out of scope at the end of the round, before open().
        for (auto const& [file, key] : { std::pair { allUsersFile(), c.machine }, std::pair { userFile(), c.user } }) {
            fs::create_directories(file.parent_path());
            QSettings store(QString::fromStdString(file.string()), QSettings::IniFormat);
            if (key)
                store.setValue(
                    ::service::NetworkConnectionServiceImpl::cClientKeyFileKey, QString::fromStdString(key->string()));
            else
                store.remove(::service::NetworkConnectionServiceImpl::cClientKeyFileKey);
        }
        open();
        auto const address = read<Url_w_SSH_Auth>([](Configuration_w_Qt& s) { return s.getServerAddress(); });
        EXPECT_EQ(address.get().mClientPrivateKey, c.key);
    }
}

// The gateway's host key pins the gateway: a file that somebody else may change cannot vouch for it.
TEST_F(SettingsStoreTest, TheGatewayHostKeyComesFromTheFileTheSettingNames)
{
    std::string const line = "[127.0.0.1]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBvLPZ0ebhaNYqalRXNCHHP3dXoY\n";
    // Writes the file first and then sets its exact mode, so that the umask has no say in which
    // rights the settings object finds.
    auto const made = [&](char const* name, std::string const& text, fs::perms rights) {
        fs::path const file = mTemp.path() / name;
        hx::test::writeFile(file, text);
        fs::permissions(file, rights);
        return file;
    };
    fs::perms const own = fs::perms::owner_read | fs::perms::owner_write;
    fs::path const ownFile = made("own_hosts", line, own);
    // Being readable by others is no obstacle here, unlike for the client's private key: a host
    // key is public, and what counts is who could replace it.
    fs::path const readable = made("readable_hosts", line, own | fs::perms::group_read | fs::perms::others_read);
    fs::path const groupWritable = made("group_hosts", line, own | fs::perms::group_write);
    fs::path const othersWritable = made("others_hosts", line, own | fs::perms::others_write);
    fs::path const empty = made("empty_hosts", "", own);
    // One byte more than the bound is enough for a refusal; the content is irrelevant, as the
    // expected result is an empty key.
    fs::path const large = made("large_hosts", std::string(application::dm::cMaxGatewayHostKeyBytes + 1, 'k'), own);
    // The link leads to ownFile, which is accepted when named directly. An empty result in this
    // row is therefore owed to the link and not to the rights or the content of its target.
    fs::path const linked = mTemp.path() / "linked_hosts";
    fs::create_symlink(ownFile, linked);
    struct Case {
        char const* name;
        std::optional<fs::path> file;
        std::string hostKey;
    };
    Case const cases[] = {
        { "unset", std::nullopt, "" },
        { "owner-only file", ownFile, line },
        { "file others may read", readable, line },
        { "file its group may change", groupWritable, "" },
        { "file others may change", othersWritable, "" },
        { "empty file", empty, "" },
        { "file past the bound", large, "" },
        { "file through a link", linked, "" },
        { "missing file", mTemp.path() / "none_hosts", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Flushed at the end of this block like the client key setting above, so the new run
            // finds the row's entry, or finds none where the row names no file.
            QSettings shared(QString::fromStdString(allUsersFile().string()), QSettings::IniFormat);
            if (c.file)
                shared.setValue(Configuration_w_Qt::cGatewayHostKeyFileKey, QString::fromStdString(c.file->string()));
            else
                shared.remove(Configuration_w_Qt::cGatewayHostKeyFileKey);
        }
        open();
        run([&] { mSettings->setServerToDefaultAddress(); });
        auto const address = read<Url_w_SSH_Auth>([](Configuration_w_Qt& s) { return s.getServerAddress(); });
        // The accepted text must arrive whole, with its final newline. A refused file gives an
        // empty key, and the address stays usable in other respects, as the next line shows.
        EXPECT_EQ(address.get().mServerHostKey, c.hostKey);
        EXPECT_EQ(address.server(), application::dm::cPrimaryGatewayHost);
    }
}

TEST_F(SettingsStoreTest, LoggingToFileWritesTheOptionAndMakesTheFolderWithoutAProgram)
{
    open();
    fs::path const logs = hx::FullLog::gLogDirectory;
    EXPECT_EQ(notified([](Configuration_w_Qt& s) { s.setEnableLoggingOutputInFile(true); }), 1);
    auto const outside = crudiniGet(allUsersFile(), "General", "enableLog");
    EXPECT_EQ(outside.status, 0);
    // The stored text begins with a blank, so the settings library puts it in double quotes to
    // keep the blank. crudini prints those quotes as part of the value.
    EXPECT_EQ(outside.out, "\" 2 32\"\n");
    ASSERT_TRUE(fs::is_directory(logs));
    // As the log writer makes it: root's is readable by its group, nobody else's by anybody else.
    EXPECT_EQ(hx::test::modeOf(logs), hx::threading::isElevated() ? 0750u : 0700u);

    // Deletes the folder but leaves the option on. Switching on again is then no change: nothing
    // is announced, and the folder is not made a second time. remove() takes an empty folder and
    // throws on one with content, so a log file written here would also fail the test.
    fs::remove(logs);
    EXPECT_EQ(notified([](Configuration_w_Qt& s) { s.setEnableLoggingOutputInFile(true); }), 0);
    EXPECT_FALSE(fs::exists(logs)) << "a second switch-on makes the folder again";

    open();
    EXPECT_TRUE(read<bool>([](Configuration_w_Qt& s) { return s.isLoggingToFileEnabled(); }));
    EXPECT_EQ(notified([](Configuration_w_Qt& s) { s.setEnableLoggingOutputInFile(false); }), 1);
    // Switching off removes the key instead of storing a value for "off". That is why the status
    // is checked, not the output.
    EXPECT_NE(crudiniGet(allUsersFile(), "General", "enableLog").status, 0);
    EXPECT_FALSE(read<bool>([](Configuration_w_Qt& s) { return s.isLoggingToFileEnabled(); }));
}

// The session resource's logging switches work on this program's settings, whichever object is
// asked: the own one, or this process's copy of another program's resource.
TEST_F(SettingsStoreTest, TheSessionResourcesLoggingSwitchesSetThisProcesssLogging)
{
    open();
    using application::dm::WindowsSessionResourceImpl;
    SmartPtr<WindowsSessionResourceImpl> own;
    SmartPtr<WindowsSessionResourceImpl> copy;
    // Without services: the switches need none. The settings are the facade's, as start-up enters them.
    run([&] {
        mFacade->localRepo()->add(mSettings);
        // The resources reach the settings through their repository. A lookup by the base type
        // must give the very object whose files and signal this test watches, or the checks below
        // would look at the wrong one.
        EXPECT_TRUE(mFacade->instance<application::dm::Configuration>() == mSettings);
        own = new WindowsSessionResourceImpl();
        own->setRepository(mFacade.get());
        own->setIdentity("WindowsSessionResource~1");
        own->onCreationDone();
        // The copy is marked as foreign and has an address below another home where the own
        // resource has an identity. Both are set before onCreationDone() makes the object active.
        copy = new WindowsSessionResourceImpl();
        copy->setRepository(mFacade.get());
        copy->setForeignCopy(true);
        copy->setAddr("homeB/WindowsSessionResource~1");
        copy->onCreationDone();
    });
    fs::path const logs = hx::FullLog::gLogDirectory;
    for (SmartPtr<WindowsSessionResourceImpl> const& asked : { own, copy }) {
        SCOPED_TRACE(asked == own ? "own" : "copy");
        // Starts each round without the folder, so that finding it after enableLog() is the work
        // of the object asked in this round and not a leftover of the one before.
        fs::remove_all(logs);
        // read() serves here for its thread alone: the getter ignores the settings and asks the
        // resource, which lives on the model thread too.
        EXPECT_EQ(read<std::string>([&](Configuration_w_Qt&) { return asked->currentLoggingDirectory(); }),
            read<std::string>([](Configuration_w_Qt& s) { return s.getLoggingFileOutputPath(); }));
        EXPECT_EQ(
            fs::path(read<std::string>([&](Configuration_w_Qt&) { return asked->currentLoggingDirectory(); })), logs);
        EXPECT_FALSE(read<bool>([&](Configuration_w_Qt&) { return asked->isLoggingActive(); }));

        EXPECT_EQ(notified([&](Configuration_w_Qt&) { asked->enableLog(); }), 1);
        EXPECT_EQ(crudiniGet(allUsersFile(), "General", "enableLog").out, "\" 2 32\"\n");
        EXPECT_TRUE(fs::is_directory(logs));
        EXPECT_TRUE(read<bool>([](Configuration_w_Qt& s) { return s.isLoggingToFileEnabled(); }));
        // Both resources are asked, whichever did the switching. With "and" here and "or" after
        // switching off, a single one that lags behind fails the test.
        EXPECT_TRUE(read<bool>([&](Configuration_w_Qt&) { return own->isLoggingActive() && copy->isLoggingActive(); }));

        EXPECT_EQ(notified([&](Configuration_w_Qt&) { asked->disableLog(); }), 1);
        EXPECT_NE(crudiniGet(allUsersFile(), "General", "enableLog").status, 0);
        EXPECT_FALSE(read<bool>([](Configuration_w_Qt& s) { return s.isLoggingToFileEnabled(); }));
        EXPECT_FALSE(
            read<bool>([&](Configuration_w_Qt&) { return own->isLoggingActive() || copy->isLoggingActive(); }));
    }
    // The resources hold a raw pointer to the facade, so they are shut down and released here, on
    // their own thread, before the fixture destroys it.
    run([&] {
        own->onShutdownBegin();
        copy->onShutdownBegin();
        own = nullptr;
        copy = nullptr;
    });
}

// Run by the next test under strace, in a process of its own.
TEST_F(SettingsStoreTest, DISABLED_SwitchesLoggingOn)
{
    open();
    EXPECT_EQ(notified([](Configuration_w_Qt& s) { s.setEnableLoggingOutputInFile(true); }), 1);
    // The caller looks for started programs. This check makes sure that the folder was really made
    // in that process, since a run that did nothing would start no program either.
    EXPECT_TRUE(fs::is_directory(hx::FullLog::gLogDirectory));
}

TEST_F(SettingsStoreTest, SwitchingLoggingOnStartsNoProgram)
{
    fs::path const trace = mTemp.path() / "execve.trace";
    // -f follows child processes and threads, so a program started from the model thread is seen
    // too. The trace goes to a file of its own and does not mix with the test output that is
    // searched below.
    std::vector<std::string> command { "strace", "-f", "-qq", "-e", "trace=execve", "-o", trace.string() };
    // The leak checker does not run under a tracer.
    char const* const asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept and the switch is appended: "x=1" becomes "x=1:detect_leaks=0",
    // and an unset variable gives ":detect_leaks=0".
    std::string const noLeakCheck = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    for (auto const& word : hx::test::disabledTestCommand("SettingsStoreTest", "SwitchesLoggingOn", { noLeakCheck }))
        command.push_back(word);
    hx::test::ToolRun how;
    how.errorsToOut = true;
    auto const result = hx::test::runTool(command, how);
    ASSERT_EQ(result.status, 0) << result.out;
    // A filter that matches no test also ends with status 0, for instance after a test was
    // renamed. The summary line proves that exactly one test ran.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    // The only programs started are the two of the command line: env and this test program.
    std::string const self = fs::read_symlink("/proc/self/exe").string();
    std::istringstream lines(hx::test::readFile(trace));
    int started = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counts calls that succeeded, which strace ends with "= 0". A search along PATH can leave
        // failed attempts such as "= -1 ENOENT"; they start nothing and are skipped.
        if (line.find("execve(") == std::string::npos || line.find("= 0") == std::string::npos)
            continue;
        ++started;
        EXPECT_TRUE(line.find("execve(\"/usr/bin/env\"") != std::string::npos
            || line.find("execve(\"" + self + "\"") != std::string::npos)
            << line;
    }
    // The count also guards the loop: with an empty trace, no line would be checked and the test
    // would pass without having seen anything.
    EXPECT_EQ(started, 2) << hx::test::readFile(trace);
}

TEST_F(SettingsStoreTest, TheRemoteHostsSwitchesAndPasswordsLandOwnerOnlyAndAreForwarded)
{
    open(application::dm::cStorageIni, "", vorna::remoteHostSetup);
    // The default written on a fresh machine: nothing.
    EXPECT_EQ(notified([](Configuration_w_Qt& s) { s.setAllowRemoteAccess(true); }), 0);
    EXPECT_FALSE(fs::exists(remoteHostFile()));

    // The value now differs from the default, so this is the write that makes the file. It must be
    // owner-only from the start, before a password is put into it.
    EXPECT_EQ(notified([](Configuration_w_Qt& s) { s.setAllowRemoteAccess(false); }), 1);
    EXPECT_EQ(crudiniGet(remoteHostFile(), "remotehost", "allowRemoteAccess").out, "false\n");
    EXPECT_EQ(hx::test::modeOf(remoteHostFile()), 0600u);

    // Both passwords hold a blank and non-ASCII characters, and this one URL separators as well,
    // so an encoding that loses or splits such characters shows in the comparison after the next
    // open().
    std::string const access = "acc ess@:/%\xc3\xb6";
    std::string const settingsPassword = "set tings\xc3\xbc";
    EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.setComputerAccessPassword(access); }), 1);
    EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.setComputerAccessPassword(access); }), 0);
    EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.setSettingsAccessPassword(settingsPassword); }), 1);
    EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.setSettingsAccessPassword(settingsPassword); }), 0);
    EXPECT_EQ(notified([](Configuration_w_Qt& s) { s.setEnablePasswordForSettingsDialog(true); }), 1);

    // What another process writes is read after a synchronisation.
    application::dm::RemoteHostSettings::createWithoutIPC_Support()->setValue(
        "remotehost/usePrintKeyForSupportRequest", true);
    // Read through the object that was already open before the other store wrote the value, so it
    // cannot come from what was loaded at the start.
    EXPECT_TRUE(read<bool>([](Configuration_w_Qt& s) { return s.getPrintKeyForSupportRequest(); }));

    open(application::dm::cStorageIni, "", vorna::remoteHostSetup);
    EXPECT_FALSE(read<bool>([](Configuration_w_Qt& s) { return s.getAllowRemoteAccess(); }));
    EXPECT_TRUE(read<bool>([](Configuration_w_Qt& s) { return s.passwordForSettingsDialogRequested(); }));
    EXPECT_TRUE(read<bool>([](Configuration_w_Qt& s) { return s.getPrintKeyForSupportRequest(); }));
    EXPECT_EQ(read<std::string>([](Configuration_w_Qt& s) { return s.getComputerAccessPassword(); }), access);
    // The two passwords behave differently in a new run: the access password reads back as set,
    // the settings password as an empty text. The request for a password before the settings
    // dialog is kept, as checked above.
    EXPECT_EQ(read<std::string>([](Configuration_w_Qt& s) { return s.getSettingsAccessPassword(); }), "");
    std::string const file = hx::test::readFile(remoteHostFile());
    // The fragments are the plain beginnings of the two passwords. Finding one would mean that the
    // password stands in the file as readable text, which even the owner-only mode does not
    // excuse.
    EXPECT_EQ(file.find("acc ess"), std::string::npos) << file;
    EXPECT_EQ(file.find("set tings"), std::string::npos) << file;
}

// Run by the two tests below in a process of its own. It reads the remote-host switch from the
// machine's folder the caller names (HX_TEST_MACHINE), or "enableLog" from the folders its start
// finds (HX_SHARED_DATA_DIR, XDG_DATA_HOME), and compares with what the caller expects.
TEST_F(SettingsStoreTest, DISABLED_ReadsWhatTheCallerExpects)
{
    char const* const machineFolder = std::getenv("HX_TEST_MACHINE");
    char const* const remoteAccess = std::getenv("HX_EXPECT_REMOTE_ACCESS");
    char const* const logging = std::getenv("HX_EXPECT_LOG");
    // The fixture's constructor has already pointed the machine's folder at an empty one of this
    // process. A caller that names a folder gets it set directly; otherwise the start-up lookup is
    // repeated, so that the folders come from the environment.
    if (machineFolder) {
        hx::io::Path::mCommonApplicationStorageDirectory = machineFolder;
        open(application::dm::cStorageIni, "", vorna::remoteHostSetup);
    } else {
        // Set before the lookup, as a start sets it, so that InitWellKnownFolders() runs with the
        // organisation in place. open() follows last because the settings object takes its files
        // from these paths.
        hx::io::Path::mMachineOrganisation = "Tavolux";
        hx::io::Path::InitWellKnownFolders();
        open();
    }
    // Fails when the caller named no expectation. Both comparisons below would be skipped then,
    // and the test would pass without having compared anything.
    ASSERT_TRUE(remoteAccess || logging);
    if (remoteAccess) {
        EXPECT_EQ(read<bool>([](Configuration_w_Qt& s) { return s.getAllowRemoteAccess(); }),
            std::string(remoteAccess) == "1");
    }
    if (logging) {
        EXPECT_EQ(
            read<bool>([](Configuration_w_Qt& s) { return s.isLoggingToFileEnabled(); }), std::string(logging) == "1");
    }
}

// "" when the reading process passed, else its output.
std::string anotherProcessReads(std::vector<std::string> command)
{
    hx::test::ToolRun how;
    how.errorsToOut = true;
    auto const result = hx::test::runTool(command, how);
    // Status and summary line are both required, because a filter that matches nothing ends with 0
    // as well. Since a failure returns the child's output, EXPECT_EQ with "" prints the reason in
    // the caller's report.
    return result.status == 0 && result.out.find("[  PASSED  ] 1 test") != std::string::npos ? "" : result.out;
}

TEST_F(SettingsStoreTest, AnotherProcessReadsTheRemoteAccessSwitch)
{
    // Builds the command for one expectation. The machine's folder is handed over in the
    // environment because the child's own fixture would use a temporary folder of its own; the
    // final slash is there because the constructor sets this path with one too.
    auto const command = [&](char const* expected) {
        return hx::test::disabledTestCommand("SettingsStoreTest", "ReadsWhatTheCallerExpects",
            { "HX_TEST_MACHINE=" + machine().string() + "/", std::string("HX_EXPECT_REMOTE_ACCESS=") + expected });
    };
    open(application::dm::cStorageIni, "", vorna::remoteHostSetup);
    // Nothing has been stored yet, so the other process must arrive at the default, which is on.
    EXPECT_EQ(anotherProcessReads(command("1")), "");
    EXPECT_EQ(notified([](Configuration_w_Qt& s) { s.setAllowRemoteAccess(false); }), 1);
    EXPECT_EQ(anotherProcessReads(command("0")), "");
    // The counter-check: the same child with the wrong expectation must fail. Without it, a child
    // that compares nothing would make the two checks above pass.
    EXPECT_NE(anotherProcessReads(command("1")), "") << "the reading process must see the switch off";
}

// A user's process takes "enableLog" from the machine's folder once a service is installed there,
// else from its own data folder, and only from that one.
TEST_F(SettingsStoreTest, AUserProcessReadsLoggingFromTheMachinesFolderOnlyOnceAServiceIsInstalled)
{
    // Changing to another user with setpriv takes root's rights, so the case applies to a run as
    // root.
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to read as another user");
    struct Case {
        char const* what;
        bool serviceInstalled;
        bool machineLogs;
        bool ownLogs;
        char const* expected;
    };
    // The second row is the telling one: with a service installed the person's own file says
    // "log", yet the result is off. In the third row the same file counts, because the machine has
    // none.
    Case const cases[] = {
        { "service installed, its file logs", true, true, false, "1" },
        { "service installed, only the own file logs", true, false, true, "0" },
        { "no service, the own file logs", false, false, true, "1" },
        { "no service, no file logs", false, false, false, "0" },
    };
    // The same text that switching on writes, quotes included; they keep the leading blank when
    // the file is read.
    std::string const logs = "[General]\nenableLog=\" 2 32\"\n";
    for (Case const& c : cases) {
        // Another user must reach it: below /tmp, not below the caller's own temporary folder.
        hx::test::TempDir temp("/tmp");
        // The other user has to pass through this folder to reach both files, so group and others
        // get the right to enter and read.
        fs::permissions(temp.path(), fs::perms(0755));
        fs::path const machineFolder = temp.path() / "machine";
        fs::path const dataFolder = temp.path() / "data";
        fs::create_directories(machineFolder);
        fs::create_directories(dataFolder / "Tavolux");
        // An installed service is represented by its folder and vorna.ini below the machine's
        // folder. If the row says it does not log, the file is still there with an empty group, so
        // that "installed but off" differs from "not installed".
        if (c.serviceInstalled) {
            fs::create_directories(machineFolder / "Tavolux");
            hx::test::writeFile(machineFolder / "Tavolux" / "vorna.ini", c.machineLogs ? logs : "[General]\n");
        }
        hx::test::writeFile(dataFolder / "Tavolux" / "vorna.ini", c.ownLogs ? logs : "[General]\n");
        // The reader, another user, makes its own folders in a temporary folder everybody may write.
        std::vector<std::string> command = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
        // The test command is appended after setpriv, so env and the test program already run as
        // the other user. Clearing the groups matters: root's additional groups would otherwise
        // stay and could open files that this user may not read.
        for (auto const& word : hx::test::disabledTestCommand("SettingsStoreTest", "ReadsWhatTheCallerExpects",
                 { "HX_SHARED_DATA_DIR=" + machineFolder.string(), "XDG_DATA_HOME=" + dataFolder.string(),
                     std::string("HX_EXPECT_LOG=") + c.expected, "TMPDIR=/tmp" }))
            command.push_back(word);
        EXPECT_EQ(anotherProcessReads(command), "") << c.what;
    }
}

// Run by the next test as another user: synchronises again and again beside a file it may not
// read, and prints how often the settings logged a refused synchronisation.
TEST_F(SettingsStoreTest, DISABLED_SynchronisesBesideAFileItMayNotRead)
{
    // Replaces the paths that the constructor has just set. This must happen before open(), which
    // makes the settings object and with it the stores.
    hx::io::Path::mCommonApplicationStorageDirectory = std::getenv("HX_TEST_MACHINE");
    for (QSettings::Format format : { QSettings::IniFormat, QSettings::NativeFormat })
        QSettings::setPath(format, QSettings::UserScope, QString::fromUtf8(std::getenv("HX_TEST_PERSON")));
    // open() is inside the captured part as well, so a refusal at the first load counts along with
    // those of the later synchronisations.
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        open();
        // A hundred rounds separate "logged once" clearly from "logged every time": the count is
        // then 1 or about a hundred. The getter after sync() makes the object use the store again,
        // not just synchronise it.
        for (int i = 0; i < 100; ++i)
            run([this] {
                mSettings->sync();
                mSettings->getAllowRemoteAccess();
            });
    });
    size_t logged = 0;
    // Continues one character after the last find, so each occurrence is counted once and the
    // search ends at npos.
    for (size_t at = log.find("could not synchronise"); at != std::string::npos;
         at = log.find("could not synchronise", at + 1))
        ++logged;
    // The calling test cuts the number out of this line by the words before it and the line end
    // after it. Changing the text here means changing the search there.
    std::cout << "refusals logged " << logged << std::endl << log << std::endl;
}

// The user's process of a remote host, beside the machine's file of its store's name (the remote
// host's own, root's alone): it never opens that file, and a store of its own the system refuses
// is tried at every synchronisation but logged once.
TEST_F(SettingsStoreTest, AFileTheProcessMayNotReadIsNotRetriedInALoopAndItsRefusalIsLoggedOnce)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to read as another user");
    struct Case {
        char const* what;
        bool ownFileRootsAlone;
        // The expected count is text because it is compared with what the child printed. The rows
        // differ in one file: in the first the person's store can be made and written, in the
        // second it exists but is closed to that user.
        char const* logged;
    } const cases[] = {
        { "the machine's file of the store's name is root's alone", false, "0" },
        { "the user's own file is root's alone", true, "1" },
    };
    // The entry lies in storage owned by the C library, so it is not freed here. A missing user
    // ends the test before the pointer is used.
    passwd const* const nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (Case const& c : cases) {
        // Another user must reach it: below /tmp, not below the caller's own temporary folder.
        hx::test::TempDir temp("/tmp");
        fs::permissions(temp.path(), fs::perms(0755));
        fs::path const machineFolder = temp.path() / "machine";
        fs::path const personFolder = temp.path() / "person";
        fs::path const rootsAlone = machineFolder / "Tavolux" / "SettingsTestApp.ini";
        fs::path const own = personFolder / "Tavolux" / "SettingsTestApp.ini";
        fs::create_directories(machineFolder / "Tavolux");
        fs::create_directories(personFolder / "Tavolux");
        hx::test::writeFile(rootsAlone, "[remotehost]\nsettingsAccessPassword=x\n");
        fs::permissions(rootsAlone, fs::perms(0600));
        fs::path const secrets = machineFolder / "Tavolux" / "vorna-secrets.ini";
        hx::test::writeFile(secrets, "[General]\nServerAddressPassphrase=x\n");
        fs::permissions(secrets, fs::perms(0600));
        // The person's folders go to the user who will run the child, so that a store can be
        // created there. Otherwise the first row would meet a refusal as well and could not expect
        // a count of 0.
        ASSERT_EQ(::chown(personFolder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown((personFolder / "Tavolux").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        // Written after the folders changed hands, so the file belongs to root. With mode 0600 the
        // user may list it but not open it.
        if (c.ownFileRootsAlone) {
            hx::test::writeFile(own, "[General]\n");
            fs::permissions(own, fs::perms(0600));
        }
        fs::path const trace = temp.path() / "opens.trace";
        // strace stands before setpriv and so keeps root's rights: it can write the trace into
        // root's folder, while the program it follows runs as the other user.
        std::vector<std::string> command = { "strace", "-f", "-qq", "-e", "trace=openat", "-o", trace.string(),
            "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
        // The leak checker does not run under a tracer.
        char const* const asan = std::getenv("ASAN_OPTIONS");
        for (auto const& word :
            hx::test::disabledTestCommand("SettingsStoreTest", "SynchronisesBesideAFileItMayNotRead",
                { "HX_TEST_MACHINE=" + machineFolder.string() + "/", "HX_TEST_PERSON=" + personFolder.string(),
                    "TMPDIR=/tmp", "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0" }))
            command.push_back(word);
        hx::test::ToolRun how;
        how.errorsToOut = true;
        auto const result = hx::test::runTool(command, how);
        // The summary line is looked for, not the status, and the test stops here without it: the
        // count and the trace below mean nothing if the child did not finish its test.
        ASSERT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << c.what << "\n" << result.out;
        size_t const line = result.out.find("refusals logged ");
        ASSERT_NE(line, std::string::npos) << result.out;
        // 16 is the length of "refusals logged ". For "refusals logged 1" at position p the line
        // ends at p + 17, so the text taken starts at p + 16 and is 17 - 16 = 1 character long.
        EXPECT_EQ(result.out.substr(line + 16, result.out.find('\n', line) - line - 16), c.logged) << c.what << "\n"
                                                                                                   << result.out;
        std::istringstream opens(hx::test::readFile(trace));
        int machineOpens = 0;
        int secretsRefused = 0;
        int ownRefused = 0;
        for (std::string open; std::getline(opens, open);) {
            // strace names the error in the line of a refused call. For the secrets and the
            // person's file such a refusal is required, whereas the machine's file of the store's
            // name is counted even if opening it succeeded.
            bool const refused = open.find("EACCES") != std::string::npos;
            machineOpens += open.find(rootsAlone.string()) != std::string::npos ? 1 : 0;
            secretsRefused += refused && open.find(secrets.string()) != std::string::npos ? 1 : 0;
            ownRefused += refused && open.find(own.string()) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(machineOpens, 0) << c.what << ": the machine's file of the store's name is no fallback";
        EXPECT_EQ(secretsRefused, 1) << c.what << ": the machine's secrets are tried once";
        // Its own file is asked at each synchronisation: refused each time, logged once.
        EXPECT_EQ(ownRefused > 0, c.ownFileRootsAlone) << c.what;
    }
}

TEST_F(SettingsStoreTest, WithoutARemoteHostRoleItsValuesAreDefaultsAndNothingIsWritten)
{
    open();
    EXPECT_TRUE(read<bool>([](Configuration_w_Qt& s) { return s.getAllowRemoteAccess(); }));
    // The setter still announces a change although there is no store to take it. The value read
    // afterwards is the default again, so a notification is no proof that something was kept.
    EXPECT_EQ(notified([](Configuration_w_Qt& s) { s.setAllowRemoteAccess(false); }), 1);
    EXPECT_TRUE(read<bool>([](Configuration_w_Qt& s) { return s.getAllowRemoteAccess(); }));
    EXPECT_FALSE(fs::exists(remoteHostFile()));
}

TEST_F(SettingsStoreTest, ProxyRecordsKeepTheirLoginsOutOfTheSharedFile)
{
    ::service::ProxySettings shared;
    shared.mAddr = { "proxy.example", 3128 };
    shared.mLogin = { cHostileLogin, "dom", "pw \xc3\xa4" };
    ::service::ProxySettings own;
    // Same host as the shared record but port 8080 in place of 3128. The first row below expects
    // the shared login for it, so the host decides and not the port.
    own.mAddr = { "proxy.example", 8080 };
    ::service::ProxySettings other = own;
    other.mAddr.mHost = "other.example";
    ::service::ProxySettings ownWithLogin = own;
    // A domain alone makes this a login of its own. The shared login must not fill in the missing
    // name and password, as the third row expects.
    ownWithLogin.mLogin.mDomain = "x";

    open();
    EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.sharedProxyLogin(shared); }), 1);
    struct Case {
        char const* name;
        ::service::ProxySettings stored;
        ::service::ProxySettings::Login login;
    };
    Case const cases[] = {
        { "same host, no login", own, shared.mLogin },
        { "other host", other, {} },
        { "a login text of its own", ownWithLogin, ownWithLogin.mLogin },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row's address differs from what is stored, so this write would be announced in
        // any case; it is the repeated write below that sets this setter apart from those that
        // stay silent on equal values.
        EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.userNetworkSettings(c.stored); }), 1);
        // Stored again unchanged: still synchronised and announced.
        EXPECT_EQ(notified([&](Configuration_w_Qt& s) { s.userNetworkSettings(c.stored); }), 1);
        auto const read = this->read<::service::ProxySettings>([](auto& s) { return s.networkSettings(); });
        EXPECT_EQ(read.mAddr, c.stored.mAddr);
        EXPECT_EQ(read.mLogin, c.login);
    }
    // The file for all users may not exist at this point. An empty text then stands for it, in
    // which neither key can be found, and that is the result wanted.
    std::string const allUsers = fs::exists(allUsersFile()) ? hx::test::readFile(allUsersFile()) : "";
    EXPECT_EQ(allUsers.find("network"), std::string::npos) << allUsers;
    EXPECT_EQ(allUsers.find("shared_login"), std::string::npos) << allUsers;
    EXPECT_EQ(hx::test::modeOf(secretsFile()), 0600u);

    // Without a person's store the machine's record counts; with one that holds none, it does not.
    open(application::dm::cStorageNone);
    // The record expected is the one the last row stored, proxy.example on port 8080, which thus
    // has to be in the machine's store as well as in the person's.
    EXPECT_EQ(read<::service::ProxySettings>([](auto& s) { return s.networkSettings(); }).mAddr, ownWithLogin.mAddr);
    open();
    run([this] { mSettings->clearUserSettings(); });
    EXPECT_EQ(read<::service::ProxySettings>([](auto& s) { return s.networkSettings(); }).mAddr,
        ::service::ProxySettings().mAddr);
}

TEST_F(SettingsStoreTest, CorruptFilesReadAsDefaults)
{
    fs::create_directories(allUsersFile().parent_path());
    fs::create_directories(userFile().parent_path());
    // Puts several kinds of damage into one text: bytes that are no UTF-8, a key without a value,
    // a broken group name, markup that is not closed, a serialised Qt value cut short, a word
    // where a number belongs, and an address without usable parts.
    std::string const junk = std::string("[General\n\x01\xff\xfe=\"\nUserAlias\n=\n[[remotehost]\n")
        + "network=<Msg><Val type=\"ProxySettings\"><Val>\n" + "UpdateAdress=@Variant(\\0\\0\\xff)\n"
        + "searchForUpdatePeriodSeconds=many\n" + "ServerAddress=://@@:/:\n";
    hx::test::writeFile(allUsersFile(), junk);
    hx::test::writeFile(userFile(), junk);
    // The secrets get their own broken record, since login data is read from there and not from
    // the two files above.
    hx::test::writeFile(secretsFile(), "anonymous_network=<Msg><Val type=\"ProxySettings\" isComplex=\"true\">\n");
    open();
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getUserAlias(); }), "");
    EXPECT_EQ(read<::service::ProxySettings>([](auto& s) { return s.networkSettings(); }), ::service::ProxySettings());
    EXPECT_FALSE(read<bool>([](auto& s) { return s.isLoggingToFileEnabled(); }));
    EXPECT_TRUE(read<bool>([](auto& s) { return s.shouldTaxameterBeShown(); }));
    // The given address has port 0 and the stored one is the junk above, so neither can be used
    // and the choice must fall on the primary gateway.
    run([this] { mSettings->selectWorkingServer(Url_w_SSH_Auth("https://nowhere:0")); });
    EXPECT_EQ(read<Url_w_SSH_Auth>([](auto& s) { return s.getServerAddress(); }).server(),
        application::dm::cPrimaryGatewayHost);
}

TEST_F(SettingsStoreTest, AWriteTheSystemRefusesIsLoggedOnce)
{
    // Root passes every mode bit: a file where the folder must be refuses even root.
    fs::create_directories(machine());
    hx::test::writeFile(machine() / "Tavolux", "not a folder");
    // Leaves out the person's store, so the refused write concerns the machine's store, whose
    // folder is blocked by the plain file.
    open(application::dm::cStorageNone);
    hx::test::LogCapture capture;
    std::string const logged
        = hx::test::LogCapture::loggedBy([this] { run([this] { mSettings->setUpdateCheckPeriod(3600); }); });
    // The message names the key, so the count belongs to this setter and not to another write
    // refused during the same call.
    EXPECT_EQ(hx::test::occurrences(logged, "could not write 'searchForUpdatePeriodSeconds'"), 1u) << logged;
}

TEST_F(SettingsStoreTest, UpdateAddressKeepsItsSchemeAndTheStartOptionWins)
{
    open();
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getGlobalUpdateAddress().toString(); }),
        Configuration_w_Qt::cDefaultUpdateAddress);
    application::dm::Url const given(sl::Url("https://upd.example:8443/x/update.xml"));
    // The address has its own scheme, port and path. A store that kept just the host would pass
    // the count here but fail equals() after the next open().
    EXPECT_EQ(notified([&](auto& s) { s.setGlobalUpdateAdress(given); }), 1);
    EXPECT_EQ(notified([&](auto& s) { s.setGlobalUpdateAdress(given); }), 0);
    open();
    EXPECT_TRUE(read<bool>([&](auto& s) { return s.getGlobalUpdateAddress().equals(given); }));
    // The address stored by the runs before is still in the file, so this run has to choose
    // between the two. The expected text passes through sl::Url as well, so that both sides are
    // written in the same form.
    open(application::dm::cStorageIni, "--updateInfo http://other.example/d.xml");
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getGlobalUpdateAddress().toString(); }),
        sl::Url("http://other.example/d.xml").toString());
}

TEST_F(SettingsStoreTest, SelectWorkingServerAlwaysLeavesAUsableAddress)
{
    struct Case {
        char const* name;
        std::string stored;
        std::string given;
        std::string server;
    };
    // Port 0 marks an address as unusable. In the second row the stored server therefore stays, in
    // the fourth there is none to stay and the primary gateway steps in; a usable address, as in
    // the third row, replaces the stored one.
    Case const cases[] = {
        { "nothing stored, no server given", "", "", application::dm::cPrimaryGatewayHost },
        { "usable stored, port 0 given", "https://kept.example:443", "https://given.example:0", "kept.example" },
        { "usable given", "https://kept.example:443", "https://given.example:8443", "given.example" },
        { "nothing stored, port 0", "", "https://given.example:0", application::dm::cPrimaryGatewayHost },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // The rows share one folder, so the server stored by the row before must go first.
        // Otherwise "nothing stored, port 0" would find given.example from the third row.
        run([this] { mSettings->clearGlobalSettings(); });
        if (!c.stored.empty())
            run([&] { mSettings->setServerAddress(Url_w_SSH_Auth(c.stored)); });
        run([&] { mSettings->selectWorkingServer(Url_w_SSH_Auth(c.given)); });
        EXPECT_EQ(read<std::string>([](auto& s) { return s.getServerAddress().server(); }), c.server);
    }
}

TEST_F(SettingsStoreTest, StartOptionsPresetTheConnectIdButOnlyTheSessionIdConnects)
{
    open(application::dm::cStorageIni, "--connectTo 111");
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getDefaultConnectId(); }), "111");
    // --connectTo fills in the ID but does not connect by itself, even for the very ID it named.
    EXPECT_FALSE(read<bool>([](auto& s) { return s.useAutoConnectFor("111"); }));
    open();
    // This start has no options. The ID comes from the shared store, where the run before left it.
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getDefaultConnectId(); }), "111");
    open(application::dm::cStorageIni, "--connectTo 111 --SessionId 222");
    // With both options given, the session ID takes the place of the other: 222 is preset, and it
    // is the ID that may connect without asking.
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getDefaultConnectId(); }), "222");
    EXPECT_TRUE(read<bool>([](auto& s) { return s.useAutoConnectFor("222"); }));
    // An empty ID must not count as a match, or a start without an ID could connect by itself.
    EXPECT_FALSE(read<bool>([](auto& s) { return s.useAutoConnectFor(""); }));
    EXPECT_EQ(notified([](auto& s) { s.setDefaultConnectId("222"); }), 0);
}

// The shared "connectTo" hands an ID to a later start: this start takes it once, at creation, and
// what another process writes there afterwards is not this start's ID.
TEST_F(SettingsStoreTest, TheStartsConnectIdIsTakenOnceAndTheSharedValueIsForTheNextStart)
{
    open(application::dm::cStorageIni, "--SessionId 222");
    // Plays the other process with a second persister on the same shared store. The sync() after
    // the body brings its writes to disk and lets it see what is there.
    auto const otherProcess = [](std::function<void(SettingsPersister&)> const& body) {
        std::shared_ptr<SettingsPersister> const shared = SettingsPersister::createWithinTavoluxShared();
        body(*shared);
        shared->sync();
    };
    std::string stored;
    otherProcess([&](SettingsPersister& shared) { stored = shared.valueAsString("connectTo", ""); });
    EXPECT_EQ(stored, "222") << "offered to a later start";
    otherProcess([](SettingsPersister& shared) { shared.setValue("connectTo", QStringLiteral("33333333")); });
    // The shared store now says 33333333, but this run took 222 when it was created and stays with
    // it, for the preset as well as for connecting.
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getDefaultConnectId(); }), "222");
    EXPECT_TRUE(read<bool>([](auto& s) { return s.useAutoConnectFor("222"); }));
    EXPECT_FALSE(read<bool>([](auto& s) { return s.useAutoConnectFor("33333333"); }));

    run([this] { mSettings->setDefaultConnectId(""); });
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getDefaultConnectId(); }), "");
    // The fallback "-" tells an empty text from a missing key: a removed key would give "-".
    // Clearing the ID therefore stores an empty text, which overwrites the other process's
    // 33333333.
    otherProcess([&](SettingsPersister& shared) { stored = shared.valueAsString("connectTo", "-"); });
    EXPECT_EQ(stored, "");
    open();
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getDefaultConnectId(); }), "");
    EXPECT_FALSE(read<bool>([](auto& s) { return s.useAutoConnectFor("222"); })) << "the option was this start's";
}

TEST_F(SettingsStoreTest, UserDefaultsAndWritesThatStoreNothing)
{
    open();
    // -1 is not stored and not announced. The getter below therefore still finds nothing and
    // returns the caller's own default, 5.
    EXPECT_EQ(notified([](auto& s) { s.setWorkspaceSortedColumn(-1); }), 0);
    EXPECT_EQ(read<int>([](auto& s) { return s.getWorkspaceSortedColumn(5); }), 5);
    EXPECT_EQ(read<int>([](auto& s) { return s.sortOrder(); }), 2);
    // Nothing stored equals no real version, and the "any" version is never stored.
    EXPECT_FALSE(read<bool>([](auto& s) { return s.ignoredUpdateVersion().isAny(); }));
    EXPECT_EQ(notified([](auto& s) { s.ignoredUpdateVersion(vorna::VersionInfo(0, 0, 0, 1)); }), 1);
    // The version before stays stored: "any" as the ignored version would match every update. The
    // following line can therefore be announced as a change from 0.0.0.1.
    EXPECT_EQ(notified([](auto& s) { s.ignoredUpdateVersion(vorna::VersionInfo("*")); }), 0);
    EXPECT_EQ(notified([](auto& s) { s.ignoredUpdateVersion(vorna::VersionInfo(15, 2, 0, 7)); }), 1);
    EXPECT_EQ(read<std::string>([](auto& s) { return s.ignoredUpdateVersion().asString(); }), "15.2.0.7");

    std::string const folder = read<std::string>([](auto& s) { return s.getSessionLogLocation(); });
    // Setting the folder that is in effect by default is no change, so nothing is announced.
    EXPECT_EQ(notified([&](auto& s) { s.setSessionLogLocation(folder); }), 0);
    run([] {});
    {
        QSettings user(QString::fromStdString(userFile().string()), QSettings::IniFormat);
        // A value of blanks and a line end counts as not set: after the next open() the getter
        // gives the default folder and not this text.
        user.setValue("SessionLogLocation", "  \n");
    }
    open();
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getSessionLogLocation(); }), folder);

    // A process without a person's store reads defaults and stores nothing.
    open(application::dm::cStorageNone);
    // As with a missing remote-host store, the setter announces the change although the value is
    // dropped, and the getter answers with the default.
    EXPECT_EQ(notified([](auto& s) { s.setUserAlias("x"); }), 1);
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getUserAlias(); }), "");
}

// A run that writes nothing of the person's (the configurator as root) leaves no file in their
// folders; the first write makes the person's file theirs alone.
TEST_F(SettingsStoreTest, ARunThatWritesNothingMakesNoFileOfThePersons)
{
    open();
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getUserAlias(); }), "");
    // Clearing an empty store must not create the file either, so it is part of the run that is to
    // leave no trace.
    run([this] { mSettings->clearUserSettings(); });
    open();
    EXPECT_FALSE(fs::exists(person() / "Tavolux")) << person();
    EXPECT_FALSE(fs::exists(sharedConfigFile())) << sharedConfigFile();

    EXPECT_EQ(notified([](auto& s) { s.setUserAlias("Jürgen"); }), 1);
    EXPECT_EQ(hx::test::modeOf(userFile()), 0600u);
    EXPECT_EQ(hx::test::modeOf(userFile().parent_path()), 0700u);
    // The connect ID goes to the shared file and not to userFile(), since later starts take it
    // from there. This is also the first write that makes the shared file appear.
    run([this] { mSettings->setDefaultConnectId("123456789"); });
    EXPECT_EQ(crudiniGet(sharedConfigFile(), "General", "connectTo").out, "123456789\n");
    open();
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getDefaultConnectId(); }), "123456789");
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getUserAlias(); }), "Jürgen");
    run([this] { mSettings->setDefaultConnectId(""); });
    open();
    EXPECT_EQ(read<std::string>([](auto& s) { return s.getDefaultConnectId(); }), "");
}

TEST_F(SettingsStoreTest, WebModeSuppressesBothHints)
{
    open(application::dm::cStorageIni, "", vorna::guest, tavolux::FromInternet);
    // Passing false asks for the hints to be shown. In web mode both must still read as
    // suppressed, so the mode outweighs what was set.
    run([this] {
        mSettings->suppressLoginAdvantagesHint(false);
        mSettings->suppressRKF_UsageChanges_tvx12_to_tvx15_Hint(false);
    });
    EXPECT_TRUE(read<bool>([](auto& s) { return s.loginAdvantagesHintIsSuppressed(); }));
    EXPECT_TRUE(read<bool>([](auto& s) { return s.RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed(); }));
    // The same role without web mode, and the false from before: now the hint is not suppressed.
    // The result above was thus due to the mode and not to a lost write.
    open(application::dm::cStorageIni, "", vorna::guest, tavolux::UndefinedUsagemode);
    EXPECT_FALSE(read<bool>([](auto& s) { return s.loginAdvantagesHintIsSuppressed(); }));
}

using application::dm::InquiryAbstractValue;
using application::dm::UUID;

// A value crudini printed, with the settings library's quoting of INI values undone: outer
// double quotes, and a backslash before a double quote, a backslash and the letters n, t, r.
std::string iniUnquoted(std::string text)
{
    // crudini ends its output with a newline that is not part of the value. It has to go first, or
    // the last character would not be the closing quote.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return text;
    std::string plain;
    // Walks between the outer quotes, from index 1 to size - 2. In the five characters "a\n" the
    // backslash is at 2 and, as 2 + 2 < 5, takes the n with it and gives a line feed. The second
    // bound keeps a backslash just before the closing quote from consuming that quote.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 2 < text.size()) {
            char const next = text[++i];
            c = next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        }
        plain += c;
    }
    return plain;
}

// The identifiers of the stored abstracts, as the settings object lists them.
std::deque<UUID> storedAbstracts(Configuration_w_Qt& settings)
{
    // A named function with the getter's signature, so that it can be handed to read() as it is
    // wherever the list is needed.
    return settings.inquiryAbstracts();
}

TEST_F(SettingsStoreTest, AnAbstractReadsBackExactlyInTheNextRunAndInAnOutsideReader)
{
    open();
    SmartPtr<InquiryAbstractValue> const written = application::test::hostileAbstract();
    UUID uuid;
    EXPECT_EQ(notified([&](Configuration_w_Qt& s) { uuid = s.saveInquiryAbstract(written); }), 1);
    // 36 characters is the usual text form of a UUID: 32 hexadecimal digits and 4 hyphens, without
    // braces. The same text serves as the key in the file.
    EXPECT_EQ(uuid.size(), 36u);
    open();
    EXPECT_EQ(read<std::deque<UUID>>(storedAbstracts), std::deque<UUID> { uuid });
    auto const read = this->read<SmartPtr<InquiryAbstractValue>>([&](auto& s) { return s.loadInquiryAbstract(uuid); });
    // Stops the test on an empty pointer, because the next line dereferences it.
    ASSERT_TRUE(read);
    application::test::expectSameAbstract(*read, *written);

    // The person's file, as another reader of INI files sees it: the group, the one key, and the
    // compact JSON text once the settings library's own quoting is undone.
    auto const keys = hx::test::runTool({ "crudini", "--get", userFile().string(), "supportCaseAbstracts" });
    // Without a key, crudini lists the names of the group, one on each line. Equality with a
    // single line proves that saving left one key and nothing beside it.
    EXPECT_EQ(keys.out, uuid + "\n");
    auto const outside = crudiniGet(userFile(), "supportCaseAbstracts", uuid);
    EXPECT_EQ(outside.status, 0);
    EXPECT_EQ(iniUnquoted(outside.out), application::test::jsonOf(*written));
    EXPECT_EQ(hx::test::modeOf(userFile()), 0600u);
}

TEST_F(SettingsStoreTest, AbstractsAreListedUntilRemovedAndARemovalTellsNobody)
{
    open();
    UUID first;
    UUID second;
    EXPECT_EQ(notified([&](auto& s) { first = s.saveInquiryAbstract(application::test::hostileAbstract()); }), 1);
    EXPECT_EQ(notified([&](auto& s) { second = s.saveInquiryAbstract(new InquiryAbstractValue()); }), 1);
    EXPECT_NE(first, second);
    // The UUIDs, not the order of saving, are what the list must match, so both sides are sorted
    // before they are compared.
    std::deque<UUID> both = read<std::deque<UUID>>(storedAbstracts);
    std::sort(both.begin(), both.end());
    std::deque<UUID> expected { first, second };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(both, expected);

    // Texts that are no key of the group: the empty one would name the whole group.
    for (std::string const& other : { std::string(), std::string("a/b"), std::string("\\"), std::string(UUID()) })
        EXPECT_EQ(notified([&](auto& s) { s.removeInquiryAbstract(UUID(other)); }), 0) << other;
    // After the four removals by unfit keys both abstracts are still listed, so none of those
    // texts was passed on as the name of a group or of another key.
    EXPECT_EQ(read<std::deque<UUID>>(storedAbstracts).size(), 2u);

    // This removal works but posts no notification, so a count of 0 does not tell it from the
    // refused ones above. The list after the next open() does.
    EXPECT_EQ(notified([&](auto& s) { s.removeInquiryAbstract(second); }), 0);
    open();
    EXPECT_EQ(read<std::deque<UUID>>(storedAbstracts), std::deque<UUID> { first });
    EXPECT_EQ(read<std::string>([&](auto& s) { return s.loadInquiryAbstract(first)->companyName; }), "Firma \xc3\x9f");
    // The abstracts live in the person's store, so clearing that store takes the remaining one
    // along.
    run([this] { mSettings->clearUserSettings(); });
    EXPECT_TRUE(read<std::deque<UUID>>(storedAbstracts).empty());
}

TEST_F(SettingsStoreTest, AnAbstractThatDoesNotReadGivesOneAtItsDefaults)
{
    fs::create_directories(userFile().parent_path());
    {
        QSettings user(QString::fromStdString(userFile().string()), QSettings::IniFormat);
        // Two ways to be unreadable: JSON text cut off before its brackets close, and a number
        // where text is expected. "absent" below adds the third, a key that does not exist.
        user.setValue("supportCaseAbstracts/broken", "[[\"1.3\",\"half\"");
        user.setValue("supportCaseAbstracts/number", 7);
    }
    open();
    for (char const* key : { "broken", "number", "absent" }) {
        SCOPED_TRACE(key);
        auto const read
            = this->read<SmartPtr<InquiryAbstractValue>>([&](auto& s) { return s.loadInquiryAbstract(UUID(key)); });
        // A failed load must still give an object: callers such as the tests above dereference the
        // result without asking.
        ASSERT_TRUE(read);
        application::test::expectSameAbstract(*read, InquiryAbstractValue());
    }
}

TEST_F(SettingsStoreTest, WithoutAPersonsStoreAbstractsAreAnnouncedButNotKept)
{
    open(application::dm::cStorageNone);
    UUID uuid;
    // Without a store the caller still gets a valid identifier and the change is announced, but
    // nothing is kept: the list stays empty, and loading by that identifier gives an abstract at
    // its defaults.
    EXPECT_EQ(notified([&](auto& s) { uuid = s.saveInquiryAbstract(application::test::hostileAbstract()); }), 1);
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(read<std::deque<UUID>>(storedAbstracts).empty());
    EXPECT_EQ(read<std::string>([&](auto& s) { return s.loadInquiryAbstract(uuid)->loggedOnUserName; }), "");
    EXPECT_EQ(notified([&](auto& s) { s.removeInquiryAbstract(uuid); }), 0);
    EXPECT_FALSE(fs::exists(userFile()));
}

} // namespace
