#include "Users.h"

#include "domainmodel/computer/WindowsSessionResource.h"

#include "hx_test/FakeSessionProbe.h"
#include "hx_test/LogCapture.h"

#include "ftp/SFTP_ServerService.h"
#include "io/Path.h"
#include "os_abstraction/LoginManager.h"
#include "process/ExecuteServiceImpl.h"
#include "remoteAccess/vnc/unix/VncServerService.h"
#include "rpc/ArgCoding.h"
#include "system_info/SystemInfoServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::dm::ExecutableOptions;
using application::dm::LocalAndServerUrl;
using application::dm::WindowsSessionResourceImpl;
using application::test::UserModel;

// Records the logind commands instead of running them.
struct RecordingLoginRunner : service::LoginManagerRunner {
    int run(std::vector<std::string> const& arguments) override
    {
        commands.push_back(arguments);
        return 0;
    }
    std::vector<std::vector<std::string>> commands;
};

// The VNC server's two URLs as a test sets them.
class SetVncServer : public service::VncServerService {
public:
    sl::Url serverUrl() const override { return server; }
    sl::Url localUrl() const override { return local; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    bool isAlive() const override { return true; }
    bool isRunning() const override { return true; }
    void allowViewerInput(bool) override { }

    sl::Url local;
    sl::Url server;
};

// The SFTP server's address and fingerprint as a test sets them; it shows every path below "/home".
class SetSftpServer : public service::SFTP_ServerService {
public:
    sl::Url sftpServerUrl() const override { return url; }
    std::string fingerPrint() const override { return fingerprint; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    std::string convertLocalInFTPPath(std::string const& localPath) const override { return "/home" + localPath; }
    PathSignal& downloadSignal() override { return mDownload; }
    PathSignal& uploadSignal() override { return mUpload; }
    FinishedSignal& fileTransferFinishedSignal() override { return mFinished; }

    sl::Url url;
    std::string fingerprint;

private:
    PathSignal mDownload;
    PathSignal mUpload;
    FinishedSignal mFinished;
};

// Gathers when the test says: each request waits until the test answers it, with data or an error.
class ScriptedGatherer : public service::SystemInfoServerService {
public:
    struct Request {
        std::function<void(hx::mem::MemoryAtomList const&)> gathered;
        service::FailureCallback failed;
    };
    void set(service::ProcessFactory const&) override { }
    hx::ErrorID gatherSystemInformation(std::function<void(hx::mem::MemoryAtomList const&)> const& onSuccess,
        service::FailureCallback const& onFailure) override
    {
        requests.push_back({ onSuccess, onFailure });
        return hx::NoError;
    }
    std::vector<Request> requests;
};

// Counts the change notifications of an object.
struct ResourceChangeTally : hx::delegate::CallBack {
    ~ResourceChangeTally() override { disconnect_all(); }
    void onChange() { ++count; }
    int count = 0;
};

// Starts programs for real, and claims to act for the remote host when the test says so.
class RemoteHostExecute : public service::ExecuteServiceImpl {
public:
    bool actOnBehalfOfRemoteHost() const override { return remoteHost; }
    bool remoteHost = false;
};

// An own resource at "homeA" with the services it binds; the session's controller is "homeC".
struct ResourceModel : testing::Test {
    ResourceModel()
        : runner(std::make_shared<RecordingLoginRunner>())
        , probeScope(&probe)
    {
        model.on([&] {
            vnc = new SetVncServer();
            sftp = new SetSftpServer();
            execute = new RemoteHostExecute();
            os = new service::OS_AbstractionServiceImpl(runner);
            model.services->registerType(service::VncServerService::cServiceName, vnc);
            model.services->registerType(service::SFTP_ServerService::cServiceName, sftp);
            model.services->registerType(service::ExecuteService::cServiceName, execute);
            model.services->registerType(service::OS_AbstractionService::cServiceName, os);
            model.services->registerType<service::SystemInfoServerServiceImpl>();
            member = model.own<application::dm::UserImpl>("User~1");
        });
        model.presents(member, "homeC");
    }
    ~ResourceModel() override
    {
        model.on([&] {
            if (resource)
                resource->onShutdownBegin();
            resource = nullptr;
            member = nullptr;
            vnc = nullptr;
            sftp = nullptr;
            execute = nullptr;
            os = nullptr;
        });
    }

