// The customer module's tray on a desktop, shown by the start screen's short form, over a desired
// connection the test drives. Commands, a line each, fields split at tabs; each answered "done":
//   state <n> <error>   the connection reaches state n (0 offline, 1 connecting, 2 online, 3 input)
//   chat <n>            the unread chat count announced on the event bus
//   dialog <title>      shows a dialog of that title, the active window from then on
// Every application event the tray posts is written as "posted <id>". Writes "shown" once the tray
// is shown with a tray host, "no tray" without; ends with its input.
#include "presentation/UI/AdHoc_Tray.h"

#include "LocalSettings.h"
#include "screens/stage/StageMain.h"

#include "domainmodel/online/DesiredConnection.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "events/EventBus.h"
#include "events/EventBusEndpoint.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QApplication>
#include <QDialog>

#include <iostream>
#include <memory>
#include <vector>

namespace {

namespace dm = application::dm;

class AdHocStageConnection : public dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override { }
    void disconnect() override { }
};

// Writes what the tray posts.
class PostedEvents : public application::EventBusEndpoint {
public:
    explicit PostedEvents(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        if (event->type() != QEvent::Type(application::CHAT_GLOBAL_AMOUT_CHANGE))
            std::cout << "posted " << int(event->type()) << std::endl;
    }
};

class AdHocTrayStage {
public:
    AdHocTrayStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<application::test::LocalSettings>();
        creator.registerType<AdHocStageConnection>();
        mConnection = mFacade->instance<dm::DesiredConnection>();
        mTray = std::make_unique<AdHoc_Tray>(nullptr, RoleViewModel::ofCustomer(*mFacade), mBus);
        mTray->show();
        std::cout << (QSystemTrayIcon::isSystemTrayAvailable() ? "shown" : "no tray") << std::endl;
    }
    ~AdHocTrayStage()
    {
        mDialogs.clear();
        mTray.reset();
        mConnection = nullptr;
        mFacade.reset();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("state")) {
            mConnection->setCurrentConnectionState(
                dm::CurrentOnlineState(words.value(1).toInt()), hx::ErrorID(words.value(2).toInt()));
        } else if (command == QLatin1String("chat")) {
            mPosted.post2EventBus(
                application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(words.value(1).toInt()));
        } else if (command == QLatin1String("dialog")) {
            mDialogs.push_back(std::make_unique<QDialog>());
            mDialogs.back()->setWindowTitle(words.value(1));
            mDialogs.back()->resize(200, 100);
            mDialogs.back()->show();
        }
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
        std::cout << "done" << std::endl;
    }

private:
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    application::EventBus mBus;
    PostedEvents mPosted { mBus };
    SmartPtr<dm::DesiredConnection> mConnection;
    std::unique_ptr<AdHoc_Tray> mTray;
    std::vector<std::unique_ptr<QDialog>> mDialogs;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<AdHocTrayStage>(argc, argv);
}
