#include "applet/RemoteHostTransitions.h"

#include "applet/AppTransitionRow.h"
#include "threading/MainThreadCheck.h"

using namespace application;

void addRemoteHostTransitions(RemoteHostMachineStates const& s)
{
    HX_CHECK_MAIN_THREAD("addRemoteHostTransitions");
    addAppTransition<DECISION_NO>(s.findInitialUI_State, s.keptSummaries);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.findInitialUI_State, s.finalState);
    addAppTransition<DONE_EVENT>(s.keptSummaries, s.awaitSession);
    addAppTransition<ENTER_INQUIRY_EVENT>(s.awaitSession, s.supportSession);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.awaitSession, s.finalState);
    addAppTransition<UI_RESTORE>(s.awaitSession, s.startScreen);
    addAppTransition<CONNECT_TO_EVENT>(s.awaitSession, s.startScreen);
    addAppTransition<CLOSE_VIEW_EVENT>(s.startScreen, s.awaitSession);
    addAppTransition<QUIT_EVENT>(s.startScreen, s.awaitSession);
    addAppTransition<UI_MINIMZE>(s.startScreen, s.awaitSession);
    addAppTransition<SWITCH_PRODUCT_GENERATION>(s.startScreen, s.switchVersion);
    addAppTransition<ENTER_INQUIRY_EVENT>(s.startScreen, s.supportSession);
    addAppTransition<ENTER_WAIT_FOR_SUPPORTER_EVENT>(s.startScreen, s.waiting);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.startScreen, s.finalState);
    addAppTransition<CANCEL_EVENT>(s.waiting, s.startScreen);
    addAppTransition<ENTER_INQUIRY_EVENT>(s.waiting, s.supportSession);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.waiting, s.finalState);
    addAppTransition<CANCEL_EVENT>(s.switchVersion, s.startScreen);
    addAppTransition<QUIT_EVENT>(s.switchVersion, s.awaitSession);
    addAppTransition<CLOSE_VIEW_EVENT>(s.switchVersion, s.awaitSession);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.switchVersion, s.finalState);
    addAppTransition<LEAVE_SESSION_EVENT>(s.supportSession, s.inquiryEnd);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.supportSession, s.finalState);
    addAppTransition<ENTER_WAIT_FOR_SUPPORTER_EVENT>(s.supportSession, s.waiting);
    addAppTransition<CANCEL_EVENT>(s.supportSession, s.awaitSession);
    addAppTransition<RH_SESSION_DONE_EVENT>(s.inquiryEnd, s.awaitSession);
    addAppTransition<ADHOC_SESSION_DONE_EVENT>(s.inquiryEnd, s.awaitSession);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.inquiryEnd, s.finalState);
}
