/*
 * Runs the SFTP server as a real child process and checks it from outside with curl, OpenSSH's
 * sftp and ssh. The fixture sets the program and storage folders, shares one host key folder among
 * its tests and does all work on the server object on one worker thread, mOwner. Some tests go
 * through init, start and stop of SFTP_Server, while others run a DropbearProcess alone with a
 * known key and password. The tests at the end look at the command line and the key files without
 * a running server.
 */
#include "ftp/DropbearProcess.h"
#include "ftp/SFTP_Server.h"
#include "ftp/SftpHostKey.h"

#include "SftpTestTools.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/DevServer.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"
#include "io/Path.h"
#include "threading/ProcessOptions.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <regex>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

using service::ftp::SFTP_Server;

namespace {

namespace fs = std::filesystem;

// A global because the signal handler that counts is a lambda without captures, turned into a
// function pointer. It is atomic because the handler may run on another thread than the test that
// reads it.
std::atomic<int> gChanges { 0 };

class SftpServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sKeyFolder = new hx::test::TempDir; }
    static void TearDownTestSuite()
    {
        delete sKeyFolder;
        sKeyFolder = nullptr;
    }

    void SetUp() override
    {
        // These folders are static and hold for the whole process; TearDown puts them back, so a
        // test may point them elsewhere without disturbing the next one.
        mOldProgramFolder = hx::io::Path::mApplicationDirectory;
        mOldStorage = hx::io::Path::mLocalApplicationStorageDirectory;
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        // One host key for the suite: making one takes a while.
        hx::io::Path::mLocalApplicationStorageDirectory = sKeyFolder->dir();
        hx::test::runOn(mOwner, [this] { mServer = new SFTP_Server; });
    }
    void TearDown() override
    {
        // Server and child end on the thread that made them, and they do so before the timer
        // singleton is released and the folders are restored.
        hx::test::runOn(mOwner, [this] {
            mServer.reset();
            mDropbear.reset();
        });
        hx::time::LayerTimer::releaseSingleton();
        hx::io::Path::mApplicationDirectory = mOldProgramFolder;
        hx::io::Path::mLocalApplicationStorageDirectory = mOldStorage;
    }

    // Callers use this inside runOn, read or call, which keeps every access to the server on its
    // own thread.
    SFTP_Server& server() { return *mServer; }

    // Runs an operation that answers through `done` and waits (bounded) for the answer.
    std::optional<hx::ErrorID> call(void (SFTP_Server::*operation)(SFTP_Server::Done const&))
    {
        // The callback shares ownership of the promise, so an answer that comes after the wait was
        // given up still finds it alive.
        auto answer = std::make_shared<std::promise<hx::ErrorID>>();
        std::future<hx::ErrorID> answered = answer->get_future();
        // The owner thread only begins the operation. The waiting happens on the test's thread,
        // which leaves the owner free for the work that leads to the answer.
        hx::test::runOn(
            mOwner, [&] { (server().*operation)([answer](hx::ErrorID result) { answer->set_value(result); }); });
        // After 90 seconds the result is empty, which equals no error code, so the caller's
        // comparison fails instead of the test hanging.
        if (answered.wait_for(std::chrono::seconds(90)) != std::future_status::ready)
            return std::nullopt;
        return answered.get();
    }

    // The server child alone on `port` with `key` and the password "one-time", kept in mDropbear;
    // the key file it was given, empty when it did not start.
    std::string startServerChild(service::ftp::SftpHostKey const& key, int port)
    {
        std::string keyFile;
        hx::test::runOn(mOwner, [&] {
            auto process = std::make_shared<service::DropbearProcess>();
            process->setListeningAddress("127.0.0.1", port);
            process->setHostKey(key.privateKeyText);
            process->setPasswordForChild("one-time");
            // On a failed start the process object is not kept, so it ends with this lambda, and
            // the empty key file name tells the caller.
            if (process->run() != hx::NoError)
                return;
            keyFile = process->keyFilePath();
            // Keeps the child running after this function returns, until the test or TearDown
            // resets the pointer.
            mDropbear = process;
        });
        return keyFile;
    }

    // Fetches a value on the owner thread and returns once it is there. T has to be named at the
    // call, since it cannot be deduced from a lambda, and it needs a default value.
    template <class T> T read(std::function<T()> what)
    {
        T value {};
        hx::test::runOn(mOwner, [&] { value = what(); });
        return value;
    }

    static hx::test::TempDir* sKeyFolder;
    // The server takes the first free port from a fixed start: one test at a time on this machine.
    hx::test::CrossProcessLock mPorts { "sftp-ports" };
    // Declared before mServer and mDropbear, so the thread is destroyed after them.
    hx::test::Worker mOwner { "sftp owner" };
    SmartPtr<SFTP_Server> mServer;
    std::shared_ptr<service::DropbearProcess> mDropbear;
    std::string mOldProgramFolder;
    std::string mOldStorage;
};