    // The own resource, created; on the worker.
    void create()
    {
        resource = new WindowsSessionResourceImpl();
        resource->setServices(model.services.get());
        resource->setRepository(&model.shortcuts);
        resource->setIdentity("WindowsSessionResource~1");
        resource->setSyncState(application::dm::DistributedDO_Base::cInSync);
        resource->onCreationDone();
    }
    // This process's login session 3 on the screen, or another one.
    void onConsole(bool console)
    {
        probe.logind = true;
        probe.display = true;
        // One character each, not `= "3"`: GCC 12 at -O3 reports a false overlap (-Wrestrict) in
        // such a literal's copy.
        probe.caller.assign(1, '3');
        probe.active.assign(1, console ? '3' : '5');
    }
    void call(std::string const& name, std::string const& caller, std::string const& params)
    {
        model.on([&] { model.call("WindowsSessionResource~1::" + name, caller, params); });
    }
    // The answers, once the worker has run what was posted and the pool has answered.
    std::vector<std::string> answersWithin(int ms, size_t count = 1)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            model.settle();
            if (model.answers.lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::vector<std::string> lines;
        model.on([&] { lines = model.answers.lines; });
        return lines;
    }

    std::shared_ptr<RecordingLoginRunner> runner;
    hx::test::FakeSessionProbe probe;
    hx::test::ScopedSessionProbe probeScope;
    UserModel model;
    SmartPtr<SetVncServer> vnc;
    SmartPtr<SetSftpServer> sftp;
    SmartPtr<RemoteHostExecute> execute;
    SmartPtr<service::OS_AbstractionServiceImpl> os;
    SmartPtr<application::dm::UserImpl> member;
    SmartPtr<WindowsSessionResourceImpl> resource;
};

std::string runAsParams(
    std::string const& executable, std::string const& arguments, std::string const& password, uint32_t waitMs)
{
    ExecutableOptions options;
    options.executable = executable;
    options.arguments = arguments;
    options.account.mPassword = password;
    return service::middleware::encodeArgs(options, waitMs);
}

TEST_F(ResourceModel, PublishesTheVncUrlPairForFiveServicesAndTheSftpAddress)
{
    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        model.on([&] {
            vnc->local = sl::Url("vnc://127.0.0.1:5901", "", "geheim77", "");
            vnc->server = sl::Url("vnc://gateway:4711");
            sftp->url = sl::Url("sftp://gateway:2222", "tvx", "sftpgeheim", "");
            sftp->fingerprint = "ssh-rsa 2048 aa:bb";
            create();
        });
        model.settle();
    });
    model.on([&] {
        LocalAndServerUrl const expected(vnc->local, vnc->server);
        for (LocalAndServerUrl const& pair : { resource->vncUrl(), resource->appSharingUrl(),
                 resource->remoteControlUrl(), resource->systemClipboardUrl(), resource->pointerMouseUrl() })
            EXPECT_TRUE(pair.equals(expected)) << pair.local().toString() << " " << pair.remote().toString();
        EXPECT_EQ(resource->vncUrl().local().passphrase(), "geheim77");
        EXPECT_TRUE(resource->rdpUrl().local().server().empty());
        EXPECT_TRUE(sl::Url(resource->sftpServerUrl()).equals(sftp->url));
        EXPECT_EQ(resource->sftpServerUrl().login(), "tvx");
        EXPECT_EQ(resource->sftpServerUrl().hostKeyFingerprint(), "ssh-rsa 2048 aa:bb");
        EXPECT_EQ(resource->desktopDirectory(), "/home" + hx::io::Path::mDesktopDirectory);
        EXPECT_EQ(resource->currentLogonName(), os->userName());
        EXPECT_EQ(resource->ownProcessId(), long(getpid()));
        EXPECT_FALSE(resource->hasAdminPrivileges() || resource->hasSystemPrivileges());
        // The published message carries the passphrase for the viewer; no log line does.
        EXPECT_NE(resource->asJsonString().find("geheim77"), std::string::npos);
    });
    EXPECT_NE(logged.find("vnc://127.0.0.1:5901"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("geheim77"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("sftpgeheim"), std::string::npos) << logged;
}

TEST_F(ResourceModel, AnnouncesOnlyChangedUrls)
{
    model.on([&] {
        vnc->local = sl::Url("vnc://127.0.0.1:5901", "", "pw", "");
        vnc->server = sl::Url("vnc://gateway:4711");
        create();
    });
    model.settle();
    ResourceChangeTally tally;
    model.on([&] { resource->changeSignal().connect(&tally, &ResourceChangeTally::onChange); });
    struct Step {
        char const* what;
        std::function<void()> change;
        int changes;
    };
    Step const steps[] = {
        { "same URLs again", [] {}, 0 },
        { "new fingerprint only", [&] { sftp->fingerprint = "ssh-rsa 1 cc"; }, 0 },
        { "the server stops", [&] { vnc->local = sl::Url(); }, 1 },
        { "new SFTP URL", [&] { sftp->url = sl::Url("sftp://gateway:2223"); }, 1 },
    };
    for (Step const& step : steps) {
        model.on([&] {
            tally.count = 0;
            step.change();
            vnc->notifyChange();
            sftp->notifyChange();
        });
        model.settle();
        model.on([&] { EXPECT_EQ(tally.count, step.changes) << step.what; });
    }
    model.on([&] { tally.disconnect_all(); });
    model.on([&] {
        EXPECT_EQ(resource->sftpServerUrl().hostKeyFingerprint(), "ssh-rsa 1 cc");
        // Without the local URL the screen's pair is no address; the stored pair stays.
        EXPECT_TRUE(resource->appSharingUrl().remote().server().empty());
        EXPECT_EQ(resource->vncUrl().remote().toString(), "vnc://gateway:4711/");
    });
}

// A message of each version leaves the values it does not carry as they were.
TEST_F(ResourceModel, ReadsTheValuesOfTheMessagesVersion)
{
    std::string published;
    model.on([&] {
        vnc->local = sl::Url("vnc://127.0.0.1:5901", "", "pw", "");
        vnc->server = sl::Url("vnc://gateway:4711");
        create();
    });
    model.settle();
    model.on([&] {
        resource->ownWindowsSessionId(hx::threading::InvalidSessionId);
        published = resource->asJsonString();
    });
    struct Case {
        char const* version;
        bool logonName;
        bool pointer;
        bool vnc;
    };
    Case const cases[] = {
        { "1.0", false, false, false },
        { "1.2", true, true, false },
        { "1.3", true, true, true },
        { "*", true, true, true },
    };
    for (Case const& c : cases) {
        model.on([&] {
            WindowsSessionResourceImpl copy;
            ASSERT_TRUE(copy.fromJsonString(published, c.version)) << c.version;
            EXPECT_EQ(copy.ownWindowsSessionId(), hx::threading::InvalidSessionId) << c.version;
            EXPECT_EQ(copy.ownProcessId(), long(getpid())) << c.version;
            EXPECT_EQ(copy.remoteControlUrl().remote().toString(), "vnc://gateway:4711/") << c.version;
            EXPECT_EQ(copy.currentLogonName().empty(), !c.logonName) << c.version;
            EXPECT_EQ(copy.pointerMouseUrl().isValidAddress(), c.pointer) << c.version;
            EXPECT_EQ(copy.vncUrl().isValidAddress(), c.vnc) << c.version;
        });
    }
    model.on([&] {
        WindowsSessionResourceImpl copy;
        EXPECT_FALSE(copy.fromJsonString("[[1,2]]", "1.3"));
        EXPECT_EQ(copy.ownProcessId(), 0);
    });
}

TEST_F(ResourceModel, AScreenPairWithoutServerPortIsPublishedEmptyButKept)
{
    model.on([&] {
        vnc->local = sl::Url("vnc://127.0.0.1:5901", "", "pw", "");
        vnc->server = sl::Url("vnc://gateway:0");
        create();
    });
    model.settle();
    model.on([&] {
        EXPECT_TRUE(resource->appSharingUrl().local().server().empty());
        EXPECT_EQ(resource->remoteControlUrl().local().toString(), "vnc://127.0.0.1:5901/");
        WindowsSessionResourceImpl copy;
        ASSERT_TRUE(copy.fromJsonString(resource->asJsonString(), "1.3"));
        EXPECT_TRUE(copy.appSharingUrl().local().server().empty());
        EXPECT_EQ(copy.remoteControlUrl().local().toString(), "vnc://127.0.0.1:5901/");
    });
}

TEST_F(ResourceModel, RunAsArgumentsAreNineValuesWithThePasswordInClear)
{
    ExecutableOptions options;
    options.executable = "/bin/x";
    options.arguments = "-a";
    options.account = { "anna", "pw1", "dom" };
    EXPECT_EQ(
        service::middleware::encodeArgs(options, 7u), "[\"/bin/x\",\"-a\",\"\",1,\"anna\",\"dom\",\"pw1\",-2,1,7]");
}

TEST_F(ResourceModel, OnlyTheSessionsControllerIsAnswered)
{
    model.on([&] { create(); });
    onConsole(true);
    char const* const names[] = { "runAs", "gatherSystemInformation", "reboot", "logoff", "ctrlAltDel",
        "enableRKF_afterReboot", "enableRKF_forConsole" };
    for (char const* name : names) {
        model.on([&] { model.answers.lines.clear(); });
        std::string const params = std::string(name) == "runAs" ? runAsParams("/bin/true", "", "", 0)
            : std::string(name) == "reboot"                     ? "[\"\",0]"
                                                                : "[]";
        for (char const* caller : { "homeX", "" }) {
            model.on([&] {
                size_t const before = model.answers.lines.size();
                model.call(std::string("WindowsSessionResource~1::") + name, caller, params);
                EXPECT_EQ(model.answers.lines.size(), before) << name << " answered inside the call";
            });
        }
        EXPECT_EQ(answersWithin(1000, 2), std::vector<std::string>({ "error 100560", "error 100560" })) << name;
    }
    // Nobody presents: the controller's own call is refused too.
    model.presents(nullptr, "homeC");
    model.on([&] { model.answers.lines.clear(); });
    call("logoff", "homeC", "[]");
    EXPECT_EQ(answersWithin(1000), std::vector<std::string>({ "error 100560" }));
    EXPECT_TRUE(runner->commands.empty());
}

TEST_F(ResourceModel, RebootAndLogoffDependOnTheConsoleAndTheRemoteHost)
{
    model.on([&] { create(); });
    struct Case {
        char const* what;
        bool console;
        bool remoteHost;
        char const* name;
        char const* params;
        std::string answer;
        size_t commands;
    };
    Case const cases[] = {
        { "reboot outside the console", false, true, "reboot", "[\"x\",1]", "error 100003", 0 },
        { "reboot in the customer module", true, false, "reboot", "[\"x\",1]", "error 2", 0 },
        { "reboot as the remote host", true, true, "reboot", "[\"x\",1]", "result [\"\"]", 1 },
        { "logoff outside the console", false, true, "logoff", "[]", "error 100003", 0 },
        { "logoff as the remote host", true, true, "logoff", "[]", "result [\"\"]", 1 },
        { "ctrlAltDel outside the console", false, true, "ctrlAltDel", "[]", "error 100003", 0 },
        { "ctrlAltDel on the console", true, true, "ctrlAltDel", "[]", "error 2", 0 },
        { "root rights after reboot", false, false, "enableRKF_afterReboot", "[]", "error 2", 0 },
        { "root rights for the console", false, false, "enableRKF_forConsole", "[]", "error 2", 0 },
        { "system information", false, false, "gatherSystemInformation", "[]", "error 2", 0 },
    };
    for (Case const& c : cases) {
        onConsole(c.console);
        model.on([&] {
            execute->remoteHost = c.remoteHost;
            model.answers.lines.clear();
        });
        size_t const before = runner->commands.size();
        call(c.name, "homeC", c.params);
        EXPECT_EQ(answersWithin(1000), std::vector<std::string>({ c.answer })) << c.what;
        EXPECT_EQ(runner->commands.size() - before, c.commands) << c.what;
    }
    EXPECT_EQ(runner->commands,
        std::vector<std::vector<std::string>>({ service::rebootCommand(), service::terminateSessionCommand("3") }));
    model.on([&] { EXPECT_EQ(resource->runningSysInfoGatherers(), 0u); });
}

// A gathering that succeeds answers once, with the data and no error after it; each request's
// entry goes when its own answer comes, in whatever order the answers arrive.
TEST_F(ResourceModel, AGatheringThatSucceedsAnswersOnceAndLeavesNoEntry)
{
    SmartPtr<ScriptedGatherer> gatherer;
    model.on([&] {
        gatherer = new ScriptedGatherer();
        model.services->registerType(service::SystemInfoServerService::cServiceName, gatherer);
        create();
    });
    auto answer = [&](size_t request, std::string const& text) {
        std::string encoded;
        model.on([&] {
            hx::mem::MemoryAtomList const data(text.data(), uint32_t(text.size()));
            encoded = service::middleware::encodeArgs(data);
            gatherer->requests.at(request).gathered(data);
        });
        return "result " + encoded;
    };
    auto waiting = [&] {
        size_t count = 0;
        model.on([&] { count = resource->runningSysInfoGatherers(); });
        return count;
    };

    call("gatherSystemInformation", "homeC", "[]");
    EXPECT_EQ(waiting(), 1u);
    std::string const only = answer(0, "cpu: 4 cores\n");
    EXPECT_EQ(answersWithin(500, 2), std::vector<std::string>({ only })) << "one answer, no error after it";
    EXPECT_EQ(waiting(), 0u);

    // Two requests answered the other way round: the second's answer takes only its own entry.
    model.on([&] { model.answers.lines.clear(); });
    call("gatherSystemInformation", "homeC", "[]");
    call("gatherSystemInformation", "homeC", "[]");
    model.on([&] { ASSERT_EQ(gatherer->requests.size(), 3u); });
    EXPECT_EQ(waiting(), 2u);
    std::string const second = answer(2, "second");
    EXPECT_EQ(answersWithin(1000), std::vector<std::string>({ second }));
    EXPECT_EQ(waiting(), 1u);
    std::string const first = answer(1, "first");
    EXPECT_EQ(answersWithin(500, 3), std::vector<std::string>({ second, first }));
    EXPECT_EQ(waiting(), 0u);
}

TEST_F(ResourceModel, RunAsAnswersThePidOrTheTimeOut)
{
    model.on([&] { create(); });
    call("runAs", "homeC", runAsParams("/bin/true", "", "", service::cNoTimeLimit));
    std::vector<std::string> const done = answersWithin(10000);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].rfind("result [", 0), 0u) << done[0];
    EXPECT_GT(std::stol(done[0].substr(8)), 0) << done[0];

