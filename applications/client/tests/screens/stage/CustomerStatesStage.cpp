// The customer module's start screen and session end on a desktop, in a machine of plain states
// around them: the start screen is entered and left by the events the test names, as the
// customer machine's rows would, and a session ends into the session-end state with a summary to
// show. The settings keep window places and waiting abstracts in memory.
// Commands, a line each, fields split at tabs; each answered "done":
//   autostart     switches the start once at the next login on
//   post <id>     posts the event of that id without payload
//   end           a session with chat ends: its abstract enters the session-end state
//   kept          writes "kept <n>", the abstracts that wait for confirmation
//   entry         writes "entry <path>", where the start-once autostart entry goes
// Writes "posted <id>" for every DONE_EVENT, QUIT_IF_START_SCREEN_EVENT, UI_RESTORE and UI_MINIMZE
// on the bus, "ready" once the machine runs; ends with its input.
#include "applet/AdHoc_InquiryEndState.h"
#include "applet/AdHoc_StartScreenState.h"
#include "applet/InquiryEvents.h"
#include "presentation/UI/MainView.h"

#include "FakeRpcService.h"
#include "LocalSettings.h"
#include "screens/stage/StageMain.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/Posting.h"
#include "events/AppEvent.h"
#include "events/AppStateMachine.h"
#include "events/AppTransition.h"
#include "events/EventBusEndpoint.h"
#include "io/Path.h"
#include "process/Autostart.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QState>

#include <algorithm>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

namespace dm = application::dm;

void sayOnStatesStage(std::string const& line)
{
    std::cout << line << std::endl;
}

// Keeps the windows' places and the waiting abstracts as the program's settings would, in memory.
class StatesStageSettings : public application::test::LocalSettings {
public:
    QByteArray getGeometry(std::string const& name) const override
    {
        auto const found = mGeometries.find(name);
        return found == mGeometries.end() ? QByteArray() : found->second;
    }
    void setGeometry(std::string const& name, QByteArray const& geometry) override { mGeometries[name] = geometry; }
    dm::UUID saveInquiryAbstract(SmartPtr<dm::InquiryAbstractValue> const& abstract) override
    {
        dm::UUID const uuid;
        mAbstracts[uuid] = abstract;
        mOrder.push_back(uuid);
        return uuid;
    }
    SmartPtr<dm::InquiryAbstractValue> loadInquiryAbstract(dm::UUID const& uuid) override
    {
        auto const found = mAbstracts.find(uuid);
        return found == mAbstracts.end() ? SmartPtr<dm::InquiryAbstractValue>() : found->second;
    }
    void removeInquiryAbstract(dm::UUID const& uuid) override
    {
        mAbstracts.erase(uuid);
        mOrder.erase(std::remove(mOrder.begin(), mOrder.end(), uuid), mOrder.end());
    }
    std::deque<dm::UUID> inquiryAbstracts() const override { return mOrder; }

private:
    std::map<std::string, QByteArray> mGeometries;
    std::map<std::string, SmartPtr<dm::InquiryAbstractValue>> mAbstracts;
    std::deque<dm::UUID> mOrder;
};

class StatesStageConnection : public dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override { }
    void disconnect() override { }
};

// This computer without a support request.
class StatesStageComputer : public dm::LocalComputer {
public:
    SmartPtr<dm::Computer> computer() const override { return nullptr; }
    SmartPtr<dm::LoggedOnUser> loggedOnUserPtr() const override { return nullptr; }
    SmartPtr<dm::LocalComputerInquiryImpl> localComputerInquiry() const override { return nullptr; }
};

struct StatesStageEvent : application::AbstractAppEvent {
    explicit StatesStageEvent(int id)
        : application::AbstractAppEvent(QEvent::Type(id))
    {
    }
    StatesStageEvent* clone() const override { return new StatesStageEvent(*this); }
};

// Posts the test's events and tells what the states post.
class StatesStageBus : public application::EventBusEndpoint {
public:
    explicit StatesStageBus(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    ~StatesStageBus() override { disconnect_all(); }
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        int const id = int(event->type());
        if (id == application::DONE_EVENT || id == application::QUIT_IF_START_SCREEN_EVENT
            || id == application::UI_RESTORE || id == application::UI_MINIMZE)
            sayOnStatesStage("posted " + std::to_string(id));
    }
};

template <application::AppEventName E> void statesStageRow(QState* from, QAbstractState* to)
{
    auto* transition = new application::AppTransition<E>;
    transition->setTargetState(to);
    from->addTransition(transition);
}