hx::test::TempDir* SftpServer::sKeyFolder = nullptr;

TEST_F(SftpServer, WithoutTheServerProgramNothingStarts)
{
    hx::test::TempDir empty;
    // An empty program folder makes init fail with hx_ProcessDoesNotExists, and the server stays
    // in state 0.
    hx::io::Path::mApplicationDirectory = empty.dir();
    hx::test::LogCapture capture;
    std::optional<hx::ErrorID> result;
    std::string const log = capture.loggedBy([&] { result = call(&SFTP_Server::init); });
    EXPECT_EQ(result, hx::hx_ProcessDoesNotExists);
    EXPECT_NE(log.find("Cannot initialize SFTP_Server, dropbear process doesn't exist"), std::string::npos) << log;
    EXPECT_FALSE(read<bool>([&] { return server().isInitialized(); }));
    EXPECT_EQ(read<int>([&] { return server().state(); }), 0);
}

TEST_F(SftpServer, ServesFilesToItsOneLoginAndShowsItsKeyFingerprint)
{
    hx::test::TempDir files;
    hx::test::writeFile(files.path() / "report.txt", "the report\n");
    // Earlier tests may have raised the counter, so it starts again before the handler is
    // connected.
    gChanges = 0;
    hx::test::runOn(mOwner, [&] { server().notifyChangeSignal().connect(+[] { ++gChanges; }); });

    ASSERT_EQ(call(&SFTP_Server::init), hx::NoError);
    // The state is 1 after init and 3 once the server runs; a failed start leads back to 1, as a
    // later test shows.
    EXPECT_EQ(read<int>([&] { return server().state(); }), 1);
    ASSERT_EQ(call(&SFTP_Server::start), hx::NoError);
    EXPECT_EQ(read<int>([&] { return server().state(); }), 3);
    EXPECT_TRUE(read<bool>([&] { return server().isActive(); }));

    int const port = read<int>([&] { return server().getCurrentPort(); });
    // The range is half open: cFirstPort may be used, cEndPort may not.
    EXPECT_GE(port, SFTP_Server::cFirstPort);
    EXPECT_LT(port, SFTP_Server::cEndPort);
    sl::Url const url = read<sl::Url>([&] { return server().getUrl(); });
    EXPECT_EQ(url.server(), "127.0.0.1");
    EXPECT_EQ(url.getPortAsInt(), port);
    EXPECT_EQ(url.login(), hx::test::sftpOwnLogin());
    // The password is made up of exactly eight digits or lower-case letters.
    EXPECT_TRUE(std::regex_match(url.passphrase(), std::regex("[0-9a-z]{8}"))) << url.passphrase();

    std::string const fingerprint = read<std::string>([&] { return server().getServerKeyFingerPrint(); });
    // The form is the key type, its 3072 bits and 16 pairs of hex digits: one pair followed by 15
    // with a colon in front.
    EXPECT_TRUE(std::regex_match(fingerprint, std::regex("ssh-rsa 3072 [0-9a-f]{2}(:[0-9a-f]{2}){15}"))) << fingerprint;
    // What ssh reports lacks the key type, so it is put in front before the two are compared.
    EXPECT_EQ("ssh-rsa " + hx::test::sftpFingerprintSeenBySsh(port), fingerprint);
    EXPECT_EQ(hx::test::modeOf(service::ftp::sftpHostKeyFile()), 0600u);

    std::string const path = (files.path() / "report.txt").string();
    hx::test::ToolResult const fetched = hx::test::curlSftp(port, url.login(), url.passphrase(), path, fingerprint);
    EXPECT_EQ(fetched.status, 0) << fetched.out;
    EXPECT_EQ(fetched.out, "the report\n");
    // Wrong password with the right login, then wrong login with the right password: each alone
    // must be refused.
    EXPECT_NE(hx::test::curlSftp(port, url.login(), "wrong", path, fingerprint).status, 0);
    EXPECT_NE(hx::test::curlSftp(port, "nobody", url.passphrase(), path, fingerprint).status, 0);

    hx::test::runOn(mOwner, [&] { server().stop(); });
    // After stop the port reads -1 and the URL is empty; the connection attempt below shows that
    // the listener itself has gone too.
    EXPECT_EQ(read<int>([&] { return server().getCurrentPort(); }), -1);
    EXPECT_TRUE(read<sl::Url>([&] { return server().getUrl(); }).server().empty());
    EXPECT_FALSE(hx::test::portAccepts(port));
    // init, start (starting), stop.
    EXPECT_EQ(gChanges, 3);
}

