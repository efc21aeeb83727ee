// The remote host's tray over a model of the domain objects it follows: the settings dialogs'
// model (real settings in the remote host's role, a desired connection the test drives) with a
// local computer, membership, request and session whose answers the test sets, and the users it
// makes. One QApplication per test, made before the model and gone after it.
#pragma once

#include "presentation/UI/RH_Tray.h"

#include "presentation/SettingsModel.h"

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/User.h"
#include "events/EventBus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace client::test {

namespace dm = application::dm;

// This computer, with the logged-on user, the membership and the file transfers the test gives it.
class TrayComputer : public dm::LocalComputer {
public:
    SmartPtr<dm::Computer> computer() const override { return nullptr; }
    SmartPtr<dm::LoggedOnUser> loggedOnUserPtr() const override { return user; }
    SmartPtr<dm::LocalComputerInquiryImpl> localComputerInquiry() const override { return membership; }
    bool hasActiveFileTransfers() const override { return transfers; }
    hx::ErrorID fileTransferWriteError() const override { return writeError; }

    SmartPtr<dm::LoggedOnUser> user;
    SmartPtr<dm::LocalComputerInquiryImpl> membership;
    bool transfers = false;
    hx::ErrorID writeError = hx::NoError;
};

class TrayMembership : public dm::LocalComputerInquiryImpl {
public:
    SmartPtr<dm::InquiryRdModelProjection> currentInquiry() const override { return current; }
    SmartPtr<dm::User> myselfWithinInquiry() const override { return member; }

    SmartPtr<dm::InquiryRdModelProjection> current;
    SmartPtr<dm::User> member;
};

// A session whose presenter and controller the test sets.
class TraySession : public dm::SessionImpl {
public:
    Description currentPresentingParticipant() const override { return presenter; }
    Description currentControlingParticipant() const override { return controller; }

    Description presenter;
    Description controller;
};

class TrayReadModel : public dm::InquiryRdModelProjectionActive {
public:
    SmartPtr<dm::Session> assignedSession() const override { return session; }
    SmartPtr<TraySession> session;
};

// One QApplication for the test, made before the model and gone after it.
struct WithApplication {
    int argc = 1;
    char program[16] = "client_tests";
    char* argv[2] = { program, nullptr };
    QApplication application { argc, argv };
};

class RH_TrayTest : public WithApplication, public application::test::SettingsModelTest {
protected:
    // The remote host's role: its settings keep the remote-access switch.
    explicit RH_TrayTest(SmartPtr<application::service::DomainObjectCreator::CreatorBase> const& settingsType = nullptr)
        : SettingsModelTest(vorna::remoteHost, settingsType)
    {
        repository().localRepo()->creator().registerType<TrayComputer>();
        computer = hx::smart_ptr::static_pointer_cast<TrayComputer>(repository().instance<dm::LocalComputer>());
        membership = new TrayMembership();
        computer->membership = membership;
    }
    ~RH_TrayTest() override
    {
        tray.reset();
        settle();
        computer = nullptr;
        membership = nullptr;
        for (SmartPtr<dm::LoggedOnUser> const& user : mUsers)
            user->onShutdownBegin();
        mUsers.clear();
    }

    void makeTray()
    {
        tray = std::make_unique<RH_Tray>(RoleViewModel::ofRemoteHost(repository()), bus);
        settle();
    }
    SmartPtr<dm::LoggedOnUser> newUser(std::string const& name)
    {
        SmartPtr<dm::LoggedOnUser> user(new dm::LoggedOnUser());
        user->setServices(&serviceRepository());
        user->setRepository(&repository());
        user->setIdentity(name);
        user->setAddr("homeA/" + name);
        user->setSyncState(dm::DistributedDO_Base::cInSync);
        user->onCreationDone();
        mUsers.push_back(user);
        return user;
    }
    static SmartPtr<dm::LastingUserDescription> describing(std::string const& identity)
    {
        SmartPtr<dm::LastingUserDescription> description(new dm::LastingUserDescription());
        description->mUserIdentity = dm::UserIdentity(identity);
        return description;
    }
    // The menu's entries as shown: texts, "-" for a separator; hidden ones left out.
    static std::vector<std::string> shownEntries(QMenu* menu)
    {
        std::vector<std::string> entries;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return entries;
    }
    static QAction* entry(QMenu* menu, char const* text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(text))
                return action;
        return nullptr;
    }
    // The entries of the application menu bar's menus, "<menu>/<entry>" each, visible or not.
    static std::vector<std::string> barEntries(QMenuBar const* bar)
    {
        std::vector<std::string> entries;
        if (bar)
            for (QAction* menu : bar->actions())
                if (menu->menu())
                    for (QAction* action : menu->menu()->actions())
                        entries.push_back(menu->text().toStdString() + "/" + action->text().toStdString());
        return entries;
    }
    // The tray menu's entry with this text, then the menu bar's.
    std::vector<QAction*> entriesNamed(char const* text) const
    {
        std::vector<QAction*> found;
        if (QAction* own = entry(tray->trayMenu(), text))
            found.push_back(own);
        if (QMenuBar const* bar = tray->menuBar())
            for (QAction* menu : bar->actions())
                if (menu->menu())
                    if (QAction* barEntry = entry(menu->menu(), text))
                        found.push_back(barEntry);
        return found;
    }
    std::string toolTip() const
    {
        EXPECT_EQ(tray->trayIcon()->toolTip(), tray->toolTip()) << "the icon shows what the view model gave";
        return tray->toolTip().toStdString();
    }

    application::EventBus bus;
    SmartPtr<TrayComputer> computer;
    SmartPtr<TrayMembership> membership;
    std::unique_ptr<RH_Tray> tray;

private:
    std::vector<SmartPtr<dm::LoggedOnUser>> mUsers;
};

} // namespace client::test
