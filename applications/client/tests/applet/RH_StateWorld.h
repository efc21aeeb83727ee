// The remote host's states in a machine of probe states (StateHarness.h) over the start view's
// world (StartViewWorld.h): this computer with its logged-on user and a membership whose current
// request and member the test sets, a request whose progress the test sets and announces as its
// read model does, the kept summaries over the real settings, and the main window made, fetched
// and dropped through the three functions the UI root hands to the states.
#pragma once

#include "StartViewWorld.h"
#include "StateHarness.h"

#include "applet/InquiryEvents.h"
#include "applet/MainViewAccess.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/MainViewForm.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/session/Posting.h"
#include "domainmodel/user/User.h"
#include "hx_test/LayerTimerRelease.h"

#include <QApplication>
#include <QStackedWidget>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace client::test {

// A support request as this computer's membership sees it; the test sets how far it got.
class StateRequest : public TrayReadModel {
public:
    SmartPtr<dm::Inquiry> inquiry() const override { return request; }
    bool isFinished() const override { return finished; }
    bool isErased() const override { return erased; }
    bool isClientOfInquiry(SmartPtr<dm::User> const& user) const override
    {
        return std::find(clients.begin(), clients.end(), user) != clients.end();
    }
    bool isAssigned() const override { return assigned; }
    bool isReserved() const override { return reserved; }
    bool lostAssignedSupporter() const override { return lostAssigned; }
    dm::ReasonOfInquiryCreation reasonOfCreation() const override { return reason; }
    dm::ChatRecord assignedChatRecords() const override { return chat; }
    std::vector<SmartPtr<dm::Posting>> assignedChatPostingsSince(std::size_t& known) const override
    {
        return dm::InquiryRdModelProjection::assignedChatPostingsSince(known);
    }

    SmartPtr<dm::Inquiry> request;
    bool finished = false;
    bool erased = false;
    bool assigned = false;
    bool reserved = false;
    bool lostAssigned = false;
    std::vector<SmartPtr<dm::User>> clients;
    dm::ReasonOfInquiryCreation reason = dm::SessionForRemoteHostAccess;
    dm::ChatRecord chat;
};

// The read model over a request the test changes as the server would; only the client list is
// the test's, the request keeps none without a server.
class FollowedRequest : public StateRequest {
public:
    SmartPtr<dm::Inquiry> inquiry() const override { return dm::InquiryRdModelProjectionActive::inquiry(); }
    bool isFinished() const override { return dm::InquiryRdModelProjectionActive::isFinished(); }
    bool isErased() const override { return dm::InquiryRdModelProjectionActive::isErased(); }
    bool isAssigned() const override { return dm::InquiryRdModelProjectionActive::isAssigned(); }
    bool isReserved() const override { return dm::InquiryRdModelProjectionActive::isReserved(); }
    bool lostAssignedSupporter() const override { return dm::InquiryRdModelProjectionActive::lostAssignedSupporter(); }
    dm::ReasonOfInquiryCreation reasonOfCreation() const override
    {
        return dm::InquiryRdModelProjectionActive::reasonOfCreation();
    }
    dm::ChatRecord assignedChatRecords() const override
    {
        return dm::InquiryRdModelProjectionActive::assignedChatRecords();
    }
    std::vector<SmartPtr<dm::Posting>> assignedChatPostingsSince(std::size_t& known) const override
    {
        return dm::InquiryRdModelProjectionActive::assignedChatPostingsSince(known);
    }
};

class RH_StateTest : public StartViewTest {
protected:
    RH_StateTest()
    {
        repository().localRepo()->creator().registerType<dm::KeepNotConfirmedInquiryAbstracts>();
        current = new StateRequest();
        current->request = request();
        current->clients.push_back(computer->user);
    }
    ~RH_StateTest() override
    {
        // Summary windows belong to nobody; a test that left one open ends it here.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QDialog") && widget != window.get())
                widget->close();
        settle();
    }

    // This computer becomes `member`'s in `request` (none: no current request), announced.
    void membershipIn(SmartPtr<StateRequest> const& request, SmartPtr<dm::User> const& member)
    {
        membership->current = request;
        membership->member = member;
        membership->notifyChange();
        settle();
    }
    // The request changed as its read model announces it.
    void announce(std::function<void(StateRequest&)> const& change)
    {
        change(*current);
        current->notifyChange();
        settle();
    }
    SmartPtr<dm::ConsoleUser> consoleUser() const
    {
        SmartPtr<dm::ConsoleUser> user(new dm::ConsoleUser());
        user->setIdentity("ConsoleUser~Console");
        return user;
    }
    SmartPtr<dm::LoggedOnUser> me() const { return computer->user; }

    MainViewGetter windowGetter()
    {
        return [this] { return window; };
    }
    MainViewCreator windowCreator()
    {
        return [this] {
            window = std::make_shared<MainView>(repository(), harness.bus(), nullptr);
            ++windowsMade;
        };
    }
    std::function<void()> windowDestroyer()
    {
        return [this] {
            window.reset();
            ++windowsDropped;
        };
    }
    QWidget* windowContent() const { return window->form()->MainStackedWidget->currentWidget(); }

    SmartPtr<StateRequest> current;
    // Declared before the harness: the machine's states and their views go first.
    std::shared_ptr<MainView> window;
    int windowsMade = 0;
    int windowsDropped = 0;
    StateHarness harness;
};

} // namespace client::test
