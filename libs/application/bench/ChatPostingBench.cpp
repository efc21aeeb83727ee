// A long chat as the customer sees it: 1000 postings of the supporter (a line of 72 characters
// each) arrive one after the other in the customer's shown chat view, the live chat of the
// in-session page bound to the request's read model; each is handled as the program handles an
// arriving posting: the chat takes it, the read model tells the view, the window is drawn. The
// postings come a second apart (so one block holds a minute's postings) or a minute apart (each a
// block of its own). Beside it, the reference: the same lines appended one by one to a shown
// QTextEdit of the same size, drawn after each. For both, the main thread's CPU time and the heap
// in use per posting over the first and over the last hundred, and their ratio. Offscreen.
#include "BenchApplication.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/user/User.h"
#include "presentation/UI/SingleChatView.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int cPostings = 1000;
constexpr int cHundred = 100;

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
    // The supporter's posting number `i`, `apart` seconds after the one before.
    void arrives(int i, int apart)
    {
        application::dm::DateTime const time(1700000000 + int64_t(i) * apart, 0);
        application::dm::ChatRecord one;
        one.emplace(std::make_pair(time, std::string("Rita")),
            SmartPtr<application::dm::Posting>(new application::dm::Posting(
                "Rita", application::dm::CHAT, time, { "-1" }, "h2/Supporter~3", chatPostingLine(i))));
        chat->setChatRecord(one);
        model->chatChangedEvent()(SmartPtr<application::dm::Chat>(chat.get()));
    }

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

} // namespace
