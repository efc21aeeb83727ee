// The session log's rewrite: a session whose log already holds 1000 or 10000 entries gets one more
// chat message, and the writer reprints the whole document and renames it over the log file; the
// time runs from the posting until the rewrite is done. Beside it, one plain write() of the same
// number of bytes into a file opened for it, the floor of any rewrite. Both rows count the log's
// bytes per second of wall time, since the rewrite runs on the worker thread.
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/Session.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

using namespace application::dm;

namespace {

class BenchSession : public Session {
public:
    DateTime creationTime() const override { return DateTime(1394183102, 0); }
    std::string sessionNameIdentity() const override { return "SessionName~12345678"; }
    int64_t durationSec() const override { return 0; }
    void close(std::string const&, OnResult const&, OnFailure const&) override { }
    // Never published here.
    void serialize(sl::Message&) const override { }
};

// A session log with `entries` chat entries, on a worker thread of its own.
struct LoggedSession {
    explicit LoggedSession(int entries)
    {
        run([&] {
            // Bound to the thread that makes it, as in the program: the model's thread.
            services = std::make_unique<::service::ServiceRepository>();
            facade.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
            facade->localRepo()->creator().registerType<ChatImpl>();
            facade->localRepo()->creator().registerType<ChatToFileService>();
            inquiry = facade->createLocal_w_Name<Chat>("Chat~inquiry");
            chat = facade->createLocal_w_Name<Chat>("Chat~session");
            SmartPtr<Session> session(new BenchSession);
            paths = std::make_shared<LogPaths>(root.path().string(), session);
            paths->createLogDirectory();
            writer = facade->createLocalSingleton<ChatToFileService>(paths, std::make_pair(inquiry, chat), session,
                SmartPtr<OwnerOfInquiryDescription>(new OwnerOfInquiryDescription("Anna", true)));
            for (int i = 0; i < entries; ++i)
                chat->postChat("Bob", "UserIdentity~bob", "line");
        });
        settle();
    }
    ~LoggedSession()
    {
        run([&] {
            writer->onShutdownBegin();
            writer.reset();
            inquiry.reset();
            chat.reset();
            facade.reset();
            services.reset();
        });
    }
    void run(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    void settle()
    {
        run([] {});
        run([] {});
    }
    size_t logBytes() const { return size_t(std::filesystem::file_size(paths->logFile().GetCanonicalPath())); }

    hx::test::TempDir root;
    hx::test::Worker worker { "domain model" };
    std::unique_ptr<::service::ServiceRepository> services;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<Chat> inquiry;
    SmartPtr<Chat> chat;
    std::shared_ptr<LogPaths> paths;
    SmartPtr<ChatToFileService> writer;
};

void BM_SessionLogRewrite(benchmark::State& state)
{
    LoggedSession logged(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        logged.run([&] { logged.chat->postChat("Bob", "UserIdentity~bob", "line"); });
        logged.settle();
        bytes += logged.logBytes();
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_PlainWriteOfTheSameBytes(benchmark::State& state)
{
    LoggedSession logged(int(state.range(0)));
    std::string const text = hx::test::readFile(logged.paths->logFile().GetCanonicalPath());
    std::string const target = (logged.root.path() / "plain.xml").string();
    for (auto _ : state) {
        int const fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) || ::close(fd) != 0)
            state.SkipWithError("the plain write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_SessionLogRewrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
