// The remote host's resting, start-screen, session and session-end states on a desktop, in a
// machine with the rows that join them, over a local computer whose support request the test
// drives. Commands, a line each, fields split at tabs; each answered "done" once what it set off
// has run:
//   rest                     the machine enters the resting state
//   restore                  the tray's "show" command
//   connect <id>             a later start hands over the ID (empty when none is given)
//   open <supporter>         this computer's logged-on user becomes the member of a request that
//                            the supporter holds
//   end <reason> <chat 0|1>  the request, made for that reason (5: remote-host access), with a
//                            chat posting or none, is finished, announced three times in a row
// Writes "event <id>" for every application event on the machine's bus, "ready" once started;
// ends with its input.
#include "applet/RH_AwaitSessionState.h"
#include "applet/RH_InquiryEndState.h"
#include "applet/RH_StartScreenState.h"
#include "applet/RH_SupportSessionState.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/RH_Tray.h"
#include "presentation/UI/SingleEndView.h"

#include "FakeRpcService.h"
#include "LocalSettings.h"
#include "screens/stage/StageMain.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/Posting.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "events/AppEvent.h"
#include "events/AppStateMachine.h"
#include "events/AppTransition.h"
#include "events/EventBusEndpoint.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QApplication>
#include <QState>

#include <iostream>
#include <map>
#include <memory>

namespace {

namespace dm = application::dm;

// std::endl flushes, so a reader on a pipe gets each line at once although the process keeps
// running.
void say(std::string const& line)
{
    std::cout << line << std::endl;
}

// Keeps the summaries waiting for confirmation as the program's settings would.
class StatesSettings : public application::test::LocalSettings {
public:
    dm::UUID saveInquiryAbstract(SmartPtr<dm::InquiryAbstractValue> const& abstract) override
    {
        // The key is made here, not taken from the summary, so the caller learns it only from the
        // return value.
        dm::UUID const uuid;
        kept[uuid] = abstract;
        return uuid;
    }
    SmartPtr<dm::InquiryAbstractValue> loadInquiryAbstract(dm::UUID const& uuid) override
    {
        // Looked up with find, because operator[] would add an entry for an unknown id, which
        // inquiryAbstracts would then list.
        auto const found = kept.find(uuid);
        return found != kept.end() ? found->second : dm::InquiryAbstractValue::createFromJson("");
    }
    void removeInquiryAbstract(dm::UUID const& uuid) override { kept.erase(uuid); }
    std::deque<dm::UUID> inquiryAbstracts() const override
    {
        // The ids come out in the map's key order, which need not be the order of saving.
        std::deque<dm::UUID> all;
        for (auto const& entry : kept)
            all.push_back(entry.first);
        return all;
    }
    // Holds the pointer to the summary handed in, not a copy of its contents, so a later load
    // returns the same object.
    std::map<dm::UUID, SmartPtr<dm::InquiryAbstractValue>> kept;
};

// Connecting and disconnecting do nothing, so no command here changes the connection through this
// object.
class StatesConnection : public dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override { }
    void disconnect() override { }
};

// What the local computer says about its request. Both fields are null until "open" sets them, and
// setting them tells nobody: notifyChange has to follow. "end" leaves them set, so a finished
// request is still the current one.
class StatesMembership : public dm::LocalComputerInquiryImpl {
public:
    SmartPtr<dm::InquiryRdModelProjection> currentInquiry() const override { return current; }
    SmartPtr<dm::User> myselfWithinInquiry() const override { return member; }
    SmartPtr<dm::InquiryRdModelProjection> current;
    SmartPtr<dm::User> member;
};

class StatesComputer : public dm::LocalComputer {
public:
    // Code that asks for the computer gets null here; only the user and the membership are
    // provided.
    SmartPtr<dm::Computer> computer() const override { return nullptr; }
    SmartPtr<dm::LoggedOnUser> loggedOnUserPtr() const override { return user; }
    SmartPtr<dm::LocalComputerInquiryImpl> localComputerInquiry() const override { return membership; }
    SmartPtr<dm::LoggedOnUser> user;
    // Made together with the computer, so the stage can reach through it without a null check.
    SmartPtr<StatesMembership> membership = new StatesMembership();
};