    model.on([&] { model.answers.lines.clear(); });
    call("runAs", "homeC", runAsParams("/bin/sleep", "5", "", 1000));
    EXPECT_EQ(answersWithin(10000), std::vector<std::string>({ "error 100001" }));
}

TEST_F(ResourceModel, AnUndecodableRunAsLogsNoPassword)
{
    model.on([&] { create(); });
    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        call("runAs", "homeC", "[\"/bin/true\",\"\",\"\",1,\"anna\",\"\",\"Pa55wort!\",-2,\"no number\",0]");
        EXPECT_EQ(answersWithin(1000), std::vector<std::string>({ "error 100518" }));
        model.on([&] { model.answers.lines.clear(); });
        call("runAs", "homeC", runAsParams("/bin/true", "", "Pa55wort!", service::cNoTimeLimit));
        EXPECT_EQ(answersWithin(10000).size(), 1u);
    });
    EXPECT_NE(logged.find("could not decode"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Pa55wort!"), std::string::npos) << logged;
}

TEST_F(ResourceModel, ACopyBindsNoServiceAndOffersNoFunction)
{
    model.on([&] {
        vnc->local = sl::Url("vnc://127.0.0.1:5901", "", "pw", "");
        vnc->server = sl::Url("vnc://gateway:4711");
        SmartPtr<WindowsSessionResourceImpl> copy(new WindowsSessionResourceImpl());
        copy->setServices(model.services.get());
        copy->setRepository(&model.shortcuts);
        copy->setForeignCopy(true);
        copy->setAddr("homeB/WindowsSessionResource~1");
        copy->onCreationDone();
        EXPECT_TRUE(copy->isRegistered("runAs"));
        EXPECT_EQ(copy->desktopDirectory(), "");
        EXPECT_EQ(copy->currentLogonName(), "");
        model.call("WindowsSessionResource~1::logoff", "homeC", "[]");
        copy->onShutdownBegin();
    });
    EXPECT_EQ(answersWithin(1000), std::vector<std::string>({ "error 100121" }));
}

} // namespace