// A process that never serves files (the configurator) leaves no key behind.
TEST_F(SftpServer, MakesItsHostKeyAtTheFirstStartNotAtInit)
{
    // A storage folder of its own, since the suite's shared one may already hold a key from an
    // earlier test.
    hx::test::TempDir storage;
    hx::io::Path::mLocalApplicationStorageDirectory = storage.dir();
    ASSERT_EQ(call(&SFTP_Server::init), hx::NoError);
    EXPECT_FALSE(fs::exists(service::ftp::sftpHostKeyFile()));
    // Until a start has loaded or made the key there is nothing to show, so the fingerprint is
    // empty and not an error.
    EXPECT_TRUE(read<std::string>([&] { return server().getServerKeyFingerPrint(); }).empty());
    ASSERT_EQ(call(&SFTP_Server::start), hx::NoError);
    EXPECT_EQ(hx::test::modeOf(service::ftp::sftpHostKeyFile()), 0600u);
    std::string const fingerprint = read<std::string>([&] { return server().getServerKeyFingerPrint(); });
    EXPECT_EQ("ssh-rsa " + hx::test::sftpFingerprintSeenBySsh(read<int>([&] { return server().getCurrentPort(); })),
        fingerprint);
    hx::test::runOn(mOwner, [&] { server().stop(); });
}

TEST_F(SftpServer, ThePasswordReachesOnlyTheServerChild)
{
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        ASSERT_EQ(call(&SFTP_Server::init), hx::NoError);
        ASSERT_EQ(call(&SFTP_Server::start), hx::NoError);
    });
    std::string const password = read<sl::Url>([&] { return server().getUrl(); }).passphrase();
    // An ASSERT inside the lambda above leaves only the lambda, so the test needs a check of its
    // own here. An empty password would also be found in any text and make the searches below
    // meaningless.
    ASSERT_FALSE(password.empty());

    EXPECT_EQ(std::getenv("DROPBEAR_PASSWORD"), nullptr);
    // A child started after the server inherits our environment: the password is not in it.
    hx::test::ToolResult const child = hx::test::runTool({ "cat", "/proc/self/environ", "/proc/self/cmdline" });
    // /proc/self is the cat process itself, so its output holds exactly the environment and
    // command line it was given by us.
    EXPECT_EQ(child.out.find(password), std::string::npos);
    // Nor is it on any command line of ours or of the server's processes, nor in the log.
    for (auto const& entry : fs::directory_iterator("/proc")) {
        std::string const cmdline = hx::test::procFile(entry.path() / "cmdline");
        EXPECT_EQ(cmdline.find(password), std::string::npos) << entry.path();
    }
    // The log covers init and start, the steps in which the password is made and handed to the
    // child.
    EXPECT_EQ(log.find(password), std::string::npos);
}

TEST_F(SftpServer, ABusyPortIsSkipped)
{
    // Holds the first port of the range while it is free; whatever holds it otherwise is skipped too.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(SFTP_Server::cFirstPort);
    // The loopback address is the one the server listens on, so the two really compete for the
    // port. Address and port must be in network byte order.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(holder, 1);
    ASSERT_EQ(call(&SFTP_Server::init), hx::NoError);
    ASSERT_EQ(call(&SFTP_Server::start), hx::NoError);
    // Greater and not merely different: the search goes upwards from cFirstPort.
    EXPECT_GT(read<int>([&] { return server().getCurrentPort(); }), SFTP_Server::cFirstPort);
    ::close(holder);
}

// Two servers started at once (the program's and a peer's on one machine) both find the first
// port free before either child has bound it; each must end up serving on a port of its own.
TEST_F(SftpServer, TwoServersStartedAtOnceEachServeTheirOwnLogin)
{
    SmartPtr<SFTP_Server> second;
    hx::test::runOn(mOwner, [&] { second = new SFTP_Server; });
    ASSERT_EQ(call(&SFTP_Server::init), hx::NoError);
    // One promise takes both results, so a single wait covers the two starts.
    auto answers = std::make_shared<std::promise<std::pair<hx::ErrorID, hx::ErrorID>>>();
    std::future<std::pair<hx::ErrorID, hx::ErrorID>> answered = answers->get_future();
    // Both starts are made in one task, so nothing else runs on the owner thread between them and
    // they meet as closely as possible.
    hx::test::runOn(mOwner, [&] {
        second->init(nullptr);
        // An empty optional means "no answer yet", which an error code alone could not tell apart
        // from a result.
        auto first = std::make_shared<std::optional<hx::ErrorID>>();
        auto other = std::make_shared<std::optional<hx::ErrorID>>();
        auto both = [answers, first, other] {
            // The first answer finds the other one empty and does nothing; the second sets the
            // promise, which may be set only once.
            if (*first && *other)
                answers->set_value({ **first, **other });
        };
        server().start([first, both](hx::ErrorID result) {
            *first = result;
            both();
        });
        second->start([other, both](hx::ErrorID result) {
            *other = result;
            both();
        });
    });
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(90)), std::future_status::ready);
    auto const [firstResult, secondResult] = answered.get();
    EXPECT_EQ(firstResult, hx::NoError);
    EXPECT_EQ(secondResult, hx::NoError);
    hx::test::TempDir files;
    hx::test::writeFile(files.path() / "report.txt", "the report\n");
    std::string const path = (files.path() / "report.txt").string();
    std::set<int> ports;
    for (SFTP_Server* each : { mServer.get(), second.get() }) {
        sl::Url const url = read<sl::Url>([&] { return each->getUrl(); });
        ports.insert(url.getPortAsInt());
        std::string const fingerprint = read<std::string>([&] { return each->getServerKeyFingerPrint(); });
        // Each fetch uses the port, login and fingerprint of one server, so it fails if that port
        // is served by the other.
        hx::test::ToolResult const fetched
            = hx::test::curlSftp(url.getPortAsInt(), url.login(), url.passphrase(), path, fingerprint);
        EXPECT_EQ(fetched.status, 0) << "port " << url.getPortAsInt() << ": " << fetched.out;
        EXPECT_TRUE(read<bool>([&] { return each->isActive(); }));
    }
    // The set holds each port once, so a size of 2 means that the ports differ.
    EXPECT_EQ(ports.size(), 2u);
    // TearDown knows only mServer, so the second server has to be ended here, on the thread that
    // made it.
    hx::test::runOn(mOwner, [&] { second.reset(); });
}

