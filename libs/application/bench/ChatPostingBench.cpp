// A long chat as the customer sees it: 1000 postings of the supporter (a line of 72 characters
// each) arrive one after the other in the customer's shown chat view, the live chat of the
// in-session page bound to the request's read model; each is handled as the program handles an
// arriving posting: the chat takes it, the read model tells the view, the window is drawn. The
// postings come a second apart (so one block holds a minute's postings) or a minute apart (each a
// block of its own). Beside it, the reference: the same lines appended one by one to a shown
// QTextEdit of the same size, drawn after each. For both, the main thread's CPU time and the heap
// in use per posting over the first and over the last hundred, and their ratio.
//
// A long chat's width change: the shown chat of 300, 1000 or 3000 postings (a second or a minute
// apart) is made wider and narrower by a few pixels at a time, as a window dragged by its edge,
// and each width change is taken with three turns of the event loop, until the window is drawn;
// then what the list does once the drag rests, over 100 turns. Beside it, a shown QTextEdit
// holding the same lines and a plain QTextDocument of them laid out at each new width. For each,
// the main thread's CPU time and the wall time of one width change, mean and worst. Offscreen.
//
// A long chat in the supporter's view: 1000 or 5000 postings of the customer arrive one by one in
// a chat that the unread counter watches; for each, the counter's update, the read model's answer
// to the chat view as the view asks it at each change of the chat (the postings since the last
// change, kept in the view's own record) and the read model's copy of the whole record (what the
// copy button and the reports ask). Beside them, the reference: a QHash insert of the posting's
// key and text. For each, the main thread's CPU time per posting in microseconds over the first
// and over the last hundred.
#include "BenchApplication.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/user/User.h"
#include "presentation/UI/ChatCounter.h"
#include "presentation/UI/SingleChatView.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int cPostings = 1000;
constexpr int cHundred = 100;
// Width changes per run: out by 4 pixels a move, then back by a half, so that it rests at a width
// of its own.
constexpr int cWidthSteps = 24;
constexpr int cWidthStepsOut = 16;

// The supporter's line number `i`, 72 characters.
std::string chatPostingLine(int i)
{
    char line[96];
    std::snprintf(line, sizeof line, "Zeile %04d: Bitte klicken Sie jetzt unten rechts auf Weiter und warten.", i);
    return line;
}

// CPU and heap per posting over the first and the last hundred of `post`, run for every posting.
void chatPostingCounters(benchmark::State& state, std::function<void(int)> const& post)
{
    double cpu[2] = { 0, 0 };
    double heap[2] = { 0, 0 };
    for (int i = 0; i < cPostings; ++i) {
        double const cpuBefore = benchThreadCpu();
        double const heapBefore = benchHeapInUse();
        post(i);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        int const hundred = i < cHundred ? 0 : i >= cPostings - cHundred ? 1 : -1;
        if (hundred >= 0) {
            cpu[hundred] += benchThreadCpu() - cpuBefore;
            heap[hundred] += benchHeapInUse() - heapBefore;
        }
    }
    state.counters["first_ms"] = cpu[0] * 1000 / cHundred;
    state.counters["last_ms"] = cpu[1] * 1000 / cHundred;
    state.counters["cpu_ratio"] = cpu[0] > 0 ? cpu[1] / cpu[0] : 0;
    state.counters["first_KiB"] = heap[0] / 1024 / cHundred;
    state.counters["last_KiB"] = heap[1] / 1024 / cHundred;
}

