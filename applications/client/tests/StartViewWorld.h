// The start view over the settings dialogs' model (real settings, a connection whose state the
// test sets) with this computer and its logged-on user, a log-event service whose events are
// kept, an RPC service whose connection the test sets, and the event bus recorded. The
// model's look-ups run against an isolated facade, so they fail; the test hands in the answers
// the server would give.
#pragma once

#include "TrayModel.h"

#include "FakeRpcService.h"

#include "presentation/UI/StartView.h"
#include "presentation/UI/StartViewForm.h"

#include "domainmodel/LogEventService.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "events/AppEvent.h"
#include "events/EventBusEndpoint.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace client::test {

// What reaches the event bus, in order: "<id>", with " <text>" for a text payload.
class StartBusRecorder : public application::EventBusEndpoint {
public:
    explicit StartBusRecorder(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        std::string line = std::to_string(int(event->type()));
        if (event->type() == QEvent::Type(application::CONNECT_TO_EVENT))
            line += " "
                + static_cast<application::AppEvent<application::CONNECT_TO_EVENT, std::string> const*>(event.get())
                      ->mValue1;
        if (event->type() == QEvent::Type(application::SWITCH_PRODUCT_GENERATION))
            line += " "
                + static_cast<application::AppEvent<application::SWITCH_PRODUCT_GENERATION,
                    application::dm::SessionNameIdentity> const*>(event.get())
                      ->mValue1;
        seen.push_back(line);
    }
    std::vector<std::string> seen;
};

// The session's log events: "<id> <token>...".
struct LogEventRecorder : hx::delegate::CallBack {
    ~LogEventRecorder() override { disconnect_all(); }
    void onLogEvent(application::dm::LogEvent const& event)
    {
        std::string line = std::to_string(int(event.id));
        for (std::string const& token : event.tokens)
            line += " " + token;
        seen.push_back(line);
    }
    std::vector<std::string> seen;
};

class StartViewTest : public RH_TrayTest {
protected:
    StartViewTest()
    {
        repository().localRepo()->creator().registerType<application::dm::LogEventService>();
        repository().localRepo()->creator().registerType<application::dm::ProductVersion>();
        logService = repository().instance<application::dm::LogEventService>();
        logService->mLogEvent.connect(&logged, &LogEventRecorder::onLogEvent);
        computer->user = newUser("User~ute");
        serviceRepository().registerType("RpcService", rpc.get());
    }
    ~StartViewTest() override
    {
        view.reset();
        settle();
        logService = nullptr;
    }
    void makeView()
    {
        view = std::make_unique<StartView>(repository(), bus, nullptr);
        settle();
    }
    Ui_StartView& ui() const { return *view->form(); }
    // A new page whose session ID `id` (of this generation) found a request, and a click on join:
    // the join then waits for the owner's company. The request found.
    SmartPtr<application::dm::Inquiry> startJoinThatWaitsForTheCompany(std::string const& id)
    {
        makeView();
        view->viewModel().setSessionName(id);
        settle();
        SmartPtr<application::dm::Inquiry> const found = request();
        view->viewModel().onInquiryFound(found);
        settle();
        ui().pushButtonStartRemoteSupport->click();
        settle();
        return found;
    }

    // Key presses and releases with the characters' texts, as a person types them.
    static void typeInto(QWidget* widget, QString const& text)
    {
        widget->setFocus();
        for (QChar const c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &release);
        }
        settle();
    }
    static void pressKey(QWidget* widget, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        settle();
    }
    // A support request as the server delivers it: data and live subscription there.
    static SmartPtr<application::dm::Inquiry> request(std::string const& password = "")
    {
        SmartPtr<application::dm::Inquiry> made(new application::dm::Inquiry());
        made->setIdentity("Inquiry~5");
        if (!password.empty())
            made->setKey("cPswd", password);
        made->setSyncState(application::dm::ServerDO::DataReceived | application::dm::ServerDO::Subscribed);
        return made;
    }
    static SmartPtr<application::dm::CompanyAccount> company(std::string const& name, bool termsActive)
    {
        SmartPtr<application::dm::CompanyAccount> made(new application::dm::CompanyAccount());
        made->setIdentity("CompanyAccount~A1");
        made->setKey("UsrDefinedCompanyName", name);
        made->AGBsAreActive(termsActive);
        return made;
    }

    // The server connection the model asks; away unless the test says otherwise.
    SmartPtr<application::test::FakeRpcService> rpc { new application::test::FakeRpcService("homeA") };
    std::unique_ptr<StartView> view;
    StartBusRecorder recorder { bus };
    SmartPtr<application::dm::LogEventService> logService;
    LogEventRecorder logged;
};

} // namespace client::test