TEST_F(SftpServer, AChildThatEndsAtOnceFailsTheStart)
{
    hx::test::TempDir programs;
    // The real watchrun is linked in because the server is started below it; only dropbear is
    // replaced by a script.
    fs::create_symlink(fs::path(HX_PROGRAM_DIR) / "watchrun", programs.path() / "watchrun");
    hx::test::writeFile(programs.path() / "dropbear", "#!/bin/sh\nexit 1\n");
    fs::permissions(programs.path() / "dropbear", fs::perms::owner_all);
    hx::io::Path::mApplicationDirectory = programs.dir();
    ASSERT_EQ(call(&SFTP_Server::init), hx::NoError);
    EXPECT_EQ(call(&SFTP_Server::start), hx::hx_ProcessDoesNotExists);
    // A failed start leaves the server in the state it had after init.
    EXPECT_EQ(read<int>([&] { return server().state(); }), 1);
    EXPECT_EQ(read<hx::ErrorID>([&] { return server().lastError(); }), hx::hx_ProcessDoesNotExists);
}

// A child that ends without reading is reported as ended, not as a failed write, however the two
// meet: a password larger than the input pipe holds makes the write fail only after the end.
TEST_F(SftpServer, AChildThatEndsBeforeReadingItsPasswordIsReportedAsEnded)
{
    hx::test::TempDir programs;
    fs::create_symlink(fs::path(HX_PROGRAM_DIR) / "watchrun", programs.path() / "watchrun");
    // The script lives for 0.3 seconds without reading, so the password is being written when it
    // ends.
    hx::test::writeFile(programs.path() / "dropbear", "#!/bin/sh\nsleep 0.3\nexit 1\n");
    fs::permissions(programs.path() / "dropbear", fs::perms::owner_all);
    hx::io::Path::mApplicationDirectory = programs.dir();
    service::ftp::SftpHostKey key;
    ASSERT_EQ(service::ftp::loadOrMakeSftpHostKey(service::ftp::sftpHostKeyFile(), key), hx::NoError);
    // The whole life of the process object, from constructor to destructor, stays within this task
    // on the owner thread.
    hx::test::runOn(mOwner, [&] {
        service::DropbearProcess process;
        process.setListeningAddress("127.0.0.1", hx::test::freePort());
        process.setHostKey(key.privateKeyText);
        // 8 << 20 is 8388608 bytes, far more than the 64 KiB a Linux pipe usually holds, so the
        // write cannot finish before the child ends.
        process.setPasswordForChild(std::string(8 << 20, 'p'));
        EXPECT_EQ(process.run(), hx::hx_ProcessDoesNotExists);
        EXPECT_NE(process.state(), hx::threading::ManagedProcessBase::Running);
    });
}

TEST_F(SftpServer, ASecondStartEndsTheFirstServer)
{
    ASSERT_EQ(call(&SFTP_Server::init), hx::NoError);
    ASSERT_EQ(call(&SFTP_Server::start), hx::NoError);
    int const first = read<int>([&] { return server().getCurrentPort(); });
    ASSERT_EQ(call(&SFTP_Server::start), hx::NoError);
    // The second start picks a new port instead of waiting for the old one to become free.
    EXPECT_NE(read<int>([&] { return server().getCurrentPort(); }), first);
    // The old listener may need a moment to close, so the check repeats for up to 10 seconds.
    EXPECT_TRUE(hx::test::eventually([&] { return !hx::test::portAccepts(first); }, 10000));
}

