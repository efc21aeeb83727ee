// The customer module's end screen on a desktop: the state in a machine of its own, entered on
// QUIT_EVENT and left on CLOSE_VIEW_EVENT for a probe, after the sessions the test ends.
// Commands, a line each, fields split at tabs:
//   session <end page URL>   posts a session's end with a summary carrying that end page; "ended"
//   quit                     posts QUIT_EVENT, which enters the state
// Writes "left to stop_RKF_Service" when the machine leaves the state, "ready" once started; ends
// with its input.
#include "applet/EndScreenState.h"
#include "applet/InquiryEvents.h"

#include "LocalSettings.h"
#include "StageMachine.h"
#include "screens/stage/StageMain.h"

#include "domainmodel/UrlValues.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <iostream>
#include <memory>
#include <string>

namespace {

namespace dm = application::dm;

class EndScreenStateStage {
public:
    EndScreenStateStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        mFacade->localRepo()->creator().registerType<application::test::LocalSettings>();
        EndScreenState* state = EndScreenState::createAndAddTo(mMachine.machine(), *mFacade);
        StageMachine::row<application::QUIT_EVENT>(mMachine.outside(), *state);
        mMachine.leavesOn<application::CLOSE_VIEW_EVENT>(*state, "stop_RKF_Service");
        mMachine.start();
        std::cout << "ready" << std::endl;
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (command == QLatin1String("session")) {
            SmartPtr<dm::InquiryAbstractValue> abstract(new dm::InquiryAbstractValue());
            abstract->guestEndSplashScreenUrl
                = dm::SplashScreenUrlValue(dm::Url(sl::Url(words.value(1).toStdString())), hx::Point { 640, 480 }, 0);
            mMachine.post(LeaveSessionEvent::create(abstract));
            std::cout << "ended" << std::endl;
        } else if (command == QLatin1String("quit")) {
            mMachine.post(application::AppEvent<application::QUIT_EVENT>::create());
        }
    }

private:
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    StageMachine mMachine;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<EndScreenStateStage>(argc, argv);
}
