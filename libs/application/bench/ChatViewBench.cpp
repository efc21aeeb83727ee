// The chat list filled with 1000 and 10000 postings of four alternating authors (every posting a
// block of its own, the most widgets), beside one QTextBrowser given the same message HTML; and
// the unread counter counting 10000 new postings, beside a hash set of the same postings' keys.
// Time per fill and the resident memory the fill added are reported; offscreen.
#include "BenchApplication.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/user/User.h"
#include "presentation/UI/ChatBase.h"
#include "presentation/UI/ChatCounter.h"
#include "presentation/UI/SingleHistoryView.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"

#include <QCoreApplication>
#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_set>

namespace {

// Builds one synthetic record for both fill benchmarks, so the chat list and the single text
// browser get the same authors, times and texts. Each fill reads the process's resident memory
// before its widget exists and again while the filled widget is still alive, and sums the
// difference into a counter. The counting pair checks and times one update of the unread counter
// against plain hash set inserts. Set-up and widget teardown are kept out of the timings, by
// building the input before the loop or by pausing the timer.
application::dm::ChatRecord chatBenchRecord(int64_t count)
{
    application::dm::ChatRecord record;
    for (int64_t i = 0; i < count; ++i) {
        // Posting 0 is at 1700000000 and posting 1 at 1700000060, so no two keys are equal and the
        // emplace drops none.
        application::dm::DateTime time(1700000000 + i * 60, 0);
        std::string const author = "Author " + std::to_string(i % 4);
        record.emplace(std::make_pair(time, author),
            SmartPtr<application::dm::Posting>(new application::dm::Posting(author, application::dm::CHAT, time,
                { "-1" }, "UserIdentity~" + std::to_string(i % 4), "message number " + std::to_string(i) + " :-)")));
    }
    return record;
}

void ChatListFill(benchmark::State& state)
{
    benchApplication();
    ::service::ServiceRepository services;
    // Declared after the services it is given a pointer to, so it is destroyed before them.
    std::unique_ptr<application::service::DO_Repository> facade(
        application::service::DO_Repository::createIsolated_Repository(&services));
    SmartPtr<application::dm::InquiryAbstractValue> abstract(new application::dm::InquiryAbstractValue());
    // Filled once ahead of the loop, so neither the time nor the added memory includes building
    // the postings.
    abstract->historyRecord = chatBenchRecord(state.range(0));
    double addedMb = 0;
    for (auto _ : state) {
        double const before = benchResidentMb();
        auto view = std::make_unique<SingleHistoryView>();
        view->setupForShowingFixedContent(*facade, abstract);
        // Read before the view is released; the loop runs no events of its own between the two
        // readings.
        addedMb += benchResidentMb() - before;
        state.PauseTiming();
        view.reset();
        // Objects handed to deleteLater go only when their DeferredDelete events are delivered, so
        // they are sent explicitly while the timer is paused.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["added_rss_mb"] = benchmark::Counter(addedMb, benchmark::Counter::kAvgIterations);
}
// One pass only: a second could reuse pages the allocator kept from the first and show less added
// memory.
BENCHMARK(ChatListFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void OneTextBrowserFill(benchmark::State& state)
{
    benchApplication();
    application::dm::ChatRecord const record = chatBenchRecord(state.range(0));
    double addedMb = 0;
    for (auto _ : state) {
        double const before = benchResidentMb();
        auto browser = std::make_unique<QTextBrowser>();
        for (auto const& [key, posting] : record) {
            std::string const html = ChatBase::safeText(posting->postingText());
            // The insertion goes in at the browser's text cursor, which then stands behind it, so
            // the postings follow in the record's order.
            browser->insertHtml(QStringLiteral("<b>") + QString::fromStdString(posting->author())
                + QStringLiteral("</b><br/>") + QString::fromStdString(html) + QStringLiteral("<br/>"));
        }
        addedMb += benchResidentMb() - before;
        state.PauseTiming();
        browser.reset();
        state.ResumeTiming();
    }
    state.counters["added_rss_mb"] = benchmark::Counter(addedMb, benchmark::Counter::kAvgIterations);
}
BENCHMARK(OneTextBrowserFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void ChatCounterCount(benchmark::State& state)
{
    benchApplication();
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    {
        ::service::ServiceRepository services;
        std::unique_ptr<application::service::DO_Repository> facade(
            application::service::DO_Repository::createIsolated_Repository(&services));
        SmartPtr<application::dm::LoggedOnUser> me(new application::dm::LoggedOnUser());
        me->setForeignCopy(true);
        me->setAddr("h1/LoggedOnUser~1");
        for (auto _ : state) {
            state.PauseTiming();
            // A new chat and counter for each pass, so the size checked below comes from this pass
            // alone.
            SmartPtr<application::dm::ChatImpl> chat(new application::dm::ChatImpl());
            chat->setIdentity("Chat~bench");
            std::shared_ptr<ChatCounter> counter = ChatCounter::create(*facade, chat, me);
            counter->setMySelf(me);
            // Later than the counter's start: every posting counts.
            application::dm::ChatRecord record;
            for (int64_t i = 0; i < state.range(0); ++i) {
                application::dm::DateTime time = application::dm::DateTime::Current();
                // All postings share the author Bob, so the keys differ by time alone: the offset
                // grows from 60000 ms to 60001 ms and so on, even if the clock reads the same
                // twice.
                time.addMs(60000 + i);
                record.emplace(std::make_pair(time, "Bob"),
                    SmartPtr<application::dm::Posting>(new application::dm::Posting("Bob", application::dm::CHAT, time,
                        { "-1" }, "UserIdentity~2", "message " + std::to_string(i))));
            }
            chat->setChatRecord(record);
            state.ResumeTiming();
            counter->updateModel();
            // A lost posting marks the run as failed instead of reporting a time for less work;
            // the teardown below still runs.
            if (counter->size() != state.range(0))
                state.SkipWithError("postings left out");
            state.PauseTiming();
            // The counter is let go before its chat shuts down, and the events still pending are
            // then handled before the next pass.
            counter.reset();
            chat->onShutdownBegin();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    // The inner block has closed by here, so the repository, its services and the user are
    // released while the loop is still assigned to this thread.
    loop.EndForAssignedThread();
}
BENCHMARK(ChatCounterCount)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void HashSetCount(benchmark::State& state)
{
    std::vector<std::string> keys;
    for (int64_t i = 0; i < state.range(0); ++i)
        keys.push_back(std::to_string(1700000000000 + i) + "\tBob\tmessage " + std::to_string(i));
    for (auto _ : state) {
        // Built and destroyed inside the timed pass, so the set's growth and its release count
        // too, while making the key strings does not.
        std::unordered_set<std::string> unread;
        for (std::string const& key : keys)
            unread.insert(key);
        benchmark::DoNotOptimize(unread.size());
    }
}
BENCHMARK(HashSetCount)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
