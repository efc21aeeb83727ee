// The start view and the waiting view on a desktop, over domain objects the test drives: settings
// of the stage's own, a connection whose state it sets, a server connection that is up, where
// every call finds nothing, as the server answers for a key it does not hold, and the answers of
// the server's look-ups handed in. The start view shows in a main window titled
// "Startseite"; both windows take their largest height when a view asks for it. Commands, a line each, fields split at
// tabs; each answered "shown":
//   state <n>     the connection reaches state n (0 offline, 1 connecting, 2 online)
//   found         an open support request for the typed session ID, its owner's company with
//                 active terms of service ("Hilfe GmbH")
//   company       the typed company ID names a company account
//   waiting       a waiting view titled "Warteseite" for a request of "Kunde AG"
//   hint          writes "hint <height>", the start view's size hint's height
//   calls         writes "call <address> <parameters>" for each call to the server since the last
//                 "calls", in order: the look-ups the typed IDs led to
//   settle        nothing; answered once what reached the stage before it is handled
// Writes "shown" once the start view is shown; ends with its input.
#include "presentation/UI/RoleViewModel.h"
#include "presentation/UI/StartView.h"
#include "presentation/UI/WaitingView.h"

#include "FakeRpcService.h"
#include "LocalSettings.h"
#include "screens/stage/StageMain.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/user/User.h"
#include "events/AppEventName.h"
#include "events/EventBus.h"
#include "events/EventBusEndpoint.h"
#include "network/KeyValueService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <iostream>
#include <memory>
#include <string>

namespace {

namespace dm = application::dm;

void sayOnStartStage(std::string const& line)
{
    std::cout << line << std::endl;
}

class StartStageConnection : public dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override { }
    void disconnect() override { }
};

class StartStageComputer : public dm::LocalComputer {
public:
    SmartPtr<dm::Computer> computer() const override { return nullptr; }
    SmartPtr<dm::LoggedOnUser> loggedOnUserPtr() const override { return nullptr; }
};

class StartStageRequest : public dm::InquiryRdModelProjectionActive {
public:
    SmartPtr<dm::Inquiry> inquiry() const override { return request; }
    SmartPtr<dm::InquiryDescription> description() const override { return text; }
    std::string descriptionClientCompanyName() const override { return "Kunde AG"; }
    std::string descriptionClientName() const override { return "Ute Beispiel"; }
    std::string descriptionClientPhone() const override { return "030 1234567"; }
    SmartPtr<dm::Inquiry> request = new dm::Inquiry();
    SmartPtr<dm::InquiryDescription> text = new dm::InquiryDescription();
};

SmartPtr<dm::CompanyAccount> stageCompany()
{
    SmartPtr<dm::CompanyAccount> made(new dm::CompanyAccount());
    made->setIdentity("CompanyAccount~A1");
    made->setKey("UsrDefinedCompanyName", "Hilfe GmbH");
    made->AGBsAreActive(true);
    return made;
}

// Plays the main window's answer to CHANGE_WINDOW_SIZE_TO_BIGGEST: its largest height.
class StartStageWindow : public QMainWindow, public application::EventBusEndpoint {
public:
    explicit StartStageWindow(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
        // The page the main window gives its view: 580 less the header, banner and footer. A
        // view squeezed below that cuts its wrapped hints, which no person sees.
        setFixedHeight(466);
    }
    ~StartStageWindow() override { disconnect_all(); }
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        if (int(event->type()) == application::CHANGE_WINDOW_SIZE_TO_BIGGEST)
            setFixedHeight(580);
    }
};

