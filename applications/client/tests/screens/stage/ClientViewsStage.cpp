// The banner of current events, with its connection strip, in a dialog "Aktuelles" over a desired
// connection and a server connection the test drives, and on request the version-switch page in a
// dialog "Versionswechsel". Commands, a line each, fields split at tabs; each answered "done":
//   state <n> <error>   the connection reaches state n (0 offline, 1 connecting, 2 online, 3 input)
//   server <0|1>        the server connection is live or not
//   event <id>          an application event without payload on the bus
//   switch              shows the version-switch page
//   main                shows the main window, its banner on the same connection and bus, and
//                       writes "version <text>", the product version its footer should read
//   move <x> <y>        moves the main window
//   close               closes the main window as its close button does
//   avatarHost <host>   where the company logo is fetched from (at start a closed port)
//   company <name> <background> <text> <address>
//                       binds a company account of that name, colours and e-mail address
// Writes "ready" once the banner is shown; ends with its input.
#include "presentation/UI/CurrentEventsView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/RoleViewModel.h"
#include "presentation/UI/SwitchVersionView.h"

#include "presentation/UI/Label_w_Gravatar.h"

#include "FakeRpcService.h"
#include "LocalSettings.h"
#include "screens/stage/StageMain.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/online/DesiredConnection.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "events/EventBus.h"
#include "events/EventBusEndpoint.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>

#include <iostream>
#include <map>
#include <memory>
#include <string>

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

// Keeps the windows' geometries for the stage's life, so that a new main window finds the last one's.
class ViewsSettings : public application::test::LocalSettings {
public:
    QByteArray getGeometry(std::string const& key) const override
    {
        auto const found = mGeometries.find(key);
        return found == mGeometries.end() ? QByteArray() : found->second;
    }
    void setGeometry(std::string const& key, QByteArray const& geometry) override { mGeometries[key] = geometry; }
    bool hasGeometry(std::string const& key) const override { return mGeometries.count(key) != 0; }

private:
    std::map<std::string, QByteArray> mGeometries;
};

SmartPtr<dm::CompanyAccount> viewsCompany(QStringList const& words)
{
    SmartPtr<dm::CompanyAccount> made(new dm::CompanyAccount());
    made->setIdentity("CompanyAccount~A1");
    made->setKey("UsrDefinedCompanyName", words.value(1).toStdString());
    made->setKey("GuestRozavColor", words.value(2).toStdString());
    made->setKey("GuestRozavTextColor", words.value(3).toStdString());
    made->setKey("CompanyEmail", words.value(4).toStdString());
    return made;
}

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
        creator.registerType<ViewsSettings>();
        creator.registerType<ViewsConnection>();
        creator.registerType<ViewsComputer>();
        creator.registerType<dm::ProductVersion>();
        mConnection = mFacade->instance<dm::DesiredConnection>();
        Label_w_Gravatar::setAvatarServiceHost(QStringLiteral("127.0.0.1:9"));
        mBanner = new CurrentEventsView(&mBannerWindow);
        mBanner->setup(RoleViewModel::ofConnection(*mFacade), mBus);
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
            mSwitch = std::make_unique<SwitchVersionView>(mBus);
            hostIn(&mSwitchWindow, mSwitch.get(), "Versionswechsel");
        } else if (command == QLatin1String("main")) {
            mMain.reset();
            mMain = std::make_unique<MainView>(*mFacade, mBus, nullptr);
            mMain->show();
            std::cout << "version " << mFacade->instanceOfProductVersion()->fullVersion().asString() << std::endl;
        } else if (command == QLatin1String("move")) {
            mMain->move(words.value(1).toInt(), words.value(2).toInt());
        } else if (command == QLatin1String("close")) {
            mMain->close();
        } else if (command == QLatin1String("avatarHost")) {
            Label_w_Gravatar::setAvatarServiceHost(words.value(1));
        } else if (command == QLatin1String("company")) {
            mPoster.post2EventBus(
                application::AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<dm::CompanyAccount>>::create(
                    viewsCompany(words)));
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
    return runStage<ViewsStage>(argc, argv);
}