// The chat view of a request in step with the server, bound for this computer's logged-on user,
// shown and active, as the in-session page shows it.
struct ShownCustomerChat {
    ShownCustomerChat()
    {
        facade.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        chat->setIdentity("Chat~bench");
        SmartPtr<application::dm::ChatImpl> history(new application::dm::ChatImpl());
        history->setIdentity("Chat~history");
        SmartPtr<application::dm::Inquiry> inquiry(new application::dm::Inquiry());
        inquiry->setIdentity("Inquiry~bench");
        inquiry->setSyncState(3);
        model->set(inquiry);
        model->set(application::dm::InquiryRdModelProjectionActive::Chats(chat, history));
        me->setForeignCopy(true);
        me->setAddr("h1/LoggedOnUser~1");
        model->set(me);
        view = std::make_unique<SingleChatView>();
        view->resize(320, 400);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->bindDataForClientWithInput(*facade, model, SmartPtr<application::dm::User>(me.get()));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    ~ShownCustomerChat()
    {
        view->unbindData();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        model = nullptr;
        chat->onShutdownBegin();
        chat = nullptr;
        facade.reset();
    }
    // The supporter's postings `first` to `last` (not included), `apart` seconds one after the other,
    // told to the view at once.
    void arrive(int first, int last, int apart)
    {
        application::dm::ChatRecord record;
        for (int i = first; i < last; ++i) {
            application::dm::DateTime const time(1700000000 + int64_t(i) * apart, 0);
            record.emplace(std::make_pair(time, std::string("Rita")),
                SmartPtr<application::dm::Posting>(new application::dm::Posting(
                    "Rita", application::dm::CHAT, time, { "-1" }, "h2/Supporter~3", chatPostingLine(i))));
        }
        chat->setChatRecord(record);
        model->chatChangedEvent()(SmartPtr<application::dm::Chat>(chat.get()));
    }
    // The supporter's posting number `i`, `apart` seconds after the one before.
    void arrives(int i, int apart) { arrive(i, i + 1, apart); }

    ::service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<application::dm::ChatImpl> chat { new application::dm::ChatImpl() };
    SmartPtr<application::dm::InquiryRdModelProjectionActive> model {
        new application::dm::InquiryRdModelProjectionActive()
    };
    SmartPtr<application::dm::LoggedOnUser> me { new application::dm::LoggedOnUser() };
    std::unique_ptr<SingleChatView> view;
};

void ChatViewPostings(benchmark::State& state)
{
    benchApplication();
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    for (auto _ : state) {
        auto shown = std::make_unique<ShownCustomerChat>();
        int const apart = int(state.range(0));
        chatPostingCounters(state, [&](int i) { shown->arrives(i, apart); });
        state.PauseTiming();
        shown.reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.ResumeTiming();
    }
    loop.EndForAssignedThread();
}
BENCHMARK(ChatViewPostings)->ArgName("apart_s")->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

void TextEditAppends(benchmark::State& state)
{
    benchApplication();
    for (auto _ : state) {
        auto edit = std::make_unique<QTextEdit>();
        edit->setReadOnly(true);
        edit->resize(320, 400);
        edit->show();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        chatPostingCounters(
            state, [&](int i) { edit->append(QStringLiteral("Rita: ") + QString::fromStdString(chatPostingLine(i))); });
        state.PauseTiming();
        edit.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(TextEditAppends)->Unit(benchmark::kMillisecond)->Iterations(1);

// CPU time per posting in microseconds over the first and the last hundred of `count` postings.
class HundredsCpu {
public:
    explicit HundredsCpu(int count)
        : mCount(count)
    {
    }
    void add(int i, double seconds)
    {
        if (i < cHundred)
            mSeconds[0] += seconds;
        else if (i >= mCount - cHundred)
            mSeconds[1] += seconds;
    }
    void report(benchmark::State& state, std::string const& name) const
    {
        state.counters[name + "_first_us"] = mSeconds[0] * 1e6 / cHundred;
        state.counters[name + "_last_us"] = mSeconds[1] * 1e6 / cHundred;
    }

private:
    int mCount;
    double mSeconds[2] = { 0, 0 };
};

// A request's chat that the supporter's unread counter watches, read through the request's read
// model; the customer's postings count from a minute after the counter's start.
struct CountedSupporterChat {
    CountedSupporterChat()
    {
        facade.reset(application::service::DO_Repository::createIsolated_Repository(&services));
        chat->setIdentity("Chat~bench");
        SmartPtr<application::dm::ChatImpl> history(new application::dm::ChatImpl());
        history->setIdentity("Chat~history");
        SmartPtr<application::dm::Inquiry> inquiry(new application::dm::Inquiry());
        inquiry->setIdentity("Inquiry~bench");
        inquiry->setSyncState(3);
        model->set(inquiry);
        model->set(application::dm::InquiryRdModelProjectionActive::Chats(chat, history));
        me->setForeignCopy(true);
        me->setAddr("h1/LoggedOnUser~1");
        counter = ChatCounter::create(*facade, chat, SmartPtr<application::dm::User>(me.get()));
        start.addMs(60000);
    }
    ~CountedSupporterChat()
    {
        counter.reset();
        model = nullptr;
        chat->onShutdownBegin();
        chat = nullptr;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        facade.reset();
    }
    // The customer's posting number `i`, a second after the one before.
    SmartPtr<application::dm::Posting> posting(int i) const
    {
        application::dm::DateTime time = start;
        time.addMs(int64_t(i) * 1000);
        return SmartPtr<application::dm::Posting>(new application::dm::Posting(
            "Karl", application::dm::CHAT, time, { "-1" }, "h2/Customer~7", chatPostingLine(i)));
    }

    ::service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<application::dm::ChatImpl> chat { new application::dm::ChatImpl() };
    SmartPtr<application::dm::InquiryRdModelProjectionActive> model {
        new application::dm::InquiryRdModelProjectionActive()
    };
    SmartPtr<application::dm::LoggedOnUser> me { new application::dm::LoggedOnUser() };
    std::shared_ptr<ChatCounter> counter;
    application::dm::DateTime start = application::dm::DateTime::Current();
};

void ChatCounterPostings(benchmark::State& state)
{
    benchApplication();
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    int const postings = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto counted = std::make_unique<CountedSupporterChat>();
        state.ResumeTiming();
        HundredsCpu counter(postings);
        HundredsCpu readModel(postings);
        HundredsCpu copy(postings);
        HundredsCpu reference(postings);
        QHash<QString, QString> keys;
        application::dm::ChatRecord shown;
        std::size_t known = 0;
        std::size_t copied = 0;
        for (int i = 0; i < postings; ++i) {
            SmartPtr<application::dm::Posting> const posting = counted->posting(i);
            application::dm::ChatRecord arrived;
            arrived.emplace(std::make_pair(posting->time(), posting->author()), posting);
            counted->chat->setChatRecord(arrived);
            double const before = benchThreadCpu();
            counted->counter->updateModel();
            double const afterCounter = benchThreadCpu();
            for (SmartPtr<application::dm::Posting> const& arrived : counted->model->assignedChatPostingsSince(known))
                shown.emplace(std::make_pair(arrived->time(), arrived->author()), arrived);
            double const afterView = benchThreadCpu();
            copied = counted->model->assignedChatRecords().size();
            double const afterRead = benchThreadCpu();
            keys.insert(QString::fromStdString(posting->time().toISO8601_w_MS() + "~" + posting->author()),
                QString::fromStdString(posting->text()));
            double const afterInsert = benchThreadCpu();
            counter.add(i, afterCounter - before);
            readModel.add(i, afterView - afterCounter);
            copy.add(i, afterRead - afterView);
            reference.add(i, afterInsert - afterRead);
        }
        if (counted->counter->size() != postings || shown.size() != std::size_t(postings)
            || copied != std::size_t(postings) || keys.size() != postings)
            state.SkipWithError("postings left out");
        counter.report(state, "counter");
        readModel.report(state, "readmodel");
        copy.report(state, "copy");
        reference.report(state, "qhash");
        state.PauseTiming();
        counted.reset();
        state.ResumeTiming();
    }
    loop.EndForAssignedThread();
}
BENCHMARK(ChatCounterPostings)->ArgName("postings")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The width of move `step` of a drag: out from 320 by 4 pixels a move, then back.
int dragWidth(int step)
{
    int const out = step < cWidthStepsOut ? step + 1 : 2 * cWidthStepsOut - 1 - step;
    return 320 + 4 * out;
}

// CPU and wall time of one width change, mean and worst over a drag; `widen` makes the change and
// everything it asks before the next frame.
void widthChangeCounters(benchmark::State& state, std::function<void(int)> const& widen)
{
    double cpuSum = 0;
    double cpuWorst = 0;
    double wallSum = 0;
    double wallWorst = 0;
    for (int step = 0; step < cWidthSteps; ++step) {
        double const cpuBefore = benchThreadCpu();
        auto const wallBefore = std::chrono::steady_clock::now();
        widen(dragWidth(step));
        double const cpu = benchThreadCpu() - cpuBefore;
        double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        cpuSum += cpu;
        wallSum += wall;
        cpuWorst = std::max(cpuWorst, cpu);
        wallWorst = std::max(wallWorst, wall);
    }
    state.counters["cpu_ms"] = cpuSum * 1000 / cWidthSteps;
    state.counters["cpu_worst_ms"] = cpuWorst * 1000;
    state.counters["wall_ms"] = wallSum * 1000 / cWidthSteps;
    state.counters["wall_worst_ms"] = wallWorst * 1000;
}

// The events of a width change: the resize, the layouts it asks, what they post, the paint.
void widthChangeSettles()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ChatViewWidthChange(benchmark::State& state)
{
    benchApplication();
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    int const postings = int(state.range(0));
    int const apart = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<ShownCustomerChat>();
        shown->arrive(0, postings, apart);
        // Laid out, scrolled to the end, the pages far from it released.
        for (int round = 0; round < 5; ++round)
            widthChangeSettles();
        state.ResumeTiming();
        widthChangeCounters(state, [&](int width) {
            shown->view->resize(width, 400);
            widthChangeSettles();
        });
        // What the list does once the drag rests, until it has settled.
        double const cpuBefore = benchThreadCpu();
        for (int round = 0; round < 100; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.counters["rest_cpu_ms"] = (benchThreadCpu() - cpuBefore) * 1000;
        state.PauseTiming();
        shown.reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.ResumeTiming();
    }
    loop.EndForAssignedThread();
}
BENCHMARK(ChatViewWidthChange)
    ->ArgNames({ "postings", "apart_s" })
    ->ArgsProduct({ { 300, 1000, 3000 }, { 1, 60 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void TextEditWidthChange(benchmark::State& state)
{
    benchApplication();
    int const postings = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto edit = std::make_unique<QTextEdit>();
        edit->setReadOnly(true);
        for (int i = 0; i < postings; ++i)
            edit->append(QStringLiteral("Rita: ") + QString::fromStdString(chatPostingLine(i)));
        edit->resize(320, 400);
        edit->show();
        widthChangeSettles();
        state.ResumeTiming();
        widthChangeCounters(state, [&](int width) {
            edit->resize(width, 400);
            widthChangeSettles();
        });
        state.PauseTiming();
        edit.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(TextEditWidthChange)
    ->ArgName("postings")
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void TextDocumentWidthChange(benchmark::State& state)
{
    benchApplication();
    int const postings = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTextDocument document;
        QString text;
        for (int i = 0; i < postings; ++i)
            text += QStringLiteral("Rita: ") + QString::fromStdString(chatPostingLine(i)) + QLatin1Char('\n');
        document.setPlainText(text);
        document.setTextWidth(320);
        benchmark::DoNotOptimize(document.size());
        state.ResumeTiming();
        widthChangeCounters(state, [&](int width) {
            document.setTextWidth(width);
            benchmark::DoNotOptimize(document.size());
        });
    }
}
BENCHMARK(TextDocumentWidthChange)
    ->ArgName("postings")
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