// The supporter reaches the server through a remote forwarding of the gateway.
TEST_F(SftpServer, IsReachedThroughTheGatewaysRemoteForward)
{
    hx::test::DevServer gateway;
    // Without the gateway its settings cannot be relied on, so the test ends here and shows what
    // the start printed.
    ASSERT_TRUE(gateway.started()) << gateway.startOutput();
    ASSERT_EQ(call(&SFTP_Server::init), hx::NoError);
    ASSERT_EQ(call(&SFTP_Server::start), hx::NoError);
    int const port = read<int>([&] { return server().getCurrentPort(); });
    sl::Url const url = read<sl::Url>([&] { return server().getUrl(); });
    std::string const fingerprint = read<std::string>([&] { return server().getServerKeyFingerPrint(); });

    std::map<std::string, std::string>& env = gateway.settings;
    int const remotePort = hx::test::freePort();
    // With -N ssh runs no command and only forwards: a connection to remotePort on the gateway
    // goes on to the server's port here. ExitOnForwardFailure ends ssh if the port cannot be
    // opened, and BatchMode keeps it from waiting at a prompt.
    hx::test::Peer ssh(
        { "ssh", "-N", "-R", "127.0.0.1:" + std::to_string(remotePort) + ":127.0.0.1:" + std::to_string(port), "-i",
            env["DEVSERVER_SSH_KEY"], "-p", env["DEVSERVER_SSH_PORT"], "-o", "BatchMode=yes", "-o",
            "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + env["DEVSERVER_KNOWN_HOSTS"], "-o",
            "ExitOnForwardFailure=yes", env["DEVSERVER_SSH_USER"] + "@" + env["DEVSERVER_HOST"] });
    // The remote port accepts only once ssh has logged in and set up the forwarding, so this is
    // the sign to go on.
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(remotePort); }, 20000));

    hx::test::TempDir files;
    hx::test::writeFile(files.path() / "through.txt", "forwarded\n");
    // Only the port differs from a direct fetch; login, password and fingerprint are the server's
    // own, since the gateway just passes the bytes on.
    hx::test::ToolResult const fetched = hx::test::curlSftp(
        remotePort, url.login(), url.passphrase(), (files.path() / "through.txt").string(), fingerprint);
    EXPECT_EQ(fetched.status, 0) << fetched.out;
    EXPECT_EQ(fetched.out, "forwarded\n");
}

// A run that is killed must not leave the private key behind: the server reads it once at its
// start, so the file is gone while it still serves every connection.
TEST_F(SftpServer, NoKeyFileRemainsWhileTheServerServes)
{
    service::ftp::SftpHostKey key;
    ASSERT_EQ(service::ftp::loadOrMakeSftpHostKey(service::ftp::sftpHostKeyFile(), key), hx::NoError);
    hx::test::TempDir files;
    hx::test::writeFile(files.path() / "kept.txt", "served\n");
    std::string const path = (files.path() / "kept.txt").string();
    int const port = hx::test::freePort();
    std::string const keyFile = startServerChild(key, port);
    ASSERT_FALSE(keyFile.empty());
    // The file may still be there while the child starts. Once the port accepts, the key has been
    // read and the file must be gone.
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 20000));
    EXPECT_FALSE(fs::exists(keyFile)) << keyFile;
    // Every connection is served from the key in memory.
    for (int i = 0; i < 2; ++i) {
        hx::test::ToolResult const fetched
            = hx::test::curlSftp(port, hx::test::sftpOwnLogin(), "one-time", path, key.fingerprint);
        EXPECT_EQ(fetched.status, 0) << fetched.out;
        EXPECT_EQ(fetched.out, "served\n");
    }
    // Ends the child on the owner thread, where startServerChild made it.
    hx::test::runOn(mOwner, [&] { mDropbear.reset(); });
}

