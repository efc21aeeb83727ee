// The banner of current events, with its connection strip, in a dialog "Aktuelles" over a desired
// connection and a server connection the test drives, and on request the version-switch page in a
// dialog "Versionswechsel". Commands, a line each, fields split at tabs; each answered "done":
//   state <n> <error>   the connection reaches state n (0 offline, 1 connecting, 2 online, 3 input)
//   server <0|1>        the server connection is live or not
//   event <id>          an application event without payload on the bus
//   switch              shows the version-switch page
//   main                shows the main window, its banner on the same connection and bus
// Writes "ready" once the banner is shown; ends with its input.
#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/SwitchVersionView.h"

#include "FakeRpcService.h"
#include "LocalSettings.h"
#include "screens/stage/StageInput.h"

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/online/DesiredConnection.h"
#include "events/AppEvent.h"
#include "events/EventBus.h"
#include "events/EventBusEndpoint.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"
#include "time/LayerTimer.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>

#include <iostream>
#include <memory>

// The xcb platform reaches for the session bus through libdbus, which keeps one buffer for the
// process's life.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libQt6DBus.so\n";
}

namespace {

namespace dm = application::dm;

class ViewsConnection : public dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override { }
    void disconnect() override { }
};

// This computer, outside any support request.
class ViewsComputer : public dm::LocalComputer {
public:
    SmartPtr<dm::Computer> computer() const override { return nullptr; }
};

// An event of any id, without payload, as the state machine posts them.
class ViewsEvent : public application::AbstractAppEvent {
public:
    explicit ViewsEvent(int id)
        : application::AbstractAppEvent(QEvent::Type(id))
    {
    }
    AbstractAppEvent* clone() const override { return new ViewsEvent(int(type())); }
};

class ViewsStage {
public:
    ViewsStage()
    {
        mRpc = new application::test::FakeRpcService("home");
        mRpc->connected = false;
        mServices.registerType(application::test::FakeRpcService::cServiceName, mRpc);
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<application::test::LocalSettings>();
        creator.registerType<ViewsConnection>();
        creator.registerType<ViewsComputer>();
        mConnection = mFacade->instance<dm::DesiredConnection>();
        mBanner = new CurrentEventsView(&mBannerWindow);
        mBanner->setup(*mFacade, mBus);
        hostIn(&mBannerWindow, mBanner, "Aktuelles");
        std::cout << "ready" << std::endl;
    }
    ~ViewsStage()
    {
        mMain.reset();
        mSwitch.reset();
        delete mBanner;
        mConnection = nullptr;
        mFacade.reset();
        mRpc = nullptr;
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("state")) {
            mConnection->setCurrentConnectionState(
                dm::CurrentOnlineState(words.value(1).toInt()), hx::ErrorID(words.value(2).toInt()));
        } else if (command == QLatin1String("server")) {
            mRpc->connected = words.value(1) == QLatin1String("1");
            mRpc->notifyChange();
        } else if (command == QLatin1String("event")) {
            mPoster.post2EventBus(std::make_shared<ViewsEvent>(words.value(1).toInt()));
        } else if (command == QLatin1String("switch")) {
            mSwitch = std::make_unique<SwitchVersionView>(*mFacade, mBus);
            hostIn(&mSwitchWindow, mSwitch.get(), "Versionswechsel");
        } else if (command == QLatin1String("main")) {
            mMain = std::make_unique<MainView>(*mFacade, mBus, nullptr);
            mMain->show();
        }
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
        std::cout << "done" << std::endl;
    }

private:
    // The views live in the main window's dialog, whose title a reader names the window by.
    static void hostIn(QDialog* window, QWidget* view, char const* title)
    {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window->setWindowTitle(QLatin1String(title));
        window->setFixedWidth(340);
        window->show();
    }

    ::service::ServiceRepository mServices;
    SmartPtr<application::test::FakeRpcService> mRpc;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    application::EventBus mBus;
    application::EventBusEndpoint mPoster { mBus, 20 };
    SmartPtr<dm::DesiredConnection> mConnection;
    QDialog mBannerWindow;
    CurrentEventsView* mBanner = nullptr;
    QDialog mSwitchWindow;
    std::unique_ptr<SwitchVersionView> mSwitch;
    std::unique_ptr<MainView> mMain;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QApplication application(argc, argv);
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    prepareStage();
    int status = 0;
    {
        ViewsStage stage;
        StageInput input(stage);
        status = application.exec();
    }
    hx::time::LayerTimer::releaseSingleton();
    loop.EndForAssignedThread();
    return status;
}
