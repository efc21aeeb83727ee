// The customer module's states over the start view's world (settings, this computer with its
// logged-on user and request membership, the log and RPC services): a request whose standing the
// test sets, the main window as the user-interface root keeps it (a getter, and a creator that
// counts the windows it made), the kept abstracts, autostart entries in a folder of the test's
// own, and the machine of probe states around the state under test.
#pragma once

#include "StartViewWorld.h"
#include "StateHarness.h"

#include "applet/MainViewAccess.h"
#include "presentation/UI/MainView.h"

#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/TestSupport.h"
#include "io/Path.h"

#include <filesystem>
#include <memory>
#include <string>

namespace client::test {

// An event of an id chosen at run time, without payload: the rows test the id only.
struct BareEvent : application::AbstractAppEvent {
    explicit BareEvent(application::AppEventName id)
        : application::AbstractAppEvent(QEvent::Type(id))
    {
    }
    BareEvent* clone() const override { return new BareEvent(*this); }
    static application::AppEventPtr create(application::AppEventName id) { return std::make_shared<BareEvent>(id); }
};

// A request whose standing the test sets; the rest is the read model's own.
class StandingRequest : public TrayReadModel {
public:
    application::dm::ReasonOfInquiryCreation reasonOfCreation() const override { return reason; }
    bool isReserved() const override { return reserved; }
    bool isAssigned() const override { return assigned; }
    bool lostAssignedSupporter() const override { return lost; }
    bool isWithActiveRemoteAccess() const override { return remoteAccess; }
    bool isFinished() const override { return finished; }
    bool isErased() const override { return erased; }
    bool isClientOfInquiry(SmartPtr<application::dm::User> const& user) const override
    {
        return clientOfIt && user != nullptr;
    }

    application::dm::ReasonOfInquiryCreation reason = application::dm::ClientCreatedSupportCase;
    bool reserved = false;
    bool assigned = false;
    bool lost = false;
    bool remoteAccess = false;
    bool finished = false;
    bool erased = false;
    bool clientOfIt = true;
};

class CustomerStateTest : public StartViewTest {
protected:
    CustomerStateTest()
    {
        repository().localRepo()->creator().registerType<application::dm::KeepNotConfirmedInquiryAbstracts>();
        // An autostart entry names the program in the program's folder.
        mOldProgramFolder = hx::io::Path::mApplicationDirectory;
        std::filesystem::create_directories(mTemp.path() / "app");
        hx::test::writeFile(mTemp.path() / "app" / "tvx_client", "#!/bin/sh\n");
        std::filesystem::permissions(mTemp.path() / "app" / "tvx_client", std::filesystem::perms::owner_all);
        hx::io::Path::mApplicationDirectory = (mTemp.path() / "app").string() + "/";
        me = computer->user;
        current = new StandingRequest();
    }
    ~CustomerStateTest() override
    {
        harness.reset();
        settle();
        window.reset();
        settle();
        membership->current = nullptr;
        membership->member = nullptr;
        current = nullptr;
        me = nullptr;
        hx::io::Path::mApplicationDirectory = mOldProgramFolder;
    }

    // This computer's user is the member of the current request.
    void joinRequest()
    {
        membership->current = current;
        membership->member = me;
    }
    // The request announces a change, as its read model does.
    void requestChanges()
    {
        current->notifyChange();
        settle();
    }

    MainViewGetter const getMainView = [this] { return window; };
    MainViewCreator const createMainView = [this] {
        window = std::make_shared<MainView>(repository(), harness->bus(), nullptr);
        ++windowsMade;
    };

    hx::test::ScopedEnv mConfigHome { "XDG_CONFIG_HOME", (mTemp.path() / "config").c_str() };
    SmartPtr<application::dm::LoggedOnUser> me;
    SmartPtr<StandingRequest> current;
    std::shared_ptr<MainView> window;
    int windowsMade = 0;
    // Made after the window's world and gone before it: the states' views live in the window.
    std::unique_ptr<StateHarness> harness = std::make_unique<StateHarness>();

private:
    std::string mOldProgramFolder;
};

} // namespace client::test
