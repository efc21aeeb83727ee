// The transitions of the remote host's machine, added in this order to states the caller made
// (the user-interface root's real ones, or a test's probes). Every row fires on its event id
// alone; an event without a row leaves the machine where it is. Only LOST_RIGHT_TO_LIFE ends it;
// QUIT and CLOSE_VIEW send it back to rest in the tray.
//
//   findInitialUI_State  DECISION_NO -> KeptSummaries, LOST_RIGHT_TO_LIFE -> final
//   KeptSummaries        DONE -> AwaitSession
//   AwaitSession         ENTER_INQUIRY -> SupportSession, LOST_RIGHT_TO_LIFE -> final,
//                        UI_RESTORE, CONNECT_TO -> StartScreen
//   StartScreen          CLOSE_VIEW, QUIT, UI_MINIMZE -> AwaitSession,
//                        SWITCH_PRODUCT_GENERATION -> SwitchVersion,
//                        ENTER_INQUIRY -> SupportSession, ENTER_WAIT_FOR_SUPPORTER -> Waiting,
//                        LOST_RIGHT_TO_LIFE -> final
//   Waiting              CANCEL -> StartScreen, ENTER_INQUIRY -> SupportSession,
//                        LOST_RIGHT_TO_LIFE -> final
//   SwitchVersion        CANCEL -> StartScreen, QUIT, CLOSE_VIEW -> AwaitSession,
//                        LOST_RIGHT_TO_LIFE -> final
//   SupportSession       LEAVE_SESSION -> InquiryEnd, LOST_RIGHT_TO_LIFE -> final,
//                        ENTER_WAIT_FOR_SUPPORTER -> Waiting, CANCEL -> AwaitSession
//   InquiryEnd           RH_SESSION_DONE, ADHOC_SESSION_DONE -> AwaitSession,
//                        LOST_RIGHT_TO_LIFE -> final
//
// Main thread (checked in debug builds), while the machine is not running.
#pragma once

class QAbstractState;
class QState;

struct RemoteHostMachineStates {
    QState* findInitialUI_State;
    QState* keptSummaries;
    QState* awaitSession;
    QState* startScreen;
    QState* waiting;
    QState* supportSession;
    QState* inquiryEnd;
    QState* switchVersion;
    QAbstractState* finalState;
};

// Adds the 28 rows above; the machine owns the transitions with their source states.
void addRemoteHostTransitions(RemoteHostMachineStates const& states);
