// The enumerations of the domain model that travel by name: in log lines, in the "$home" key of a
// distributed object's store entry, in serialised inquiry abstracts and user descriptions. Writing
// gives the name, or "unknown <Enum> id (<n>)" for a value without one; reading takes one word,
// compared exactly (case counts), and leaves the target unchanged with the fail flag set when the
// word has no value. The name tables are complete before main; the reverse tables are built on the
// first read, which publishes them atomically. Reads and writes run on any thread.
#pragma once

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

// The server connection, desired and current.
enum CurrentOnlineState : int32_t {
    OFFLINE = 0,
    CONNECTING = 1,
    ONLINE = 2,
    NEED_USER_INPUT = 3,
    COUNT = 4,
};

// Whether the process that publishes a distributed object is online.
enum HomeState : int32_t {
    HOME_ONLINE = 0,
    HOME_OFFLINE = 1,
};

enum ReasonOfInquiryCreation : int32_t {
    Unknown_Reason = 0,
    ClientCreatedSupportCase = 1,
    SupporterCreatedSupportCase = 2,
    SupporterCreatedSupportCaseFromSession = 3,
    EmptySessionForRemoteAccess_Or_Presentation = 4,
    SessionForRemoteHostAccess = 5,
};

// The privilege level of a user's account.
enum UAC_Level_State : int32_t {
    Levelable_by_Myself = 0,
    Levelable_w_OtherAccount = 1,
    AdminRights_Active = 2,
    SystemRights_Active = 3,
    Missing_Privileges = 4,
};

extern hx::EnumNameMap const CurrentOnlineState2String;
extern hx::EnumNameMap const HomeState2String;
extern hx::EnumNameMap const ReasonOfInquiryCreation2String;
extern hx::EnumNameMap const cUAC_Level_State2String;
extern hx::ReverseEnumMap _reverseCurrentOnlineState21;
extern hx::ReverseEnumMap _reverseHomeState59;
extern hx::ReverseEnumMap _reverseReasonOfInquiryCreation13;
extern hx::ReverseEnumMap _reverseUAC_Level_State10;

std::ostream& operator<<(std::ostream& out, CurrentOnlineState value);
std::ostream& operator<<(std::ostream& out, HomeState value);
std::ostream& operator<<(std::ostream& out, ReasonOfInquiryCreation value);
std::ostream& operator<<(std::ostream& out, UAC_Level_State value);
std::istream& operator>>(std::istream& in, CurrentOnlineState& value);
std::istream& operator>>(std::istream& in, HomeState& value);
std::istream& operator>>(std::istream& in, ReasonOfInquiryCreation& value);
std::istream& operator>>(std::istream& in, UAC_Level_State& value);

} // namespace application::dm