// A request the supporter holds until the test ends it.
class StatesRequest : public dm::InquiryRdModelProjectionActive {
public:
    // Being assigned follows from the supporter alone. Finishing does not clear it, so after "end"
    // the request is both assigned and finished.
    bool hasAssignedSupporter() const override { return bool(supporter); }
    SmartPtr<dm::Supporter> assignedSupporter() const override { return supporter; }
    bool isAssignedSupporter(SmartPtr<dm::Supporter> const& other) const override
    {
        // The null check comes first: without it, a request with no supporter would count as
        // assigned to a null supporter, since the two nulls compare equal.
        return other && other == supporter;
    }
    bool isAssigned() const override { return bool(supporter); }
    bool isFinished() const override { return finished; }
    bool isErased() const override { return false; }
    // The same null rule as for the supporter. It holds for the stage's user because "open" stores
    // one pointer as both client and member.
    bool isClientOfInquiry(SmartPtr<dm::User> const& user) const override { return user && user == client; }
    dm::ReasonOfInquiryCreation reasonOfCreation() const override { return reason; }
    dm::ChatRecord assignedChatRecords() const override { return chat; }
    std::vector<SmartPtr<dm::Posting>> assignedChatPostingsSince(std::size_t& known) const override
    {
        // The qualified name picks the implementation seen from InquiryRdModelProjection. The
        // caller's count goes through by reference, so that implementation can change it.
        return dm::InquiryRdModelProjection::assignedChatPostingsSince(known);
    }

    SmartPtr<dm::Supporter> supporter;
    SmartPtr<dm::User> client;
    bool finished = false;
    dm::ReasonOfInquiryCreation reason = dm::SessionForRemoteHostAccess;
    dm::ChatRecord chat;
};

// Writes every application event the machine's bus carries.
class EventWriter : public application::EventBusEndpoint {
public:
    explicit EventWriter(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        // Only the type's number is written, not what the event carries: the ID sent by "connect"
        // does not show in the line.
        say("event " + std::to_string(int(event->type())));
    }
};

// One row of the machine: while from is active, event E leads to the state to. E is a template
// argument, so each row names its event at compile time.
template <application::AppEventName E> void joinStates(QState* from, QAbstractState* to)
{
    auto* transition = new application::AppTransition<E>;
    transition->setTargetState(to);
    // The source state takes ownership of the transition, so nothing here deletes it.
    from->addTransition(transition);
}

// Joins the machine to the domain objects. A command either posts on the machine's bus through
// mWriter, calls the tray, or changes the request and announces it; the states react, and mWriter
// writes the events that result.
class StatesStage {
public:
    StatesStage()
    {
        // The start view asks a server connection that is up.
        mRpc->connected = true;
        mServices.registerType("RpcService", mRpc.get());
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        auto& creator = mFacade->localRepo()->creator();
        // The types have to be registered before the first instance call. The cast below checks
        // nothing at run time and relies on the repository making a StatesComputer for
        // dm::LocalComputer.
        creator.registerType<StatesSettings>();
        creator.registerType<StatesConnection>();
        creator.registerType<StatesComputer>();
        creator.registerType<dm::ProductVersion>();
        creator.registerType<dm::KeepNotConfirmedInquiryAbstracts>();
        mComputer = hx::smart_ptr::static_pointer_cast<StatesComputer>(mFacade->instance<dm::LocalComputer>());
        // The user is built by hand, so services, repository, identity, address and sync state are
        // all set before onCreationDone. The address starts with "homeA", the name given to the
        // fake RPC service, and ends with the identity.
        mUser = new dm::LoggedOnUser();
        mUser->setServices(&mServices);
        mUser->setRepository(mFacade.get());
        mUser->setIdentity("User~ute");
        mUser->setAddr("homeA/User~ute");
        mUser->setSyncState(dm::DistributedDO_Base::cInSync);
        mUser->onCreationDone();
        mComputer->user = mUser;
        buildMachine();
        say("ready");
    }
    ~StatesStage()
    {
        // Summary windows belong to nobody; the stage's end ends them.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<SingleEndView*>(widget) != nullptr)
                delete widget;
        mMachine.reset();
        mWindow.reset();
        // Computer, membership, request and user point at one another. These links are cut by hand
        // so that the stage's references are gone before the repository is.
        mRequest = nullptr;
        mComputer->membership->current = nullptr;
        mComputer->membership->member = nullptr;
        mComputer->user = nullptr;
        // Called while mUser still holds the user, and before the repository it was given is
        // destroyed.
        mUser->onShutdownBegin();
        mUser = nullptr;
        mComputer = nullptr;
        mFacade.reset();
    }