class StartStage {
public:
    StartStage()
    {
        mRpc->connected = true;
        mServices.registerType(application::test::FakeRpcService::cServiceName, mRpc.get());
        mServices.registerType<::service::KeyValueService>();
        mFacade.reset(application::service::DO_Repository::createConnected_Repository(&mServices));
        dm::DM_Builder::addDefaultTypes(mFacade.get());
        // The server's answers come while a person types, between the test's commands.
        QObject::connect(&mAnswering, &QTimer::timeout, [this] { answerCalls(); });
        mAnswering.start(20);
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<application::test::LocalSettings>();
        creator.registerType<StartStageConnection>();
        creator.registerType<StartStageComputer>();
        creator.registerType<dm::ProductVersion>();
        mConnection = mFacade->instance<dm::DesiredConnection>();
        mConnection->setCurrentConnectionState(dm::ONLINE, hx::NoError);
        // A main window holds the view, as the program's does.
        mStartWindow.setWindowTitle(QStringLiteral("Startseite"));
        mStartWindow.setCentralWidget(new StartView(*mFacade, mBus, nullptr));
        mView = static_cast<StartView*>(mStartWindow.centralWidget());
        mStartWindow.show();
        settleStartStage();
        sayOnStartStage("shown");
    }
    ~StartStage()
    {
        mAnswering.stop();
        delete mWaitingWindow.takeCentralWidget();
        delete mStartWindow.takeCentralWidget();
        mRequest = nullptr;
        mConnection = nullptr;
        mFacade.reset();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("state")) {
            mConnection->setCurrentConnectionState(dm::CurrentOnlineState(words.value(1).toInt()), hx::NoError);
        } else if (command == QLatin1String("found")) {
            SmartPtr<dm::Inquiry> const request(new dm::Inquiry());
            request->setIdentity("Inquiry~5");
            request->setSyncState(dm::ServerDO::DataReceived | dm::ServerDO::Subscribed);
            mView->viewModel().onInquiryFound(request);
            mView->viewModel().onCompanyOfInquiryFound(stageCompany());
        } else if (command == QLatin1String("company")) {
            mView->viewModel().onCompanyAccountFound(stageCompany());
        } else if (command == QLatin1String("waiting")) {
            mRequest = new StartStageRequest();
            mRequest->text->setKey("Description", "Der Drucker druckt nicht mehr.");
            mWaitingWindow.setWindowTitle(QStringLiteral("Warteseite"));
            mWaitingWindow.setCentralWidget(
                new WaitingView(RoleViewModel::ofRequest(*mFacade, nullptr, mRequest), mBus));
            mWaitingWindow.show();
        } else if (command == QLatin1String("hint")) {
            sayOnStartStage("hint " + std::to_string(mView->sizeHint().height()));
        } else if (command == QLatin1String("calls")) {
            for (; mCallsSaid < mRpc->calls.size(); ++mCallsSaid) {
                application::test::FakeRpcService::Call const& call = mRpc->calls[mCallsSaid];
                sayOnStartStage("call " + call.addr + " " + call.params);
            }
        }
        settleStartStage();
        sayOnStartStage("shown");
    }

private:
    // Each call not answered yet fails as the server fails a call for a key it does not hold.
    void answerCalls()
    {
        for (; mCallsAnswered < mRpc->calls.size(); ++mCallsAnswered) {
            ::service::middleware::OnFailure const failed = mRpc->calls[mCallsAnswered].onFailure;
            if (failed)
                failed(hx::hx_DoesNotExists);
        }
    }
    static void settleStartStage()
    {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
    }

    ::service::ServiceRepository mServices;
    SmartPtr<application::test::FakeRpcService> mRpc { new application::test::FakeRpcService("homeA") };
    std::unique_ptr<application::service::DO_Repository> mFacade;
    application::EventBus mBus;
    SmartPtr<dm::DesiredConnection> mConnection;
    SmartPtr<StartStageRequest> mRequest;
    StartStageWindow mStartWindow { mBus };
    StartStageWindow mWaitingWindow { mBus };
    StartView* mView = nullptr;
    size_t mCallsSaid = 0;
    size_t mCallsAnswered = 0;
    QTimer mAnswering;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<StartStage>(argc, argv);
}
