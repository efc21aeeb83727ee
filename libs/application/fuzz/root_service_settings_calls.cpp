// The parameters of the root service's settings calls, as any local user's process may send them:
// the remote host's values, setStringValue and checkSettingsPassword, and SharedSettings::setValues.
// The first byte chooses the call (bits 0-1), the caller (bits 2-3: root, the console's user,
// another user) and whether a settings password is requested (bit 4); the rest is the parameter
// text. The calls run as the service registers them, over root's store of a fresh machine folder
// and one password gate, on the fuzz worker, which stands for the service's thread.
// Oracle: exactly one answer; the settings password's hash is never handed out, the access
// password only to root; another user changes no file; a write lands only from root, or from the
// console's user while no password is requested or with the right one, and only for the keys the
// call takes; a check answers true exactly for the right password.
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/FuzzWorker.h"

#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"
#include "domainmodel/impl/private/SettingsPasswordGate.h"
#include "domainmodel/impl/private/SharedSettingsCalls.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"
#include "rpc/RpcReceiver.h"
#include "security/SettingsPassword.h"
#include "threading/ThreadPool.h"

#include <QCoreApplication>
#include <QSettings>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>

namespace {

namespace hostCalls = application::dm::RemoteHostSettingsCalls;
using application::dm::RemoteHostSettings;
using hx::test::fuzzRequire;
namespace fs = std::filesystem;

constexpr uint32_t cConsoleUid = 1000;
constexpr uint32_t cOtherUid = 1001;
constexpr char const* cRightPassword = "s3cret";
constexpr char const* cRequestedKey = "remotehost/settingsPasswordRequested";

// The run's folder, one fresh machine folder below it per input (the settings library keeps what it
// read by the file's name), and the console's user as the service finds it without logind.
struct CallsFolder {
    CallsFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "hx_service_calls_fuzz.XXXXXX").string();
        fuzzRequire(::mkdtemp(pattern.data()) != nullptr);
        root = pattern;
        QCoreApplication::setOrganizationName("Tavolux");
        QCoreApplication::setApplicationName("ServiceCallsFuzz");
        ::setenv("HX_CONSOLE_UID", std::to_string(cConsoleUid).c_str(), 1);
        // The crypto library first, then the worker, then this: at exit the pool's threads and the
        // worker, where the digests ran, end while the crypto library can still let go of what it
        // keeps for each thread.
        ::service::SettingsPassword::hash("", "sixteen salt b.", 1);
        hx::test::fuzzWorker("service calls");
        std::atexit([] {
            hx::threading::ThreadPool::releaseSingleton();
            std::error_code ignored;
            fs::remove_all(folder().root, ignored);
        });
    }
    static CallsFolder& folder()
    {
        static CallsFolder* made = new CallsFolder;
        return *made;
    }
    fs::path next() { return root / std::to_string(++inputs); }

    fs::path root;
    unsigned inputs = 0;
    hx::test::FakeSessionProbe probe;
    hx::test::ScopedSessionProbe probeInUse { &probe };
};

// Every file below the machine folder with its bytes.
std::map<std::string, std::string> machineFiles(fs::path const& machine)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto const& entry : fs::recursive_directory_iterator(machine, error)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".lock")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

struct Answer {
    std::mutex mutex;
    int count = 0;
    std::string result;
    hx::ErrorID failure = hx::NoError;
};

bool mayChange(uint32_t uid, bool requested, std::string const& password)
{
    return uid == 0 || (uid == cConsoleUid && (!requested || password == cRightPassword));
}