    // An unknown command, or "end" before any "open", changes nothing and is still answered
    // "done". A missing field reads as an empty string, or as 0 where a number is wanted.
    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("rest")) {
            // The only row for this event leads from the empty first state, so a second "rest"
            // finds no row here to follow.
            mWriter->post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
        } else if (command == QLatin1String("restore")) {
            mRest->tray()->onRestore();
        } else if (command == QLatin1String("connect")) {
            mWriter->post2EventBus(application::AppEvent<application::CONNECT_TO_EVENT, std::string>::create(
                words.value(1).toStdString()));
        } else if (command == QLatin1String("open")) {
            // Each "open" makes a new request, with no chat and not finished. It is filled in
            // before the membership points to it, and the change is announced last, so whoever is
            // notified reads a complete request.
            mRequest = new StatesRequest();
            mRequest->supporter = new dm::Supporter();
            // No e-mail: the default picture, drawn without asking the network for an avatar.
            mRequest->supporter->set(words.value(1).toStdString(), "erika", "", "", 0);
            mRequest->client = mUser;
            mComputer->membership->current = mRequest;
            mComputer->membership->member = mUser;
            mComputer->membership->notifyChange();
        } else if (command == QLatin1String("end") && mRequest) {
            mRequest->reason = dm::ReasonOfInquiryCreation(words.value(1).toInt());
            // Any value but "1" adds no posting, but it removes none either: a second "end"
            // without a new "open" keeps the chat of the first.
            if (words.value(2) == QLatin1String("1"))
                mRequest->chat[{ dm::DateTime(), "1" }] = new dm::Posting();
            // Set after reason and chat, so the first announcement already shows the whole end.
            mRequest->finished = true;
            for (int i = 0; i < 3; ++i) {
                mRequest->notifyChange();
                // Run inside the loop, so the machine can react to one announcement before the
                // next comes; the later ones may then meet a state that has already left the
                // session.
                QApplication::processEvents(QEventLoop::AllEvents);
            }
        }
        // Handling one event can post another, so several rounds let such chains run out before
        // "done". Timers that fall due later are not waited for.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
        say("done");
    }

private:
    void buildMachine()
    {
        mMachine = std::make_unique<application::AppStateMachine>();
        application::service::DO_Repository& repository = *mFacade;
        // The three functions work on mWindow when called, not when the states are made. So the
        // states share one window, and the getter gives null while there is none.
        auto getter = [this] { return mWindow; };
        auto creator = [this] { mWindow = std::make_shared<MainView>(*mFacade, mMachine->eventBus(), nullptr); };
        auto destroyer = [this] { mWindow.reset(); };
        // An empty state to start in, so that none of the remote host's states is entered until
        // "rest" is sent.
        auto* before = new QState();
        mMachine->addState(before);
        auto* rest = RH_AwaitSessionState::createAndAddTo(*mMachine, repository, destroyer);
        mRest = rest;
        auto* start = RH_StartScreenState::createAndAddTo(*mMachine, repository, nullptr, getter, creator);
        auto* session = RH_SupportSessionState::createAndAddTo(*mMachine, repository, getter, creator);
        auto* end = RH_InquiryEndState::createAndAddTo(*mMachine, repository, getter);
        joinStates<application::DONE_EVENT>(before, rest);
        // This event has a row from the start screen too, so a session can open with or without
        // that screen showing.
        joinStates<application::ENTER_INQUIRY_EVENT>(rest, session);
        joinStates<application::UI_RESTORE>(rest, start);
        joinStates<application::CONNECT_TO_EVENT>(rest, start);
        joinStates<application::CLOSE_VIEW_EVENT>(start, rest);
        joinStates<application::QUIT_EVENT>(start, rest);
        joinStates<application::UI_MINIMZE>(start, rest);
        joinStates<application::ENTER_INQUIRY_EVENT>(start, session);
        joinStates<application::LEAVE_SESSION_EVENT>(session, end);
        // Cancelling skips the end state, while leaving the session goes through it.
        joinStates<application::CANCEL_EVENT>(session, rest);
        joinStates<application::RH_SESSION_DONE_EVENT>(end, rest);
        joinStates<application::ADHOC_SESSION_DONE_EVENT>(end, rest);
        // Made before the machine starts, so that events from the first state change on are
        // written.
        mWriter = std::make_unique<EventWriter>(mMachine->eventBus());
        mMachine->setInitialState(before);
        // Only schedules the start: the first state is entered once the event loop runs.
        mMachine->start();
    }

    ::service::ServiceRepository mServices;
    SmartPtr<application::test::FakeRpcService> mRpc { new application::test::FakeRpcService("homeA") };
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<StatesComputer> mComputer;
    SmartPtr<dm::LoggedOnUser> mUser;
    SmartPtr<StatesRequest> mRequest;
    // Shared, because the getter hands out copies: a state that keeps one keeps the window alive
    // after a reset here.
    std::shared_ptr<MainView> mWindow;
    std::unique_ptr<application::AppStateMachine> mMachine;
    std::unique_ptr<EventWriter> mWriter;
    // Not owned; it points to a state that belongs to the machine.
    RH_AwaitSessionState* mRest = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<StatesStage>(argc, argv);
}
