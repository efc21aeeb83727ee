// The root service's side of this computer's server record: two calls offered on the service's
// local IPC server, both only to root and to the user at the console (the caller's uid as the
// kernel gives it); any other caller gets hx_AccessDenied, logged once per call.
//
//   computerRecord      (name) -> lock code: the machine's lock code, made once from the kernel's
//                       generator and kept in root's 0600 secrets file; a non-empty name is stored
//                       as the machine's "computer". A name that no identity can hold is refused
//                       with hx_WrongParameter.
//   accessPasswordPair  (digest, salt) -> (digest, salt): the server's pair checked against root's
//                       access password in constant time; two empty texts when it is in step, else
//                       a fresh pair with a new salt for the caller to store. The password never
//                       leaves root. No password set: hx_DoesNotExists.
//
// Runs on the service server's thread, which owns the machine's files.
#pragma once

#include "ErrorID.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace service {
class IPC_ServiceServer;
} // namespace service

namespace application::dm::ComputerRecordCalls {

inline constexpr char const* cComputerRecord = "computerRecord";
inline constexpr char const* cAccessPasswordPair = "accessPasswordPair";
// Five characters, "-", five characters; each a digit 0-8 or a letter a-y.
inline constexpr char const* cLockCodePattern = "~~~~~-~~~~~";
inline constexpr size_t cMaxNameLength = 255;

using PasswordPair = std::pair<std::string, std::string>;

// What the calls reach of the machine; root's own files.
struct Machine {
    // The kept lock code; empty when none is kept.
    std::function<std::string()> readLockCode;
    std::function<void(std::string const&)> writeLockCode;
    std::function<void(std::string const&)> storeComputerName;
    std::function<std::string()> accessPassword;
};
using MayCall = std::function<bool(uint32_t uid)>;

// Root, or the user of the console session.
bool rootOrConsoleUser(uint32_t uid);
bool isLockCode(std::string const& text);
// A name a computer's identity can hold: 1 to cMaxNameLength bytes, no "~", no control byte.
bool isComputerName(std::string const& name);

// The kept lock code; one is made and kept when none is (or what is kept is no lock code).
// hx_UnknownOsError when the made code could not be kept.
hx::ErrorID lockCodeOf(Machine const& machine, std::string* code);
// Two empty texts when `server` verifies against `password`; else a fresh pair of it.
PasswordPair answerPair(std::string const& password, PasswordPair const& server);

void serve(::service::IPC_ServiceServer& server, Machine const& machine, MayCall const& mayCall = rootOrConsoleUser);

} // namespace application::dm::ComputerRecordCalls