// OpenSSH's own client, which reads the protocol its own way: names beyond ASCII with blanks go
// up, are renamed and come back whole, and the end of the session is the one it expects (cut off
// before its own close it says "closed by remote host").
TEST_F(SftpServer, OpenSshsClientMovesFilesBothWaysAndEndsCleanly)
{
    service::ftp::SftpHostKey key;
    ASSERT_EQ(service::ftp::loadOrMakeSftpHostKey(service::ftp::sftpHostKeyFile(), key), hx::NoError);
    hx::test::TempDir files;
    fs::path const served = files.path() / "Ablage für Sie";
    fs::create_directory(served);
    std::string bulk(3 << 20, '\0');
    // The pattern changes from byte to byte, so a lost or misplaced block shows in the comparison:
    // byte 0 is 0, and byte 1 is 2654435761 >> 13 = 324027, whose low eight bits are 187.
    for (size_t i = 0; i < bulk.size(); ++i)
        bulk[i] = char((i * 2654435761u) >> 13);
    hx::test::writeFile(files.path() / "groß ö.bin", bulk);
    int const port = hx::test::freePort();
    ASSERT_FALSE(startServerChild(key, port).empty());
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 20000));

    // The quotes keep names with blanks together for the client. The file goes up, is renamed on
    // the server and comes back under a third name, so each copy can be checked by itself.
    std::string const commands = "lcd \"" + files.path().string() + "\"\ncd \"" + served.string()
        + "\"\nput \"groß ö.bin\"\nrename \"groß ö.bin\" \"Bericht & Co. ü.bin\"\nget \"Bericht & Co. ü.bin\" "
          "zurück.bin\nquit\n";
    hx::test::ToolResult const session = hx::test::opensshSftp(port, hx::test::sftpOwnLogin(), "one-time", commands);
    EXPECT_EQ(session.status, 0) << session.out;
    EXPECT_EQ(session.out.find("closed by remote host"), std::string::npos) << session.out;
    // The rename must move the file, not leave a second copy under the old name.
    EXPECT_FALSE(fs::exists(served / "groß ö.bin"));
    EXPECT_EQ(hx::test::readFile(served / "Bericht & Co. ü.bin"), bulk);
    EXPECT_EQ(hx::test::readFile(files.path() / "zurück.bin"), bulk);

    // The password differs from the right one only in the case of its last letter, which must be
    // enough for a refusal.
    hx::test::ToolResult const refused = hx::test::opensshSftp(port, hx::test::sftpOwnLogin(), "one-timE", "quit\n");
    EXPECT_NE(refused.status, 0) << refused.out;
    EXPECT_NE(refused.out.find("Permission denied"), std::string::npos) << refused.out;
    hx::test::runOn(mOwner, [&] { mDropbear.reset(); });
}

// Stopping the server ends the transfers under way too, not only the listening: a supporter who
// is fetching a file keeps no access once file transfer is stopped.
TEST_F(SftpServer, StoppingTheServerEndsTheTransfersUnderWay)
{
    service::ftp::SftpHostKey key;
    ASSERT_EQ(service::ftp::loadOrMakeSftpHostKey(service::ftp::sftpHostKeyFile(), key), hx::NoError);
    hx::test::TempDir files;
    // 4 << 20 is 4194304 bytes; at the 64K a second set below the fetch would take about 64
    // seconds, so it is still running when the server is stopped.
    std::string const whole(4 << 20, 'x');
    hx::test::writeFile(files.path() / "large.bin", whole);
    int const port = hx::test::freePort();
    ASSERT_FALSE(startServerChild(key, port).empty());
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 20000));
    long const server = read<long>([&] { return mDropbear->processId(); });

    fs::path const fetched = files.path() / "fetched.bin";
    hx::test::Peer slowFetch(hx::test::curlSftpCommand(port, hx::test::sftpOwnLogin(), "one-time",
        (files.path() / "large.bin").string(), key.fingerprint, { "--limit-rate", "64K", "-o", fetched.string() }));
    ASSERT_TRUE(slowFetch.started());
    // Waits for the first bytes to arrive, since a fetch that has not begun would prove nothing
    // about a transfer under way.
    ASSERT_TRUE(hx::test::eventually([&] { return fs::exists(fetched) && fs::file_size(fetched) > 0; }, 20000));
    // Collected before the stop, because the processes can no longer be found through their parent
    // once it has ended.
    std::set<long> const serving = hx::test::descendantProcesses(server);
    EXPECT_GE(serving.size(), 2u) << "the connection and its sftp-server";

    hx::test::runOn(mOwner, [&] { mDropbear.reset(); });
    EXPECT_TRUE(slowFetch.exited(10000)) << "the transfer goes on";
    for (long const pid : serving)
        EXPECT_TRUE(hx::test::eventually([&] { return hx::test::processGone(pid); }, 10000)) << pid;
    // A shorter file shows that the fetch was cut off and did not just finish in time.
    EXPECT_LT(fs::file_size(fetched), whole.size());
}

