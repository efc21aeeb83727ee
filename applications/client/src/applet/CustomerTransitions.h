// The transitions of the customer module's machine, added in this order to states the caller made
// (the user-interface root's real ones, or a test's probes). Every row fires on its event id
// alone; an event without a row leaves the machine where it is.
//
//   findInitialUI_State       DECISION_NO -> CheckServerChange, LOST_RIGHT_TO_LIFE -> final
//   CheckServerChange         DONE -> KeptSummaries, QUIT -> stop_RKF_Service
//   KeptSummaries             DONE -> StartScreen
//   StartScreen               CLOSE_VIEW, QUIT_IF_START_SCREEN -> decideToLeaveApplication,
//                             ENTER_INQUIRY -> RemoteAccess, ENTER_WAIT_FOR_SUPPORTER -> Waiting,
//                             SWITCH_PRODUCT_GENERATION -> SwitchVersion, QUIT -> EndScreen,
//                             LOST_RIGHT_TO_LIFE -> final
//   decideToLeaveApplication  DECISION_YES -> EndScreen, DECISION_NO -> StartScreen
//   Waiting                   CANCEL -> StartScreen, ENTER_INQUIRY -> RemoteAccess,
//                             CLOSE_VIEW -> decideToLeaveApplication, QUIT -> EndScreen,
//                             LOST_RIGHT_TO_LIFE -> final
//   SwitchVersion             LOST_RIGHT_TO_LIFE -> final, CANCEL -> StartScreen, QUIT -> EndScreen,
//                             CLOSE_VIEW -> decideToLeaveApplication
//   RemoteAccess              LEAVE_SESSION -> InquiryEnd, ENTER_WAIT_FOR_SUPPORTER -> Waiting,
//                             LOST_RIGHT_TO_LIFE -> final, QUIT -> EndScreen
//   InquiryEnd                DONE -> StartScreen
//   EndScreen                 CLOSE_VIEW, ERROR -> stop_RKF_Service, UI_RESTORE -> StartScreen
//   stop_RKF_Service          DONE -> checkForAndInstallUpdates
//   checkForAndInstallUpdates DONE -> final
//
// Main thread (checked in debug builds), while the machine is not running.
#pragma once

class QAbstractState;
class QState;

struct CustomerMachineStates {
    QState* findInitialUI_State;
    QState* checkServerChange;
    QState* keptSummaries;
    QState* startScreen;
    QState* waiting;
    QState* remoteAccess;
    QState* inquiryEnd;
    QState* switchVersion;
    QState* endScreen;
    QState* decideToLeaveApplication;
    QState* stop_RKF_Service;
    QState* checkForAndInstallUpdates;
    QAbstractState* finalState;
};

// Adds the 33 rows above; the machine owns the transitions with their source states.
void addCustomerTransitions(CustomerMachineStates const& states);