void checkAnswer(int call, uint32_t uid, bool requested, std::string const& params, Answer const& answer,
    std::map<std::string, std::string> const& before, std::map<std::string, std::string> const& after)
{
    fuzzRequire(answer.count == 1);
    bool const changed = before != after;
    if (answer.failure != hx::NoError || call == 0 || call == 2) {
        fuzzRequire(!changed);
        if (answer.failure != hx::NoError)
            return;
    }
    if (call == 0) {
        std::tuple<std::map<std::string, std::string>> values;
        fuzzRequire(service::middleware::detail::readArgs(answer.result, values));
        auto const& texts = std::get<0>(values);
        fuzzRequire(texts.count(RemoteHostSettings::cSettingsPasswordKey) == 0);
        fuzzRequire(uid == 0 || texts.count("remotehost/computerAccessPassword") == 0);
        return;
    }
    if (call == 1) {
        std::tuple<std::string, std::string, std::string> args;
        fuzzRequire(service::middleware::detail::readArgs(params, args));
        static std::set<std::string> const remoteHostKeys
            = { "remotehost/allowRemoteAccess", "remotehost/computerAccessPassword", cRequestedKey,
                  RemoteHostSettings::cSettingsPasswordKey, "remotehost/usePrintKeyForSupportRequest" };
        fuzzRequire(remoteHostKeys.count(std::get<0>(args)) != 0);
        fuzzRequire(mayChange(uid, requested, std::get<2>(args)));
        return;
    }
    if (call == 2) {
        std::tuple<std::string> args;
        std::tuple<bool> matches;
        fuzzRequire(service::middleware::detail::readArgs(params, args));
        fuzzRequire(service::middleware::detail::readArgs(answer.result, matches));
        fuzzRequire(std::get<0>(matches) == (std::get<0>(args) == cRightPassword));
        return;
    }
    std::tuple<application::dm::SharedSettings::Values, std::string> args;
    fuzzRequire(service::middleware::detail::readArgs(params, args));
    fuzzRequire(mayChange(uid, requested, std::get<1>(args)));
    for (auto const& [key, text] : std::get<0>(args))
        fuzzRequire(application::dm::SharedSettings::isSharedKey(key));
}

void callOnce(uint8_t choice, std::string const& params)
{
    CallsFolder& folders = CallsFolder::folder();
    fs::path const machine = folders.next();
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine.string()));
    int const call = choice & 3;
    uint32_t const uids[] = { 0, cConsoleUid, cOtherUid, cOtherUid };
    uint32_t const uid = uids[(choice >> 2) & 3];
    bool const requested = (choice & 16) != 0;
    char const* const names[] = { hostCalls::cValues, hostCalls::cSetStringValue, hostCalls::cCheckSettingsPassword,
        application::dm::SharedSettings::cSetValues };

    hx::test::Worker& worker = hx::test::fuzzWorker("service calls");
    auto answer = std::make_shared<Answer>();
    std::map<std::string, std::string> before;
    std::unique_ptr<service::IPC_ServiceServer> server;
    std::unique_ptr<service::middleware::RpcReceiver> receiver;
    hx::test::runOn(worker, [&] {
        SmartPtr<RemoteHostSettings> const store = RemoteHostSettings::createWithoutIPC_Support();
        store->setStringValue("remotehost/allowRemoteAccess", "false");
        store->setStringValue("remotehost/computerAccessPassword", "~c2NyYW1ibGVk");
        store->setStringValue(cRequestedKey, requested ? "true" : "false");
        // The form the program stores, with fewer rounds: the digest would otherwise be the run's cost.
        QSettings file(QString::fromStdString(store->fileName()), QSettings::IniFormat);
        file.setValue(RemoteHostSettings::cSettingsPasswordKey,
            QString::fromStdString(::service::SettingsPassword::hash(cRightPassword, "sixteen salt b.", 100)));
        file.sync();
        store->sync();
        before = machineFiles(machine);
        // Short waits: every input's gate is new, and none lasts beyond its input.
        auto const gate = std::make_shared<application::dm::SettingsPasswordGate>(store, 1);
        server = std::make_unique<service::IPC_ServiceServer>();
        hostCalls::serve(*server, store, gate);
        application::dm::SharedSettings::serve(*server, store, gate);
        receiver = std::make_unique<service::middleware::RpcReceiver>();
        server->offerCalls(*receiver, uid);
        receiver->invoke(
            names[call], "caller", params,
            [answer](std::string const& text) {
                std::lock_guard lock(answer->mutex);
                ++answer->count;
                answer->result = text;
            },
            [answer](hx::ErrorID error) {
                std::lock_guard lock(answer->mutex);
                ++answer->count;
                answer->failure = error;
            });
    });
    // A checked password answers from the thread pool through the worker's queue.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (bool answered = false; !answered && std::chrono::steady_clock::now() < deadline;) {
        hx::test::runOn(worker, [&] {
            std::lock_guard lock(answer->mutex);
            answered = answer->count > 0;
        });
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    hx::test::runOn(worker, [&] {
        receiver.reset();
        server.reset();
    });
    std::lock_guard lock(answer->mutex);
    checkAnswer(call, uid, requested, params, *answer, before, machineFiles(machine));
    std::error_code ignored;
    fs::remove_all(machine, ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    callOnce(data[0], std::string(reinterpret_cast<char const*>(data) + 1, size - 1));
    return 0;
}