// A detached server's pid file lies beside its key in the user's runtime folder, not in /tmp, and
// goes once its starter has ended and the id is read: the folder is left as it was found.
TEST_F(SftpServer, ADetachedServersPidFileLiesBesideTheKeyAndGoesOnceRead)
{
    hx::test::TempDir runtime;
    // Points the runtime folder at an empty one, so that any file left over is noticed at the end.
    hx::test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().c_str());
    service::ftp::SftpHostKey key;
    ASSERT_EQ(service::ftp::loadOrMakeSftpHostKey(service::ftp::sftpHostKeyFile(), key), hx::NoError);
    int const port = hx::test::freePort();
    hx::test::runOn(mOwner, [&] {
        mDropbear = std::make_shared<service::DropbearProcess>();
        mDropbear->setPidFileMode(true);
        // The detached server is no longer tied to its starter, so the object is told to end it
        // when it is destroyed; the last check of the test relies on this.
        mDropbear->setKillOnDestroy(true);
        mDropbear->setListeningAddress("127.0.0.1", port);
        mDropbear->setHostKey(key.privateKeyText);
        mDropbear->setPasswordForChild("one-time");
        EXPECT_EQ(mDropbear->run(), hx::NoError);
    });
    // wait may not succeed at the first call, so it is repeated until the starter has ended and
    // the server's id is known. serverPid is read only after that.
    ASSERT_TRUE(hx::test::eventually(
        [&] { return read<hx::ErrorID>([&] { return mDropbear->wait(true); }) == hx::NoError; }, 20000));
    int const server = read<int>([&] { return mDropbear->serverPid(); });
    ASSERT_GT(server, 0);
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 20000));
    std::string const cmdline = hx::test::procFile(fs::path("/proc") / std::to_string(server) / "cmdline");
    // The kernel separates the arguments in cmdline with zero bytes. The zero is added as a char,
    // because inside a string literal it would end the text.
    std::string const pidOption = std::string("-P") + '\0' + runtime.path().string() + "/vorna_dropbear_pid_";
    EXPECT_NE(cmdline.find(pidOption), std::string::npos) << cmdline;
    // Empty means that both files are gone, the key once the server had read it and the pid file
    // once its id was read.
    EXPECT_TRUE(fs::is_empty(runtime.path())) << "the key or the pid file stayed";
    hx::test::runOn(mOwner, [&] { mDropbear.reset(); });
    EXPECT_TRUE(hx::test::eventually([&] { return !hx::test::portAccepts(port); }, 10000));
}

// Clients that connect and say nothing hold places of the server: the one that logs in is served
// beside them at once, and they are ended a few seconds later.
TEST_F(SftpServer, ConnectionsThatHoldWithoutLoggingInNeitherDelayTheLoginNorStay)
{
    service::ftp::SftpHostKey key;
    ASSERT_EQ(service::ftp::loadOrMakeSftpHostKey(service::ftp::sftpHostKeyFile(), key), hx::NoError);
    hx::test::TempDir files;
    hx::test::writeFile(files.path() / "kept.txt", "served\n");
    int const port = hx::test::freePort();
    ASSERT_FALSE(startServerChild(key, port).empty());
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 20000));
    // More than the server lets wait for their login at a time.
    constexpr int cHolders = 20;
    std::vector<int> holders;
    for (int i = 0; i < cHolders; ++i) {
        // SOCK_CLOEXEC keeps curl, started further down, from inheriting these sockets.
        int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in const address = hx::test::loopbackAddress(uint16_t(port));
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0)
            << std::strerror(errno);
        holders.push_back(fd);
    }
    auto const start = std::chrono::steady_clock::now();
    hx::test::ToolResult const fetched = hx::test::curlSftp(
        port, hx::test::sftpOwnLogin(), "one-time", (files.path() / "kept.txt").string(), key.fingerprint);
    auto const took
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(fetched.status, 0) << fetched.out;
    EXPECT_EQ(fetched.out, "served\n");
    // The limit lies well below the time the holders may stay, so a login that had to wait for one
    // of them to be dropped would show here.
    EXPECT_LT(took, 5000) << "waited for a holder to go";
    // Every holder ends: its connection closed by the server, whose banner is all it got.
    for (int const fd : holders) {
        bool ended = false;
        // Each holder gets up to 20 seconds of its own, so one that stays does not use up the time
        // of the next.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            pollfd one { fd, POLLIN, 0 };
            // Nothing arrived within 200 ms or the call was interrupted: back to the deadline
            // check, without a read that would block.
            if (::poll(&one, 1, 200) <= 0)
                continue;
            char bytes[512];
            ssize_t const n = ::read(fd, bytes, sizeof bytes);
            // A read of 0 is an orderly close and ECONNRESET a hard one; both count as ended.
            // Bytes that arrive, such as the banner, only lead to another round.
            ended = n == 0 || (n < 0 && errno == ECONNRESET);
        }
        EXPECT_TRUE(ended) << "a holder stays";
        ::close(fd);
    }
    hx::test::runOn(mOwner, [&] { mDropbear.reset(); });
}

