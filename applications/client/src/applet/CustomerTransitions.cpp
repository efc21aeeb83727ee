#include "applet/CustomerTransitions.h"

#include "applet/AppTransitionRow.h"
#include "threading/MainThreadCheck.h"

using namespace application;

void addCustomerTransitions(CustomerMachineStates const& s)
{
    HX_CHECK_MAIN_THREAD("addCustomerTransitions");
    addAppTransition<DECISION_NO>(s.findInitialUI_State, s.checkServerChange);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.findInitialUI_State, s.finalState);
    addAppTransition<DONE_EVENT>(s.checkServerChange, s.keptSummaries);
    addAppTransition<QUIT_EVENT>(s.checkServerChange, s.stop_RKF_Service);
    addAppTransition<DONE_EVENT>(s.keptSummaries, s.startScreen);
    addAppTransition<CLOSE_VIEW_EVENT>(s.startScreen, s.decideToLeaveApplication);
    addAppTransition<QUIT_IF_START_SCREEN_EVENT>(s.startScreen, s.decideToLeaveApplication);
    addAppTransition<ENTER_INQUIRY_EVENT>(s.startScreen, s.remoteAccess);
    addAppTransition<ENTER_WAIT_FOR_SUPPORTER_EVENT>(s.startScreen, s.waiting);
    addAppTransition<SWITCH_PRODUCT_GENERATION>(s.startScreen, s.switchVersion);
    addAppTransition<QUIT_EVENT>(s.startScreen, s.endScreen);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.startScreen, s.finalState);
    addAppTransition<DECISION_YES>(s.decideToLeaveApplication, s.endScreen);
    addAppTransition<DECISION_NO>(s.decideToLeaveApplication, s.startScreen);
    addAppTransition<CANCEL_EVENT>(s.waiting, s.startScreen);
    addAppTransition<ENTER_INQUIRY_EVENT>(s.waiting, s.remoteAccess);
    addAppTransition<CLOSE_VIEW_EVENT>(s.waiting, s.decideToLeaveApplication);
    addAppTransition<QUIT_EVENT>(s.waiting, s.endScreen);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.waiting, s.finalState);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.switchVersion, s.finalState);
    addAppTransition<CANCEL_EVENT>(s.switchVersion, s.startScreen);
    addAppTransition<QUIT_EVENT>(s.switchVersion, s.endScreen);
    addAppTransition<CLOSE_VIEW_EVENT>(s.switchVersion, s.decideToLeaveApplication);
    addAppTransition<LEAVE_SESSION_EVENT>(s.remoteAccess, s.inquiryEnd);
    addAppTransition<ENTER_WAIT_FOR_SUPPORTER_EVENT>(s.remoteAccess, s.waiting);
    addAppTransition<LOST_RIGHT_TO_LIFE>(s.remoteAccess, s.finalState);
    addAppTransition<QUIT_EVENT>(s.remoteAccess, s.endScreen);
    addAppTransition<DONE_EVENT>(s.inquiryEnd, s.startScreen);
    addAppTransition<CLOSE_VIEW_EVENT>(s.endScreen, s.stop_RKF_Service);
    addAppTransition<ERROR_EVENT>(s.endScreen, s.stop_RKF_Service);
    addAppTransition<UI_RESTORE>(s.endScreen, s.startScreen);
    addAppTransition<DONE_EVENT>(s.stop_RKF_Service, s.checkForAndInstallUpdates);
    addAppTransition<DONE_EVENT>(s.checkForAndInstallUpdates, s.finalState);
}