class StatesStage {
public:
    StatesStage()
    {
        // An autostart entry names the program beside the stage.
        hx::io::Path::mApplicationDirectory = QCoreApplication::applicationDirPath().toStdString() + "/";
        mRpc->connected = true;
        mServices.registerType("RpcService", mRpc.get());
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<StatesStageSettings>();
        creator.registerType<dm::ProductRole>();
        creator.registerType<StatesStageConnection>();
        creator.registerType<StatesStageComputer>();
        creator.registerType<dm::ProductVersion>();
        creator.registerType<dm::KeepNotConfirmedInquiryAbstracts>();
        mFacade->instance<dm::ProductRole>()->set(vorna::guest);
        mFacade->instance<dm::DesiredConnection>()->setCurrentConnectionState(dm::ONLINE, hx::NoError);
        mKept = mFacade->instance<dm::KeepNotConfirmedInquiryAbstracts>();
        build();
        mMachine->start();
        settleStatesStage();
        sayOnStatesStage("ready");
    }
    ~StatesStage()
    {
        mPoster.reset();
        mMachine.reset();
        mWindow.reset();
        mKept = nullptr;
        mFacade.reset();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("autostart")) {
            ::service::Autostart::enableOnce();
        } else if (command == QLatin1String("post")) {
            mPoster->post2EventBus(std::make_shared<StatesStageEvent>(words.value(1).toInt()));
        } else if (command == QLatin1String("end")) {
            SmartPtr<dm::InquiryAbstractValue> abstract(new dm::InquiryAbstractValue());
            abstract->reasonOfCreation = dm::ClientCreatedSupportCase;
            abstract->supporterName = "Erika Mustermann";
            abstract->hasSupporter = true;
            abstract->chatRecord[{ dm::DateTime(), "1" }] = SmartPtr<dm::Posting>(new dm::Posting());
            mPoster->post2EventBus(LeaveSessionEvent::create(abstract));
        } else if (command == QLatin1String("entry")) {
            sayOnStatesStage("entry " + ::service::autostartFileOnce());
        } else if (command == QLatin1String("kept")) {
            sayOnStatesStage("kept " + std::to_string(mKept->abtracts().size()));
        }
        settleStatesStage();
        sayOnStatesStage("done");
    }

private:
    // The start screen's and the session end's rows of the customer machine; the other states
    // are plain states that come back to the start screen as the machine's would.
    void build()
    {
        mMachine = std::make_unique<application::AppStateMachine>();
        auto* start = AdHoc_StartScreenState::createAndAddTo(
            *mMachine, *mFacade, nullptr, [this] { return mWindow; },
            [this] { mWindow = std::make_shared<MainView>(*mFacade, mMachine->eventBus(), nullptr); });
        auto* sessionEnd = AdHoc_InquiryEndState::createAndAddTo(*mMachine, *mFacade, [this] { return mWindow; });
        auto* outside = new QState;
        auto* decide = new QState;
        auto* away = new QState;
        for (QState* plain : { outside, decide, away })
            mMachine->addState(plain);
        for (QState* from : { outside, decide, away }) {
            statesStageRow<application::DONE_EVENT>(from, start);
            statesStageRow<application::CANCEL_EVENT>(from, start);
            statesStageRow<application::UI_RESTORE>(from, start);
            statesStageRow<application::DECISION_NO>(from, start);
            statesStageRow<application::LEAVE_SESSION_EVENT>(from, sessionEnd);
        }
        statesStageRow<application::CLOSE_VIEW_EVENT>(start, decide);
        statesStageRow<application::QUIT_IF_START_SCREEN_EVENT>(start, decide);
        statesStageRow<application::QUIT_EVENT>(start, away);
        statesStageRow<application::DONE_EVENT>(sessionEnd, start);
        mMachine->setInitialState(outside);
        mPoster = std::make_unique<StatesStageBus>(mMachine->eventBus());
    }
    static void settleStatesStage()
    {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    ::service::ServiceRepository mServices;
    SmartPtr<application::test::FakeRpcService> mRpc { new application::test::FakeRpcService("homeA") };
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<dm::KeepNotConfirmedInquiryAbstracts> mKept;
    std::shared_ptr<MainView> mWindow;
    std::unique_ptr<application::AppStateMachine> mMachine;
    std::unique_ptr<StatesStageBus> mPoster;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<StatesStage>(argc, argv);
}