// A connection that ends leaves no zombie behind until someone else connects: its process is
// reaped when it ends.
TEST_F(SftpServer, AnEndedConnectionsProcessIsReapedWithoutAnotherConnection)
{
    service::ftp::SftpHostKey key;
    ASSERT_EQ(service::ftp::loadOrMakeSftpHostKey(service::ftp::sftpHostKeyFile(), key), hx::NoError);
    int const port = hx::test::freePort();
    ASSERT_FALSE(startServerChild(key, port).empty());
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 20000));
    // The listening process, below the watcher that started it.
    std::map<long, char> const started = hx::test::childProcesses(read<long>([&] { return mDropbear->processId(); }));
    ASSERT_EQ(started.size(), 1u);
    long const server = started.begin()->first;
    // portAccepts' own connection is reaped too.
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::childProcesses(server).empty(); }, 5000))
        << "the probing connection's process stays";

    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in const address = hx::test::loopbackAddress(uint16_t(port));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0) << std::strerror(errno);
    // Makes sure that a process for this connection existed, since the list is also empty before
    // the server has accepted it.
    ASSERT_TRUE(hx::test::eventually([&] { return !hx::test::childProcesses(server).empty(); }, 5000));
    // Remembers the process ids, so that the end can be checked for these very processes and not
    // only by an empty list.
    std::map<long, char> const connection = hx::test::childProcesses(server);
    ::close(fd);
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::childProcesses(server).empty(); }, 5000))
        << "zombies: " << hx::test::zombieChildren(server).size();
    // A state of 0 means that the process has no entry left; a zombie would still have one.
    for (auto const& [pid, state] : connection)
        EXPECT_EQ(hx::test::processState(pid), 0) << pid << " is still in /proc";
    hx::test::runOn(mOwner, [&] { mDropbear.reset(); });
}

TEST(DropbearProcess, AForegroundStartPassesExactlyTheServerOptions)
{
    // The key goes to the user's runtime folder, whatever /tmp allows.
    hx::test::TempDir runtime;
    hx::test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().c_str());
    service::DropbearProcess process;
    process.setListeningAddress("127.0.0.1", 10002);
    hx::threading::CommandLineConstructor words;
    hx::test::LogCapture capture;
    // Without a host key no command line is built: the call answers hx_WrongParameter and logs the
    // reason.
    std::string const log = capture.loggedBy([&] { EXPECT_EQ(process.constructCall(&words), hx::hx_WrongParameter); });
    EXPECT_NE(log.find("Private key not set"), std::string::npos) << log;
    // No server runs in this test, so the text need not be a real key.
    process.setHostKey("key text");
    ASSERT_EQ(process.constructCall(&words), hx::NoError);
    std::string const keyFile = process.keyFilePath();
    // -r names the key file, -F keeps the server in the foreground, -p gives address and port, and
    // -E sends its log to standard error. The comparison is exact, so nothing from the refused
    // call before may remain in the list.
    EXPECT_EQ(words.mWords, (std::vector<std::string> { "-r", keyFile, "-F", "-p", "127.0.0.1:10002", "-E" }));
    EXPECT_EQ(keyFile.rfind(runtime.path().string() + "/vorna_dropbear_private_key_", 0), 0u) << keyFile;
    EXPECT_EQ(hx::test::readFile(keyFile), "key text");
    EXPECT_EQ(hx::test::modeOf(keyFile), 0600u);
}

// constructCall already writes the key file, even if the process is never run, so the destructor
// has to remove it in that case too.
TEST(DropbearProcess, TheKeyFileGoesWithTheProcessObject)
{
    std::string keyFile;
    {
        service::DropbearProcess process;
        process.setHostKey("key text");
        hx::threading::CommandLineConstructor words;
        ASSERT_EQ(process.constructCall(&words), hx::NoError);
        keyFile = process.keyFilePath();
        EXPECT_TRUE(fs::exists(keyFile));
    }
    EXPECT_FALSE(fs::exists(keyFile));
}

TEST(SftpHostKey, AKeyFileOthersCanReadIsRefusedAndLeftAlone)
{
    hx::test::TempDir folder;
    fs::path const file = folder.path() / "key";
    service::ftp::SftpHostKey key;
    // The file does not exist yet, so this call makes the key and stores it.
    ASSERT_EQ(service::ftp::loadOrMakeSftpHostKey(file.string(), key), hx::NoError);
    std::string const fingerprint = key.fingerprint;
    // Read again: the same key.
    service::ftp::SftpHostKey again;
    ASSERT_EQ(service::ftp::loadOrMakeSftpHostKey(file.string(), again), hx::NoError);
    EXPECT_EQ(again.fingerprint, fingerprint);

    // Group read is added to 0600, which gives 0640; that one bit is enough for a refusal.
    fs::permissions(file, fs::perms::group_read, fs::perm_options::add);
    EXPECT_EQ(service::ftp::loadOrMakeSftpHostKey(file.string(), again), hx::hx_WrongParameter);
    // The refusal leaves the permissions as they are instead of tightening them.
    EXPECT_EQ(hx::test::modeOf(file), 0640u);

    fs::path const garbage = folder.path() / "garbage";
    hx::test::writeFile(garbage, "not a key");
    // With permissions of 0600 the file passes the check of its mode, so the refusal below can
    // only come from its content.
    fs::permissions(garbage, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_EQ(service::ftp::loadOrMakeSftpHostKey(garbage.string(), again), hx::hx_WrongParameter);
}

} // namespace
